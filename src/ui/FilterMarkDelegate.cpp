/*
 * Paints list cells with highlighted ranges where the dataset's filter words occur in the cell's
 * text. marks folds the text piece by piece, keeping for each folded character the original range
 * it came from, finds every word in the folded text, maps each hit back to original characters and
 * merges overlapping hits. paint hands the cell to CutTextDelegate when there is no filter or no
 * hit; otherwise it draws the item without text, fills the marks, then draws the elided text over
 * them.
 */
#include "FilterMarkDelegate.h"

#include "DataSet.h"
#include "FilterWords.h"
#include "TextFold.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>
#include <algorithm>

namespace albarium {

namespace {

// A text folded as matching folds it, with the place in the original text each folded
// character came from. A character is folded with the marks that follow it, as folding
// composes them.
struct FoldedWithPlaces
{
    QString folded;
    QList<int> from; // folded index -> first original index of its character
    QList<int> to;   // folded index -> original index after its character
};

FoldedWithPlaces foldWithPlaces(const QString& text)
{
    FoldedWithPlaces result;
    qsizetype at = 0;
    while (at < text.size()) {
        // A piece is one character, a surrogate pair counting as one, plus every combining mark
        // after it.
        qsizetype end = at + (text.at(at).isHighSurrogate() && at + 1 < text.size() ? 2 : 1);
        while (end < text.size() && text.at(end).isMark())
            ++end;
        // The folded piece may differ in length from the original; each of its characters gets the
        // same range, e.g. a letter at 3 with a mark at 4 gives from 3 and to 5.
        const QString piece = foldedForMatching(QStringView(text).mid(at, end - at));
        for (qsizetype i = 0; i < piece.size(); ++i) {
            result.from.append(int(at));
            result.to.append(int(end));
        }
        result.folded += piece;
        at = end;
    }
    return result;
}

} // namespace

FilterMarkDelegate::FilterMarkDelegate(DataSet* list, QObject* parent)
    : CutTextDelegate(parent), m_list(list)
{
}

QList<std::pair<int, int>> FilterMarkDelegate::marks(const QString& text, const FilterWords& words)
{
    QList<std::pair<int, int>> found;
    // An empty filter or text has no marks.
    if (words.isEmpty() || text.isEmpty())
        return found;
    const FoldedWithPlaces folded = foldWithPlaces(text);
    for (const std::string& bytes : words.words()) {
        const QString word = QString::fromStdString(bytes);
        // The search resumes one character after each hit, so overlapping hits are all found and
        // then merged.
        for (qsizetype at = folded.folded.indexOf(word); at >= 0;
             at = folded.folded.indexOf(word, at + 1)) {
            const int start = folded.from.at(at);
            // The end comes from the hit's last folded character; e.g. a two-character word at
            // folded 4 spans from[4] to to[5].
            const int end = folded.to.at(at + word.size() - 1);
            found.append({start, end});
        }
    }
    // Sorting by start (then end) lets one pass merge.
    std::sort(found.begin(), found.end());
    QList<std::pair<int, int>> merged;
    for (const auto& [start, end] : std::as_const(found)) {
        // A range starting at or before the last one's end is joined to it, so touching ranges
        // like (2, 5) and (5, 8) become (2, 8).
        if (!merged.isEmpty() && start <= merged.last().second)
            merged.last().second = std::max(merged.last().second, end);
        else
            merged.append({start, end});
    }
    // Ends become lengths, giving the (start, length) pairs the header promises.
    for (auto& range : merged)
        range.second -= range.first;
    return merged;
}

void FilterMarkDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const
{
    if (!m_list || !m_list->filtered()) {
        CutTextDelegate::paint(painter, option, index);
        return;
    }
    QStyleOptionViewItem cell = option;
    // Fills cell.text from the model, so marks are sought in the text as it would be shown.
    initStyleOption(&cell, index);
    const QList<std::pair<int, int>> found = marks(cell.text, m_list->filterWords());
    if (found.isEmpty()) {
        CutTextDelegate::paint(painter, option, index);
        return;
    }
    const QWidget* widget = cell.widget;
    const QStyle* style = widget ? widget->style() : QApplication::style();
    const QString text = cell.text;
    // The cell without its text, then the marks, then the text over them.
    QRect room = style->subElementRect(QStyle::SE_ItemViewItemText, &cell, widget);
    // With no text, the style draws only the background, selection and focus of the cell.
    cell.text.clear();
    style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, widget);
    // The text room is narrowed on each side by the style's focus frame margin plus one.
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    room.adjust(margin, 0, -margin, 0);
    const QFontMetrics& metrics = cell.fontMetrics;
    const QString shown = metrics.elidedText(text, cell.textElideMode, room.width());
    // Only the characters before an ellipsis are drawn as they stand in the text.
    const int kept = shown == text ? int(text.size()) : int(shown.size()) - 1;

    painter->save();
    painter->setClipRect(room);
    const bool selected = cell.state & QStyle::State_Selected;
    // On a selected row the mark is a faint tint of the highlighted text colour; elsewhere a fixed
    // colour at higher alpha.
    QColor mark = selected ? cell.palette.color(QPalette::HighlightedText) : QColor(255, 200, 0);
    mark.setAlpha(selected ? 70 : 150);
    for (const auto& [start, length] : found) {
        // Ranges are sorted, so once one starts past the kept characters all later ones do too.
        if (start >= kept)
            break;
        const int end = std::min(start + length, kept);
        // A mark's edges are the widths of the text before its start and before its end.
        const int left = metrics.horizontalAdvance(text.left(start));
        const int right = metrics.horizontalAdvance(text.left(end));
        painter->fillRect(
            QRect(room.left() + left, room.top() + 1, right - left, room.height() - 2), mark);
    }
    painter->setFont(cell.font);
    painter->setPen(cell.palette.color(cell.state & QStyle::State_Enabled ? QPalette::Normal
                                                                          : QPalette::Disabled,
                                       selected ? QPalette::HighlightedText : QPalette::Text));
    // The elided text is drawn last so it stands over the marks.
    painter->drawText(room, int(cell.displayAlignment) | Qt::TextSingleLine, shown);
    painter->restore();
}

} // namespace albarium
