#pragma once

#include <QApplication>
#include <QIcon>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <exception>
#include <functional>
#include <type_traits>

namespace albarium {

// The application object: the program's title and icon, form creation, the message loop
// and the one place where errors are shown.
class TApplication : public QApplication
{
    Q_OBJECT
public:
    TApplication(int& argc, char** argv);
    ~TApplication() override;

    static TApplication* instance();

    QString Title() const { return m_title; }
    void setTitle(const QString& title) { m_title = title; }
    QIcon Icon() const { return windowIcon(); }
    QString ExeName() const;

    // Creates a form or module and stores it in ref before its creation handler runs;
    // an error in that handler is shown and leaves ref set to what was built.
    // The class gives its creation handler as OnCreate().
    template <class T> void CreateForm(T*& ref)
    {
        if constexpr (std::is_base_of_v<QWidget, T>) {
            ref = new T(nullptr);
            adoptForm(ref);
        } else {
            ref = new T(this);
        }
        T* created = ref;
        runCreateHandler([created] { created->OnCreate(); });
    }

    // The first family window shown becomes the main window; closing it ends the program.
    QWidget* MainForm() const { return m_mainForm; }
    void setMainForm(QWidget* form);

    // Runs the message loop until Terminate; returns the process exit status. It returns
    // at once, with a failure status, when start-up left no window to run.
    int Run();
    void Terminate();
    bool Terminated() const { return m_terminated; }
    // Start-up failed: the process ends with a non-zero status.
    void setStartupFailed() { m_exitCode = 1; }
    int exitCode() const { return m_exitCode; }
    // Forgets a finished start-up, so one process can start the program again (tests).
    void resetRunState();

    // Shows the error's message and returns to the caller (the default error handler).
    void HandleException(const std::exception& error);
    // Lets tests see the handler's message instead of a message box.
    using ErrorHook = std::function<void(const QString& message)>;
    static void setErrorHook(ErrorHook hook);
    // Runs after each error has been shown (or handed to the error hook): the data module
    // offers another catalogue there once a failure has found the catalogue damaged.
    using AfterErrorHook = std::function<void()>;
    static void setAfterErrorHook(AfterErrorHook hook);

    bool notify(QObject* receiver, QEvent* event) override;

private:
    void adoptForm(QWidget* form);
    void runCreateHandler(const std::function<void()>& handler);

    QString m_title;
    QPointer<QWidget> m_mainForm;
    QList<QPointer<QWidget>> m_forms;
    bool m_terminated = false;
    int m_exitCode = 0;
};

TApplication* Application();

// Runs a handler and hands any error to the application's error handler, so that no
// exception crosses a Qt frame. Returns false when the handler failed.
bool guarded(const std::function<void()>& handler);

// A slot that runs the member function guarded.
template <class Object, class... Args> auto handler(Object* object, void (Object::*method)(Args...))
{
    return [object, method](Args... args) { guarded([&] { (object->*method)(args...); }); };
}

} // namespace albarium
