#pragma once

#include <QDialog>
#include <QPointer>

class QLabel;
class QPushButton;
class QFrame;

namespace albarium {

// Names the program and its maker, shows the program's version and links to the maker.
class TfmAbout : public QDialog
{
    Q_OBJECT
public:
    explicit TfmAbout(QWidget* parent = nullptr);

    void OnCreate() { FormCreate(); }
    void FormCreate();

    QLabel* laName;
    QLabel* laCompany;
    QLabel* laVersion;
    QLabel* laCopyRight;
    QLabel* laWeb;
    QLabel* laMail;
    QFrame* Bevel;
    QPushButton* btnOK;

    static QString webAddress();
    static QString mailAddress();

    void laWebMouseEnter(QLabel* label);
    void laWebMouseLeave(QLabel* label);
    void laWebClick();
    void laMailClick();
    void btnOKClick();

    // Where the links go; tests replace it to see what would be opened.
    using UrlOpener = std::function<void(const QUrl&)>;
    static void setUrlOpener(UrlOpener opener);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};

extern QPointer<TfmAbout> fmAbout;

// The file version compiled into the program, or the empty text.
QString GetAppVersion();
// Shows the About window modally, creating it on first use.
void ShowAbout();

} // namespace albarium
