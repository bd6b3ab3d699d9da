/*
 * Helpers for the tests: they point the settings and data folders at a temporary one, pick Russian
 * or English texts by locale, make catalogues and run statements on them, keep a second connection
 * open, run the albarium-db tool and make special file system nodes. TempCatalogue chooses by
 * onServer: on the server it holds a ServerDatabase, whose every call opens a fresh QPSQL
 * connection as postgres over the socket folder through withServer and removes it again; on a file
 * it uses withDatabase with SQLite. A failing statement or connection calls qFatal and ends the
 * whole test process. OtherProgram instead keeps its one connection open for as long as it lives.
 */
#include "TestSupport.h"

#include "CatalogueFile.h"
#include "Engine.h"

#include <QAtomicInt>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>
#include <QUrl>
#include <QUrlQuery>
#include <QUuid>

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

namespace testsupport {

PrivateConfig::PrivateConfig()
{
    // Whether the variable was set is kept apart from its value, so one set to an empty value is
    // put back as set rather than removed.
    m_hadPrevious = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
    m_previous = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir.path()));
    m_hadPreviousData = qEnvironmentVariableIsSet("XDG_DATA_HOME");
    m_previousData = qgetenv("XDG_DATA_HOME");
    // The data folder's path lies inside the temporary folder; it is not created here.
    qputenv("XDG_DATA_HOME", QFile::encodeName(dataPath()));
}

PrivateConfig::~PrivateConfig()
{
    if (m_hadPrevious)
        qputenv("XDG_CONFIG_HOME", m_previous);
    else
        qunsetenv("XDG_CONFIG_HOME");
    if (m_hadPreviousData)
        qputenv("XDG_DATA_HOME", m_previousData);
    else
        qunsetenv("XDG_DATA_HOME");
}

QStringList messageLocales()
{
    return {QStringLiteral("C.UTF-8"), QStringLiteral("ru_RU.UTF-8"),
            QStringLiteral("en_US.UTF-8")};
}

bool speaksEnglish(const QString& locale)
{
    // The locale is the only value passed, as the second of four variables; the other three are
    // empty, so the test's own environment does not take part.
    return albarium::languageFromVariables(QByteArray(), locale.toLatin1(), QByteArray(),
                                           QByteArray()) == albarium::ProgramLanguage::English;
}

QString textFor(const QString& locale, const QString& russian, const QString& english)
{
    return speaksEnglish(locale) ? english : russian;
}

LocaleTranslations::LocaleTranslations(const QString& locale)
    : m_translations(speaksEnglish(locale) ? albarium::ProgramLanguage::English
                                           : albarium::ProgramLanguage::Russian,
                     QStringLiteral(ALBARIUM_TRANSLATIONS_DIR))
{
}

bool onServer()
{
    return qgetenv("ALBARIUM_TEST_ENGINE") == "postgresql";
}

namespace {

QString serverSocketFolder()
{
    const QString folder = qEnvironmentVariable("ALBARIUM_TEST_PGHOST");
    // A run that was meant to reach the server fails rather than pass without it.
    if (folder.isEmpty())
        qFatal("ALBARIUM_TEST_PGHOST is not set: the test server did not start");
    return folder;
}

template <class F> void withServer(const QString& database, F&& body)
{
    static QAtomicInt counter;
    // Each call gets its own connection name, so repeated or nested calls never share one: the
    // first is testsupport-server-0, the next testsupport-server-1.
    const QString name = QStringLiteral("testsupport-server-%1").arg(counter.fetchAndAddOrdered(1));
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        db.setConnectOptions(
            QStringLiteral("host=%1 user=postgres dbname=%2").arg(serverSocketFolder(), database));
        if (!db.open())
            qFatal("cannot reach the test server: %s", qPrintable(db.lastError().text()));
        body(db);
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

QList<QVariantList> run(QSqlDatabase& db, const QString& sql)
{
    QSqlQuery query(db);
    if (!query.exec(sql))
        qFatal("%s: %s", qPrintable(sql), qPrintable(query.lastError().text()));
    QList<QVariantList> rows;
    while (query.next()) {
        QVariantList row;
        // A statement with no result set gives an empty list, because next() is false at once.
        for (int c = 0; c < query.record().count(); ++c)
            row.append(query.value(c));
        rows.append(row);
    }
    return rows;
}

QVariant first(const QList<QVariantList>& rows)
{
    // A null QVariant stands for no rows or a first row with no columns.
    return rows.isEmpty() || rows.first().isEmpty() ? QVariant() : rows.first().first();
}

} // namespace

QString serverUri(const QString& database, const QString& role)
{
    // The socket folder goes into the query string as it is, without percent-encoding.
    return QStringLiteral("postgresql:///%1?host=%2&user=%3")
        .arg(database, serverSocketFolder(), role);
}

ServerDatabase::ServerDatabase()
    : m_name(QStringLiteral("albarium_test_") + QUuid::createUuid().toString(QUuid::Id128).left(16))
{
    withServer(QStringLiteral("postgres"), [&](QSqlDatabase& db) {
        // Copying template0 gives an empty database whose encoding can be chosen freely.
        run(db,
            QStringLiteral("CREATE DATABASE %1 TEMPLATE template0 ENCODING 'UTF8'").arg(m_name));
    });
}

ServerDatabase::~ServerDatabase()
{
    withServer(QStringLiteral("postgres"), [&](QSqlDatabase& db) {
        // FORCE ends sessions still connected to it, such as an OtherProgram; IF EXISTS keeps a
        // database already dropped from ending the run.
        run(db, QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(m_name));
    });
}

void ServerDatabase::exec(const QString& sql) const
{
    // Each call is a new session, so nothing set in one statement's session carries over to the
    // next.
    withServer(m_name, [&](QSqlDatabase& db) { run(db, sql); });
}

void ServerDatabase::execFromOutside(const QString& sql) const
{
    // Runs in the postgres maintenance database, not in m_name.
    withServer(QStringLiteral("postgres"), [&](QSqlDatabase& db) { run(db, sql); });
}

QVariant ServerDatabase::scalar(const QString& sql) const
{
    return first(rows(sql));
}

QList<QVariantList> ServerDatabase::rows(const QString& sql) const
{
    QList<QVariantList> result;
    withServer(m_name, [&](QSqlDatabase& db) { result = run(db, sql); });
    return result;
}

TempCatalogue::~TempCatalogue() = default;

TempCatalogue::TempCatalogue(int sampleDiscs, const QString& subfolder)
{
    if (onServer()) {
        m_server = std::make_unique<ServerDatabase>();
        m_path = m_server->uri();
        // The server's engine, chosen by the address, fills the new empty database; the temporary
        // folder is still made but not used for the catalogue.
        albarium::Engine::forDataSource(m_path).create(m_path, sampleDiscs);
        return;
    }
    QString folder = m_dir.path();
    if (!subfolder.isEmpty()) {
        folder += QLatin1Char('/') + subfolder;
        // The subfolder is made only for a file catalogue.
        QDir().mkpath(folder);
    }
    m_path = folder + QStringLiteral("/Albarium.mdb");
    albarium::CatalogueFile::create(m_path, sampleDiscs);
}

namespace {
template <class F> void withDatabase(const QString& path, F&& body)
{
    // One fixed connection name: withDatabase calls must not nest.
    const QString name = QStringLiteral("testsupport-direct");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        // Waits up to 10000 ms for a lock, for example one held by an OtherProgram, instead of
        // failing at once.
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
        if (!db.open())
            qFatal("cannot open %s", qPrintable(path));
        body(db);
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}
} // namespace

void TempCatalogue::exec(const QString& sql) const
{
    if (m_server) {
        m_server->exec(sql);
        // Rows given their own ids move the numbering past them, as on the file.
        m_server->exec(QStringLiteral(
            "SELECT setval('discana_iddisc_seq', max(iddisc)) FROM discana HAVING max(iddisc) > "
            "(SELECT CASE WHEN is_called THEN last_value ELSE last_value - 1 END FROM "
            "discana_iddisc_seq)"));
        return;
    }
    withDatabase(m_path, [&](QSqlDatabase& db) {
        QSqlQuery query(db);
        if (!query.exec(sql))
            qFatal("%s: %s", qPrintable(sql), qPrintable(query.lastError().text()));
    });
}

void TempCatalogue::refuseUpdates(const QString& message) const
{
    if (m_server)
        exec(QStringLiteral("CREATE FUNCTION refuse() RETURNS trigger LANGUAGE plpgsql AS "
                            "$$BEGIN RAISE EXCEPTION '%1'; END$$; CREATE TRIGGER refuse BEFORE "
                            "UPDATE ON Discana FOR EACH ROW EXECUTE FUNCTION refuse()")
                 .arg(message));
    else
        exec(QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON Discana BEGIN SELECT "
                            "RAISE(ABORT, '%1'); END")
                 .arg(message));
}

void TempCatalogue::allowUpdates() const
{
    // The trigger is dropped before the function it depends on.
    exec(m_server ? QStringLiteral("DROP TRIGGER refuse ON Discana; DROP FUNCTION refuse()")
                  : QStringLiteral("DROP TRIGGER refuse"));
}

QVariant TempCatalogue::scalar(const QString& sql) const
{
    return first(rows(sql));
}

QList<QVariantList> TempCatalogue::rows(const QString& sql) const
{
    if (m_server)
        return m_server->rows(sql);
    QList<QVariantList> result;
    withDatabase(m_path, [&](QSqlDatabase& db) { result = run(db, sql); });
    return result;
}

OtherProgram::OtherProgram(const QString& path)
    : m_name(QStringLiteral("testsupport-other-%1").arg(quintptr(this)))
{
    // On the test server, a second session as the server's superuser.
    const QUrl address(path);
    const bool server = albarium::Engine::isServerAddress(path);
    QSqlDatabase db = QSqlDatabase::addDatabase(
        server ? QStringLiteral("QPSQL") : QStringLiteral("QSQLITE"), m_name);
    if (server)
        db.setConnectOptions(QStringLiteral("host=%1 user=postgres dbname=%2")
                                 .arg(QUrlQuery(address).queryItemValue(QStringLiteral("host")),
                                      address.path().mid(1)));
    else
        db.setDatabaseName(path);
    // The local db copy ends with the constructor; the connection stays registered and open under
    // m_name.
    if (!db.open())
        qFatal("cannot open %s", qPrintable(path));
}

OtherProgram::~OtherProgram()
{
    // false: a closed connection is not opened just to be closed; it is closed before its name is
    // removed.
    QSqlDatabase::database(m_name, false).close();
    QSqlDatabase::removeDatabase(m_name);
}

void OtherProgram::exec(const QString& sql) const
{
    QSqlQuery query(QSqlDatabase::database(m_name, false));
    if (!query.exec(sql))
        qFatal("%s: %s", qPrintable(sql), qPrintable(query.lastError().text()));
}

QString testData(const QString& name)
{
    return QStringLiteral(ALBARIUM_TEST_DATA "/") + name;
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    // An unreadable file and an empty one both give an empty array.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

ToolRun runTool(const QStringList& args, const ToolOptions& options)
{
    QProcess tool;
    if (!options.workingDirectory.isEmpty())
        tool.setWorkingDirectory(options.workingDirectory);
    if (options.environment)
        tool.setProcessEnvironment(*options.environment);
    tool.start(QStringLiteral(ALBARIUM_TOOL), args);
    ToolRun run;
    // false also when the tool never started; errorString then tells why. Default wait is 120000
    // ms.
    if (!tool.waitForFinished(options.timeoutMs)) {
        tool.kill();
        // Waits after kill so the process has ended before the QProcess goes away.
        tool.waitForFinished();
        run.err = QStringLiteral("albarium-db did not finish: ") + tool.errorString();
        return run;
    }
    run.finished = true;
    // A crash gives -1, as does a normal exit with code -1.
    run.exitCode = tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1;
    // The output is read only after the end; everything is still buffered.
    run.out = QString::fromUtf8(tool.readAllStandardOutput());
    run.err = QString::fromUtf8(tool.readAllStandardError());
    return run;
}

QProcessEnvironment environmentWithConfig(const QString& folder)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), folder);
    return environment;
}

QProcessEnvironment environmentForLocale(const QString& locale)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("LANGUAGE"));
    environment.insert(QStringLiteral("LC_ALL"), locale);
    return environment;
}

QString makeNode(const QString& kind, const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    // mkdir, not mkpath: the parent folder must already exist.
    if (kind == QLatin1String("folder"))
        return QDir().mkdir(path) ? QString() : QStringLiteral("mkdir failed");
    if (kind == QLatin1String("FIFO"))
        return ::mkfifo(name.constData(), 0600) == 0 ? QString() : QStringLiteral("mkfifo failed");
    if (kind == QLatin1String("socket")) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        // sun_path needs room for the terminating zero, which the zeroed address supplies, so a
        // path as long as sun_path itself is refused.
        if (fd < 0 || std::size_t(name.size()) >= sizeof address.sun_path) {
            if (fd >= 0)
                ::close(fd);
            return QStringLiteral("no socket here");
        }
        std::memcpy(address.sun_path, name.constData(), std::size_t(name.size()));
        const int bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::close(fd);
        return bound == 0 ? QString() : QStringLiteral("bind failed");
    }
    if (kind == QLatin1String("device")) {
        // Checked before mknod so a user other than root gets a fixed reason rather than the
        // system's error.
        if (::geteuid() != 0)
            return QStringLiteral("making a device node needs root");
        if (::mknod(name.constData(), S_IFCHR | 0600, makedev(1, 3)) != 0)
            return QStringLiteral("mknod is not allowed here: %1")
                .arg(QString::fromLocal8Bit(std::strerror(errno)));
        return QString();
    }
    // Any other kind is refused.
    return QStringLiteral("unknown kind");
}

} // namespace testsupport
