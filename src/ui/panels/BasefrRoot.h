#pragma once

#include <QFrame>
#include <QList>
#include <QPointer>
#include <functional>

class QToolButton;
class QLabel;
class QAbstractButton;

namespace albarium {

// A parameterless callback bound to the window that gave it.
using TFrameProc = std::function<void()>;

// A pop-up panel: shown inside a window of the catalogue family over its content, which
// stays out of use until the panel is hidden again.
class TBaseRootFR : public QFrame
{
    Q_OBJECT
public:
    enum Anchor
    {
        akLeft = 1,
        akTop = 2,
        akRight = 4,
        akBottom = 8
    };
    Q_DECLARE_FLAGS(Anchors, Anchor)

    explicit TBaseRootFR(QWidget* owner);
    ~TBaseRootFR() override;

    Anchors anchors() const { return m_anchors; }
    void setAnchors(Anchors anchors) { m_anchors = anchors; }

    // Places the panel over the host (its owner when none is given) and disables the
    // host's other direct children, frames excepted.
    void ShowFrame(QWidget* host = nullptr);
    void HideFrame();

    QFrame* blBottom;
    QToolButton* btnCancel;

    const QList<QPointer<QWidget>>& disabledControls() const { return m_disabledControls; }
    // The control HideFrame gives the focus back to; ShowFrame remembers the host's.
    QWidget* savedActiveControl() const { return m_savedActiveControl; }
    void setSavedActiveControl(QWidget* control) { m_savedActiveControl = control; }

protected:
    virtual void btnCancelClick();
    // The input that takes the focus when the panel is shown.
    virtual QWidget* firstInput() const { return nullptr; }
    // The button Enter presses; Escape always presses Cancel.
    virtual QAbstractButton* mainButton() const { return nullptr; }
    void keyPressEvent(QKeyEvent* event) override;
    // Lays the bottom line and the buttons out along the panel's current size.
    virtual void placeButtons();
    QLabel* makeTitle(const QString& designText);
    // The panel's size; the title, the bottom line and the buttons follow it.
    void setDesignSize(int width, int height);

private:
    QWidget* m_owner;
    QLabel* m_title = nullptr;
    Anchors m_anchors = Anchors(akLeft | akTop);
    QList<QPointer<QWidget>> m_disabledControls;
    QPointer<QWidget> m_savedActiveControl;
};

} // namespace albarium

Q_DECLARE_OPERATORS_FOR_FLAGS(albarium::TBaseRootFR::Anchors)
