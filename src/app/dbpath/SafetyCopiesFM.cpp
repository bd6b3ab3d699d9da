/*
 * Shows a catalogue's safety copies in a dialog, lets the user pick one, and puts the picked copy
 * back in the catalogue's place. The constructor fills the list at once from the copies' dates and
 * sizes. A worker thread then inspects each copy in list order and hands each result back through
 * a queued call to showChecked, which disables damaged rows. The thread reads only m_stop and its
 * own copy of the paths, and the destructor raises m_stop and joins it. ChooseSafetyCopy runs the
 * dialog and returns the chosen path, and RestoreSafetyCopy does the restore and reports it.
 */
#include "SafetyCopiesFM.h"

#include "AppError.h"
#include "Application.h"
#include "BusyCursor.h"
#include "CopyRestore.h"
#include "DataSize.h"
#include "MessageDialogs.h"
#include "SafetyCopies.h"
#include "SqliteBackup.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QMetaObject>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace albarium {

namespace {

// Each row keeps its copy's path under this role in column 0; showChecked finds the row for a
// result by it, and btnRestoreClick reads the pick from it.
constexpr int kPathRole = Qt::UserRole;

// Shows the copy's time converted to local time, in the desktop's short date-and-time format.
QString dateOf(const SafetyCopy& copy)
{
    return QLocale().toString(copy.made.toLocalTime(), QLocale::ShortFormat);
}

} // namespace

TSafetyCopiesFM::TSafetyCopiesFM(const QString& catalogue, QWidget* owner)
    : QDialog(owner), lvCopies(new QTreeWidget(this)), btnRestore(new QPushButton(this)),
      btnCancel(new QPushButton(this))
{
    setObjectName(QStringLiteral("SafetyCopiesFM"));
    setWindowTitle(QCoreApplication::translate("SafetyCopiesFM", "Восстановить из копии"));
    auto* caption = new QLabel(
        QCoreApplication::translate(
            "SafetyCopiesFM", "Копии каталога «%1». Текущий файл не будет потерян: он останется "
                              "рядом под другим именем.")
            .arg(catalogue),
        this);
    caption->setWordWrap(true);
    caption->setTextFormat(Qt::PlainText);

    lvCopies->setObjectName(QStringLiteral("lvCopies"));
    lvCopies->setRootIsDecorated(false);
    lvCopies->setSelectionMode(QAbstractItemView::SingleSelection);
    lvCopies->setHeaderLabels({QCoreApplication::translate("SafetyCopiesFM", "Дата"),
                               QCoreApplication::translate("SafetyCopiesFM", "Размер"),
                               QCoreApplication::translate("SafetyCopiesFM", "Дисков"),
                               QCoreApplication::translate("SafetyCopiesFM", "Состояние")});
    QStringList paths;
    // Check::None lists the copies without inspecting them, so the window opens at once; the
    // inspection happens on the thread below.
    for (const SafetyCopy& copy : SafetyCopies(catalogue).list(SafetyCopies::Check::None)) {
        auto* item = new QTreeWidgetItem(lvCopies);
        item->setText(0, dateOf(copy));
        item->setText(1, dataSize(copy.bytes));
        // Placeholders until showChecked fills in the disc count and the state.
        item->setText(2, QStringLiteral("…"));
        item->setText(3, QCoreApplication::translate("SafetyCopiesFM", "проверяется…"));
        item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
        item->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
        item->setData(0, kPathRole, copy.path);
        paths.append(copy.path);
    }
    // The thread works on its own copy of the paths and touches no widget. It captures this, so
    // the destructor must stop and join it before the members go.
    m_checks = std::thread([this, paths] {
        // Lets a long inspection end early once the destructor sets m_stop.
        const SqliteBackup::StopCheck stop = [this] { return m_stop.load(); };
        for (const QString& path : paths) {
            SqliteBackup::Inspection seen;
            try {
                seen = SqliteBackup::inspect(path, false, stop);
            } catch (...) {
                // Stopped, or the copy could not be read at all: restoring checks it again.
                if (m_stop)
                    return;
                // Any other failure still gives the row a result: the problem text becomes the
                // state's tooltip, and the other fields keep Inspection's defaults.
                seen.problem =
                    QCoreApplication::translate("SafetyCopiesFM", "копию не удалось прочесть");
            }
            // Queued so that showChecked runs on the GUI thread; path and seen are captured by
            // value because the loop's locals are gone by then.
            QMetaObject::invokeMethod(
                this,
                [this, path, seen] { showChecked(path, seen.intact, seen.discs, seen.problem); },
                Qt::QueuedConnection);
        }
    });
    lvCopies->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // Makes the first selectable row current, so Restore starts enabled when there is a row. No
    // check result can have arrived yet, because queued calls need the event loop.
    for (int i = 0; i < lvCopies->topLevelItemCount(); ++i) {
        if (lvCopies->topLevelItem(i)->flags() & Qt::ItemIsSelectable) {
            lvCopies->setCurrentItem(lvCopies->topLevelItem(i));
            break;
        }
    }

    btnRestore->setObjectName(QStringLiteral("btnRestore"));
    btnRestore->setText(QCoreApplication::translate("SafetyCopiesFM", "Восстановить"));
    btnRestore->setDefault(true);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setText(QCoreApplication::translate("SafetyCopiesFM", "Отмена"));

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnRestore);
    buttons->addWidget(btnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(caption);
    layout->addWidget(lvCopies);
    layout->addLayout(buttons);
    resize(560, 360);

    connect(lvCopies, &QTreeWidget::itemSelectionChanged, this,
            handler(this, &TSafetyCopiesFM::lvCopiesChange));
    connect(lvCopies, &QTreeWidget::itemActivated, this,
            [this] { guarded([this] { btnRestoreClick(); }); });
    connect(btnRestore, &QPushButton::clicked, this,
            handler(this, &TSafetyCopiesFM::btnRestoreClick));
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Sets the Restore button for the starting selection; with no rows there is no current item,
    // and the button stays disabled.
    lvCopiesChange();
    lvCopies->setFocus();
}

TSafetyCopiesFM::~TSafetyCopiesFM()
{
    // The thread reads m_stop and posts to this object, so it must end before the object is
    // destroyed.
    m_stop = true;
    if (m_checks.joinable())
        m_checks.join();
}

// Applies one inspection result to the row with that path; a path with no row is ignored, and a
// negative disc count shows as a dash.
void TSafetyCopiesFM::showChecked(const QString& path, bool intact, qint64 discs,
                                  const QString& problem)
{
    for (int i = 0; i < lvCopies->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = lvCopies->topLevelItem(i);
        if (item->data(0, kPathRole).toString() != path)
            continue;
        item->setText(2, discs >= 0 ? QLocale().toString(discs) : QStringLiteral("—"));
        item->setText(3, intact ? QCoreApplication::translate("SafetyCopiesFM", "цела")
                                : QCoreApplication::translate("SafetyCopiesFM", "повреждена"));
        if (intact)
            return;
        // Shown, so the user knows it is there, but never restored.
        const bool wasCurrent = lvCopies->currentItem() == item;
        // A damaged row can be neither selected nor activated, and the tooltip on its state column
        // gives the problem.
        item->setFlags(item->flags() & ~(Qt::ItemIsSelectable | Qt::ItemIsEnabled));
        item->setToolTip(3, problem);
        // If the damaged row was current, the first row that is still selectable becomes current.
        // For example, with rows A (current) and B, a damaged A makes B current. If no row is
        // left, the selection stays empty and lvCopiesChange disables Restore.
        if (wasCurrent) {
            lvCopies->clearSelection();
            for (int j = 0; j < lvCopies->topLevelItemCount(); ++j) {
                if (lvCopies->topLevelItem(j)->flags() & Qt::ItemIsSelectable) {
                    lvCopies->setCurrentItem(lvCopies->topLevelItem(j));
                    break;
                }
            }
        }
        lvCopiesChange();
        return;
    }
}

int TSafetyCopiesFM::Count() const
{
    return lvCopies->topLevelItemCount();
}

void TSafetyCopiesFM::lvCopiesChange()
{
    const QTreeWidgetItem* item = lvCopies->currentItem();
    // Restore needs a current row that is also selected, because after clearSelection a current
    // item can remain without being selected.
    btnRestore->setEnabled(item && item->isSelected());
}

void TSafetyCopiesFM::btnRestoreClick()
{
    const QTreeWidgetItem* item = lvCopies->currentItem();
    // This is the same test as lvCopiesChange, because itemActivated also calls here and must not
    // accept a row that is not selected.
    if (!item || !item->isSelected())
        return;
    FChosen = item->data(0, kPathRole).toString();
    accept();
}

// The cases are tried in order: no path, a catalogue for which no copies are kept, and a list with
// no copies. Each is told to the user and returns empty. The form is destroyed on return, which
// joins its thread.
QString ChooseSafetyCopy(QWidget* owner, const QString& catalogue)
{
    if (catalogue.isEmpty()) {
        MessageDialogs::warning(QCoreApplication::translate(
            "SafetyCopiesFM", "Выберите файл каталога Albarium.mdb, который нужно восстановить."));
        return {};
    }
    if (!SafetyCopies::keptFor(catalogue)) {
        MessageDialogs::warning(QCoreApplication::translate(
            "SafetyCopiesFM", "Копии каталога на сервере программа не делает: "
                              "их хранит администратор сервера."));
        return {};
    }
    TSafetyCopiesFM form(catalogue, owner);
    if (form.Count() == 0) {
        MessageDialogs::warning(
            QCoreApplication::translate(
                "SafetyCopiesFM",
                "Копий каталога «%1» пока нет. Копия делается при каждом открытии "
                "каталога, если он изменился.")
                .arg(catalogue));
        return {};
    }
    if (form.exec() != QDialog::Accepted)
        return {};
    return form.Chosen();
}

bool RestoreSafetyCopy(const QString& copy, const QString& catalogue)
{
    QString aside;
    // The busy cursor lives only inside the try, so it is gone before any warning shows.
    try {
        const BusyCursor busy;
        aside = CopyRestore::restore(copy, catalogue);
    } catch (const AppError& error) {
        MessageDialogs::warning(error.message());
        return false;
    }
    // The copy's date comes from its file name, shown in local time like the list.
    const QString made = QLocale().toString(
        SafetyCopies::madeOf(QFileInfo(copy).fileName()).toLocalTime(), QLocale::ShortFormat);
    QString text =
        QCoreApplication::translate("SafetyCopiesFM", "Каталог «%1» восстановлен из копии от %2.")
            .arg(catalogue, made);
    // An empty aside means restore named no set-aside file, so that sentence is left out.
    if (!aside.isEmpty())
        text += QCoreApplication::translate("SafetyCopiesFM", "\n\rПрежний файл сохранён как «%1».")
                    .arg(aside);
    // Without an application object, the message goes out with an empty title.
    MessageDialogs::plain(nullptr, Application() ? Application()->Title() : QString(), text);
    return true;
}

} // namespace albarium
