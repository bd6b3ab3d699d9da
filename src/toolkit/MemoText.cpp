#include "MemoText.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QVariant>
#include <algorithm>
#include <vector>

namespace albarium::MemoText {

namespace {

// The text between a block and the one before it, when it is not the usual "\n".
constexpr int kSeparatorBefore = QTextFormat::UserProperty + 1;
constexpr QChar kLineFeed = u'\n';
// Near the end of a long line's piece, a space to break after is looked for this far back.
constexpr int kBreakSearch = 256;

// The characters that end a block when a text document is given them.
bool endsBlock(QChar c)
{
    return c == u'\n' || c == u'\r' || c == QChar::ParagraphSeparator || c == u'\xfdd0' ||
           c == u'\xfdd1';
}

QTextBlockFormat formatAfter(const QString& separator)
{
    QTextBlockFormat format;
    if (separator != QStringView(&kLineFeed, 1))
        format.setProperty(kSeparatorBefore, separator);
    return format;
}

QString separatorBefore(const QTextBlock& block)
{
    const QVariant separator = block.blockFormat().property(kSeparatorBefore);
    return separator.isValid() ? separator.toString() : QString(kLineFeed);
}

// Calls piece(separator, text) for each display block of the text in order; the first
// piece's separator is empty and means nothing.
template <typename Piece> void forEachPiece(const QString& text, Piece piece)
{
    QString separator;
    qsizetype start = 0;
    const qsizetype size = text.size();
    while (true) {
        qsizetype end = start;
        while (end < size && !endsBlock(text[end]))
            ++end;
        // A long line goes out in pieces with nothing between them.
        qsizetype from = start;
        while (end - from > kMemoBlockLength) {
            qsizetype cut = from + kMemoBlockLength;
            for (qsizetype at = cut - 1; at > cut - kBreakSearch; --at)
                if (text[at].isSpace()) {
                    cut = at + 1;
                    break;
                }
            if (text[cut].isLowSurrogate())
                --cut;
            piece(separator, QStringView(text).mid(from, cut - from));
            separator = QString();
            from = cut;
        }
        piece(separator, QStringView(text).mid(from, end - from));
        if (end == size)
            return;
        const qsizetype next =
            text[end] == u'\r' && end + 1 < size && text[end + 1] == u'\n' ? end + 2 : end + 1;
        separator = text.mid(end, next - end);
        start = next;
    }
}

} // namespace

void load(QTextDocument& document, const QString& text)
{
    // The text goes in as plain lines in one step, which is the fast way; the blocks whose
    // separator is not "\n" are marked afterwards.
    QString lines;
    lines.reserve(text.size() + text.size() / kMemoBlockLength + 1);
    std::vector<std::pair<int, QString>> marked;
    int block = 0;
    forEachPiece(text, [&](const QString& separator, QStringView piece) {
        if (block > 0) {
            lines += kLineFeed;
            if (separator != QStringView(&kLineFeed, 1))
                marked.emplace_back(block, separator);
        }
        lines += piece;
        ++block;
    });
    document.setUndoRedoEnabled(false);
    document.setPlainText(lines);
    if (!marked.empty()) {
        QTextCursor cursor(&document);
        cursor.beginEditBlock();
        for (const auto& [number, separator] : marked) {
            cursor.setPosition(document.findBlockByNumber(number).position());
            cursor.setBlockFormat(formatAfter(separator));
        }
        cursor.endEditBlock();
    }
    document.setUndoRedoEnabled(true);
    document.setModified(false);
}

void insert(QTextCursor& cursor, const QString& text)
{
    cursor.beginEditBlock();
    cursor.removeSelectedText();
    bool first = true;
    forEachPiece(text, [&](const QString& separator, QStringView piece) {
        if (!first)
            cursor.insertBlock(formatAfter(separator));
        first = false;
        if (!piece.isEmpty())
            cursor.insertText(piece.toString());
    });
    cursor.endEditBlock();
}

void insertLineEnd(QTextCursor& cursor)
{
    // insertBlock() alone would copy the block's format, and with it a display break.
    cursor.insertBlock(QTextBlockFormat());
}

QString text(const QTextDocument& document)
{
    QString result;
    result.reserve(document.characterCount());
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (block != document.begin())
            result += separatorBefore(block);
        result += block.text();
    }
    return result;
}

QString selectedText(const QTextCursor& cursor)
{
    if (!cursor.hasSelection())
        return {};
    const int start = cursor.selectionStart();
    const int end = cursor.selectionEnd();
    QString result;
    for (QTextBlock block = cursor.document()->findBlock(start);
         block.isValid() && block.position() <= end; block = block.next()) {
        const int position = block.position();
        if (position > start)
            result += separatorBefore(block);
        const int from = std::max(start, position) - position;
        const int to = std::min(end, position + block.length() - 1) - position;
        result += QStringView(block.text()).mid(from, to - from);
    }
    return result;
}

} // namespace albarium::MemoText
