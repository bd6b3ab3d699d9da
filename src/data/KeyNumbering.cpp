#include "KeyNumbering.h"

#include <QSqlQuery>
#include <QVariant>

#include <optional>

namespace albarium {

namespace {

struct NumberedTable
{
    const char* table;
    const char* key;
};

constexpr NumberedTable kNumbered[] = {
    {"Discana", "IDDisc"}, {"CDCategory", "IDCategory"}, {"CDType", "IDType"}};

std::optional<qint64> single(QSqlQuery& query)
{
    if (!query.exec() || !query.next() || query.value(0).isNull())
        return std::nullopt;
    return query.value(0).toLongLong();
}

// The key the numbering hands out next, when the table has a numbering of its own.
std::optional<qint64> numberedNext(const QSqlDatabase& db, const QString& table, const QString& key)
{
    QSqlQuery query(db);
    if (db.driverName() == QLatin1String("QSQLITE")) {
        // Only a table with AUTOINCREMENT has a row here, once it has held a row.
        query.prepare(QStringLiteral("SELECT seq + 1 FROM sqlite_sequence WHERE name = ?"));
        query.addBindValue(table);
        return single(query);
    }
    query.prepare(QStringLiteral("SELECT pg_get_serial_sequence(?, ?)"));
    query.addBindValue(table.toLower());
    query.addBindValue(key.toLower());
    if (!query.exec() || !query.next() || query.value(0).isNull())
        return std::nullopt;
    // The sequence's name comes quoted from the server itself.
    query.prepare(QStringLiteral("SELECT CASE WHEN is_called THEN last_value + 1 ELSE "
                                 "last_value END FROM ") +
                  query.value(0).toString());
    return single(query);
}

} // namespace

QStringList keyNumberingProblems(const QSqlDatabase& db)
{
    QStringList found;
    for (const NumberedTable& numbered : kNumbered) {
        const QString table = QString::fromLatin1(numbered.table);
        const QString key = QString::fromLatin1(numbered.key);
        const std::optional<qint64> next = numberedNext(db, table, key);
        if (!next)
            continue;
        QSqlQuery highest(db);
        // Fixed names of the program's own schema.
        highest.prepare(QStringLiteral("SELECT max(%1) FROM %2").arg(key, table));
        const std::optional<qint64> top = single(highest);
        if (top && *next <= *top)
            found.append(QStringLiteral("Нумерация ключей таблицы %1 отстаёт от её записей: "
                                        "следующий выдаваемый ключ %2, а наибольший занятый — "
                                        "%3.")
                             .arg(table)
                             .arg(*next)
                             .arg(*top));
    }
    return found;
}

} // namespace albarium
