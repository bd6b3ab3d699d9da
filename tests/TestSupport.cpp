#include "TestSupport.h"

#include "CatalogueFile.h"

#include <QDir>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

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

} // namespace testsupport
