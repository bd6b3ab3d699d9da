/*
 * For each table in the catalogue description, compares the key its numbering would hand out next
 * with the largest key already stored. Each table whose numbering would give out a key already
 * taken gets one translated line. A table whose numbering cannot be read contributes the
 * AppError's message instead. Tables without a started numbering, empty tables and failed max
 * queries are skipped.
 */
#include "KeyNumbering.h"

#include "AppError.h"
#include "CatalogueSchema.h"
#include "Engine.h"

#include <QCoreApplication>
#include <QSqlQuery>
#include <QVariant>

#include <optional>

namespace albarium {

QStringList keyNumberingProblems(const Engine& engine, const QSqlDatabase& db)
{
    QStringList found;
    for (const schema::Table& table : schema::CatalogueSchema::tables()) {
        const QString& key = table.key().name;
        std::optional<qint64> next;
        try {
            next = engine.numberingNext(db, table.name, key);
        } catch (const AppError& unread) {
            found.append(unread.message());
            continue;
        }
        if (!next)
            continue;
        QSqlQuery highest(db);
        // Fixed names of the program's own schema.
        if (!highest.exec(QStringLiteral("SELECT max(%1) FROM %2").arg(key, table.name)) ||
            !highest.next() || highest.value(0).isNull())
            continue;
        const qint64 top = highest.value(0).toLongLong();
        // With a largest key of 10, a next key of 10 or below is reported, while 11 passes.
        if (*next <= top)
            found.append(QCoreApplication::translate(
                             "KeyNumbering", "Нумерация ключей таблицы %1 отстаёт от её записей: "
                                             "следующий выдаваемый ключ %2, а наибольший занятый — "
                                             "%3.")
                             .arg(table.name)
                             .arg(*next)
                             .arg(top));
    }
    return found;
}

} // namespace albarium
