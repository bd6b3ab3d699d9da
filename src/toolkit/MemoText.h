#pragma once

#include <QString>

class QTextCursor;
class QTextDocument;

namespace albarium {

// A memo's text in a text document, read back exactly as it was given.
//
// Qt lays out a whole block (paragraph) at once, so a comment of megabytes on one line
// would keep the window busy for minutes. Such lines are shown as several blocks of at
// most `kMemoBlockLength` units, broken after a space where there is one near. Each block
// remembers what stood between it and the block before in the text: nothing (a break of
// the display only) or the line end as written ("\r\n", "\r", "\n", ...). So the text reads
// back byte for byte, and a user's edit changes only what the user changed.
namespace MemoText {

constexpr int kMemoBlockLength = 2048;

// Replaces the document's text; the change cannot be undone.
void load(QTextDocument& document, const QString& text);
// Inserts the text at the cursor (replacing its selection), as one undo step.
void insert(QTextCursor& cursor, const QString& text);
// A new line typed at the cursor: a line end of the usual kind.
void insertLineEnd(QTextCursor& cursor);
// The document's text, or the cursor's selection of it, as given.
QString text(const QTextDocument& document);
QString selectedText(const QTextCursor& cursor);

} // namespace MemoText

} // namespace albarium
