#include "CatalogueCopy.h"

#include "AppError.h"
#include "CatalogueFile.h"
#include "CatalogueSchema.h"
#include "Connection.h"
#include "Engine.h"
#include "RowInserter.h"
#include "StagedFile.h"
#include "Transaction.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>

#include <algorithm>
#include <climits>
#include <optional>
#include <sys/stat.h>

namespace albarium {

namespace {

struct TableShape
{
    QString table;
    QString key;
    QStringList columns; // the key first
    const schema::Table* described = nullptr;
};

// Every table of the catalogue's description, each column of it.
const std::vector<TableShape>& shapes()
{
    static const std::vector<TableShape> all = [] {
        std::vector<TableShape> found;
        for (const schema::Table& table : schema::CatalogueSchema::tables()) {
            TableShape shape{table.name, table.key().name, {}, &table};
            for (const schema::Column& column : table.columns)
                shape.columns.append(column.name);
            found.push_back(std::move(shape));
        }
        return found;
    }();
    return all;
}

QString selectAll(const Engine& engine, const TableShape& shape)
{
    QStringList columns;
    for (const QString& column : shape.columns)
        columns.append(engine.quoted(column));
    return QStringLiteral("SELECT %1 FROM %2 ORDER BY %3")
        .arg(columns.join(QStringLiteral(", ")), engine.quoted(shape.table),
             engine.quoted(shape.key));
}

qint64 scalar(Connection& connection, const QString& sql)
{
    const ServerCall call(connection);
    QSqlQuery query(connection.database());
    if (!query.exec(sql) || !query.next())
        connection.fail(query.lastError());
    return query.value(0).toLongLong();
}

void exec(Connection& connection, const QString& sql)
{
    const ServerCall call(connection);
    QSqlQuery query(connection.database());
    if (!query.exec(sql))
        connection.fail(query.lastError());
}

void insertRows(Connection& target, const TableShape& shape, const ResultColumns& rows)
{
    const Engine& engine = target.engine();
    QStringList columns;
    for (const QString& column : shape.columns)
        columns.append(engine.quoted(column));
    RowInserter inserter(target, engine.quoted(shape.table), columns, true);
    std::vector<QVariant> row(rows.values.size());
    for (int r = 0; r < rows.rows; ++r) {
        for (std::size_t c = 0; c < rows.values.size(); ++c)
            row[c] = rows.values[c].at(std::size_t(r));
        inserter.add(row);
    }
    inserter.flush();
}

qint64 lastId(const ResultColumns& rows)
{
    return rows.rows == 0 ? 0 : rows.values.front().at(std::size_t(rows.rows - 1)).toLongLong();
}

// The first row (in key order) whose values differ, -1 when every row is the same.
int firstDifference(const ResultColumns& a, const ResultColumns& b)
{
    if (a.rows != b.rows || a.values.size() != b.values.size())
        return std::min(a.rows, b.rows);
    // Texts are compared as the bytes each catalogue holds, so that no decoding on the way
    // (a dropped byte order mark, say) can make two different texts look the same.
    const auto bytesOf = [](const ColumnData& column, std::size_t row) {
        if (column.kind() == ColumnData::Kind::Text)
            return column.textBytes(row).toByteArray();
        const QVariant value = column.at(row);
        // Raw bytes as they are: read as text, two different invalid sequences would both
        // become the same replacement mark.
        if (value.typeId() == QMetaType::QByteArray)
            return value.toByteArray();
        return value.isNull() ? QByteArray() : value.toString().toUtf8();
    };
    for (int row = 0; row < a.rows; ++row)
        for (std::size_t c = 0; c < a.values.size(); ++c) {
            const std::size_t at = std::size_t(row);
            const bool xNull = a.values[c].at(at).isNull();
            const bool yNull = b.values[c].at(at).isNull();
            if (xNull != yNull || bytesOf(a.values[c], at) != bytesOf(b.values[c], at))
                return row;
        }
    return -1;
}

// By device and inode where both are files, so that no other name of the same file (a
// link, a symbolic link, another spelling) passes for another catalogue.
bool sameCatalogue(const QString& source, const QString& target)
{
    if (!Engine::isServerAddress(source) && !Engine::isServerAddress(target)) {
        struct stat from = {};
        struct stat to = {};
        if (::stat(QFile::encodeName(source).constData(), &from) == 0 &&
            ::stat(QFile::encodeName(target).constData(), &to) == 0)
            return from.st_dev == to.st_dev && from.st_ino == to.st_ino;
    }
    return Engine::forDataSource(target).storedLocation(target) ==
           Engine::forDataSource(source).storedLocation(source);
}

// The same check as `check`: a damaged source, or one whose texts hold bytes no catalogue
// may keep, is refused before anything is written.
void requireUsableSource(const QString& source)
{
    const Engine& engine = Engine::forDataSource(source);
    // Only read: an archived, read-only file is a fine source.
    const QStringList problems = Engine::isServerAddress(source)
                                     ? engine.problems(source)
                                     : CatalogueFile::problems(source, false);
    if (!problems.isEmpty())
        throw AppError(
            QCoreApplication::translate("CatalogueCopy",
                                        "Каталог «%1» нельзя скопировать, ничего не записано:\n%2")
                .arg(engine.displayName(source), problems.join(QLatin1Char('\n'))));
}

// A server's columns refuse a text wider than the column and a number past 32 bits; a
// file keeps both. Checked on the source before anything is written.
void requireTargetHolds(Connection& from, Connection& to, const TableShape& shape)
{
    const Engine& source = from.engine();
    for (const TableColumn& column : to.engine().tableColumns(to, shape.table)) {
        const auto name =
            std::find_if(shape.columns.cbegin(), shape.columns.cend(), [&](const QString& own) {
                return own.compare(column.name, Qt::CaseInsensitive) == 0;
            });
        if (name == shape.columns.cend())
            continue;
        const schema::Column* described = shape.described->column(*name);
        // Whole numbers of 32 bits; the wide ones fit the server's bigint.
        const bool number = described && (described->kind == schema::ColumnKind::Key ||
                                          described->kind == schema::ColumnKind::Integer);
        if (!number && column.width <= 0)
            continue;
        const QString test =
            number ? QStringLiteral("%1 NOT BETWEEN -2147483648 AND 2147483647")
                         .arg(source.quoted(*name))
                   : QStringLiteral("length(%1) > %2").arg(source.quoted(*name)).arg(column.width);
        QSqlQuery query(from.database());
        if (!query.exec(QStringLiteral("SELECT %1, %2 FROM %3 WHERE %4 ORDER BY %1")
                            .arg(source.quoted(shape.key),
                                 number ? source.quoted(*name)
                                        : QStringLiteral("length(%1)").arg(source.quoted(*name)),
                                 source.quoted(shape.table), test)))
            from.fail(query.lastError());
        if (!query.next())
            continue;
        const QString where =
            QCoreApplication::translate("CatalogueCopy", "Таблица «%1», запись %2, столбец «%3»")
                .arg(shape.table, query.value(0).toString(), *name);
        throw AppError(
            number
                ? QCoreApplication::translate(
                      "CatalogueCopy", "%1: число %2 не умещается в 32 бита, а каталог %3 хранит "
                                       "только такие. Ничего не записано.")
                      .arg(where, query.value(1).toString(), to.displayName())
                : QCoreApplication::translate("CatalogueCopy",
                                              "%1: текст из %2 знаков, а каталог %3 вмещает в этот "
                                              "столбец не больше %4. Ничего не записано.")
                      .arg(where, query.value(1).toString(), to.displayName())
                      .arg(column.width));
    }
}

// Replaces the target's rows by the source's, in one transaction, read back before it
// is committed.
std::vector<CopiedTable> copyRows(Connection& from, Connection& to, bool force, bool toServer,
                                  bool makeTables)
{
    const Engine& engine = to.engine();
    std::vector<CopiedTable> copied;
    Transaction transaction(to);
    if (makeTables)
        engine.createTables(to);
    // A catalogue made before some tables existed gets them now, inside the copy's
    // transaction; a source without them gives them no rows.
    const auto holds = [](Connection& connection, const TableShape& shape) {
        return !connection.engine().tableColumns(connection, shape.table).empty();
    };
    std::vector<bool> inSource;
    for (const TableShape& shape : shapes()) {
        inSource.push_back(holds(from, shape));
        if (!holds(to, shape))
            for (const QString& sql : engine.tableStatements(*shape.described))
                exec(to, sql);
    }
    const qint64 discs = scalar(to, QStringLiteral("SELECT count(*) FROM Discana"));
    // Counted as an int, as the plural forms count; more discs than that read the same.
    const int shownDiscs = int(std::min<qint64>(discs, INT_MAX));
    if (discs > 0 && !force)
        throw AppError(QCoreApplication::translate(
                           "CatalogueCopy",
                           "В каталоге %1 уже %n дисков; он оставлен как был. Чтобы заменить "
                           "его содержимое, добавьте --force.",
                           nullptr, shownDiscs)
                           .arg(to.displayName()));
    if (toServer)
        for (std::size_t i = 0; i < shapes().size(); ++i)
            if (inSource[i])
                requireTargetHolds(from, to, shapes()[i]);
    // Children first, although no foreign keys bind them.
    for (auto shape = shapes().rbegin(); shape != shapes().rend(); ++shape)
        exec(to, QStringLiteral("DELETE FROM ") + engine.quoted(shape->table));

    for (std::size_t i = 0; i < shapes().size(); ++i) {
        const TableShape& shape = shapes()[i];
        if (!inSource[i])
            continue;
        const ResultColumns rows =
            from.engine().readResult(from, selectAll(from.engine(), shape), {}, {}, 0);
        insertRows(to, shape, rows);
        const qint64 next =
            std::max(from.engine().nextId(from, shape.table, shape.key), lastId(rows) + 1);
        engine.setNextId(to, shape.table, shape.key, next);

        // Read back before committing: every row arrived, with its own id and texts.
        const ResultColumns written = engine.readResult(to, selectAll(engine, shape), {}, {}, 0);
        if (written.rows != rows.rows)
            throw AppError(QCoreApplication::translate(
                               "CatalogueCopy", "Таблица «%1»: прочитано строк: %2, а записано: "
                                                "%3; ничего не изменено.")
                               .arg(shape.table)
                               .arg(rows.rows)
                               .arg(written.rows));
        if (const int row = firstDifference(rows, written); row >= 0)
            throw AppError(QCoreApplication::translate("CatalogueCopy",
                                                       "Таблица «%1»: строка с номером %2 пришла "
                                                       "изменённой; ничего не изменено.")
                               .arg(shape.table)
                               .arg(rows.values.front().at(std::size_t(row)).toString()));
        copied.push_back({shape.table, rows.rows, next});
    }
    transaction.commit();
    return copied;
}

} // namespace

std::vector<CopiedTable> copyCatalogue(const QString& source, const QString& target, bool force)
{
    const Engine& targetEngine = Engine::forDataSource(target);
    if (sameCatalogue(source, target))
        throw AppError(QCoreApplication::translate(
            "CatalogueCopy", "Исходный каталог и новый — один и тот же каталог."));
    requireUsableSource(source);

    Connection from;
    from.setConnectionString(Connection::buildConnectionString(source));
    from.setReadOnly(true);
    from.setServerWait(Connection::kToolServerWaitMs);
    from.setConnected(true);
    // Every table of the source as it stood at one moment, however others write meanwhile.
    Transaction snapshot(from, Transaction::Lock::Snapshot);

    // A new file is written under a hidden name and moved into place only once complete:
    // a failed or killed copy leaves no catalogue behind, and never removes another's.
    // A server's tables are made inside the copy's own transaction, with its rows and key
    // numbering: a copy that fails or is killed leaves the database as it was.
    std::optional<StagedFile> staged;
    const bool onServer = Engine::isServerAddress(target);
    const bool vacant = targetEngine.isVacant(target);
    if (vacant && !onServer) {
        staged.emplace(target, QStringLiteral(".Albarium-copy-"), QStringLiteral(".tmp"),
                       StagedFile::Existing::Refuse);
        CatalogueFile::writeSchema(staged->path(), staged->target(), false);
    }

    try {
        Connection to;
        to.setConnectionString(Connection::buildConnectionString(staged ? staged->path() : target));
        to.setServerWait(Connection::kToolServerWaitMs);
        to.setConnected(true);
        std::vector<CopiedTable> copied = copyRows(from, to, force, onServer, vacant && onServer);
        to.setConnected(false);
        if (staged)
            staged->commit();
        return copied;
    } catch (const AppError& error) {
        if (!staged)
            throw;
        // The user knows the target, not the hidden file it is written as.
        QString message = error.message();
        throw AppError(message.replace(staged->path(), QFileInfo(target).absoluteFilePath()));
    }
}

} // namespace albarium
