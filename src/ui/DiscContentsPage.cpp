/*
 * Puts a wrapped, selectable summary of a disc's scan above a tree of its contents. showDisc reads
 * the scan record first and fills the model only when a record exists. Otherwise it empties the
 * model and shows a note, or nothing when no disc is given. selectEntry asks the model for the
 * entry's index, which reads folders on the way, then opens its ancestors and makes it current. A
 * CopyPathAction on the tree copies the current row's PathRole text.
 */
#include "DiscContentsPage.h"

#include "CopyPathAction.h"
#include "DataSize.h"
#include "DiscContents.h"
#include "DiscContentsModel.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QTreeView>
#include <QVBoxLayout>

namespace albarium {

namespace {

// Builds one translated sentence from the record. The scan time, in seconds since the epoch, is
// shown in local time. A sourceKind of 1 uses the image wording, and any other value uses the
// folder wording. The counts are formatted by the locale and the total size by dataSize.
QString summaryOf(const ScanRecord& record)
{
    const QLocale locale;
    const QString when = locale.toString(
        QDateTime::fromSecsSinceEpoch(record.scanned).toLocalTime(), QLocale::ShortFormat);
    const QString from =
        record.sourceKind == 1
            ? QCoreApplication::translate("DiscContentsPage", "из образа «%1»").arg(record.source)
            : QCoreApplication::translate("DiscContentsPage", "из папки «%1»").arg(record.source);
    return QCoreApplication::translate(
               "DiscContentsPage",
               "Метка «%1», сканирован %2 %3. Файлов: %4, папок: %5, всего %6; не "
               "прочитано: %7.")
        .arg(record.label, when, from, locale.toString(record.files),
             locale.toString(record.folders), dataSize(record.totalSize, locale),
             locale.toString(record.unread));
}

} // namespace

DiscContentsPage::DiscContentsPage(QWidget* parent)
    : QWidget(parent), stSummary(new QLabel(this)), tvContents(new QTreeView(this)),
      contentsModel(new DiscContentsModel(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);

    stSummary->setObjectName(QStringLiteral("stSummary"));
    stSummary->setWordWrap(true);
    stSummary->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    stSummary->setFocusPolicy(Qt::NoFocus);
    stSummary->setAccessibleName(
        QCoreApplication::translate("DiscContentsPage", "Сведения о сканировании диска"));
    layout->addWidget(stSummary);

    tvContents->setObjectName(QStringLiteral("tvContents"));
    tvContents->setModel(contentsModel);
    tvContents->setAccessibleName(
        QCoreApplication::translate("DiscContentsPage", "Содержимое диска"));
    tvContents->setUniformRowHeights(true);
    tvContents->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tvContents->setSelectionBehavior(QAbstractItemView::SelectRows);
    tvContents->setSelectionMode(QAbstractItemView::SingleSelection);
    tvContents->setAllColumnsShowFocus(true);
    // Name takes all spare width, and Size and Modified are sized to their contents. With the last
    // section not stretching, Modified does not take the extra width.
    tvContents->header()->setStretchLastSection(false);
    tvContents->header()->setSectionResizeMode(DiscContentsModel::NameColumn, QHeaderView::Stretch);
    tvContents->header()->setSectionResizeMode(DiscContentsModel::SizeColumn,
                                               QHeaderView::ResizeToContents);
    tvContents->header()->setSectionResizeMode(DiscContentsModel::ModifiedColumn,
                                               QHeaderView::ResizeToContents);
    layout->addWidget(tvContents, 1);
    // Copies the path of the index it is given through PathRole, so the action does not depend on
    // the model's columns.
    new CopyPathAction(tvContents, [](const QModelIndex& current) {
        return current.data(DiscContentsModel::PathRole).toString();
    });
    // Starts empty: no summary, no rows.
    showDisc(nullptr, std::nullopt);
}

void DiscContentsPage::showDisc(Connection* connection, std::optional<qint64> disc)
{
    std::optional<ScanRecord> record;
    // The record is asked for only when DiscContents::present reports true for the connection.
    if (connection && disc && DiscContents::present(*connection))
        record = DiscContents::scanOf(*connection, *disc);
    if (!record) {
        contentsModel->setDisc(nullptr, std::nullopt);
        // "Not scanned" is shown only when a disc was given. Without a disc the label is empty.
        stSummary->setText(
            disc ? QCoreApplication::translate("DiscContentsPage", "Диск не сканирован.")
                 : QString());
        return;
    }
    // The summary is set before the model. If setDisc throws, the summary already names the new
    // disc while the model has been emptied.
    stSummary->setText(summaryOf(*record));
    contentsModel->setDisc(connection, disc);
    // Makes the first row current so the keyboard has a place to start.
    if (contentsModel->rowCount() > 0)
        tvContents->setCurrentIndex(contentsModel->index(0, 0));
}

bool DiscContentsPage::selectEntry(qint64 id)
{
    const QModelIndex found = contentsModel->indexOfEntry(id);
    if (!found.isValid())
        return false;
    // Every ancestor was read by indexOfEntry, so expanding them does not start another fetch.
    for (QModelIndex folder = found.parent(); folder.isValid(); folder = folder.parent())
        tvContents->expand(folder);
    tvContents->setCurrentIndex(found);
    tvContents->scrollTo(found);
    return true;
}

} // namespace albarium
