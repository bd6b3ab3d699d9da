/*
 * A dialog that searches the catalogue's files by part of a name or path as the user types, and
 * hands back the chosen disc and entry. Typing restarts a single-shot timer whose timeout calls
 * search, which passes the text to a FileSearchWorker and keeps the returned ticket in m_awaited.
 * showAnswer drops any answer whose ticket no longer matches, fills the table, and when the total
 * was not counted with the rows, waits for a count-only answer under the same ticket in
 * m_counting. Enter chooses at once, or while an answer is awaited sets m_chooseWhenFound so the
 * first row is chosen on arrival; choose stores the ids in m_chosen and accepts.
 */
#include "FindFileDialog.h"

#include "Application.h"
#include "Connection.h"
#include "CopyPathAction.h"
#include "CutTextDelegate.h"
#include "DataSize.h"
#include "DesktopFont.h"
#include "DiscContents.h"
#include "TextFold.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QStandardItemModel>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <utility>

namespace albarium {

namespace {

// Table columns in the order of the header labels.
enum Column
{
    NumberColumn,
    DiscColumn,
    PathColumn,
    SizeColumn
};
// Each cell of a row carries its disc and entry ids under these roles.
constexpr int kDiscRole = Qt::UserRole + 1;
constexpr int kEntryRole = Qt::UserRole + 2;

} // namespace

FindFileDialog::FindFileDialog(Connection* connection, QWidget* parent)
    : QDialog(parent), edText(new QLineEdit(this)), stCount(new QLabel(this)),
      grFound(new QTableView(this)), m_found(new QStandardItemModel(0, 4, this)),
      m_pause(new QTimer(this))
{
    // Without a connected connection no worker exists, and search then only clears the results.
    if (connection && connection->Connected())
        m_worker = std::make_unique<FileSearchWorker>(
            connection->catalogue(), this,
            [this](FileSearchWorker::Answer answer) { showAnswer(std::move(answer)); });
    setObjectName(QStringLiteral("FindFileDialog"));
    setWindowTitle(QCoreApplication::translate("FindFileDialog", "Найти файл"));
    // The design's size, grown with the dialog's font like its columns.
    const double scale = textScale(font());
    // E.g. at a scale of 1.25 the dialog opens at 775 by 500.
    resize(int(std::ceil(620 * scale)), int(std::ceil(400 * scale)));

    auto* layout = new QVBoxLayout(this);
    auto* prompt = new QLabel(
        QCoreApplication::translate("FindFileDialog", "&Часть имени или пути файла:"), this);
    prompt->setObjectName(QStringLiteral("laText"));
    prompt->setBuddy(edText);
    layout->addWidget(prompt);
    edText->setObjectName(QStringLiteral("edText"));
    edText->setAccessibleName(
        QCoreApplication::translate("FindFileDialog", "Часть имени или пути файла"));
    edText->setClearButtonEnabled(true);
    layout->addWidget(edText);
    stCount->setObjectName(QStringLiteral("stCount"));
    stCount->setAccessibleName(QCoreApplication::translate("FindFileDialog", "Найдено файлов"));
    layout->addWidget(stCount);

    m_found->setHorizontalHeaderLabels(
        {QCoreApplication::translate("FindFileDialog", "Номер диска"),
         QCoreApplication::translate("FindFileDialog", "Диск"),
         QCoreApplication::translate("FindFileDialog", "Путь"),
         QCoreApplication::translate("FindFileDialog", "Размер")});
    grFound->setObjectName(QStringLiteral("grFound"));
    grFound->setAccessibleName(QCoreApplication::translate("FindFileDialog", "Найденные файлы"));
    grFound->setModel(m_found);
    grFound->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grFound->setSelectionBehavior(QAbstractItemView::SelectRows);
    grFound->setSelectionMode(QAbstractItemView::SingleSelection);
    // Tab leaves the grid rather than moving between its cells.
    grFound->setTabKeyNavigation(false);
    grFound->setWordWrap(false);
    // A cut name or path shows whole in its tooltip.
    grFound->setItemDelegate(new CutTextDelegate(grFound));
    grFound->verticalHeader()->hide();
    // Rows as low as the list's, so a search shows as many files as the box has room for.
    grFound->verticalHeader()->setDefaultSectionSize(
        std::max(int(std::ceil(18 * scale)), grFound->fontMetrics().height() + 4));
    grFound->horizontalHeader()->setSectionResizeMode(PathColumn, QHeaderView::Stretch);
    // The design's widths, grown with the font, and never narrower than a title; the
    // sizes' column also holds the widest size it shows.
    int widestSize = 0;
    QStyleOptionViewItem sample;
    sample.initFrom(grFound);
    sample.features = QStyleOptionViewItem::HasDisplay;
    sample.displayAlignment = Qt::AlignRight | Qt::AlignVCenter;
    // Each sample size is formatted by dataSize and measured as a right-aligned cell, keeping the
    // widest.
    for (const qint64 bytes : {qint64(1023), qint64(1048575), qint64(999) << 30}) {
        sample.text = dataSize(bytes);
        // The cell as the style lays it out, and the grid's line beside it.
        widestSize = std::max(widestSize, grFound->style()
                                                  ->sizeFromContents(QStyle::CT_ItemViewItem,
                                                                     &sample, QSize(), grFound)
                                                  .width() +
                                              1);
    }
    // Each width is the largest of the scaled design width, the header's hint and, for sizes, the
    // widest sample; e.g. at scale 1.5 the number column gets 135 unless its title needs more.
    for (const auto& [column, designed] :
         {std::pair{NumberColumn, 90}, std::pair{DiscColumn, 160}, std::pair{SizeColumn, 80}})
        grFound->setColumnWidth(column,
                                std::max({int(std::ceil(designed * scale)),
                                          grFound->horizontalHeader()->sectionSizeHint(column),
                                          column == SizeColumn ? widestSize : 0}));
    layout->addWidget(grFound, 1);
    // Copying takes the path of the current row, whatever column is current.
    new CopyPathAction(grFound, [this](const QModelIndex& current) {
        return m_found->index(current.row(), PathColumn).data().toString();
    });

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    QPushButton* close = buttons->button(QDialogButtonBox::Close);
    close->setText(QCoreApplication::translate("FindFileDialog", "Закрыть"));
    // Enter belongs to the results, never to this button.
    close->setAutoDefault(false);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    m_pause->setSingleShot(true);
    m_pause->setInterval(kTypingPauseMs);
    // Each key starts the wait again, so only the text the user stopped at is searched.
    connect(edText, &QLineEdit::textChanged, m_pause, qOverload<>(&QTimer::start));
    connect(m_pause, &QTimer::timeout, this, [this] { guarded([this] { search(); }); });
    connect(edText, &QLineEdit::returnPressed, this, [this] {
        guarded([this] {
            // A pending pause means the list is for older text, so the search is started now.
            if (m_pause->isActive())
                search();
            // The results of the text as it stands are taken, not the ones of a text before.
            if (m_awaited != 0) {
                m_chooseWhenFound = true;
                return;
            }
            const QModelIndex current = grFound->currentIndex();
            // With no current row the first is taken; choose ignores a row that does not exist, so
            // an empty list does nothing.
            choose(current.isValid() ? current.row() : 0);
        });
    });
    // Enter on a result or a double click (the view's own activation).
    connect(grFound, &QAbstractItemView::activated, this,
            [this](const QModelIndex& index) { guarded([this, index] { choose(index.row()); }); });
    edText->installEventFilter(this);
    grFound->installEventFilter(this);
    edText->setFocus();
}

bool FindFileDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    // Down goes from the text to the results, and Up from the first result back to the
    // text, as in a search box of the desktop.
    if (watched == edText && key->key() == Qt::Key_Down && key->modifiers() == Qt::NoModifier &&
        m_found->rowCount() > 0) {
        grFound->setFocus();
        return true;
    }
    if (watched == grFound && key->key() == Qt::Key_Up && key->modifiers() == Qt::NoModifier &&
        grFound->currentIndex().row() <= 0) {
        edText->setFocus();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

FindFileDialog::~FindFileDialog() = default;

void FindFileDialog::search()
{
    // Stopping the timer keeps a pending pause from searching the same text again.
    m_pause->stop();
    m_chooseWhenFound = false;
    // A zero ticket matches no answer, so a count still coming for an older search is dropped.
    m_counting = 0;
    const QString text = edText->text();
    const auto clear = [this](const QString& note) {
        // Zeroing the awaited ticket also drops any answer still coming for an older text.
        m_awaited = 0;
        m_found->removeRows(0, m_found->rowCount());
        stCount->setText(note);
    };
    if (text.trimmed().isEmpty() || !m_worker) {
        clear(QString());
        return;
    }
    // Length is counted in code points of the folded text, so a surrogate pair counts once.
    if (foldedForMatching(text).toUcs4().size() < kShortestPiece) {
        clear(QCoreApplication::translate("FindFileDialog", "Поиск начинается с трёх знаков."));
        return;
    }
    // What is shown stays until the new results come: typing on never blanks the list.
    m_awaited = m_worker->search(text, kShownLimit, kCountLimit);
}

void FindFileDialog::showAnswer(FileSearchWorker::Answer answer)
{
    if (answer.countOnly) {
        // A count answer only counts for the search whose rows are on screen.
        if (answer.ticket != m_counting)
            return;
        m_counting = 0;
        if (answer.error) {
            stCount->clear();
            // The error is raised again inside guarded, after the count text is cleared.
            guarded([&answer] { std::rethrow_exception(answer.error); });
            return;
        }
        showCount(answer.result);
        return;
    }
    if (answer.ticket != m_awaited)
        return;
    m_awaited = 0;
    // Reads the Enter request and clears it in one step, so it serves one answer only.
    const bool choosing = std::exchange(m_chooseWhenFound, false);
    // The old rows go only now, as the new ones are ready to replace them.
    m_found->removeRows(0, m_found->rowCount());
    if (answer.error) {
        stCount->clear();
        guarded([&answer] { std::rethrow_exception(answer.error); });
        return;
    }
    const FileSearchResult& result = answer.result;
    const QLocale locale;
    m_found->setRowCount(int(result.rows.size()));
    int row = 0;
    for (const FoundFile& file : result.rows) {
        const QString size =
            file.entry.kind == ContentKind::File ? dataSize(file.entry.size, locale) : QString();
        const QString texts[] = {file.discNumber, file.discName, file.entry.path, size};
        for (int column = 0; column < 4; ++column) {
            auto* item = new QStandardItem(texts[column]);
            item->setData(file.entry.disc, kDiscRole);
            item->setData(file.entry.id, kEntryRole);
            if (column == SizeColumn)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            m_found->setItem(row, column, item);
        }
        ++row;
    }
    // When the total came with the rows it is shown now; otherwise the ticket waits for the
    // count-only answer.
    if (result.counted) {
        showCount(result);
    } else {
        // The files are shown at once; how many there are in all follows.
        m_counting = answer.ticket;
        stCount->setText(QCoreApplication::translate("FindFileDialog", "первые %1 из …")
                             .arg(QString::number(result.rows.size())));
    }
    if (m_found->rowCount() > 0)
        grFound->setCurrentIndex(m_found->index(0, 0));
    // Enter pressed while waiting chooses the first result; with none, choose does nothing and the
    // dialog stays.
    if (choosing)
        choose(0);
}

void FindFileDialog::showCount(const FileSearchResult& result)
{
    const QLocale locale;
    const int shown = m_found->rowCount();
    // Four cases: nothing found; a total that is only a lower bound; more found than shown, e.g.
    // 200 shown of 1234; or every file shown.
    if (result.total == 0)
        stCount->setText(QCoreApplication::translate("FindFileDialog", "Ничего не найдено."));
    else if (result.moreThanTotal)
        stCount->setText(QCoreApplication::translate("FindFileDialog", "первые %1 из более чем %2")
                             .arg(QString::number(shown), locale.toString(result.total)));
    else if (result.total > qint64(shown))
        stCount->setText(QCoreApplication::translate("FindFileDialog", "первые %1 из %2")
                             .arg(QString::number(shown), locale.toString(result.total)));
    else
        stCount->setText(QCoreApplication::translate("FindFileDialog", "Найдено: %1")
                             .arg(locale.toString(result.total)));
}

void FindFileDialog::choose(int row)
{
    // A row outside the table leaves the choice and the dialog as they were.
    if (row < 0 || row >= m_found->rowCount())
        return;
    const QStandardItem* item = m_found->item(row, 0);
    // The ids are read from the row's first cell, which holds the same ids as the others.
    m_chosen = Choice{item->data(kDiscRole).toLongLong(), item->data(kEntryRole).toLongLong()};
    accept();
}

} // namespace albarium
