#include "Engine.h"

#include "Connection.h"
#include "PostgresEngine.h"
#include "SqliteEngine.h"

#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>

namespace albarium {

bool Engine::isServerAddress(const QString& dataSource)
{
    return dataSource.startsWith(QLatin1String("postgresql://"), Qt::CaseInsensitive) ||
           dataSource.startsWith(QLatin1String("postgres://"), Qt::CaseInsensitive);
}

const Engine& Engine::forDataSource(const QString& dataSource)
{
    return isServerAddress(dataSource) ? postgresEngine() : sqliteEngine();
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
