#include "MessageDialogs.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QSpacerItem>

#include <algorithm>

namespace albarium {

namespace {
MessageDialogs::Hook& currentHook()
{
    static MessageDialogs::Hook hook;
    return hook;
}

MessageDialogs::QuestionHook& questionHook()
{
    static MessageDialogs::QuestionHook hook;
    return hook;
}

MessageDialogs::ChoiceHook& choiceHook()
{
    static MessageDialogs::ChoiceHook hook;
    return hook;
}

// The program's two-line messages break their lines with a line feed and a carriage return;
// shown as they are, the return would add a blank line in some styles and a stray character
// for a screen reader.
QString shownText(const QString& text)
{
    QString shown = text;
    shown.replace(QStringLiteral("\n\r"), QStringLiteral("\n"));
    return shown;
}

// A modal box shows the normal cursor, whatever a busy operation set.
int execWithNormalCursor(QMessageBox& box)
{
    const bool busy = QApplication::overrideCursor() != nullptr;
    if (busy)
        QApplication::setOverrideCursor(QCursor(Qt::ArrowCursor));
    const int result = box.exec();
    if (busy)
        QApplication::restoreOverrideCursor();
    return result;
}
} // namespace

void MessageDialogs::warning(const QString& text)
{
    show(nullptr, Kind::Warning, QCoreApplication::translate("MessageDialogs", "Предупреждение"),
         text);
}

void MessageDialogs::error(const QString& text)
{
    show(nullptr, Kind::Error, QCoreApplication::translate("MessageDialogs", "Ошибка"), text);
}

void MessageDialogs::showError(const QString& title, const QString& text)
{
    show(nullptr, Kind::Error, title, text);
}

void MessageDialogs::plain(QWidget* owner, const QString& title, const QString& text)
{
    show(owner, Kind::Plain, title, text);
}

void MessageDialogs::setHook(Hook hook)
{
    currentHook() = std::move(hook);
}

void MessageDialogs::setQuestionHook(QuestionHook hook)
{
    questionHook() = std::move(hook);
}

void MessageDialogs::setChoiceHook(ChoiceHook hook)
{
    choiceHook() = std::move(hook);
}

int MessageDialogs::choice(const QString& text, const QStringList& answers)
{
    if (choiceHook())
        return choiceHook()(text, answers);
    QMessageBox box(QMessageBox::Critical, QCoreApplication::translate("MessageDialogs", "Ошибка"),
                    shownText(text), QMessageBox::NoButton, QApplication::activeWindow());
    QList<QPushButton*> buttons;
    for (const QString& answer : answers)
        buttons.append(box.addButton(answer, QMessageBox::ActionRole));
    if (!buttons.isEmpty()) {
        box.setDefaultButton(buttons.first());
        box.setEscapeButton(buttons.last());
    }
    execWithNormalCursor(box);
    const auto chosen = std::find(buttons.cbegin(), buttons.cend(), box.clickedButton());
    return chosen == buttons.cend() ? int(buttons.size()) - 1 : int(chosen - buttons.cbegin());
}

bool MessageDialogs::question(const QString& text)
{
    if (questionHook())
        return questionHook()(text);
    QMessageBox box(QMessageBox::Question,
                    QCoreApplication::translate("MessageDialogs", "Подтверждение"), shownText(text),
                    QMessageBox::NoButton, QApplication::activeWindow());
    // The toolkit's own button texts would be English without a translation loaded.
    QPushButton* yes =
        box.addButton(QCoreApplication::translate("MessageDialogs", "Да"), QMessageBox::YesRole);
    QPushButton* no =
        box.addButton(QCoreApplication::translate("MessageDialogs", "Нет"), QMessageBox::NoRole);
    box.setDefaultButton(no);
    box.setEscapeButton(no);
    execWithNormalCursor(box);
    return box.clickedButton() == yes;
}

void MessageDialogs::show(QWidget* owner, Kind kind, const QString& title, const QString& text)
{
    if (currentHook()) {
        currentHook()(kind, title, text);
        return;
    }
    const std::unique_ptr<QMessageBox> box = makeBox(owner, kind, title, text);
    execWithNormalCursor(*box);
}

int MessageDialogs::titleWidth(const QString& title)
{
    // The window manager draws the title in its own, usually bold, font and keeps room
    // for the icon and the close box; a generous allowance for both.
    QFont font = QApplication::font("QMdiSubWindowTitleBar");
    font.setBold(true);
    constexpr int kTitleBarFurniture = 120;
    return QFontMetrics(font).horizontalAdvance(title) + kTitleBarFurniture;
}

std::unique_ptr<QMessageBox> MessageDialogs::makeBox(QWidget* owner, Kind kind,
                                                     const QString& title, const QString& text)
{
    auto box = std::make_unique<QMessageBox>(kind == Kind::Warning ? QMessageBox::Warning
                                             : kind == Kind::Error ? QMessageBox::Critical
                                                                   : QMessageBox::NoIcon,
                                             title, shownText(text), QMessageBox::Ok,
                                             owner ? owner : QApplication::activeWindow());
    // A narrow box would have its title shortened by the window manager.
    if (auto* grid = qobject_cast<QGridLayout*>(box->layout()))
        grid->addItem(
            new QSpacerItem(titleWidth(title), 0, QSizePolicy::Minimum, QSizePolicy::Minimum),
            grid->rowCount(), 0, 1, grid->columnCount());
    return box;
}

} // namespace albarium
