#include "NoDisplayExit.h"

#include "EarlyTexts.h"

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QString>
#include <QtGlobal>

#include <cstdio>
#include <memory>
#include <unistd.h>

namespace albarium {

namespace {

struct HeldMessage
{
    QtMsgType type;
    QByteArray file;
    int line;
    QByteArray function;
    QByteArray category;
    QString text;
};

QMutex heldMutex;
QList<HeldMessage> held;
QtMessageHandler previousHandler = nullptr;
// Loaded before the application object is made, so a fatal message needs no file.
std::unique_ptr<EarlyTexts> texts;

bool isSet(const char* variable)
{
    return !qEnvironmentVariableIsEmpty(variable);
}

// Qt's own reason (its first warning, such as "could not connect to display") on one line,
// and the likely cause when the session has no display at all.
QString oneLine(const QString& fatalText)
{
    QString reason;
    {
        QMutexLocker lock(&heldMutex);
        reason = held.isEmpty() ? fatalText : held.constFirst().text;
    }
    reason = reason.section(QLatin1Char('\n'), 0, 0).simplified();
    QString line =
        (*texts)(QT_TRANSLATE_NOOP("NoDisplayExit", "albarium: не удалось открыть окно: %1"))
            .arg(reason);
    if (!isSet("DISPLAY") && !isSet("WAYLAND_DISPLAY"))
        line += QLatin1Char(' ') +
                (*texts)(QT_TRANSLATE_NOOP("NoDisplayExit",
                                           "(не задан ни DISPLAY, ни WAYLAND_DISPLAY)"));
    return line + QLatin1Char('\n');
}

void holdMessage(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (type == QtFatalMsg) {
        fputs(oneLine(text).toLocal8Bit().constData(), stderr);
        fflush(stderr);
        // Not exit(): the application object is half made, and nothing is open to save.
        _exit(1);
    }
    QMutexLocker lock(&heldMutex);
    held.append({type, QByteArray(context.file), context.line, QByteArray(context.function),
                 QByteArray(context.category), text});
}

} // namespace

NoDisplayExit::NoDisplayExit()
{
    texts = std::make_unique<EarlyTexts>("NoDisplayExit");
    previousHandler = qInstallMessageHandler(holdMessage);
}

NoDisplayExit::~NoDisplayExit()
{
    release();
}

void NoDisplayExit::release()
{
    if (!m_active)
        return;
    m_active = false;
    qInstallMessageHandler(previousHandler);
    texts.reset();
    QList<HeldMessage> messages;
    {
        QMutexLocker lock(&heldMutex);
        messages.swap(held);
    }
    for (const HeldMessage& message : std::as_const(messages)) {
        const QMessageLogContext context(
            message.file.isNull() ? nullptr : message.file.constData(), message.line,
            message.function.isNull() ? nullptr : message.function.constData(),
            message.category.isNull() ? nullptr : message.category.constData());
        previousHandler(message.type, context, message.text);
    }
}

} // namespace albarium
