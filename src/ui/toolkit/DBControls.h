#pragma once

#include "DataSource.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QVariant>

namespace albarium {

// Data-aware controls: each shows one column of its data source's current row and, unless
// read-only, writes what the user changes back into that row (which puts it into edit state).

class DBEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit DBEdit(QWidget* parent = nullptr);
    void bind(DataSource* source, const QString& fieldName);

private:
    void refresh();
    void userEdited(const QString& text);

    QPointer<DataSource> m_source;
    QString m_fieldName;
    bool m_refreshing = false;
};

class DBMemo : public QPlainTextEdit
{
    Q_OBJECT
public:
    explicit DBMemo(QWidget* parent = nullptr);
    void bind(DataSource* source, const QString& fieldName);

private:
    void refresh();
    void userEdited();

    QPointer<DataSource> m_source;
    QString m_fieldName;
    bool m_refreshing = false;
};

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
