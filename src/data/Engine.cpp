#include "Engine.h"

#include "AppError.h"
#include "CatalogueFile.h"
#include "Connection.h"
#include "PostgresEngine.h"
#include "SqliteEngine.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlQuery>

namespace albarium {

namespace {

// The catalogue file: SQLite through Qt's driver, read through SQLite's own interface.
class FileEngine final : public Engine
{
public:
    void checkLocation(const QString& location, bool forWriting) const override
    {
        Connection::checkCatalogueFile(location, forWriting);
    }
    QString displayName(const QString& location) const override { return location; }
    QString storedLocation(const QString& location) const override
    {
        return QFileInfo(location).absoluteFilePath();
    }
    bool isVacant(const QString& location) const override
    {
        const QFileInfo info(location);
        return !info.exists() && !info.isSymLink();
    }
    void open(const QString& name, const QString& location, bool readOnly,
              int busyTimeoutMs) const override
    {
        Connection::openCatalogueFile(name, location, readOnly, busyTimeoutMs);
    }
    bool connectionLost(const QSqlDatabase&) const override { return false; }

    QString quoted(const QString& identifier) const override
    {
        QString text = identifier;
        text.replace(QLatin1Char('"'), QStringLiteral("\"\""));
        return QLatin1Char('"') + text + QLatin1Char('"');
    }
    QString nullSafeEquals(const QString& quotedColumn) const override
    {
        return quotedColumn + QStringLiteral(" IS ?");
    }
    QString keepIdsClause() const override { return {}; }
    QString returningKey(const QString&) const override { return {}; }
    QVariant insertedKey(QSqlQuery& query) const override { return query.lastInsertId(); }

    std::vector<TableColumn> tableColumns(Connection& connection,
                                          const QString& table) const override
    {
        QSqlQuery info(connection.database());
        if (!info.exec(QStringLiteral("PRAGMA table_info(") + quoted(table) + QLatin1Char(')')))
            connection.fail(info.lastError());
        std::vector<TableColumn> columns;
        while (info.next()) {
            TableColumn column;
            column.name = info.value(1).toString();
            const QString type = info.value(2).toString();
            column.key = info.value(5).toInt() == 1;
            column.autoInc =
                column.key && type.compare(QStringLiteral("INTEGER"), Qt::CaseInsensitive) == 0;
            column.width = widthOfDeclaredType(type);
            column.memo =
                column.width == 0 && type.compare(QStringLiteral("TEXT"), Qt::CaseInsensitive) == 0;
            columns.push_back(column);
        }
        return columns;
    }

    ResultColumns readResult(Connection& connection, const QString& sql,
                             const QStringList& paramNames,
                             const std::vector<QVariant>& paramValues,
                             std::size_t expectedRows) const override
    {
        return albarium::readResult(connection, sql, paramNames, paramValues, expectedRows);
    }

    QStringList schemaStatements() const override { return CatalogueFile::schemaStatements(); }

    qint64 nextId(Connection& connection, const QString& table, const QString& key) const override
    {
        QSqlQuery query(connection.database());
        query.prepare(QStringLiteral("SELECT max(coalesce((SELECT seq FROM sqlite_sequence WHERE "
                                     "name = ?), 0), coalesce((SELECT max(%1) FROM %2), 0)) + 1")
                          .arg(quoted(key), quoted(table)));
        query.addBindValue(table);
        if (!query.exec() || !query.next())
            connection.fail(query.lastError());
        return query.value(0).toLongLong();
    }
    void setNextId(Connection& connection, const QString& table, const QString&,
                   qint64 next) const override
    {
        QSqlQuery query(connection.database());
        query.prepare(QStringLiteral("DELETE FROM sqlite_sequence WHERE name = ?"));
        query.addBindValue(table);
        if (!query.exec())
            connection.fail(query.lastError());
        query.prepare(QStringLiteral("INSERT INTO sqlite_sequence (name, seq) VALUES (?, ?)"));
        query.addBindValue(table);
        query.addBindValue(next - 1);
        if (!query.exec())
            connection.fail(query.lastError());
    }

    EngineError classify(const QSqlDatabase&, const QSqlError& error,
                         const QString& location) const override
    {
        return sqlite::engineError(error, location);
    }

    void create(const QString& location, int sampleDiscs) const override
    {
        CatalogueFile::create(location, sampleDiscs);
    }
    QStringList problems(const QString& location) const override
    {
        return CatalogueFile::problems(location);
    }
};

} // namespace

bool Engine::isServerAddress(const QString& dataSource)
{
    return dataSource.startsWith(QLatin1String("postgresql://"), Qt::CaseInsensitive) ||
           dataSource.startsWith(QLatin1String("postgres://"), Qt::CaseInsensitive);
}

const Engine& Engine::forDataSource(const QString& dataSource)
{
    static const FileEngine file;
    if (isServerAddress(dataSource))
        return postgresEngine();
    return file;
}

void Engine::createTables(Connection& connection) const
{
    QSqlQuery query(connection.database());
    for (const QString& sql : schemaStatements())
        if (!query.exec(sql))
            connection.fail(query.lastError());
}

int widthOfDeclaredType(const QString& type)
{
    static const QRegularExpression re(QStringLiteral("^\\s*\\w*(CHAR|TEXT)\\s*\\(\\s*(\\d+)"),
                                       QRegularExpression::CaseInsensitiveOption);
    const auto match = re.match(type);
    return match.hasMatch() ? match.captured(2).toInt() : 0;
}

} // namespace albarium
