#pragma once

#include <QCoreApplication>
#include <QDialog>
#include <QHash>
#include <QString>
#include <QStringList>

class QCloseEvent;
class QComboBox;
class QFontMetrics;
class QKeyEvent;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace albarium {

// The window in which the user points the program at its catalogue file. Its OK button
// stores the selected file's path, once the file proves to be a usable catalogue, and is
// enabled only for a file named exactly Albarium.mdb; "Создать каталог" makes a new empty
// catalogue in the folder shown and goes on with it; "Восстановить из копии…" puts a safety
// copy back; "Выход" ends the program.
class TDBPathFM : public QDialog
{
    Q_OBJECT
public:
    explicit TDBPathFM(QWidget* owner = nullptr);
    ~TDBPathFM() override;

    // The controls, in tab order.
    QTreeWidget* DirList;
    QComboBox* Driver;
    QListWidget* FileList;
    QComboBox* Filter;
    QPushButton* btnOK;
    QPushButton* btnCancel;
    QLabel* laPath;
    QPushButton* btnCreate;
    QPushButton* btnRestore;

    // The application object's creation handler; the window needs none.
    void OnCreate() {}

    // The current folder of the folder and file lists.
    QString Directory() const { return FDirectory; }
    // Makes the folder current, as choosing it in DirList does.
    void setDirectory(const QString& path);
    // The path of the file selected in FileList, or the empty text.
    QString SelectedPath() const;

    // The folder, a '/' unless it already ends with one, and the file name.
    static QString ComposePath(const QString& folder, const QString& fileName);
    // Shortens a path to the width by putting "..." in place of its leading folders.
    static QString MinimizeName(const QString& path, const QFontMetrics& metrics, int width);

    // Shows the window modally with the normal cursor; the window is destroyed when it
    // closes, so it must not be used once this returns.
    int ShowModal();

    void FileListClick();
    void btnOKClick();
    void btnCancelClick();
    void btnCreateClick();
    // The safety copies of the selected catalogue file, or else of the stored one; the
    // copy picked is restored in its place, which is then stored and opened.
    void btnRestoreClick();
    void FormClose(QCloseEvent* event);

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Enter or a double click on a file the window cannot take: a message says why.
    void FileListActivated(QListWidgetItem* item);
    void DirListActivated(QTreeWidgetItem* item, int column);
    void DriverChange(int index);
    void FilterChange(int index);

    QString volumeRoot(const QString& folder) const;
    void readDirList();
    void selectDriver();
    void readFileList();
    void showFolder();
    void selectFile(const QString& name);
    // Stores the path and closes the window: start-up goes on with that catalogue.
    void accept(const QString& path);
    // Leaving without a catalogue: the message, then the end of the program.
    void leave();

    QString FDirectory;
    QStringList FVolumes;
    // The folder last visited on each volume, which choosing the volume returns to.
    QHash<QString, QString> FVolumeFolders;
    // Set once the window has ended the way it was meant to (a catalogue stored, or the
    // user told that the program ends), so that its closing ends nothing more.
    bool FDone = false;
};

extern TDBPathFM* DBPathFM;

// Shows the database file chooser modally under the busy cursor; returns when it closes.
void ShowDBPathForm();

// The text the exit button shows before the program ends.
inline QString dbPathCancelText()
{
    return QCoreApplication::translate(
        "ChoiceDBPathFM",
        "Путь к базе данных не задан\n\rлибо задан неверно.Приложение будет закрыто.");
}

} // namespace albarium
