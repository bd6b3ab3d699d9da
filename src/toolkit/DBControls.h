#pragma once

#include "DataSource.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QVariant>

namespace albarium {

// Line breaks and tabs have no place in a one-line box: those the user types or pastes into
// `input` (the box held `before`) become spaces, a CR LF pair one space. Only the stretch
// the edit inserted is touched, so a stored text shown in the box keeps its own.
void flattenInsertedBreaks(const QString& before, QString& input, int& pos);

// Data-aware controls: each shows one column of its data source's current row and, unless
// read-only, writes what the user changes back into that row (which puts it into edit state).

// The column's width is its limit, counted in characters as the catalogue counts them. A
// stored text longer than that is shown whole and left as it is; an edit that would leave
// the text over the limit is refused whole, with a warning, and nothing is cut.
class DBEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit DBEdit(QWidget* parent = nullptr);
    void bind(DataSource* source, const QString& fieldName);

    // The most characters an edit may leave; 0 for none.
    int characterLimit() const { return m_limit; }
    // The text shown when the last edit was refused, empty while none was.
    QString refusal() const { return m_refusal; }

private:
    class Limit;

    void refresh();
    void userEdited(const QString& text);
    void refuse();

    QPointer<DataSource> m_source;
    QString m_fieldName;
    // The text as loaded: the one text over the limit that the box accepts.
    QString m_loaded;
    // The text as the last accepted change left it.
    QString m_accepted;
    QString m_refusal;
    bool m_refusalShowing = false;
    int m_limit = 0;
    bool m_refreshing = false;
};

// Shows its text in blocks of bounded length (see MemoText), so that a comment of megabytes
// on one line shows at once; the column gets back exactly the text it gave, plus what the
// user changed.
class DBMemo : public QPlainTextEdit
{
    Q_OBJECT
public:
    explicit DBMemo(QWidget* parent = nullptr);
    void bind(DataSource* source, const QString& fieldName);

    // The text as the column holds it.
    QString text() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    QMimeData* createMimeDataFromSelection() const override;
    void insertFromMimeData(const QMimeData* source) override;

private:
    void refresh();
    void userEdited();

    QPointer<DataSource> m_source;
    QString m_fieldName;
    bool m_refreshing = false;
};

// Drop-down lists named as a screen reader expects: by their label or accessible name, with
// the current entry as their value (Qt's own, on Linux, give the entry as the name); one
// with neither is named by its entry. The application object installs it.
void installAccessibleBoxes();

// A drop-down over a list dataset: shows the list column of the row whose key equals the
// bound column (or the unbound KeyValue), and writes the chosen row's key.
class DBLookupComboBox : public QComboBox
{
    Q_OBJECT
public:
    explicit DBLookupComboBox(QWidget* parent = nullptr);
    void setListSource(DataSource* listSource, const QString& keyField, const QString& listField);
    // Without a bound column the box only carries KeyValue.
    void bind(DataSource* source, const QString& fieldName);

    QVariant KeyValue() const;
    void setKeyValue(const QVariant& key);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void reloadList();
    void refresh();
    void userChose(int index);
    int indexOfKey(const QVariant& key) const;

    QPointer<DataSource> m_listSource;
    QString m_keyField;
    QString m_listField;
    QPointer<DataSource> m_source;
    QString m_fieldName;
    QVariant m_keyValue;
    bool m_refreshing = false;
};

} // namespace albarium
