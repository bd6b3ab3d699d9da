/*
 * Reads one column of the bound dataset's current row. Every accessor goes through Value(), which
 * throws DatabaseError when the field is unbound. The typed accessors then decide what a null
 * value turns into.
 */
#include "Field.h"

#include "AppError.h"
#include "DataSet.h"

namespace albarium {

namespace {
void requireValid(const Field& field)
{
    if (!field.isValid())
        throw DatabaseError(QStringLiteral("The field is not bound to a dataset."));
}
} // namespace

QString Field::FieldName() const
{
    requireValid(*this);
    return m_dataSet->fieldName(m_column);
}

QVariant Field::Value() const
{
    requireValid(*this);
    return m_dataSet->currentValue(m_column);
}

bool Field::IsNull() const
{
    return Value().isNull();
}

int Field::AsInteger() const
{
    const QVariant value = Value();
    return value.isNull() ? 0 : value.toInt();
}

QString Field::AsString() const
{
    const QVariant value = Value();
    if (value.isNull())
        return {};
    // Int and LongLong both go through toLongLong, so either width prints as plain decimal digits.
    if (value.typeId() == QMetaType::LongLong || value.typeId() == QMetaType::Int)
        return QString::number(value.toLongLong());
    return value.toString();
}

QVariant Field::AsVariant() const
{
    const QVariant value = Value();
    // Value() has already checked m_dataSet, so it is non-null here. Only a null memo becomes
    // empty text; a null of any other kind is returned as null.
    if (value.isNull() && m_dataSet->fieldKind(m_column) == FieldKind::Memo)
        return QString(QLatin1String(""));
    return value;
}

} // namespace albarium
