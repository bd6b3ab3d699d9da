/*
 * Provides a data-aware line edit, memo and lookup combo box, plus an accessibility factory for
 * drop-down lists. Each control binds to a DataSource column, reloads through refresh when the
 * source reports dataChanged or stateChanged, and writes user changes back with setCurrentValue.
 * The m_refreshing flag, raised by RefreshGuard, keeps the two directions apart. While a control
 * is writing, the source's signals cannot re-run its refresh, and while it is loading, its change
 * handlers do not write back. DBEdit's validator turns inserted breaks into spaces and refuses
 * edits that exceed the column's character limit; the warning is queued until the event has
 * finished.
 */
#include "DBControls.h"

#include "Application.h"
#include "MemoText.h"
#include "MessageDialogs.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QScrollBar>
#include <QValidator>
#include <limits>

namespace albarium {

namespace {

// Raises the flag for its scope and lowers it on exit, even when an exception leaves the scope; it
// lowers the flag rather than restoring the earlier value.
struct RefreshGuard
{
    bool& flag;
    explicit RefreshGuard(bool& f) : flag(f) { flag = true; }
    ~RefreshGuard() { flag = false; }
};

// Returns -1 when there is no source, no dataset, or the dataset is closed; callers treat -1 as
// "nothing bound".
int columnOf(const DataSource* source, const QString& name)
{
    if (!source || !source->DataSet() || !source->DataSet()->Active())
        return -1;
    return source->DataSet()->fieldIndex(name);
}

// Characters as the catalogue counts them (code points): a surrogate pair is one.
qsizetype characterCount(QStringView text)
{
    qsizetype count = text.size();
    // Each low surrogate ends a pair, so subtracting one for each counts a pair once. For example,
    // "a😀b" is 4 UTF-16 units but 3 characters.
    for (const QChar unit : text)
        if (unit.isLowSurrogate())
            --count;
    return count;
}

// An emptied box stores Null, as the old data-aware edits did.
QVariant textValue(const QString& text)
{
    return text.isEmpty() ? QVariant() : QVariant(text);
}

bool isBreakOrTab(QChar c)
{
    switch (c.unicode()) {
    case u'\t':
    case u'\n':
    case u'\v':
    case u'\f':
    case u'\r':
    // NEL, LINE SEPARATOR and PARAGRAPH SEPARATOR count as breaks along with the ASCII controls.
    case 0x0085:
    case 0x2028:
    case 0x2029:
        return true;
    default:
        return false;
    }
}

} // namespace

void flattenInsertedBreaks(const QString& before, QString& input, int& pos)
{
    // head is the length of the common prefix and tail the length of the common suffix, so the
    // edit inserted input[head, end). For example, with before "ab" and input "a\r\nb": head 1,
    // tail 1, end 3.
    const qsizetype shorter = std::min(before.size(), input.size());
    qsizetype head = 0;
    while (head < shorter && before.at(head) == input.at(head))
        ++head;
    qsizetype tail = 0;
    // tail is bounded by what is left after head, so the prefix and the suffix never overlap.
    while (tail < shorter - head &&
           before.at(before.size() - 1 - tail) == input.at(input.size() - 1 - tail))
        ++tail;
    const qsizetype end = input.size() - tail;
    QString inserted;
    inserted.reserve(end - head);
    for (qsizetype i = head; i < end; ++i) {
        const QChar c = input.at(i);
        // The CR of a CR LF pair is dropped and the LF becomes the single space, giving "a b" in
        // the example. A cursor past the CR moves back one, from 3 to 2.
        if (c == u'\r' && i + 1 < end && input.at(i + 1) == u'\n') {
            if (pos > i)
                --pos;
            continue;
        }
        inserted.append(isBreakOrTab(c) ? QChar(u' ') : c);
    }
    // input is rewritten only when the stretch actually changed; the size comparison is a cheap
    // first test.
    if (inserted.size() != end - head || inserted != QStringView(input).sliced(head, end - head))
        input.replace(head, end - head, inserted);
}

// Refuses an edit whose text would run over the limit. The box then keeps its text, since
// QLineEdit undoes a change its validator calls invalid.
class DBEdit::Limit : public QValidator
{
public:
    explicit Limit(DBEdit* edit) : QValidator(edit), m_edit(edit) {}

    State validate(QString& input, int& pos) const override
    {
        // Text set by refresh is not flattened, so the breaks in a stored value are shown as they
        // are.
        if (!m_edit->m_refreshing)
            flattenInsertedBreaks(m_edit->m_accepted, input, pos);
        const int limit = m_edit->m_limit;
        // A limit of zero or below means no limit. The loaded text passes even when it is over the
        // limit. With a limit of 5, typing into "abcde" to make "abcdef" is refused.
        if (limit <= 0 || characterCount(input) <= limit || input == m_edit->m_loaded)
            return Acceptable;
        m_edit->refuse();
        return Invalid;
    }

private:
    DBEdit* m_edit;
};

DBEdit::DBEdit(QWidget* parent) : QLineEdit(parent)
{
    // QLineEdit's own limit counts UTF-16 units and cuts what it is given; the validator
    // counts characters and cuts nothing.
    setMaxLength(std::numeric_limits<int>::max());
    setValidator(new Limit(this));
    // QLineEdit validates its text already changed; what was inserted shows against this.
    connect(this, &QLineEdit::textChanged, this,
            [this](const QString& text) { m_accepted = text; });
    connect(this, &QLineEdit::textEdited, this,
            [this](const QString& text) { guarded([&] { userEdited(text); }); });
}

void DBEdit::refuse()
{
    // The message is rewritten on every refusal. refresh and userEdited clear it, and a message
    // cleared before the queued call runs shows nothing.
    m_refusal = QCoreApplication::translate(
                    "DBControls", "В поле помещается не больше %1 символов. Текст не изменён.")
                    .arg(m_limit);
    // Shown once the key or paste that was refused is done with, and once for a burst of them
    // (a held key).
    if (m_refusalShowing)
        return;
    m_refusalShowing = true;
    // Queued, so the dialog opens after the validator and the key event have returned, not inside
    // them.
    QMetaObject::invokeMethod(
        this,
        [this] {
            guarded([&] {
                const QString text = m_refusal;
                // The flag is lowered before the modal dialog opens, so a refusal made while the
                // dialog is up queues its own warning.
                m_refusalShowing = false;
                if (!text.isEmpty())
                    MessageDialogs::warning(text);
            });
        },
        Qt::QueuedConnection);
}

void DBEdit::bind(DataSource* source, const QString& fieldName)
{
    m_source = source;
    m_fieldName = fieldName;
    connect(source, &DataSource::dataChanged, this, &DBEdit::refresh);
    connect(source, &DataSource::stateChanged, this, &DBEdit::refresh);
    refresh();
}

void DBEdit::refresh()
{
    // Returns at once while this box's own write is on its way through the source.
    if (m_refreshing)
        return;
    RefreshGuard guard(m_refreshing);
    const int column = columnOf(m_source, m_fieldName);
    if (column < 0) {
        // With no column, the box is emptied and has no limit.
        m_limit = 0;
        m_loaded.clear();
        clear();
        return;
    }
    DataSet* dataSet = m_source->DataSet();
    // The column's size becomes the limit, which the validator counts with characterCount.
    m_limit = dataSet->fieldSize(column);
    const QVariant value = dataSet->currentValue(column);
    const QString text = value.isNull() ? QString() : value.toString();
    // If the text is unchanged, m_loaded, the refusal and the box's text stay as they are.
    if (text != this->text()) {
        m_loaded = text;
        m_refusal.clear();
        setText(text);
    }
    // Runs on every refresh, so a long text is shown from its start.
    setCursorPosition(0);
}

void DBEdit::userEdited(const QString& text)
{
    const int column = columnOf(m_source, m_fieldName);
    // A read-only box writes nothing.
    if (column < 0 || isReadOnly())
        return;
    // Keeps the source's signals from this write from re-running refresh and resetting the box.
    RefreshGuard guard(m_refreshing);
    m_refusal.clear();
    // An emptied box stores Null through textValue.
    m_source->DataSet()->setCurrentValue(column, textValue(text));
}

DBMemo::DBMemo(QWidget* parent) : QPlainTextEdit(parent)
{
    // textChanged also fires for text loaded by refresh; userEdited drops those through
    // m_refreshing.
    connect(this, &QPlainTextEdit::textChanged, this, [this] { guarded([&] { userEdited(); }); });
}

void DBMemo::bind(DataSource* source, const QString& fieldName)
{
    m_source = source;
    m_fieldName = fieldName;
    connect(source, &DataSource::dataChanged, this, &DBMemo::refresh);
    connect(source, &DataSource::stateChanged, this, &DBMemo::refresh);
    refresh();
}

void DBMemo::refresh()
{
    if (m_refreshing)
        return;
    RefreshGuard guard(m_refreshing);
    const int column = columnOf(m_source, m_fieldName);
    // With no column, the memo shows empty text.
    const QVariant value = column < 0 ? QVariant() : m_source->DataSet()->currentValue(column);
    const QString text = value.isNull() ? QString() : value.toString();
    if (text != this->text()) {
        MemoText::load(*document(), text);
        moveCursor(QTextCursor::Start);
        verticalScrollBar()->setValue(0);
    }
}

QString DBMemo::text() const
{
    return MemoText::text(*document());
}

void DBMemo::keyPressEvent(QKeyEvent* event)
{
    // Keypad and Shift are ignored, so Enter, keypad Enter and Shift+Enter all insert a line end
    // through MemoText; Ctrl+Enter goes on to QPlainTextEdit.
    const Qt::KeyboardModifiers modifiers =
        event->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier);
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        modifiers == Qt::NoModifier && !isReadOnly()) {
        QTextCursor cursor = textCursor();
        MemoText::insertLineEnd(cursor);
        setTextCursor(cursor);
        ensureCursorVisible();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

QMimeData* DBMemo::createMimeDataFromSelection() const
{
    auto* data = new QMimeData;
    // Copy and drag carry the selection as MemoText reads it, not QPlainTextEdit's own text.
    data->setText(MemoText::selectedText(textCursor()));
    return data;
}

void DBMemo::insertFromMimeData(const QMimeData* source)
{
    // A read-only memo, or data with no text, inserts nothing.
    if (isReadOnly() || !source->hasText())
        return;
    QTextCursor cursor = textCursor();
    MemoText::insert(cursor, source->text());
    setTextCursor(cursor);
    ensureCursorVisible();
}

void DBMemo::userEdited()
{
    if (m_refreshing || isReadOnly())
        return;
    const int column = columnOf(m_source, m_fieldName);
    if (column < 0)
        return;
    RefreshGuard guard(m_refreshing);
    m_source->DataSet()->setCurrentValue(column, textValue(text()));
}

namespace {

// Qt's own combo box on Linux gives its current value as its name, so a screen reader would
// announce "DVD-R" instead of "Тип". This one is named by its label (or its accessible name)
// and gives the value as its value; it opens its list as Qt's does.
class AccessibleNamedBox : public QAccessibleWidget
{
public:
    explicit AccessibleNamedBox(QComboBox* box) : QAccessibleWidget(box, QAccessible::ComboBox) {}

    QString text(QAccessible::Text kind) const override
    {
        // The Value is always the current entry, whatever the Name is.
        if (kind == QAccessible::Value)
            return box()->currentText();
        const QString text = QAccessibleWidget::text(kind);
        // A box with neither label nor name is known by its entry, as Qt's own is.
        if (kind == QAccessible::Name && text.isEmpty())
            return box()->currentText();
        return text;
    }
    // The drop-down list view is the only child, and only while the box has one.
    int childCount() const override { return box()->view() ? 1 : 0; }
    QAccessibleInterface* child(int index) const override
    {
        return index == 0 && box()->view() ? QAccessible::queryAccessibleInterface(box()->view())
                                           : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        return child && box()->view() && child->object() == box()->view() ? 0 : -1;
    }
    QStringList actionNames() const override
    {
        // show-menu and press are listed first; doAction opens the pop-up for either.
        return QStringList{showMenuAction(), pressAction()} + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& name) override
    {
        if (name == showMenuAction() || name == pressAction())
            box()->showPopup();
        else
            QAccessibleWidget::doAction(name);
    }

private:
    QComboBox* box() const { return static_cast<QComboBox*>(widget()); }
};

// Every drop-down list that takes no typing: the lookup boxes and Qt's own.
QAccessibleInterface* accessibleNamedBox(const QString& className, QObject* object)
{
    auto* box = qobject_cast<QComboBox*>(object);
    // Editable boxes get no interface from this factory and keep Qt's own.
    if (!box || box->isEditable())
        return nullptr;
    // The class name is compared as Qt's meta-object gives it, namespace included.
    if (className == QLatin1String("albarium::DBLookupComboBox") ||
        className == QLatin1String("QComboBox"))
        return new AccessibleNamedBox(box);
    return nullptr;
}

} // namespace

void installAccessibleBoxes()
{
    // The static is initialised once per process, so the factory is installed only once, however
    // often the application object and the lookup boxes call this.
    static const bool installed = [] {
        QAccessible::installFactory(accessibleNamedBox);
        return true;
    }();
    Q_UNUSED(installed);
}

DBLookupComboBox::DBLookupComboBox(QWidget* parent) : QComboBox(parent)
{
    installAccessibleBoxes();
    setEditable(false);
    connect(this, &QComboBox::activated, this,
            [this](int index) { guarded([&] { userChose(index); }); });
}

void DBLookupComboBox::setListSource(DataSource* listSource, const QString& keyField,
                                     const QString& listField)
{
    m_listSource = listSource;
    m_keyField = keyField;
    m_listField = listField;
    // The list is read again whenever its dataset is opened, closed or moved.
    connect(listSource->DataSet(), &DataSet::afterOpen, this, &DBLookupComboBox::reloadList);
    connect(listSource->DataSet(), &DataSet::afterClose, this, &DBLookupComboBox::reloadList);
    reloadList();
}

void DBLookupComboBox::bind(DataSource* source, const QString& fieldName)
{
    m_source = source;
    m_fieldName = fieldName;
    connect(source, &DataSource::dataChanged, this, &DBLookupComboBox::refresh);
    connect(source, &DataSource::stateChanged, this, &DBLookupComboBox::refresh);
    refresh();
}

void DBLookupComboBox::reloadList()
{
    // Held while the items are rebuilt; refresh below selects the bound key once the items are in.
    RefreshGuard guard(m_refreshing);
    clear();
    const int keyColumn = columnOf(m_listSource, m_keyField);
    const int listColumn = columnOf(m_listSource, m_listField);
    if (keyColumn >= 0 && listColumn >= 0) {
        const DataSet* list = m_listSource->DataSet();
        for (int row = 0; row < list->RecordCount(); ++row)
            addItem(list->value(row, listColumn).toString(), list->value(row, keyColumn));
    }
    // An unbound box reselects its KeyValue; a bound one starts with nothing selected and refresh
    // picks the column's key.
    setCurrentIndex(indexOfKey(m_source ? QVariant() : m_keyValue));
    // Lowered by hand so the refresh call below is not skipped; the guard lowering it again at
    // exit changes nothing.
    m_refreshing = false;
    refresh();
}

int DBLookupComboBox::indexOfKey(const QVariant& key) const
{
    if (key.isNull())
        return -1;
    bool ok = false;
    // Keys are compared as integers, so a key "7" matches item data 7; a key that does not convert
    // matches no item.
    const qlonglong wanted = key.toLongLong(&ok);
    for (int i = 0; i < count(); ++i)
        if (ok && itemData(i).toLongLong() == wanted)
            return i;
    return -1;
}

void DBLookupComboBox::refresh()
{
    if (m_refreshing)
        return;
    RefreshGuard guard(m_refreshing);
    QVariant key = m_keyValue;
    if (m_source) {
        const int column = columnOf(m_source, m_fieldName);
        // A bound box follows its column, and shows nothing when the column is missing.
        key = column < 0 ? QVariant() : m_source->DataSet()->currentValue(column);
    }
    setCurrentIndex(indexOfKey(key));
}

void DBLookupComboBox::userChose(int index)
{
    const QVariant key = itemData(index);
    // KeyValue records the choice even when the box is bound.
    m_keyValue = key;
    if (!m_source)
        return;
    const int column = columnOf(m_source, m_fieldName);
    if (column < 0)
        return;
    // Keeps the source's signals from this write from re-running refresh.
    RefreshGuard guard(m_refreshing);
    m_source->DataSet()->setCurrentValue(column, key);
}

void DBLookupComboBox::keyPressEvent(QKeyEvent* event)
{
    // Ctrl+PgUp and Ctrl+PgDn turn the pages of the tabs around the box; QComboBox would
    // take them as PgUp and PgDn and change the value unseen.
    if ((event->key() == Qt::Key_PageUp || event->key() == Qt::Key_PageDown) &&
        event->modifiers().testFlag(Qt::ControlModifier)) {
        // Ignored, so the key event goes on to the parent widget.
        event->ignore();
        return;
    }
    QComboBox::keyPressEvent(event);
}

QVariant DBLookupComboBox::KeyValue() const
{
    return m_keyValue;
}

void DBLookupComboBox::setKeyValue(const QVariant& key)
{
    m_keyValue = key;
    // Raised while the selection changes, so refresh cannot run in the middle.
    RefreshGuard guard(m_refreshing);
    setCurrentIndex(indexOfKey(key));
}

} // namespace albarium
