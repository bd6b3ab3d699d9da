#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QWidget;
class QMessageBox;

namespace albarium {

// The program's message boxes, each with one OK button. Tests may answer them through
// the hook instead of a person.
class MessageDialogs
{
public:
    enum class Kind
    {
        Warning,
        Error,
        Plain
    };
    using Hook = std::function<void(Kind kind, const QString& title, const QString& text)>;
    // Answers a question instead of a person: true for "Да".
    using QuestionHook = std::function<bool(const QString& text)>;

    // The toolkit's warning dialog, titled "Предупреждение" ("Warning" in English).
    static void warning(const QString& text);
    // The toolkit's error dialog, titled "Ошибка" ("Error" in English).
    static void error(const QString& text);
    // The application's error handler: the error icon under the given title.
    static void showError(const QString& title, const QString& text);
    // A box with no icon, owned by the given window.
    static void plain(QWidget* owner, const QString& title, const QString& text);

    // A question with the buttons "Да" and "Нет" ("Нет" is the default and Esc's answer);
    // true when the user answered "Да".
    static bool question(const QString& text);

    // The error icon, the text and one button per answer, the first the default and the
    // last Esc's answer; the index of the answer chosen.
    static int choice(const QString& text, const QStringList& answers);
    // Answers a choice instead of a person: the index of the answer.
    using ChoiceHook = std::function<int(const QString& text, const QStringList& answers)>;

    static void setHook(Hook hook);
    static void setQuestionHook(QuestionHook hook);
    static void setChoiceHook(ChoiceHook hook);

    // The box as it would be shown, wide enough that the title bar shows its whole title.
    static std::unique_ptr<QMessageBox> makeBox(QWidget* owner, Kind kind, const QString& title,
                                                const QString& text);
    // The width a title needs in a title bar, its buttons included.
    static int titleWidth(const QString& title);

private:
    static void show(QWidget* owner, Kind kind, const QString& title, const QString& text);
};

} // namespace albarium
