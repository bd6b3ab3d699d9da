#pragma once

#include <QAction>
#include <QPointer>
#include <functional>

namespace albarium {

// An action with an execute and an update handler. Update handlers run whenever the
// application goes idle and before an explicit Execute; Execute runs the execute handler
// only while the action is enabled. Errors go to the application's error handler.
class Action : public QAction
{
    Q_OBJECT
public:
    using Handler = std::function<void(Action* sender)>;

    explicit Action(QObject* parent = nullptr);
    ~Action() override;

    int Tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }
    QString Category() const { return m_category; }
    void setCategory(const QString& category) { m_category = category; }
    int ImageIndex() const { return m_imageIndex; }
    void setImageIndex(int index) { m_imageIndex = index; }

    void setOnExecute(Handler handler) { m_onExecute = std::move(handler); }
    void setOnUpdate(Handler handler) { m_onUpdate = std::move(handler); }

    // Returns true when the execute handler ran.
    bool Execute();
    void Update();

    // Runs the update handler of every action; called when the event loop goes idle.
    static void UpdateAll();

    // The action's keys work only while this widget has the focus. Qt also hands them to
    // a focused tool button whose menu holds the action; there they do nothing.
    void setShortcutOwner(QWidget* owner) { m_shortcutOwner = owner; }
    QWidget* shortcutOwner() const { return m_shortcutOwner; }

protected:
    bool event(QEvent* event) override;

private:
    int m_tag = 0;
    int m_imageIndex = -1;
    QString m_category;
    Handler m_onExecute;
    Handler m_onUpdate;
    QPointer<QWidget> m_shortcutOwner;
};

} // namespace albarium
