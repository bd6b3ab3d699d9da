#include "TestSupport.h"

#include "CatalogueFile.h"

#include <QDir>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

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
    m_hadPrevious = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
    m_previous = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir.path()));
}

PrivateConfig::~PrivateConfig()
{
    if (m_hadPrevious)
        qputenv("XDG_CONFIG_HOME", m_previous);
    else
        qunsetenv("XDG_CONFIG_HOME");
}

TempCatalogue::TempCatalogue(int sampleDiscs, const QString& subfolder)
{
    QString folder = m_dir.path();
    if (!subfolder.isEmpty()) {
        folder += QLatin1Char('/') + subfolder;
        QDir().mkpath(folder);
    }
    m_path = folder + QStringLiteral("/Albarium.mdb");
    albarium::CatalogueFile::create(m_path, sampleDiscs);
}

namespace {
template <class F> void withDatabase(const QString& path, F&& body)
{
    const QString name = QStringLiteral("testsupport-direct");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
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
    withDatabase(m_path, [&](QSqlDatabase& db) {
        QSqlQuery query(db);
        if (!query.exec(sql))
            qFatal("%s: %s", qPrintable(sql), qPrintable(query.lastError().text()));
    });
}

QVariant TempCatalogue::scalar(const QString& sql) const
{
    QVariant result;
    withDatabase(m_path, [&](QSqlDatabase& db) {
        QSqlQuery query(db);
        if (!query.exec(sql))
            qFatal("%s: %s", qPrintable(sql), qPrintable(query.lastError().text()));
        if (query.next())
            result = query.value(0);
    });
    return result;
}

OtherProgram::OtherProgram(const QString& path)
    : m_name(QStringLiteral("testsupport-other-%1").arg(quintptr(this)))
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
    db.setDatabaseName(path);
    if (!db.open())
        qFatal("cannot open %s", qPrintable(path));
}

OtherProgram::~OtherProgram()
{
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
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString makeNode(const QString& kind, const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    if (kind == QLatin1String("folder"))
        return QDir().mkdir(path) ? QString() : QStringLiteral("mkdir failed");
    if (kind == QLatin1String("FIFO"))
        return ::mkfifo(name.constData(), 0600) == 0 ? QString() : QStringLiteral("mkfifo failed");
    if (kind == QLatin1String("socket")) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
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
        if (::geteuid() != 0)
            return QStringLiteral("making a device node needs root");
        if (::mknod(name.constData(), S_IFCHR | 0600, makedev(1, 3)) != 0)
            return QStringLiteral("mknod is not allowed here: %1")
                .arg(QString::fromLocal8Bit(std::strerror(errno)));
        return QString();
    }
    return QStringLiteral("unknown kind");
}

} // namespace testsupport
