#include "PostgresEngine.h"

#include "AppError.h"
#include "CatalogueFile.h"
#include "Connection.h"
#include "Engine.h"
#include "KeyNumbering.h"
#include "Transaction.h"

#include <QCoreApplication>
#include <QHash>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUrl>
#include <QUrlQuery>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <libpq-fe.h>
#include <memory>
#include <optional>
#include <poll.h>
#include <sys/socket.h>
#include <utility>

namespace albarium {

namespace {

// The server's trigram index over the folded paths.
const QString kTrigramIndex = QStringLiteral("discfilefoldedtrigrams");
// How long opening a connection may take, the login included.
constexpr int kConnectTimeoutSeconds = 10;
// A session idle inside a transaction (a program that stalled half-way) lets go of its locks.
constexpr int kIdleInTransactionMs = 60000;

const char* const kPasswordRefused = QT_TRANSLATE_NOOP(
    "PostgresEngine",
    "Адрес каталога содержит пароль, который пришлось бы хранить открытым текстом. Уберите "
    "пароль из адреса: клиент PostgreSQL найдёт его сам в файле ~/.pgpass, в файле служб "
    "(service=... и ~/.pg_service.conf), при входе peer на компьютере сервера или по "
    "сертификату клиента (sslcert=... и sslkey=...).");

struct OptionsFree
{
    void operator()(PQconninfoOption* options) const { PQconninfoFree(options); }
};
struct ResultClear
{
    void operator()(PGresult* result) const { PQclear(result); }
};
struct ConnectionFinish
{
    void operator()(PGconn* connection) const { PQfinish(connection); }
};

using Options = std::vector<std::pair<QString, QString>>;

QString malformedAddress(const QString& location)
{
    // The scheme goes in as %2: the translation tools would take its slashes for a comment.
    return QCoreApplication::translate("PostgresEngine",
                                       "«%1» похоже на адрес сервера PostgreSQL, но записано "
                                       "неверно. Адрес записывается так: %2[пользователь@]"
                                       "сервер[:порт]/база[?параметр=значение&...].")
        .arg(withoutSecrets(location.trimmed()), QStringLiteral("postgresql://"));
}

// The address's settings as libpq reads them; raises when it cannot be read.
Options parseAddress(const QString& location)
{
    char* error = nullptr;
    const QByteArray text = location.toUtf8();
    std::unique_ptr<PQconninfoOption, OptionsFree> parsed(
        PQconninfoParse(text.constData(), &error));
    if (error)
        PQfreemem(error);
    // libpq's reason quotes the address, which is not to be echoed.
    if (!parsed)
        throw DatabaseError(malformedAddress(location));
    Options options;
    for (const PQconninfoOption* option = parsed.get(); option->keyword; ++option)
        if (option->val)
            options.emplace_back(QString::fromUtf8(option->keyword),
                                 QString::fromUtf8(option->val));
    return options;
}

QString optionValue(const Options& options, const QString& key)
{
    for (const auto& [name, value] : options)
        if (name == key)
            return value;
    return {};
}

bool holdsPassword(const QString& location)
{
    // A URI with a password that libpq cannot read is still refused for its password; so is
    // the password of a client key (sslpassword), which is a secret as well.
    // Whatever stands between a user part and '@' is taken for a password, even where a
    // mistyped address makes libpq read it as a host and a port.
    if (withoutSecrets(location) != location)
        return true;
    const QUrl url(location);
    const QUrlQuery query(url);
    if (!url.password().isEmpty() || query.hasQueryItem(QStringLiteral("password")) ||
        query.hasQueryItem(QStringLiteral("sslpassword")))
        return true;
    try {
        const Options options = parseAddress(location);
        return !optionValue(options, QStringLiteral("password")).isEmpty() ||
               !optionValue(options, QStringLiteral("sslpassword")).isEmpty();
    } catch (const AppError&) {
        return false;
    }
}

bool mentionsSystemError(const QString& text, int error)
{
    // libpq words a failed connect with the system's own text, in the same language.
    return text.contains(QString::fromLocal8Bit(std::strerror(error)));
}

// Why a connection could not be made, in the program's kinds. The server's own refusals
// carry their SQLSTATE (asked for with verbose errors); before the server has answered,
// only the stage the attempt reached and the system's error tell the causes apart.
EngineErrorKind connectFailureKind(PGconn* connection, ConnStatusType lastStage,
                                   const QString& text)
{
    // "... failed: FATAL:  28P01: password authentication failed ...", the severity in the
    // server's language; every SQLSTATE holds a digit, unlike "FATAL".
    static const QRegularExpression state(
        QStringLiteral("(?:^|\\s)\\S+:\\s+((?=[A-Z]*[0-9])[0-9A-Z]{5}):\\s"));
    const QString sqlState = state.match(text).captured(1);
    // pg_hba.conf has a hostssl line only, and the attempt was not encrypted: no entry
    // "..., no encryption", which is no wrong password.
    if (sqlState == QLatin1String("28000") && !PQsslInUse(connection) &&
        text.contains(QLatin1String("no encryption")))
        return EngineErrorKind::PlainRefused;
    if (sqlState.startsWith(QLatin1String("28")))
        return EngineErrorKind::LoginRefused;
    if (sqlState == QLatin1String("3D000") || sqlState == QLatin1String("55000"))
        return EngineErrorKind::NoDatabase;
    if (sqlState == QLatin1String("53300"))
        return EngineErrorKind::Busy;
    if (!sqlState.isEmpty())
        return EngineErrorKind::Refused;
    if (PQconnectionNeedsPassword(connection))
        return EngineErrorKind::LoginRefused;
    if (lastStage == CONNECTION_SSL_STARTUP || text.contains(QLatin1String("SSL")))
        return EngineErrorKind::Tls;
    if (lastStage == CONNECTION_STARTED || lastStage == CONNECTION_NEEDED ||
        lastStage == CONNECTION_BAD) {
        if (mentionsSystemError(text, ECONNREFUSED) || mentionsSystemError(text, ENOENT))
            return EngineErrorKind::Refused;
        if (mentionsSystemError(text, ETIMEDOUT))
            return EngineErrorKind::TimedOut;
        return EngineErrorKind::Unreachable;
    }
    return EngineErrorKind::Refused;
}

// Connects once with libpq's own interface, within the time given, to learn whether and
// why the server refuses: Qt's driver tells only a text in the user's language.
std::optional<EngineError> connectProblem(const Options& options, int timeoutSeconds)
{
    std::vector<QByteArray> keys;
    std::vector<QByteArray> values;
    for (const auto& [key, value] : options) {
        keys.push_back(key.toUtf8());
        values.push_back(value.toUtf8());
    }
    std::vector<const char*> keyPointers;
    std::vector<const char*> valuePointers;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        keyPointers.push_back(keys[i].constData());
        valuePointers.push_back(values[i].constData());
    }
    keyPointers.push_back(nullptr);
    valuePointers.push_back(nullptr);
    std::unique_ptr<PGconn, ConnectionFinish> connection(
        PQconnectStartParams(keyPointers.data(), valuePointers.data(), 0));
    if (!connection)
        return EngineError{EngineErrorKind::Other, QStringLiteral("out of memory")};
    PQsetErrorVerbosity(connection.get(), PQERRORS_VERBOSE);

    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(std::max(timeoutSeconds, 1));
    ConnStatusType stage = PQstatus(connection.get());
    PostgresPollingStatusType polling =
        stage == CONNECTION_BAD ? PGRES_POLLING_FAILED : PGRES_POLLING_WRITING;
    while (polling != PGRES_POLLING_OK && polling != PGRES_POLLING_FAILED) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd wait{PQsocket(connection.get()),
                    short(polling == PGRES_POLLING_READING ? POLLIN : POLLOUT), 0};
        const int ready = left.count() > 0 ? ::poll(&wait, 1, int(left.count())) : 0;
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready == 0)
            return EngineError{EngineErrorKind::TimedOut,
                               QStringLiteral("no answer within %1 s").arg(timeoutSeconds)};
        stage = PQstatus(connection.get());
        polling = PQconnectPoll(connection.get());
    }
    if (polling == PGRES_POLLING_OK)
        return std::nullopt;
    const QString text = QString::fromUtf8(PQerrorMessage(connection.get())).trimmed();
    return EngineError{connectFailureKind(connection.get(), stage, text), text};
}

struct CancelFree
{
    void operator()(PGcancel* cancel) const { PQfreeCancel(cancel); }
};

// How the wait for a statement's answer ended.
enum class WaitEnd
{
    Answered,
    // The user asked to stop; the server was asked to cancel the statement.
    Cancelled,
    // The server did not take the cancel either: the session was ended from this side.
    GivenUp
};

// How long a server may take to act on a cancel before the session is given up on.
constexpr std::chrono::milliseconds kCancelGrace{2000};

// Waits for the answer to the statement just sent, telling the program's wait observer as
// it goes; when the observer asks to stop, the statement is cancelled on the server and its
// (failed) answer still awaited. A server that does not act on the cancel (its process
// stopped, its machine gone) would keep the window waiting until the call's watchdog gives
// up on it; the user has asked to stop, so the session is ended here after a short grace.
WaitEnd awaitAnswer(PGconn* handle)
{
    ServerWaitObserver* observer = Connection::waitObserver();
    const auto start = std::chrono::steady_clock::now();
    std::optional<std::chrono::steady_clock::time_point> cancelledAt;
    WaitEnd end = WaitEnd::Answered;
    bool told = false;
    while (PQisBusy(handle)) {
        pollfd wait{PQsocket(handle), POLLIN, 0};
        // Without an observer nothing needs telling; the call's watchdog still ends a wait
        // on a server that does not answer, by shutting the socket down.
        const int ready = ::poll(&wait, 1, observer ? 50 : -1);
        if (ready < 0 && errno != EINTR)
            break;
        if (ready > 0 && !PQconsumeInput(handle))
            break;
        if (!observer)
            continue;
        told = true;
        const auto now = std::chrono::steady_clock::now();
        // Still asked after a cancel, so that the window is drawn while the server acts on it.
        const bool stop =
            observer->waiting(std::chrono::duration_cast<std::chrono::milliseconds>(now - start));
        if (cancelledAt) {
            if (end == WaitEnd::Cancelled && now - *cancelledAt >= kCancelGrace) {
                end = WaitEnd::GivenUp;
                ::shutdown(PQsocket(handle), SHUT_RDWR);
            }
            continue;
        }
        if (stop) {
            cancelledAt = now;
            end = WaitEnd::Cancelled;
            const std::unique_ptr<PGcancel, CancelFree> cancel(PQgetCancel(handle));
            char error[256] = {};
            if (cancel)
                PQcancel(cancel.get(), error, int(sizeof error));
        }
    }
    if (told)
        observer->finished();
    return end;
}

// The code of a failure that the user's cancel caused: a program's own, outside the server's
// SQLSTATE codes, so that it is never taken for the server's statement_timeout (57014 as well).
const QString kCancelledState = QStringLiteral("cancelled");

QSqlError cancelled(const QSqlError& failure)
{
    return QSqlError(failure.driverText(), failure.databaseText(), failure.type(), kCancelledState);
}

// The program's "?" marks as the server's "$1", "$2"…; a mark inside a quoted text or name
// is not one.
QString numberedMarks(const QString& sql)
{
    QString numbered;
    numbered.reserve(sql.size() + 16);
    QChar quote;
    int next = 1;
    for (const QChar c : sql) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            quote = c;
        } else if (c == QLatin1Char('?')) {
            numbered += QLatin1Char('$') + QString::number(next++);
            continue;
        }
        numbered += c;
    }
    return numbered;
}

// What a statement sent through runStatement came back with.
struct Answer
{
    QSqlError error;
    WaitEnd end = WaitEnd::Answered;
    int rows = -1;
    QVariant value;
    QByteArray status;
};

QSqlError resultError(const PGresult* result, PGconn* connection);

QVariant firstValue(const PGresult* result)
{
    if (PQntuples(result) < 1 || PQnfields(result) < 1 || PQgetisnull(result, 0, 0))
        return {};
    const char* text = PQgetvalue(result, 0, 0);
    switch (PQftype(result, 0)) {
    case 20: // int8, as in the server's catalogue pg_type
        return QVariant(qlonglong(std::strtoll(text, nullptr, 10)));
    case 21: // int2
    case 23: // int4
        return QVariant(int(std::strtol(text, nullptr, 10)));
    case 16: // bool
        return QVariant(text[0] == 't');
    default:
        return QVariant(QString::fromUtf8(text, PQgetlength(result, 0, 0)));
    }
}

// Sends one statement with its values and waits for its answer as awaitAnswer does, so that
// the window can show the wait and cancel it. Every result is taken, so that the session is
// ready for the next statement.
Answer runStatement(PGconn* handle, const QString& sql, const std::vector<QVariant>& values)
{
    Answer answer;
    int sent = 0;
    if (values.empty()) {
        sent = PQsendQuery(handle, sql.toUtf8().constData());
    } else {
        // Texts go as text, typed by the server; bytes as they are.
        std::vector<QByteArray> data;
        std::vector<const char*> pointers;
        std::vector<int> lengths;
        std::vector<int> formats;
        std::vector<Oid> types;
        data.reserve(values.size());
        for (const QVariant& value : values) {
            const bool bytes = value.typeId() == QMetaType::QByteArray;
            data.push_back(value.isNull() ? QByteArray()
                           : bytes        ? value.toByteArray()
                                          : value.toString().toUtf8());
            lengths.push_back(int(data.back().size()));
            formats.push_back(bytes ? 1 : 0);
            types.push_back(bytes ? Oid(17) : Oid(0)); // bytea, as in pg_type
        }
        for (std::size_t i = 0; i < values.size(); ++i)
            pointers.push_back(values[i].isNull() ? nullptr : data[i].constData());
        sent =
            PQsendQueryParams(handle, numberedMarks(sql).toUtf8().constData(), int(values.size()),
                              types.data(), pointers.data(), lengths.data(), formats.data(), 0);
    }
    if (!sent) {
        answer.error = resultError(nullptr, handle);
        return answer;
    }
    std::unique_ptr<PGresult, ResultClear> failure;
    bool answered = false;
    for (;;) {
        const WaitEnd end = awaitAnswer(handle);
        if (end > answer.end)
            answer.end = end;
        std::unique_ptr<PGresult, ResultClear> next(PQgetResult(handle));
        if (!next)
            break;
        const ExecStatusType status = PQresultStatus(next.get());
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
            if (!failure)
                failure = std::move(next);
            continue;
        }
        answered = true;
        const char* rows = PQcmdTuples(next.get());
        answer.rows = rows && *rows ? std::atoi(rows) : -1;
        answer.status = PQcmdStatus(next.get());
        answer.value = firstValue(next.get());
    }
    if (failure || !answered)
        answer.error = resultError(failure.get(), handle);
    if (answer.error.isValid() && answer.end != WaitEnd::Answered)
        answer.error = cancelled(answer.error);
    return answer;
}

PGconn* connectionHandle(const QSqlDatabase& db)
{
    if (!db.driver())
        return nullptr;
    const QVariant handle = db.driver()->handle();
    // Qt names the type by libpq's struct tag.
    if (!handle.isValid() ||
        (qstrcmp(handle.typeName(), "pg_conn*") != 0 && qstrcmp(handle.typeName(), "PGconn*") != 0))
        return nullptr;
    return *static_cast<PGconn* const*>(handle.constData());
}

bool isIntegerOid(Oid type)
{
    // int8, int2, int4 as in the server's catalogue pg_type.
    return type == 20 || type == 21 || type == 23;
}

// The file sorts Nulls before every value, the server after; a statement that ends in a
// plain ORDER BY list says the file's order explicitly here, so that both list alike.
QString withFilesNullOrder(const QString& sql)
{
    static const QRegularExpression orderBy(
        QStringLiteral(
            "\\bORDER\\s+BY\\s+([A-Za-z_][A-Za-z0-9_]*(?:\\s*,\\s*[A-Za-z_][A-Za-z0-9_]*)*)"
            "\\s*;?\\s*$"),
        QRegularExpression::CaseInsensitiveOption);
    const auto match = orderBy.match(sql);
    if (!match.hasMatch())
        return sql;
    QStringList keys = match.captured(1).split(QLatin1Char(','));
    for (QString& key : keys)
        key = key.trimmed() + QStringLiteral(" NULLS FIRST");
    return sql.left(match.capturedStart(1)) + keys.join(QStringLiteral(", "));
}

// What the user reads of the server's or libpq's words: the first line, the message itself.
// The lines after it (the statement echoed, its context, the server's source location)
// are for the server's log, not for the user.
QString shownText(const QString& text)
{
    static const QRegularExpression verboseState(
        QStringLiteral("(\\S+:\\s+)(?=[A-Z]*[0-9])[0-9A-Z]{5}:\\s"));
    QString first = text.trimmed().section(QLatin1Char('\n'), 0, 0).trimmed();
    first.replace(verboseState, QStringLiteral("\\1"));
    return first;
}

QString engineText(const QSqlError& error)
{
    const QString text = error.databaseText().isEmpty() ? error.text() : error.databaseText();
    return text.trimmed().isEmpty() ? QStringLiteral("Unknown database error.") : shownText(text);
}

QSqlError resultError(const PGresult* result, PGconn* connection)
{
    const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    const QString text = shownText(
        QString::fromUtf8(result ? PQresultErrorMessage(result) : PQerrorMessage(connection)));
    return QSqlError(QString(), text, QSqlError::StatementError,
                     state ? QString::fromLatin1(state) : QString());
}

void execOrFail(Connection& connection, QSqlQuery& query, const QString& sql)
{
    if (!query.exec(sql))
        connection.fail(query.lastError());
}

class PostgresEngine final : public Engine
{
public:
    void checkLocation(const QString& location, bool) const override
    {
        if (!Engine::isServerAddress(location))
            throw DatabaseError(malformedAddress(location));
        if (holdsPassword(location))
            throw DatabaseError(QCoreApplication::translate("PostgresEngine", kPasswordRefused));
        parseAddress(location);
    }

    QString displayName(const QString& location) const override
    {
        Options options;
        try {
            options = parseAddress(location);
        } catch (const AppError&) {
            return withoutSecrets(location.trimmed());
        }
        const QString user = optionValue(options, QStringLiteral("user"));
        const QString host = optionValue(options, QStringLiteral("host"));
        const QString port = optionValue(options, QStringLiteral("port"));
        const QString database = optionValue(options, QStringLiteral("dbname"));
        QString text = QStringLiteral("postgresql://");
        if (!user.isEmpty())
            text += user + QLatin1Char('@');
        text += host;
        if (!port.isEmpty())
            text += QLatin1Char(':') + port;
        return text + QLatin1Char('/') + database;
    }

    QString storedLocation(const QString& location) const override
    {
        checkLocation(location, false);
        return location;
    }

    bool isVacant(const QString& location) const override
    {
        Connection connection;
        connection.setConnectionString(Connection::buildConnectionString(location));
        connection.setConnected(true);
        const ServerCall call(connection);
        QSqlQuery query(connection.database());
        execOrFail(
            connection, query,
            QStringLiteral("SELECT to_regclass('discana') IS NULL AND to_regclass('cdcategory') "
                           "IS NULL AND to_regclass('cdtype') IS NULL AND "
                           "to_regclass('sqlcdlist') IS NULL"));
        return query.next() && query.value(0).toBool();
    }

    void open(const QString& name, const QString& location, bool readOnly,
              int busyTimeoutMs) const override
    {
        Options options = parseAddress(location);
        if (optionValue(options, QStringLiteral("connect_timeout")).isEmpty())
            options.emplace_back(QStringLiteral("connect_timeout"),
                                 QString::number(kConnectTimeoutSeconds));
        if (optionValue(options, QStringLiteral("application_name")).isEmpty())
            options.emplace_back(QStringLiteral("application_name"), Connection::clientName());
        // A network that drops a server unseen ends the wait on TCP (not on a Unix socket).
        if (optionValue(options, QStringLiteral("keepalives_idle")).isEmpty()) {
            options.emplace_back(QStringLiteral("keepalives_idle"), QStringLiteral("10"));
            options.emplace_back(QStringLiteral("keepalives_interval"), QStringLiteral("5"));
            options.emplace_back(QStringLiteral("keepalives_count"), QStringLiteral("3"));
        }
        if (optionValue(options, QStringLiteral("tcp_user_timeout")).isEmpty())
            options.emplace_back(QStringLiteral("tcp_user_timeout"),
                                 QString::number(Connection::kServerWaitMs));
        QString conninfo;
        for (const auto& [key, value] : options) {
            // Qt's driver turns ';' into a blank before handing the settings to libpq.
            if (value.contains(QLatin1Char(';')))
                throw DatabaseError(
                    QCoreApplication::translate("PostgresEngine",
                                                "В адресе каталога не может быть знака «;» "
                                                "(в параметре «%1»).")
                        .arg(key));
            QString escaped = value;
            escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
            escaped.replace(QLatin1Char('\''), QStringLiteral("\\'"));
            conninfo += key + QStringLiteral("='") + escaped + QStringLiteral("' ");
        }

        const QString where = displayName(location);
        // One session per open: the second, verbose attempt only tells apart why Qt's
        // open failed.
        QString failure;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
            if (!db.isValid()) {
                failure = QCoreApplication::translate(
                    "PostgresEngine", "Драйвер PostgreSQL для Qt не установлен (пакет Debian "
                                      "libqt6sql6-psql).");
            } else {
                db.setConnectOptions(conninfo.trimmed());
                if (!db.open()) {
                    const QString text = engineText(db.lastError());
                    bool timeoutGiven = false;
                    const int timeout = optionValue(options, QStringLiteral("connect_timeout"))
                                            .toInt(&timeoutGiven);
                    const std::optional<EngineError> problem =
                        connectProblem(options, timeoutGiven ? timeout : kConnectTimeoutSeconds);
                    failure = userMessage(
                        {problem ? problem->kind : EngineErrorKind::Refused, text}, where);
                } else {
                    // The settings in one round trip; the catalogue's tables are looked for in
                    // its own schema only, whatever the role's search_path says.
                    QStringList settings = {
                        QStringLiteral("SET lock_timeout = %1").arg(busyTimeoutMs),
                        QStringLiteral("SET search_path = public")};
                    if (readOnly)
                        settings.append(QStringLiteral("SET default_transaction_read_only = on"));
                    QSqlQuery setup(db);
                    if (!setup.exec(settings.join(QStringLiteral("; "))))
                        failure = userMessage(
                            {EngineErrorKind::Refused, engineText(setup.lastError())}, where);
                }
                if (!failure.isEmpty())
                    db.close();
            }
        }
        if (!failure.isEmpty()) {
            QSqlDatabase::removeDatabase(name);
            throw DatabaseError(failure);
        }
    }

    // Transactions and changes are sent as reads are, so that the window can show a wait
    // for the server and cancel it.
    QSqlError runOnSession(QSqlDatabase& db, const QString& sql) const
    {
        PGconn* handle = connectionHandle(db);
        if (!handle) {
            QSqlQuery query(db);
            return query.exec(sql) ? QSqlError() : query.lastError();
        }
        return runStatement(handle, sql, {}).error;
    }

    QSqlError beginTransaction(QSqlDatabase& db, bool) const override
    {
        return runOnSession(db, QStringLiteral("BEGIN"));
    }

    QSqlError beginSnapshot(QSqlDatabase& db) const override
    {
        return runOnSession(db, QStringLiteral("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY"));
    }

    QSqlError commitTransaction(QSqlDatabase& db) const override
    {
        PGconn* handle = connectionHandle(db);
        if (!handle)
            return Engine::commitTransaction(db);
        const Answer answer = runStatement(handle, QStringLiteral("COMMIT"), {});
        if (answer.error.isValid())
            return answer.error;
        // The server answers a COMMIT of a transaction it had given up on with ROLLBACK.
        if (answer.status != "COMMIT")
            return QSqlError(
                QString(),
                QCoreApplication::translate("PostgresEngine", "Сервер откатил транзакцию (%1).")
                    .arg(QString::fromLatin1(answer.status)),
                QSqlError::TransactionError);
        return {};
    }

    void rollbackTransaction(QSqlDatabase& db) const override
    {
        PGconn* handle = connectionHandle(db);
        if (!handle) {
            Engine::rollbackTransaction(db);
            return;
        }
        // Nothing is sent on a session that is gone: the server has rolled back with it.
        if (PQstatus(handle) != CONNECTION_BAD)
            runStatement(handle, QStringLiteral("ROLLBACK"), {});
    }

    Executed execute(Connection& connection, const QString& sql,
                     const std::vector<QVariant>& values) const override
    {
        const ServerCall call(connection);
        QSqlDatabase db = connection.database();
        PGconn* handle = connectionHandle(db);
        if (!handle)
            return Engine::execute(connection, sql, values);
        const Answer answer = runStatement(handle, sql, values);
        if (answer.error.isValid())
            connection.fail(answer.error);
        return {answer.rows, answer.value};
    }

    QString transportWarning(const QString& location) const override
    {
        Options options;
        try {
            options = parseAddress(location);
        } catch (const AppError&) {
            return {};
        }
        const auto setting = [&](const char* key, const char* variable) {
            const QString given = optionValue(options, QString::fromLatin1(key));
            return given.isEmpty() ? qEnvironmentVariable(variable) : given;
        };
        // A Unix socket (a path, or Linux's abstract "@name") never leaves the computer.
        bool network = !setting("hostaddr", "PGHOSTADDR").isEmpty();
        for (const QString& host : setting("host", "PGHOST").split(QLatin1Char(',')))
            if (!host.isEmpty() && !host.startsWith(QLatin1Char('/')) &&
                !host.startsWith(QLatin1Char('@')))
                network = true;
        QString mode = setting("sslmode", "PGSSLMODE");
        if (mode.isEmpty())
            mode = QStringLiteral("prefer");
        if (!network || mode == QLatin1String("verify-full") ||
            mode == QLatin1String("verify-ca") || mode == QLatin1String("require"))
            return {};
        return QCoreApplication::translate(
                   "PostgresEngine",
                   "подключение к серверу каталога «%1» идёт с sslmode=%2: при нём "
                   "данные и вход могут идти по сети открытым текстом. Укажите в "
                   "адресе sslmode=verify-full (и сертификат сервера в "
                   "~/.postgresql/root.crt).")
            .arg(displayName(location), mode);
    }

    bool connectionLost(const QSqlDatabase& db) const override
    {
        PGconn* handle = connectionHandle(db);
        return !handle || PQstatus(handle) == CONNECTION_BAD;
    }

    bool sessionGone(const QSqlDatabase& db) const override
    {
        PGconn* handle = connectionHandle(db);
        if (!handle || PQstatus(handle) == CONNECTION_BAD)
            return true;
        if (PQtransactionStatus(handle) != PQTRANS_IDLE)
            return false;
        // An idle session is told nothing unasked: what waits on its socket is the server's
        // farewell (a restart, a terminated backend) or the end of the connection.
        pollfd wait{PQsocket(handle), POLLIN, 0};
        return ::poll(&wait, 1, 0) > 0;
    }

    std::optional<qint64> transactionId(const Connection& connection,
                                        const QSqlDatabase& db) const override
    {
        PGconn* handle = connectionHandle(db);
        if (!handle)
            return std::nullopt;
        const Answer answer =
            runStatement(handle, QStringLiteral("SELECT pg_current_xact_id()::text"), {});
        // Not committed at all then: the transaction is the user's to give up.
        if (answer.error.nativeErrorCode() == kCancelledState)
            connection.fail(answer.error);
        bool ok = false;
        const qint64 id = answer.value.toString().toLongLong(&ok);
        return !answer.error.isValid() && ok ? std::optional<qint64>(id) : std::nullopt;
    }

    CommitOutcome commitOutcome(const QSqlDatabase& db, qint64 id) const override
    {
        QSqlQuery query(db);
        if (!query.exec(QStringLiteral("SELECT pg_xact_status('%1'::xid8)").arg(id)) ||
            !query.next())
            return CommitOutcome::Unknown;
        const QString status = query.value(0).toString();
        if (status == QLatin1String("committed"))
            return CommitOutcome::Committed;
        if (status == QLatin1String("aborted"))
            return CommitOutcome::NotCommitted;
        // Still in progress: the old session has not yet read its COMMIT, or ended.
        return CommitOutcome::Unknown;
    }

    int sessionSocket(const QSqlDatabase& db) const override
    {
        PGconn* handle = connectionHandle(db);
        return handle ? PQsocket(handle) : -1;
    }

    void boundSession(const QSqlDatabase& db, int callBoundMs) const override
    {
        // The server ends a long statement itself, before the program gives up on the
        // server, so that a slow statement fails plainly and the session stays usable.
        QSqlQuery setup(db);
        for (const QString& sql :
             {QStringLiteral("SET statement_timeout = %1").arg(callBoundMs * 3 / 4),
              QStringLiteral("SET idle_in_transaction_session_timeout = %1")
                  .arg(std::max(kIdleInTransactionMs, callBoundMs * 2))}) {
            if (!setup.exec(sql)) {
                const EngineErrorKind kind =
                    connectionLost(db) ? EngineErrorKind::ConnectionLost : EngineErrorKind::Refused;
                throw DatabaseError(userMessage({kind, engineText(setup.lastError())},
                                                displayName(db.connectOptions())));
            }
        }
    }

    // Unquoted names fold to lower case on the server, so a name in the program's
    // statements and a quoted one must be folded alike.
    QString quoted(const QString& identifier) const override
    {
        QString text = identifier.toLower();
        text.replace(QLatin1Char('"'), QStringLiteral("\"\""));
        return QLatin1Char('"') + text + QLatin1Char('"');
    }
    QString nullSafeEquals(const QString& quotedColumn) const override
    {
        return quotedColumn + QStringLiteral(" IS NOT DISTINCT FROM ?");
    }
    QString keepIdsClause() const override { return QStringLiteral("OVERRIDING SYSTEM VALUE"); }
    QString returningKey(const QString& quotedKey) const override
    {
        return QStringLiteral(" RETURNING ") + quotedKey;
    }
    QVariant insertedKey(QSqlQuery& query) const override
    {
        return query.next() ? query.value(0) : QVariant();
    }

    std::vector<TableColumn> tableColumns(Connection& connection,
                                          const QString& table) const override
    {
        // Read as lists are, so that a save that starts here can be cancelled here too.
        const ResultColumns info = readResult(
            connection,
            QStringLiteral(
                "SELECT a.attname, CASE WHEN a.atttypid IN ('varchar'::regtype, "
                "'bpchar'::regtype) AND a.atttypmod > 4 THEN a.atttypmod - 4 ELSE 0 END, "
                "(a.atttypid = 'text'::regtype)::int, (EXISTS (SELECT 1 FROM pg_index i WHERE "
                "i.indrelid = a.attrelid AND i.indisprimary AND i.indnatts = 1 AND "
                "i.indkey[0] = a.attnum))::int, (a.attidentity <> '')::int "
                "FROM pg_attribute a WHERE a.attrelid = to_regclass(:Table) AND a.attnum > 0 "
                "AND NOT a.attisdropped ORDER BY a.attnum"),
            {QStringLiteral("Table")}, {QVariant(quoted(table))}, 8);
        std::vector<TableColumn> columns;
        for (std::size_t row = 0; row < std::size_t(info.rows); ++row) {
            TableColumn column;
            column.name = schema::CatalogueSchema::spelled(info.values[0].at(row).toString());
            column.width = info.values[1].at(row).toInt();
            column.memo = info.values[2].at(row).toInt() != 0;
            column.key = info.values[3].at(row).toInt() != 0;
            column.autoInc = info.values[4].at(row).toInt() != 0;
            columns.push_back(column);
        }
        return columns;
    }

    ResultColumns readResult(Connection& connection, const QString& sql,
                             const QStringList& paramNames,
                             const std::vector<QVariant>& paramValues,
                             std::size_t expectedRows) const override
    {
        const ServerCall call(connection);
        try {
            return readOnce(connection, sql, paramNames, paramValues, expectedRows);
        } catch (const DatabaseError&) {
            // A read that lost its session outside a transaction changed nothing: it is
            // simply run again on a new one, and only a second failure is told.
            if (!connection.mayRetryRead())
                throw;
        }
        return readOnce(connection, sql, paramNames, paramValues, expectedRows);
    }

    ResultColumns readOnce(Connection& connection, const QString& sql,
                           const QStringList& paramNames, const std::vector<QVariant>& paramValues,
                           std::size_t expectedRows) const
    {
        const QSqlDatabase db = connection.database();
        PGconn* handle = connectionHandle(db);
        const QString statement = withFilesNullOrder(sql);
        if (!handle) {
            ResultColumns columns =
                readResultPortably(connection, statement, paramNames, paramValues);
            for (QString& name : columns.names)
                name = schema::CatalogueSchema::spelled(name);
            return columns;
        }

        // A whole list in one result, read straight into the columns: Qt's driver would
        // make a variant of every value first, and its decoding drops a leading U+FEFF.
        // Sent without waiting, so that the window can show the wait and cancel it.
        int sent = 0;
        if (paramValues.empty()) {
            sent = PQsendQuery(handle, statement.toUtf8().constData());
        } else {
            // ":Name" becomes the server's "$n"; the values go as text, typed by the server.
            QString numbered = statement;
            std::vector<QByteArray> texts;
            std::vector<const char*> values;
            for (std::size_t i = 0; i < paramValues.size(); ++i) {
                numbered.replace(QRegularExpression(QStringLiteral(":%1\\b").arg(
                                     QRegularExpression::escape(paramNames.at(qsizetype(i))))),
                                 QStringLiteral("$%1").arg(i + 1));
                texts.push_back(paramValues[i].isNull() ? QByteArray()
                                                        : paramValues[i].toString().toUtf8());
            }
            for (std::size_t i = 0; i < paramValues.size(); ++i)
                values.push_back(paramValues[i].isNull() ? nullptr : texts[i].constData());
            sent = PQsendQueryParams(handle, numbered.toUtf8().constData(), int(values.size()),
                                     nullptr, values.data(), nullptr, nullptr, 0);
        }
        if (!sent)
            connection.fail(resultError(nullptr, handle));
        // Row by row: a whole result would be held twice, once by libpq and once here.
        PQsetSingleRowMode(handle);
        ResultColumns columns;
        std::vector<bool> integer;
        std::vector<bool> bytes;
        const auto describe = [&](const PGresult* result) {
            const int width = PQnfields(result);
            for (int c = 0; c < width; ++c) {
                columns.names.append(
                    schema::CatalogueSchema::spelled(QString::fromUtf8(PQfname(result, c))));
                integer.push_back(isIntegerOid(PQftype(result, c)));
                // bytea, as in the server's catalogue pg_type.
                bytes.push_back(PQftype(result, c) == 17);
            }
            columns.integer = integer;
            columns.values.resize(std::size_t(width));
            for (std::size_t c = 0; c < std::size_t(width); ++c)
                columns.values[c].reserve(expectedRows);
        };
        const auto take = [&](const PGresult* result) {
            const int width = PQnfields(result);
            const int rows = PQntuples(result);
            for (int r = 0; r < rows; ++r) {
                for (int c = 0; c < width; ++c) {
                    ColumnData& column = columns.values[std::size_t(c)];
                    if (PQgetisnull(result, r, c)) {
                        column.appendNull();
                    } else if (integer[std::size_t(c)]) {
                        column.appendInteger(std::strtoll(PQgetvalue(result, r, c), nullptr, 10));
                    } else if (bytes[std::size_t(c)]) {
                        std::size_t length = 0;
                        unsigned char* raw = PQunescapeBytea(
                            reinterpret_cast<const unsigned char*>(PQgetvalue(result, r, c)),
                            &length);
                        if (!raw)
                            throw DatabaseError(QStringLiteral("Out of memory."));
                        column.append(
                            QByteArray(reinterpret_cast<const char*>(raw), qsizetype(length)));
                        PQfreemem(raw);
                    } else {
                        column.appendText(PQgetvalue(result, r, c), PQgetlength(result, r, c));
                    }
                }
            }
            columns.rows += rows;
        };
        // Every result is taken, so that the session is ready for the next statement; the
        // rows before a failure are dropped with it.
        WaitEnd waited = WaitEnd::Answered;
        bool described = false;
        std::unique_ptr<PGresult, ResultClear> failure;
        bool complete = false;
        for (;;) {
            const WaitEnd end = awaitAnswer(handle);
            if (end > waited)
                waited = end;
            std::unique_ptr<PGresult, ResultClear> next(PQgetResult(handle));
            if (!next)
                break;
            const ExecStatusType status = PQresultStatus(next.get());
            if (status != PGRES_SINGLE_TUPLE && status != PGRES_TUPLES_OK) {
                if (!failure)
                    failure = std::move(next);
                continue;
            }
            if (failure)
                continue;
            if (!described) {
                describe(next.get());
                described = true;
            }
            take(next.get());
            complete = status == PGRES_TUPLES_OK;
        }
        if (waited != WaitEnd::Answered && (failure || !complete))
            connection.fail(cancelled(resultError(failure.get(), handle)));
        if (failure || !complete)
            connection.fail(resultError(failure.get(), handle));
        return columns;
    }

    qint64 nextId(Connection& connection, const QString& table, const QString& key) const override
    {
        const ServerCall call(connection);
        QSqlQuery query(connection.database());
        query.prepare(QStringLiteral("SELECT pg_get_serial_sequence(?, ?), (SELECT "
                                     "coalesce(max(%1), 0) + 1 FROM %2)")
                          .arg(quoted(key), quoted(table)));
        query.addBindValue(table.toLower());
        query.addBindValue(key.toLower());
        if (!query.exec() || !query.next())
            connection.fail(query.lastError());
        const QString sequence = query.value(0).toString();
        const qint64 pastRows = query.value(1).toLongLong();
        if (sequence.isEmpty())
            return pastRows;
        // The name comes quoted from the server itself.
        execOrFail(connection, query,
                   QStringLiteral("SELECT CASE WHEN is_called THEN last_value + 1 ELSE last_value "
                                  "END FROM ") +
                       sequence);
        if (!query.next())
            connection.fail(query.lastError());
        return std::max(pastRows, query.value(0).toLongLong());
    }

    std::optional<qint64> numberingNext(const QSqlDatabase& db, const QString& table,
                                        const QString& key) const override
    {
        // The right to read the sequence is asked first: a refused read would only leave an
        // error in the server's log, and a numbering not seen is not a numbering in order.
        QSqlQuery query(db);
        query.prepare(QStringLiteral("SELECT s, has_sequence_privilege(s, 'SELECT') FROM "
                                     "pg_get_serial_sequence(?, ?) AS s"));
        query.addBindValue(table.toLower());
        query.addBindValue(key.toLower());
        if (!query.exec() || !query.next() || query.value(0).isNull())
            return std::nullopt;
        if (!query.value(1).toBool())
            throw AppError(QCoreApplication::translate(
                               "PostgresEngine",
                               "Нумерацию ключей таблицы %1 этому пользователю не видно "
                               "(нет права SELECT на последовательность %2), поэтому "
                               "проверить её нельзя. Администратору сервера: GRANT "
                               "SELECT ON ALL SEQUENCES IN SCHEMA public TO "
                               "<роль>.")
                               .arg(table, query.value(0).toString()));
        // The sequence's name comes quoted from the server itself.
        query.prepare(QStringLiteral("SELECT CASE WHEN is_called THEN last_value + 1 ELSE "
                                     "last_value END FROM ") +
                      query.value(0).toString());
        if (!query.exec() || !query.next() || query.value(0).isNull())
            return std::nullopt;
        return query.value(0).toLongLong();
    }

    void setNextId(Connection& connection, const QString& table, const QString& key,
                   qint64 next) const override
    {
        // Not setval, which no rollback undoes: a copy that fails must leave the numbering
        // as it was. RESTART gives the sequence a new state inside the transaction.
        const ServerCall call(connection);
        QSqlQuery query(connection.database());
        execOrFail(connection, query,
                   QStringLiteral("ALTER TABLE %1 ALTER COLUMN %2 RESTART WITH %3")
                       .arg(quoted(table), quoted(key), QString::number(next)));
    }

    void lockForNumbering(Connection& connection, const QString& table) const override
    {
        const ServerCall call(connection);
        QSqlQuery query(connection.database());
        execOrFail(connection, query,
                   QStringLiteral("LOCK TABLE %1 IN SHARE ROW EXCLUSIVE MODE").arg(quoted(table)));
    }

    qint64 reserveKeys(Connection& connection, const QString& table, const QString& key,
                       qint64 count) const override
    {
        // setval, not RESTART: a role that may add rows need not own the table. The keys
        // stay taken if the transaction fails; a gap is harmless.
        const ServerCall call(connection);
        QSqlQuery query(connection.database());
        query.prepare(QStringLiteral("SELECT setval(s, nextval(s) + ? - 1) - ? + 1 FROM "
                                     "pg_get_serial_sequence(?, ?) AS s"));
        query.addBindValue(count);
        query.addBindValue(count);
        query.addBindValue(table.toLower());
        query.addBindValue(key.toLower());
        if (!query.exec() || !query.next())
            connection.fail(query.lastError());
        return query.value(0).toLongLong();
    }

    FileMatch filesContaining(Connection&, const QString& foldedPiece) const override
    {
        // LIKE, which the trigram index serves; the piece is taken as written.
        QString pattern = foldedPiece;
        pattern.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
        pattern.replace(QLatin1Char('%'), QStringLiteral("\\%"));
        pattern.replace(QLatin1Char('_'), QStringLiteral("\\_"));
        // Counted without the discs: a row of a disc in the catalogue is one whose key is not
        // negated (a deleted disc's contents wait aside under its negated key), and its row
        // is read for the recheck anyway, while a join would hash every disc at each keystroke.
        return {QString(),
                QStringLiteral("f.Folded LIKE ?"),
                QString(QLatin1Char('%') + pattern + QLatin1Char('%')),
                QStringLiteral("DiscFile f WHERE f.IDDisc > 0 AND f.Folded LIKE ?"),
                {},
                {}};
    }

    void refreshFileIndex(Connection& connection) const override { addTrigramIndex(connection); }

    // A trigram index (pg_trgm's GIN operator class) finds a piece anywhere in the folded
    // paths, as the file's index does. It is added where it can serve: pg_trgm takes letters
    // into its trigrams by the database's character classes, and a "C" or "POSIX" ctype
    // knows no Cyrillic; where it is not added, the search reads every path. Only the
    // table's owner may add it, and only a role that may create pg_trgm (a trusted
    // extension) or finds it there: others are not made to fail in the server's log.
    static void addTrigramIndex(Connection& connection)
    {
        PGconn* handle = connectionHandle(connection.database());
        if (!handle)
            return;
        const Answer wanted = runStatement(
            handle,
            QStringLiteral(
                "SELECT (to_regclass('discfile') IS NOT NULL AND to_regclass('%1') IS NULL "
                "AND (SELECT datctype NOT IN ('C', 'POSIX') FROM pg_database WHERE datname = "
                "current_database()) AND pg_has_role((SELECT relowner FROM pg_class WHERE oid "
                "= to_regclass('discfile')), 'USAGE') AND (EXISTS (SELECT 1 FROM pg_extension "
                "WHERE extname = 'pg_trgm') OR (has_database_privilege(current_database(), "
                "'CREATE') AND EXISTS (SELECT 1 FROM pg_available_extensions WHERE name = "
                "'pg_trgm'))))::int + (SELECT count(*) FROM pg_extension WHERE extname = "
                "'pg_trgm')::int * 2")
                .arg(kTrigramIndex),
            {});
        if (wanted.error.isValid())
            connection.fail(wanted.error);
        // 1: the index is wanted; 2: pg_trgm is there already (asked again, it would only
        // tell so on the user's terminal).
        if ((wanted.value.toInt() & 1) == 0)
            return;
        const bool extensionThere = (wanted.value.toInt() & 2) != 0;
        // Inside the caller's transaction a failure must not end it: the index is a help.
        const bool inTransaction = PQtransactionStatus(handle) == PQTRANS_INTRANS;
        if (inTransaction)
            runStatement(handle, QStringLiteral("SAVEPOINT albarium_trigrams"), {});
        QStringList statements;
        if (!extensionThere)
            statements.append(QStringLiteral("CREATE EXTENSION IF NOT EXISTS pg_trgm"));
        statements.append(QStringLiteral("CREATE INDEX %1 ON DiscFile USING gin (Folded "
                                         "gin_trgm_ops)")
                              .arg(kTrigramIndex));
        for (const QString& sql : statements) {
            const Answer made = runStatement(handle, sql, {});
            if (!made.error.isValid())
                continue;
            if (inTransaction)
                runStatement(handle, QStringLiteral("ROLLBACK TO SAVEPOINT albarium_trigrams"), {});
            // The user's cancel ends the scan as any other wait does.
            if (made.error.nativeErrorCode() == kCancelledState ||
                PQstatus(handle) == CONNECTION_BAD)
                connection.fail(made.error);
            return;
        }
        if (inTransaction)
            runStatement(handle, QStringLiteral("RELEASE SAVEPOINT albarium_trigrams"), {});
    }

    EngineError classify(const QSqlDatabase& db, const QSqlError& error,
                         const QString&) const override
    {
        return {kindOf(db, error), engineText(error)};
    }

    EngineErrorKind kindOf(const QSqlDatabase& db, const QSqlError& error) const
    {
        // Also when the session was ended for it: the user asked to stop.
        if (error.nativeErrorCode() == kCancelledState)
            return EngineErrorKind::Cancelled;
        if (connectionLost(db))
            return EngineErrorKind::ConnectionLost;
        const QString state = error.nativeErrorCode();
        if (state == QLatin1String("55P03") || state == QLatin1String("40P01") ||
            state == QLatin1String("40001") || state == QLatin1String("55006"))
            return EngineErrorKind::Busy;
        if (state == QLatin1String("42501"))
            return EngineErrorKind::NotAllowed;
        // A primary key's constraint is named "<table>_pkey"; the key is the only unique
        // value the catalogue has.
        if (state == QLatin1String("23505") && engineText(error).contains(QLatin1String("_pkey")))
            return EngineErrorKind::DuplicateKey;
        if (state == QLatin1String("53100") || state == QLatin1String("53200"))
            return EngineErrorKind::Full;
        if (state == QLatin1String("25006"))
            return EngineErrorKind::ReadOnly;
        // The server's own statement_timeout.
        if (state == QLatin1String("57014"))
            return EngineErrorKind::TimedOut;
        if (state.startsWith(QLatin1String("08")) || state.startsWith(QLatin1String("57P")))
            return EngineErrorKind::ConnectionLost;
        if (state.startsWith(QLatin1String("28")) || state == QLatin1String("3D000"))
            return EngineErrorKind::CantOpen;
        return EngineErrorKind::Other;
    }

    void createTables(Connection& connection) const override
    {
        const ServerCall call(connection);
        QSqlQuery query(connection.database());
        execOrFail(connection, query, QStringLiteral("SHOW server_encoding"));
        if (!query.next() || query.value(0).toString() != QLatin1String("UTF8"))
            throw AppError(QCoreApplication::translate(
                               "PostgresEngine",
                               "База данных «%1» хранит тексты не в UTF-8 (кодировка %2): "
                               "создайте её с ENCODING 'UTF8'.")
                               .arg(connection.displayName(), query.value(0).toString()));
        if (holdsTables(connection))
            throw AppError(QCoreApplication::translate(
                               "PostgresEngine",
                               "В базе данных «%1» уже есть таблицы: новому каталогу нужна "
                               "пустая база данных.")
                               .arg(connection.displayName()));
        for (const QString& sql : schemaStatements())
            execOrFail(connection, query, sql);
        addTrigramIndex(connection);
    }

    void create(const QString& location, int sampleDiscs) const override
    {
        Connection connection;
        connection.setConnectionString(Connection::buildConnectionString(location));
        connection.setServerWait(Connection::kToolServerWaitMs);
        connection.setConnected(true);
        QSqlDatabase db = connection.database();
        {
            const ServerCall call(connection);
            Transaction transaction(connection);
            createTables(connection);
            CatalogueFile::addLookups(db);
            transaction.commit();
        }
        if (sampleDiscs > 0) {
            // The tool's own bound, as for the tables above.
            const ServerCall call(connection);
            CatalogueFile::addSampleDiscs(db.connectionName(), sampleDiscs);
        }
    }

    QStringList problems(const QString& location) const override
    {
        Connection connection;
        connection.setConnectionString(Connection::buildConnectionString(location));
        connection.setReadOnly(true);
        try {
            connection.setConnected(true);
            const ServerCall call(connection);
            QStringList found = structureProblems(connection.database());
            if (found.isEmpty())
                found = keyNumberingProblems(*this, connection.database());
            return found;
        } catch (const AppError& error) {
            return {error.message()};
        }
    }

protected:
    schema::EngineName name() const override { return schema::EngineName::Postgres; }
    QString columnType(const schema::Column& column) const override
    {
        // Identity keys that also take a given value, as the file's keys do; texts in
        // byte order, as the file sorts them.
        switch (column.kind) {
        case schema::ColumnKind::Key:
            return QStringLiteral("integer GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY");
        case schema::ColumnKind::BigKey:
            return QStringLiteral("bigint GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY");
        case schema::ColumnKind::Integer:
            return QStringLiteral("integer");
        case schema::ColumnKind::BigInteger:
            return QStringLiteral("bigint");
        case schema::ColumnKind::Text:
            return QStringLiteral("varchar(%1) COLLATE \"C\"").arg(column.width);
        case schema::ColumnKind::Memo:
            return QStringLiteral("text COLLATE \"C\"");
        case schema::ColumnKind::Bytes:
            break;
        }
        return QStringLiteral("bytea");
    }
    QString viewStatement(const schema::View& view) const override
    {
        // The file lists rows in the order they were added; so does the server.
        QString statement = Engine::viewStatement(view);
        if (!view.insertionOrder.isEmpty())
            statement += QStringLiteral(" ORDER BY ") + view.insertionOrder;
        return statement;
    }

private:
    static bool holdsTables(Connection& connection)
    {
        QSqlQuery query(connection.database());
        execOrFail(connection, query,
                   QStringLiteral("SELECT count(*) FROM pg_class c JOIN pg_namespace n ON n.oid = "
                                  "c.relnamespace WHERE c.relkind IN ('r', 'v', 'm', 'p', 'f') "
                                  "AND n.nspname NOT IN ('pg_catalog', 'information_schema') AND "
                                  "n.nspname NOT LIKE 'pg\\_toast%' AND n.nspname NOT LIKE "
                                  "'pg\\_temp%'"));
        return query.next() && query.value(0).toLongLong() > 0;
    }
};

} // namespace

const Engine& postgresEngine()
{
    static const PostgresEngine engine;
    return engine;
}

QString serverAddressProblem(const QString& location)
{
    if (!Engine::isServerAddress(location))
        return malformedAddress(location);
    try {
        parseAddress(location);
    } catch (const AppError& error) {
        return error.message();
    }
    return {};
}

} // namespace albarium
