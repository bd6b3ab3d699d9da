/*
 * Picks the engine for a Data Source and holds the work common to engines: rendering the catalogue
 * description into CREATE statements, running one statement with positional values, starting a
 * transaction and probing an open catalogue against the description. forDataSource and
 * addressProblem share one test, so text that either address check accepts goes to the server
 * engine and anything else to the file engine. createTables runs schemaStatements in order, and
 * the numbering and file-index hooks do nothing here.
 */
#include "Engine.h"

#include "Connection.h"
#include "PostgresEngine.h"
#include "SqliteEngine.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

namespace albarium {

bool Engine::isServerAddress(const QString& dataSource)
{
    return dataSource.startsWith(QLatin1String("postgresql://"), Qt::CaseInsensitive) ||
           dataSource.startsWith(QLatin1String("postgres://"), Qt::CaseInsensitive);
}

bool Engine::looksLikeServerAddress(const QString& dataSource)
{
    static const QRegularExpression uriLike(
        QStringLiteral("^\\s*(?:postgres[a-z]*\\s*(?::|//)|[a-z][a-z0-9+.-]*://)"),
        QRegularExpression::CaseInsensitiveOption);
    if (uriLike.match(dataSource).hasMatch())
        return true;
    // libpq's other form: nothing but key=value items, one of them a setting of libpq's.
    static const QRegularExpression items(
        QStringLiteral("^\\s*(?:[A-Za-z_][A-Za-z0-9_%]*\\s*=\\s*(?:'(?:[^'\\\\]|\\\\.)*'?|\\S*)"
                       "\\s*)+$"));
    static const QRegularExpression key(QStringLiteral("(?:^|\\s)([A-Za-z_][A-Za-z0-9_%]*)\\s*="));
    static const QStringList settings = {
        QStringLiteral("host"),    QStringLiteral("hostaddr"), QStringLiteral("port"),
        QStringLiteral("dbname"),  QStringLiteral("user"),     QStringLiteral("service"),
        QStringLiteral("sslmode"), QStringLiteral("passfile"), QStringLiteral("options")};
    // The whole text must be key=value items before any key is looked at, and a quoted value may
    // lack its closing quote. "my=cat.db" passes this test but names no setting, so it stays a
    // file's name.
    if (!items.match(dataSource).hasMatch())
        return false;
    for (auto it = key.globalMatch(dataSource); it.hasNext();) {
        const QString name = it.next().captured(1).toLower();
        // Keys are compared in lower case, and any key holding "pass" counts, so "Password=x"
        // alone is enough.
        if (settings.contains(name) || name.contains(QLatin1String("pass")))
            return true;
    }
    return false;
}

QString Engine::addressProblem(const QString& dataSource)
{
    if (!isServerAddress(dataSource) && !looksLikeServerAddress(dataSource))
        return {};
    return serverAddressProblem(dataSource);
}

const Engine& Engine::forDataSource(const QString& dataSource)
{
    return isServerAddress(dataSource) || looksLikeServerAddress(dataSource) ? postgresEngine()
                                                                             : sqliteEngine();
}

// Column names and types are joined in description order, and names go in unquoted. The engine's
// own statements follow the indexes when their engine equals name() and their table matches in any
// letter case.
QStringList Engine::tableStatements(const schema::Table& table) const
{
    QStringList columns;
    for (const schema::Column& column : table.columns)
        columns.append(column.name + QLatin1Char(' ') + columnType(column));
    QStringList statements{
        QStringLiteral("CREATE TABLE %1 (%2)").arg(table.name, columns.join(QStringLiteral(", ")))};
    for (const schema::Index& index : table.indexes)
        statements.append(
            QStringLiteral("CREATE INDEX %1 ON %2 (%3)")
                .arg(index.name, table.name, index.columns.join(QStringLiteral(", "))));
    for (const schema::EngineStatement& own : schema::CatalogueSchema::engineStatements())
        if (own.engine == name() && own.table.compare(table.name, Qt::CaseInsensitive) == 0)
            statements.append(own.sql);
    return statements;
}

QStringList Engine::schemaStatements() const
{
    QStringList statements;
    for (const schema::Table& table : schema::CatalogueSchema::tables())
        statements.append(tableStatements(table));
    // Views come after every table, so any table named in a view's select already exists when the
    // view is made.
    for (const schema::View& view : schema::CatalogueSchema::views())
        statements.append(viewStatement(view));
    return statements;
}

QString Engine::viewStatement(const schema::View& view) const
{
    return QStringLiteral("CREATE VIEW %1 AS %2").arg(view.name, view.select);
}

// These defaults serve an engine that needs no numbering lock and keeps no file index of its own.
void Engine::lockForNumbering(Connection&, const QString&) const {}

void Engine::refreshFileIndex(Connection&) const {}

void Engine::holdFileIndex(Connection&) const {}

void Engine::releaseFileIndex(Connection&, qint64, qint64, qint64) const {}

Engine::Executed Engine::execute(Connection& connection, const QString& sql,
                                 const std::vector<QVariant>& values) const
{
    const ServerCall call(connection);
    QSqlQuery query(connection.database());
    if (values.empty()) {
        if (!query.exec(sql))
            connection.fail(query.lastError());
    } else {
        // Values bind in order to the "?" marks, and each one is passed through bound() first.
        if (!query.prepare(sql))
            connection.fail(query.lastError());
        for (const QVariant& value : values)
            query.addBindValue(bound(value));
        if (!query.exec())
            connection.fail(query.lastError());
    }
    Executed done;
    // numRowsAffected gives -1 when the driver cannot tell. A SELECT yields the first column of
    // its first row, or a null QVariant when no row comes back; any other statement asks
    // insertedKey.
    done.rows = query.numRowsAffected();
    if (query.isSelect())
        done.value = query.next() ? query.value(0) : QVariant();
    else
        done.value = insertedKey(query);
    return done;
}

QSqlError Engine::beginTransaction(QSqlDatabase& db, bool) const
{
    // forWriting is ignored here, and a plain transaction is started.
    return db.transaction() ? QSqlError() : db.lastError();
}

QStringList Engine::structureProblems(const QSqlDatabase& db) const
{
    QStringList found;
    const auto probe = [&](const QString& name, const QStringList& columns, bool optional) {
        QSqlQuery query(db);
        // LIMIT 0 fetches no rows but still yields the column record. A failed probe skips the
        // column checks, and for an optional table it adds nothing. QSqlRecord::indexOf ignores
        // letter case.
        if (!query.exec(QStringLiteral("SELECT * FROM ") + name + QStringLiteral(" LIMIT 0"))) {
            if (!optional)
                found.append(QCoreApplication::translate("Engine", "Нет «%1»: %2")
                                 .arg(name, query.lastError().databaseText()));
            return;
        }
        const QSqlRecord record = query.record();
        for (const QString& column : columns)
            if (record.indexOf(column) < 0)
                found.append(QCoreApplication::translate("Engine", "В «%1» нет столбца «%2»")
                                 .arg(name, column));
    };
    for (const schema::Table& table : schema::CatalogueSchema::tables()) {
        QStringList columns;
        for (const schema::Column& column : table.columns)
            columns.append(column.name);
        probe(table.name, columns, table.optional);
    }
    for (const schema::View& view : schema::CatalogueSchema::views())
        probe(view.name, view.columns, false);
    return found;
}

void Engine::createTables(Connection& connection) const
{
    QSqlQuery query(connection.database());
    // Statements run in schemaStatements order on one reused query, and each failure is handed to
    // connection.fail.
    for (const QString& sql : schemaStatements())
        if (!query.exec(sql))
            connection.fail(query.lastError());
}

int widthOfDeclaredType(const QString& type)
{
    // "NVARCHAR (100)" gives 100 because \w* backs off to leave "CHAR". "TEXT" without a width and
    // "INTEGER" give 0, and so does a width too large for toInt.
    static const QRegularExpression re(QStringLiteral("^\\s*\\w*(CHAR|TEXT)\\s*\\(\\s*(\\d+)"),
                                       QRegularExpression::CaseInsensitiveOption);
    const auto match = re.match(type);
    return match.hasMatch() ? match.captured(2).toInt() : 0;
}

} // namespace albarium
