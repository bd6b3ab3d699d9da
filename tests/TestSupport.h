#pragma once

#include "ProgramLanguage.h"

#include <QList>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>
#include <memory>
#include <optional>

// Helpers shared by the tests: private settings, catalogue files in temporary folders.
namespace testsupport {

// Points the desktop's configuration folder, and its data folder (where the program keeps
// safety copies), at a fresh temporary folder for as long as the object lives, so no test
// reads or writes the user's own settings or data.
class PrivateConfig
{
public:
    PrivateConfig();
    ~PrivateConfig();
    QString path() const { return m_dir.path(); }
    QString dataPath() const { return m_dir.path() + QStringLiteral("/data"); }

private:
    QTemporaryDir m_dir;
    QByteArray m_previous;
    bool m_hadPrevious = false;
    QByteArray m_previousData;
    bool m_hadPreviousData = false;
};

// The locales a message is checked under: C and Russian show the Russian source, English
// its translation.
QStringList messageLocales();
bool speaksEnglish(const QString& locale);
// The Russian or the English text, as the locale speaks.
QString textFor(const QString& locale, const QString& russian, const QString& english);

// The programs' translations for the language of a locale (as LC_ALL names it), installed
// for as long as the object lives.
class LocaleTranslations
{
public:
    explicit LocaleTranslations(const QString& locale);

private:
    albarium::ProgramTranslations m_translations;
};

// True when this run of a test is for the catalogue on the test server
// (ALBARIUM_TEST_ENGINE=postgresql); its tables then run once per engine.
bool onServer();

// The address of a database on the test run's PostgreSQL server (on the Unix socket in
// ALBARIUM_TEST_PGHOST), as the given role.
QString serverUri(const QString& database, const QString& role = QStringLiteral("postgres"));

// A new, empty database of its own on the test server, dropped again at the end.
class ServerDatabase
{
public:
    ServerDatabase();
    ~ServerDatabase();
    ServerDatabase(const ServerDatabase&) = delete;
    ServerDatabase& operator=(const ServerDatabase&) = delete;
    QString name() const { return m_name; }
    QString uri() const { return serverUri(m_name); }
    // Runs a statement as the server's superuser, outside the program's connection.
    void exec(const QString& sql) const;
    QVariant scalar(const QString& sql) const;
    QList<QVariantList> rows(const QString& sql) const;
    // Runs a statement as the superuser in the server's maintenance database, for what
    // cannot run inside this one (refusing or allowing new connections to it).
    void execFromOutside(const QString& sql) const;

private:
    QString m_name;
};

// A new catalogue: a file named Albarium.mdb in its own temporary folder, or, in a
// server run, a database of its own on the test server.
class TempCatalogue
{
public:
    explicit TempCatalogue(int sampleDiscs = 0, const QString& subfolder = QString());
    ~TempCatalogue();
    // The catalogue's location: the file's path or the server address.
    QString path() const { return m_path; }
    QString folder() const { return m_dir.path(); }
    // Runs statements directly on the catalogue, outside the program's own connection.
    void exec(const QString& sql) const;
    QVariant scalar(const QString& sql) const;
    QList<QVariantList> rows(const QString& sql) const;
    // Makes every change of a disc fail with the message until allowUpdates, through a
    // trigger in the engine's own words.
    void refuseUpdates(const QString& message) const;
    void allowUpdates() const;

private:
    QTemporaryDir m_dir;
    std::unique_ptr<ServerDatabase> m_server;
    QString m_path;
};

// A second program's connection to a catalogue: it may hold a lock while the program
// under test works on the same file. Closing it drops whatever it holds.
class OtherProgram
{
public:
    explicit OtherProgram(const QString& path);
    ~OtherProgram();
    OtherProgram(const OtherProgram&) = delete;
    OtherProgram& operator=(const OtherProgram&) = delete;
    // Fails the test run when the statement fails.
    void exec(const QString& sql) const;

private:
    QString m_name;
};

QString testData(const QString& name);

// What a run of albarium-db did. A run still going after its time is ended and counts as
// hung: finished stays false. A run that crashed has the exit code -1.
struct ToolRun
{
    bool finished = false;
    int exitCode = -1;
    QString out;
    QString err;
};

struct ToolOptions
{
    QString workingDirectory;
    // The test's own environment unless given (a private settings folder, say).
    std::optional<QProcessEnvironment> environment;
    int timeoutMs = 120000;
};

// The one way the tests run albarium-db and wait for it.
ToolRun runTool(const QStringList& args, const ToolOptions& options = {});

// The test's environment with the settings folder pointed at folder.
QProcessEnvironment environmentWithConfig(const QString& folder);

// The test's environment with the desktop's language that of locale (LC_ALL); LANGUAGE,
// which would overrule it, is taken away.
QProcessEnvironment environmentForLocale(const QString& locale);

// The file's bytes, or nothing when it cannot be read.
QByteArray readFile(const QString& path);

// Makes a file system node that is not a regular file at path, inside the test's own folder:
// kind is "folder", "FIFO", "socket" or "device" (a character device with the null device's
// numbers; only root may make one). Returns why it could not be made, or nothing.
QString makeNode(const QString& kind, const QString& path);

} // namespace testsupport
