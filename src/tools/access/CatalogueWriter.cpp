/*
 * Writes an SQLite catalogue in a single transaction. The constructor opens or creates the file,
 * turns off the journal and syncing, begins the transaction and creates the schema, holding back
 * the CREATE INDEX statements. For each table, beginTable prepares an INSERT, insert binds and
 * steps each row, and endTable sets the table's sqlite_sequence entry. commit then builds the
 * indexes and commits. SQLite errors go through fail as DatabaseError, while a row the catalogue
 * cannot take raises RowRefused.
 */
#include "CatalogueWriter.h"

#include "AppError.h"
#include "CatalogueFile.h"
#include "EngineError.h"
#include "SqliteEngine.h"

#include <QCoreApplication>
#include <QFile>

#include <algorithm>
#include <charconv>
#include <sqlite3.h>

namespace albarium::tools {

namespace {

// A null pointer from SQLite becomes an empty string.
QString text(const char* utf8)
{
    return QString::fromUtf8(utf8 ? utf8 : "");
}

QString shortText(std::string_view value)
{
    // Only the first 40 bytes are shown, so a refusal quoting a value stays short.
    return QString::fromUtf8(value.data(), qsizetype(std::min<std::size_t>(value.size(), 40)));
}

} // namespace

void CatalogueWriter::CloseDatabase::operator()(sqlite3* db) const
{
    // sqlite3_close_v2 defers the close until every statement has been finalized.
    sqlite3_close_v2(db);
}

void CatalogueWriter::Finalize::operator()(sqlite3_stmt* statement) const
{
    sqlite3_finalize(statement);
}

CatalogueWriter::CatalogueWriter(const QString& path, const QString& shownName)
    : m_path(path), m_shownName(shownName)
{
    sqlite3* db = nullptr;
    const int result =
        sqlite3_open_v2(QFile::encodeName(path).constData(), &db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    // The handle is owned before the result is checked, because SQLite can return a handle even
    // when opening fails.
    m_db.reset(db);
    if (result != SQLITE_OK)
        fail(result, db ? lastError() : text(sqlite3_errstr(result)));
    // Extended codes are needed for insert to tell SQLITE_CONSTRAINT_PRIMARYKEY apart from other
    // constraint failures.
    sqlite3_extended_result_codes(db, 1);
    // The file is thrown away on any failure, so it needs no journal until it is whole.
    exec(QStringLiteral("PRAGMA journal_mode = OFF"));
    exec(QStringLiteral("PRAGMA synchronous = OFF"));
    exec(QStringLiteral("BEGIN"));
    // Indexes are built once all rows are in, which is quicker than keeping them up to
    // date row by row.
    for (const QString& sql : CatalogueFile::schemaStatements()) {
        if (sql.startsWith(QLatin1String("CREATE INDEX"), Qt::CaseInsensitive))
            m_indexes.append(sql);
        else
            exec(sql);
    }
}

CatalogueWriter::~CatalogueWriter() = default;

void CatalogueWriter::setStopCheck(std::function<bool()> stop)
{
    m_stop = std::move(stop);
    // Every 1000 virtual-machine steps SQLite asks m_stop. A non-zero return interrupts the
    // running statement, whose failure then reaches fail.
    sqlite3_progress_handler(
        m_db.get(), 1000,
        [](void* writer) { return static_cast<CatalogueWriter*>(writer)->m_stop() ? 1 : 0; }, this);
}

void CatalogueWriter::close()
{
    // The statement is finalized before the database is closed.
    m_insert.reset();
    m_db.reset();
}

QString CatalogueWriter::lastError() const
{
    return text(sqlite3_errmsg(m_db.get()));
}

void CatalogueWriter::fail(int resultCode, const QString& detail) const
{
    // Known kinds of error get their own user message; any other error is reported with SQLite's
    // detail.
    const EngineError error{sqlite::errorKind(resultCode, m_path), detail};
    if (error.kind != EngineErrorKind::Other)
        throw DatabaseError(userMessage(error, m_shownName));
    throw DatabaseError(
        QCoreApplication::translate("CatalogueWriter", "Не удалось записать каталог «%1».\n\r%2")
            .arg(m_shownName, detail));
}

void CatalogueWriter::exec(const QString& sql)
{
    char* message = nullptr;
    if (sqlite3_exec(m_db.get(), sql.toUtf8().constData(), nullptr, nullptr, &message) !=
        SQLITE_OK) {
        const QString reason = message ? text(message) : lastError();
        sqlite3_free(message);
        fail(sqlite3_extended_errcode(m_db.get()), QStringLiteral("%1\n%2").arg(reason, sql));
    }
}

CatalogueWriter::Statement CatalogueWriter::prepare(const QString& sql)
{
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(m_db.get(), sql.toUtf8().constData(), -1, &statement, nullptr) !=
        SQLITE_OK)
        fail(sqlite3_extended_errcode(m_db.get()), QStringLiteral("%1\n%2").arg(lastError(), sql));
    return Statement(statement);
}

// The table and column names are put into the SQL as given. Columns id and name give "INSERT INTO
// table (id, name) VALUES (?, ?)".
void CatalogueWriter::beginTable(const QString& table, const std::vector<Column>& columns)
{
    QStringList names;
    QStringList marks;
    for (const Column& column : columns) {
        names.append(column.name);
        marks.append(QStringLiteral("?"));
    }
    m_insert = prepare(
        QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
            .arg(table, names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))));
    m_table = table;
    m_columns = columns;
    m_highestId = 0;
}

void CatalogueWriter::insert(const std::vector<std::optional<std::string_view>>& values,
                             qint64 rowNumber)
{
    // A count mismatch or an empty row is an AppError rather than a RowRefused.
    if (values.size() != m_columns.size() || values.empty())
        throw AppError(QCoreApplication::translate(
                           "CatalogueWriter", "В строке %1 таблицы «%2» значений %3 вместо %4.")
                           .arg(rowNumber)
                           .arg(m_table)
                           .arg(values.size())
                           .arg(m_columns.size()));
    sqlite3_stmt* insert = m_insert.get();
    // Resetting reuses the one prepared statement for every row.
    sqlite3_reset(insert);
    for (std::size_t c = 0; c < values.size(); ++c) {
        const int slot = int(c) + 1;
        const std::optional<std::string_view>& value = values[c];
        int bound = SQLITE_OK;
        if (!value) {
            // The first column must have a value. A missing value in any other column is bound as
            // NULL.
            if (c == 0)
                throw RowRefused(
                    QCoreApplication::translate("CatalogueWriter", "У строки нет значения %1.")
                        .arg(m_columns[c].name));
            bound = sqlite3_bind_null(insert, slot);
        } else if (m_columns[c].kind == Kind::Integer) {
            qint64 number = 0;
            const char* end = value->data() + value->size();
            // The whole value must be a number. "12a" stops at "a" and is refused, and so is "+5",
            // since from_chars takes no plus sign.
            const auto [stop, error] = std::from_chars(value->data(), end, number);
            if (error != std::errc() || stop != end)
                throw RowRefused(QCoreApplication::translate("CatalogueWriter",
                                                             "Значение %1 «%2» — не целое число.")
                                     .arg(m_columns[c].name, shortText(*value)));
            // The highest first-column value is kept for endTable.
            if (c == 0)
                m_highestId = std::max(m_highestId, number);
            bound = sqlite3_bind_int64(insert, slot, number);
        } else {
            // The reader's buffer outlives the step below, so SQLite need not copy it.
            bound =
                sqlite3_bind_text(insert, slot, value->data(), int(value->size()), SQLITE_STATIC);
        }
        if (bound != SQLITE_OK)
            fail(bound, lastError());
    }
    const int result = sqlite3_step(insert);
    // The bindings are cleared right after the step, so no binding still points into the reader's
    // buffer.
    sqlite3_clear_bindings(insert);
    if (result == SQLITE_CONSTRAINT_PRIMARYKEY)
        throw RowRefused(QCoreApplication::translate(
                             "CatalogueWriter", "%1 %2 встречается в таблице больше одного раза.")
                             .arg(m_columns[0].name, shortText(*values[0])));
    // Masking to the low byte turns any extended constraint code into SQLITE_CONSTRAINT.
    if ((result & 0xff) == SQLITE_CONSTRAINT)
        throw RowRefused(QCoreApplication::translate("CatalogueWriter",
                                                     "Значения строки не подходят каталогу: %1")
                             .arg(lastError()));
    if (result != SQLITE_DONE)
        fail(result, QStringLiteral("%1, %2: %3").arg(m_table).arg(rowNumber).arg(lastError()));
}

// The table's sequence entry is replaced by a delete followed by an insert. With a highest id of
// 120 and lastId 150, seq becomes 150 and 151 is returned. When both are 0, no entry is written
// and 1 is returned.
qint64 CatalogueWriter::endTable(qint64 lastId)
{
    m_insert.reset();
    // Ids of rows deleted in Access are not handed out again, as Access would not either.
    const qint64 last = std::max(m_highestId, lastId);
    const QByteArray table = m_table.toUtf8();
    Statement drop = prepare(QStringLiteral("DELETE FROM sqlite_sequence WHERE name = ?"));
    sqlite3_bind_text(drop.get(), 1, table.constData(), int(table.size()), SQLITE_STATIC);
    if (sqlite3_step(drop.get()) != SQLITE_DONE)
        fail(sqlite3_extended_errcode(m_db.get()), lastError());
    if (last > 0) {
        Statement set =
            prepare(QStringLiteral("INSERT INTO sqlite_sequence (name, seq) VALUES (?, ?)"));
        sqlite3_bind_text(set.get(), 1, table.constData(), int(table.size()), SQLITE_STATIC);
        sqlite3_bind_int64(set.get(), 2, last);
        if (sqlite3_step(set.get()) != SQLITE_DONE)
            fail(sqlite3_extended_errcode(m_db.get()), lastError());
    }
    return last + 1;
}

void CatalogueWriter::commit()
{
    // The indexes are built inside the same transaction, over all the rows at once, before COMMIT.
    for (const QString& sql : std::as_const(m_indexes))
        exec(sql);
    m_indexes.clear();
    exec(QStringLiteral("COMMIT"));
}

QStringList CatalogueWriter::integrityProblems()
{
    QStringList problems;
    Statement check = prepare(QStringLiteral("PRAGMA integrity_check"));
    int result = SQLITE_ROW;
    // Every line other than "ok" counts as a problem, and a failed step adds SQLite's error.
    while ((result = sqlite3_step(check.get())) == SQLITE_ROW) {
        const QString line =
            text(reinterpret_cast<const char*>(sqlite3_column_text(check.get(), 0)));
        if (line != QLatin1String("ok"))
            problems.append(line);
    }
    if (result != SQLITE_DONE)
        problems.append(lastError());
    return problems;
}

qint64 CatalogueWriter::rowCount(const QString& table)
{
    // The table name is appended to the SQL as given.
    Statement count = prepare(QStringLiteral("SELECT COUNT(*) FROM ") + table);
    if (sqlite3_step(count.get()) != SQLITE_ROW)
        fail(sqlite3_extended_errcode(m_db.get()), lastError());
    return sqlite3_column_int64(count.get(), 0);
}

} // namespace albarium::tools
