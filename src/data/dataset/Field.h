#pragma once

#include <QString>
#include <QVariant>

namespace albarium {

class DataSet;

// A column of a dataset's current row, looked up by name.
class Field
{
public:
    Field() = default;
    Field(const albarium::DataSet* dataSet, int column) : m_dataSet(dataSet), m_column(column) {}

    bool isValid() const { return m_dataSet != nullptr && m_column >= 0; }
    QString FieldName() const;
    const albarium::DataSet* DataSet() const { return m_dataSet; }
    int index() const { return m_column; }

    QVariant Value() const;
    bool IsNull() const;
    // 0 when empty.
    int AsInteger() const;
    // Decimal digits for an integer; empty text when empty.
    QString AsString() const;
    // The text of a memo; empty text, never null, when empty.
    QVariant AsVariant() const;
    QString AsWideString() const { return AsString(); }

private:
    const albarium::DataSet* m_dataSet = nullptr;
    int m_column = -1;
};

} // namespace albarium
