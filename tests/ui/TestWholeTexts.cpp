/*
 * Checks that long and unusual texts pass through the catalogue window and the disc editor whole:
 * a name filling its column, edits that would pass a column's width and are refused with a
 * warning, over-long texts written to the table directly, search boxes past Qt's default length,
 * and very long comments. Most tests put a value into Discana through the fixture's catalogue,
 * show every disc with acAll, open disc 2's editor with F2, act through key events, save with
 * Ctrl+Return, then read the column back and require that the fixture logged no errors. The
 * comment tests rely on the memo splitting a text into display blocks no longer than
 * MemoText::kMemoBlockLength while giving the text back unchanged.
 */
#include "DBControls.h"
#include "DataSet.h"
#include "DiscanaFREdit.h"
#include "DiscanaFrSerch.h"
#include "MemoText.h"
#include "UiFixture.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTextBlock>
#include <QToolButton>

using namespace albarium;

namespace {

// One character that takes two UTF-16 units, so a limit that counted units instead of characters
// would show here.
const QString kEmoji = QStringLiteral("😀");
// 150 characters in 151 UTF-16 units: the name column's whole width.
const QString kFullName = QString(149, QChar(0x416)) + kEmoji;

// Makes an SQL string literal without doubling inner quotes, so a text given to it must hold no
// apostrophe.
QString comment(const QString& text)
{
    return QStringLiteral("'") + text + QStringLiteral("'");
}

// Opens the editor on the disc with F2 from the grid, as a person does.
TEditDiscanaFR* editDisc(UiFixture& ui, int id)
{
    TCDListFM* w = ui.window();
    // An id that is not listed gives row -1 and an invalid index, so the id check below fails and
    // the caller gets nullptr.
    const int row = ui.listed(QStringLiteral("IDDisc")).indexOf(QString::number(id));
    w->grDiscana->setCurrentIndex(w->grDiscana->model()->index(row, 0));
    // The window must be active for the F2 key to reach the grid; any failure returns nullptr,
    // which each caller checks with QVERIFY.
    if (ui.currentId() != id || !ui.activate())
        return nullptr;
    w->grDiscana->setFocus();
    QTest::keyClick(w->grDiscana, Qt::Key_F2);
    TEditDiscanaFR* editor = w->FEditFrame;
    // F2 counts as having opened the editor only if the frame is now shown.
    return editor && editor->isVisible() ? editor : nullptr;
}

// Types any script as a person would, one character (or surrogate pair) per key press,
// where the box's cursor stands.
void type(QWidget* box, const QString& text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A high surrogate starts a pair, so its low half goes into the same key event; the loop's
        // own step plus this skip moves past both units.
        const qsizetype length = text.at(i).isHighSurrogate() ? 2 : 1;
        const QString key = text.mid(i, length);
        i += length - 1;
        // The key code is Key_unknown so that only the event's text matters; a release follows
        // each press, as with a real key.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, key);
        QApplication::sendEvent(box, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, key);
        QApplication::sendEvent(box, &release);
    }
}

QVariant stored(UiFixture& ui, const QString& column, int id)
{
    // Both the column and the id are put straight into the query text.
    return ui.catalogue().scalar(
        QStringLiteral("SELECT %1 FROM Discana WHERE IDDisc = %2").arg(column).arg(id));
}

// Every block of the memo is short enough to be laid out at once.
bool blocksAreBounded(const QPlainTextEdit* memo)
{
    // A block's length counts its closing separator, hence the minus one.
    for (QTextBlock block = memo->document()->begin(); block.isValid(); block = block.next())
        if (block.length() - 1 > MemoText::kMemoBlockLength)
            return false;
    return true;
}

// A text with every kind of line end, a line of many blocks, surrogate pairs placed across
// where a display block would end, and characters a text document likes to rewrite.
QString mixedText()
{
    QString longLine;
    // Each step adds five units, three letters and the two-unit emoji, so emoji pairs fall at
    // changing offsets from the display block edges across three or more blocks.
    while (longLine.size() < 3 * MemoText::kMemoBlockLength)
        longLine += QStringLiteral("абв") + kEmoji;
    // Holds CRLF, CR and LF ends, a tab, a no-break space and the Unicode paragraph and line
    // separators, which a text document would otherwise turn into its own breaks; the 5000 x's
    // make a second long line without breaks.
    return QStringLiteral("Windows\r\nMac\rUnix\nтабуляция\tи неразрывный\u00a0пробел\u2029") +
           longLine + QStringLiteral("\r\n\r\n\n") + QString(5000, QLatin1Char('x')) +
           QStringLiteral("\u2028конец\r\n");
}

} // namespace

class TestWholeTexts : public QObject
{
    Q_OBJECT

private slots:
    void fullWidthNameIsShownAndSavedWhole_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("a change in the number") << "number";
        QTest::newRow("the name edited back to itself") << "name";
    }
    void fullWidthNameIsShownAndSavedWhole()
    {
        QFETCH(QString, change);
        UiFixture ui;
        ui.catalogue().exec(
            QStringLiteral("UPDATE Discana SET Name = '%1' WHERE IDDisc = 2").arg(kFullName));
        ui.window()->acAll->Execute();
        TEditDiscanaFR* editor = editDisc(ui, 2);
        QVERIFY(editor);
        QCOMPARE(editor->edName->text(), kFullName);
        // Limits count characters: kFullName is 150 characters although it takes 151 units.
        QCOMPARE(editor->edName->characterLimit(), 150);
        QCOMPARE(editor->edNumber->characterLimit(), 50);
        QWidget* typedInto = editor->edNumber;
        if (change == QLatin1String("number")) {
            // A change in another box makes the record dirty while the full name stays as loaded.
            QTest::keyClicks(editor->edNumber, QStringLiteral("5"));
        } else {
            typedInto = editor->edName;
            editor->edName->setFocus();
            // Deleting the first letter makes room, and typing the same letter back brings the
            // name back to exactly kFullName.
            QTest::keyClick(editor->edName, Qt::Key_Home);
            QTest::keyClick(editor->edName, Qt::Key_Delete);
            type(editor->edName, QString(QChar(0x416)));
            QCOMPARE(editor->edName->text(), kFullName);
        }
        QVERIFY(editor->btnSave->isEnabled());
        // Ctrl+Return saves and closes the editor; the main window's name box must then show the
        // saved name.
        QTest::keyClick(typedInto, Qt::Key_Return, Qt::ControlModifier);
        QVERIFY(ui.errors.isEmpty());
        QVERIFY(!editor->isVisible());
        QCOMPARE(stored(ui, QStringLiteral("Name"), 2).toString(), kFullName);
        QCOMPARE(ui.window()->edName->text(), kFullName);
    }

    void editOverTheWidthIsRefused_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("how");
        QTest::newRow("a letter typed at the end of a full name") << "edName"
                                                                  << "type";
        QTest::newRow("a paste that would pass the number's width") << "edNumber"
                                                                    << "paste";
    }
    void editOverTheWidthIsRefused()
    {
        QFETCH(QString, box);
        QFETCH(QString, how);
        UiFixture ui;
        // For the number, 49 sevens and the emoji make 50 characters, edNumber's limit.
        const QString full =
            box == QLatin1String("edName") ? kFullName : QString(49, QLatin1Char('7')) + kEmoji;
        const QString column =
            box == QLatin1String("edName") ? QStringLiteral("Name") : QStringLiteral("Number");
        ui.catalogue().exec(
            QStringLiteral("UPDATE Discana SET %1 = '%2' WHERE IDDisc = 2").arg(column, full));
        ui.window()->acAll->Execute();
        TEditDiscanaFR* editor = editDisc(ui, 2);
        QVERIFY(editor);
        auto* edit = editor->findChild<DBEdit*>(box);
        edit->setFocus();
        // End puts the cursor after the emoji, so the typed letter or the pasted "-2" would make
        // 151 or 52 characters.
        QTest::keyClick(edit, Qt::Key_End);
        if (how == QLatin1String("type"))
            type(edit, QStringLiteral("ы"));
        else
            edit->insert(QStringLiteral("-2"));
        QCOMPARE(edit->text(), full);
        const QString refusal =
            QStringLiteral("В поле помещается не больше %1 символов. Текст не изменён.")
                .arg(edit->characterLimit());
        QCOMPARE(edit->refusal(), refusal);
        // The warning comes once the refused key is done with.
        QTRY_COMPARE(ui.messages.size(), 1);
        QCOMPARE(ui.messages.first().kind, MessageDialogs::Kind::Warning);
        QCOMPARE(ui.messages.first().text, refusal);
        // A refused edit leaves the record unchanged, so there is nothing to save.
        QVERIFY(!editor->btnSave->isEnabled());
        // Within the width the same box takes the text.
        QTest::keyClick(edit, Qt::Key_Backspace);
        type(edit, QStringLiteral("ы"));
        QCOMPARE(edit->refusal(), QString());
        QTest::keyClick(edit, Qt::Key_Return, Qt::ControlModifier);
        QVERIFY(ui.errors.isEmpty());
        QCOMPARE(stored(ui, column, 2).toString(), full.chopped(2) + QStringLiteral("ы"));
    }

    void textOverTheWidthFromElsewhereIsKept()
    {
        if (testsupport::onServer())
            QSKIP("the server keeps every text within its column's width");
        UiFixture ui;
        // 150 characters plus 13 more gives 163, past the column's width.
        const QString tooLong = kFullName + QStringLiteral(" и ещё десять");
        ui.catalogue().exec(
            QStringLiteral("UPDATE Discana SET Name = '%1' WHERE IDDisc = 2").arg(tooLong));
        ui.window()->acAll->Execute();
        TEditDiscanaFR* editor = editDisc(ui, 2);
        QVERIFY(editor);
        QCOMPARE(ui.window()->edName->text(), tooLong);
        QCOMPARE(editor->edName->text(), tooLong);
        // Shortening it still leaves it too long: refused; a change elsewhere keeps it.
        editor->edName->setFocus();
        QTest::keyClick(editor->edName, Qt::Key_End);
        // Removing one character still leaves 162, over 150, so the deletion is refused and the
        // text stays.
        QTest::keyClick(editor->edName, Qt::Key_Backspace);
        QCOMPARE(editor->edName->text(), tooLong);
        QVERIFY(!editor->edName->refusal().isEmpty());
        QTRY_COMPARE(ui.messages.size(), 1);
        // Saving after a change in the number must keep the over-long name as it was.
        QTest::keyClicks(editor->edNumber, QStringLiteral("5"));
        QTest::keyClick(editor->edNumber, Qt::Key_Return, Qt::ControlModifier);
        QVERIFY(ui.errors.isEmpty());
        QCOMPARE(stored(ui, QStringLiteral("Name"), 2).toString(), tooLong);
    }

    void searchBoxesTakeAnyLength()
    {
        UiFixture ui;
        TCDListFM* w = ui.window();
        // A pasted text past Qt's default limit of 32767 UTF-16 units, a pair across it.
        const QString text = QString(32766, QLatin1Char('a')) + kEmoji + QStringLiteral("end");
        QVERIFY(w->acSearch->Execute());
        for (QLineEdit* box :
             {w->FSearchFrame->edNumber, w->FSearchFrame->edName, w->FSearchFrame->edComent}) {
            box->setEnabled(true);
            box->clear();
            // QLineEdit::insert cuts text to the box's maximum length, so a box left at the
            // default limit would lose the tail, including half of the pair.
            box->insert(text);
            QCOMPARE(box->text(), text);
        }
    }

    void longCommentIsShownInShortBlocks_data()
    {
        QTest::addColumn<QString>("text");
        QString oneLine;
        // Reserving the 4 MiB up front saves reallocations while the loop grows the string.
        oneLine.reserve(4 * 1024 * 1024);
        for (int word = 0; oneLine.size() < 4 * 1024 * 1024; ++word)
            oneLine += word % 97 == 0 ? QStringLiteral("слово") + kEmoji
                                      : QStringLiteral("word%1 ").arg(word);
        QString manyLines;
        for (int line = 0; line < 50000; ++line)
            manyLines += QStringLiteral("строка %1\n").arg(line);
        QTest::newRow("4 MB on one line") << oneLine;
        QTest::newRow("50000 lines") << manyLines;
        QTest::newRow("line ends of every kind") << mixedText();
    }
    void longCommentIsShownInShortBlocks()
    {
        QFETCH(QString, text);
        UiFixture ui;
        TCDListFM* w = ui.window();
        ui.catalogue().exec(
            QStringLiteral("UPDATE Discana SET Comment = %1 WHERE IDDisc = 2").arg(comment(text)));
        w->acAll->Execute();
        // The comment page is made current so the memo is shown and laid out.
        w->pgInfo->setCurrentWidget(w->tsComment);
        const int row = ui.listed(QStringLiteral("IDDisc")).indexOf(QStringLiteral("2"));
        w->grDiscana->setCurrentIndex(w->grDiscana->model()->index(row, 0));
        QVERIFY(QTest::qWaitForWindowExposed(w));
        QCOMPARE(w->moComment->text(), text);
        QVERIFY(blocksAreBounded(w->moComment));
        // With no display block longer than kMemoBlockLength, a text of size n needs at least n /
        // kMemoBlockLength blocks.
        QVERIFY(w->moComment->blockCount() >= text.size() / MemoText::kMemoBlockLength);
        w->moComment->verticalScrollBar()->setValue(w->moComment->verticalScrollBar()->maximum());
        // A positive maximum proves the text runs past the view and is scrollable.
        QVERIFY(w->moComment->verticalScrollBar()->maximum() > 0);

        TEditDiscanaFR* editor = editDisc(ui, 2);
        QVERIFY(editor);
        editor->pgDiscana->setCurrentIndex(1);
        QCOMPARE(editor->moCommentEdit->text(), text);
        QVERIFY(blocksAreBounded(editor->moCommentEdit));
        // A change elsewhere leaves the comment as it was, byte for byte.
        QTest::keyClicks(editor->edNumber, QStringLiteral("5"));
        QTest::keyClick(editor->edNumber, Qt::Key_Return, Qt::ControlModifier);
        QVERIFY(ui.errors.isEmpty());
        QCOMPARE(stored(ui, QStringLiteral("Comment"), 2).toString(), text);
    }

    void editsChangeOnlyWhatTheyTouch()
    {
        UiFixture ui;
        const QString text = mixedText();
        ui.catalogue().exec(
            QStringLiteral("UPDATE Discana SET Comment = %1 WHERE IDDisc = 2").arg(comment(text)));
        ui.window()->acAll->Execute();
        TEditDiscanaFR* editor = editDisc(ui, 2);
        QVERIFY(editor);
        editor->pgDiscana->setCurrentIndex(1);
        DBMemo* memo = editor->moCommentEdit;
        memo->setFocus();
        // Into the second display block of the long line: a letter and a new line there.
        const QTextBlock first = memo->document()->findBlockByNumber(0);
        QTextBlock block = first;
        int at = 0;
        // Block positions are document positions; the loop stops at the first block starting at or
        // after twice the block length, which lies within the long line.
        while (block.isValid() && at < 2 * MemoText::kMemoBlockLength) {
            block = block.next();
            at = block.position();
        }
        QVERIFY(block.isValid());
        // The position in the text that the start of this block stands for.
        QTextCursor cursor(block);
        // Selecting from the start of the document to this block and reading it through
        // MemoText::selectedText gives the source text before the block, without display breaks,
        // so its length is the block's offset in the original text.
        cursor.setPosition(0, QTextCursor::KeepAnchor);
        const qsizetype offset = MemoText::selectedText(cursor).size();
        QCOMPARE(text.mid(offset, 10), block.text().left(10));
        memo->setTextCursor(QTextCursor(block));
        type(memo, QStringLiteral("Й"));
        QTest::keyClick(memo, Qt::Key_Return);
        QString expected = text;
        // The typed letter and the Return go in at that offset, and the Return is kept as a single
        // LF.
        expected.insert(offset, QStringLiteral("Й\n"));
        QCOMPARE(memo->text(), expected);
        // Copy and paste carry the text itself, not the display's breaks.
        memo->selectAll();
        memo->copy();
        memo->moveCursor(QTextCursor::End);
        memo->paste();
        // Pasting at the end appends the copied text unchanged, so the whole becomes the expected
        // text twice, still in bounded blocks.
        QCOMPARE(memo->text(), expected + expected);
        QVERIFY(blocksAreBounded(memo));
        // Undo takes the paste back exactly.
        memo->undo();
        // One undo must remove the whole paste, restoring the text before it.
        QCOMPARE(memo->text(), expected);
        QTest::keyClick(memo, Qt::Key_Return, Qt::ControlModifier);
        QVERIFY(ui.errors.isEmpty());
        QCOMPARE(stored(ui, QStringLiteral("Comment"), 2).toString(), expected);
    }
};

ALBARIUM_UI_TEST_MAIN(TestWholeTexts)
#include "TestWholeTexts.moc"
