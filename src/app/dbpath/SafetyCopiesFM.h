#pragma once

#include <QDialog>
#include <QString>

#include <atomic>
#include <thread>

class QPushButton;
class QTreeWidget;

namespace albarium {

// The list of a catalogue's safety copies (date in the desktop's format, size, discs,
// damaged or not), from which the user picks the one to restore. A damaged copy is shown
// and cannot be picked. The list is shown at once and each copy checked on a thread of its
// own, newest first: a check reads the whole copy, and restoring checks it fully anyway.
class TSafetyCopiesFM : public QDialog
{
    Q_OBJECT
public:
    TSafetyCopiesFM(const QString& catalogue, QWidget* owner = nullptr);
    // Stops the checks under way.
    ~TSafetyCopiesFM() override;

    QTreeWidget* lvCopies;
    QPushButton* btnRestore;
    QPushButton* btnCancel;

    // The copy picked once the window was left with "Восстановить"; empty otherwise.
    QString Chosen() const { return FChosen; }
    int Count() const;

private:
    void btnRestoreClick();
    void lvCopiesChange();
    void showChecked(const QString& path, bool intact, qint64 discs, const QString& problem);

    QString FChosen;
    std::atomic<bool> m_stop{false};
    std::thread m_checks;
};

// Shows the catalogue's copies and returns the one the user picked; empty when the user
// left, or when there is none to pick (the user is told why).
QString ChooseSafetyCopy(QWidget* owner, const QString& catalogue);

// Restores the picked copy in the catalogue's place as the tool does and tells the user
// where the replaced file was set aside; false (the user told why) when nothing changed.
bool RestoreSafetyCopy(const QString& copy, const QString& catalogue);

} // namespace albarium
