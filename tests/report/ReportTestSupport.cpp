#include "ReportTestSupport.h"

#include <QDir>
#include <QJsonDocument>
#include <QProcess>

namespace reporttest {

namespace {
QString sqlLiteral(const QVariant& value)
{
    if (value.isNull())
        return QStringLiteral("NULL");
    QString text = value.toString();
    text.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + text + QLatin1Char('\'');
}
} // namespace

void addDisc(const testsupport::TempCatalogue& catalogue, const QVariant& number,
             const QVariant& name, int category)
{
    catalogue.exec(QStringLiteral("INSERT INTO Discana (Number, Name, Category, Type) "
                                  "VALUES (%1, %2, %3, 1)")
                       .arg(sqlLiteral(number), sqlLiteral(name))
                       .arg(category));
}

QJsonObject readWorkbook(const QString& path)
{
    QProcess python;
    python.start(QStringLiteral(ALBARIUM_PYTHON), {QStringLiteral(ALBARIUM_REPORT_READER), path});
    if (!python.waitForFinished(120000) || python.exitStatus() != QProcess::NormalExit ||
        python.exitCode() != 0)
        return {{QStringLiteral("error"),
                 QStringLiteral("reading %1 failed: %2")
                     .arg(path, QString::fromUtf8(python.readAllStandardError()))}};
    QJsonParseError parseError;
    const QJsonDocument document =
        QJsonDocument::fromJson(python.readAllStandardOutput(), &parseError);
    if (!document.isObject())
        return {{QStringLiteral("error"), parseError.errorString()}};
    return document.object();
}

QJsonObject cell(const QJsonObject& workbook, const QString& reference)
{
    return workbook.value(QStringLiteral("cells")).toObject().value(reference).toObject();
}

QStringList folderEntries(const QString& folder)
{
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

ScopedEnv::ScopedEnv(const char* name, const QByteArray& value, bool unset)
    : m_name(name), m_previous(qgetenv(name)), m_hadPrevious(qEnvironmentVariableIsSet(name))
{
    if (unset)
        qunsetenv(name);
    else
        qputenv(name, value);
}

ScopedEnv::~ScopedEnv()
{
    if (m_hadPrevious)
        qputenv(m_name, m_previous);
    else
        qunsetenv(m_name);
}

} // namespace reporttest
