#pragma once

#include "AppError.h"

#include <QObject>
#include <QSqlDatabase>
#include <QString>

class QSqlError;

namespace albarium {

struct EngineError;
class Engine;

// The catalogue connection. It takes the catalogue's location from the "Data Source" item
// of its connection string: a file, opened through Qt's SQLite driver (it never creates
// one), or a PostgreSQL server's address. The engine behind it speaks for the difference.
class Connection : public QObject
{
    Q_OBJECT
public:
    // How long a statement waits for another process's lock before it fails.
    static constexpr int kBusyTimeoutMs = 10000;

    explicit Connection(QObject* parent = nullptr);
    ~Connection() override;

    QString ConnectionString() const { return m_connectionString; }
    void setConnectionString(const QString& text);

    bool Connected() const;
    void setConnected(bool connected);

    // The open database; raises when the connection is not open. A connection the
    // server dropped is opened again here, once per call.
    QSqlDatabase database() const;
    // The engine of the open connection; raises when the connection is not open.
    const Engine& engine() const;
    // Raises failure(error).
    [[noreturn]] void fail(const QSqlError& error) const;
    // The catalogue's location as it may be shown to the user (never with a password).
    QString displayName() const;
    // Opens the catalogue file at path as the Qt connection name.
    static void openCatalogueFile(const QString& name, const QString& path, bool readOnly,
                                  int busyTimeoutMs);

    // "Provider=...;Data Source=<path>;Persist Security Info=False", the path as given.
    static QString buildConnectionString(const QString& path);
    // The value of the "Data Source" item; a path may itself hold ';' or '='.
    static QString dataSourceOf(const QString& connectionString);
    // Raises a clear error when the file cannot be a catalogue (missing, a folder,
    // empty, an Access file, not SQLite, and, unless only reading, read-only).
    static void checkCatalogueFile(const QString& path, bool forWriting = true);

    // A connection that only reads (a report from an archived catalogue) accepts a
    // read-only file and never writes to it. Set while disconnected.
    void setReadOnly(bool readOnly) { m_readOnly = readOnly; }

    // The wait for another process's lock; set while disconnected (tests wait briefly).
    void setBusyTimeout(int milliseconds) { m_busyTimeoutMs = milliseconds; }

    // The catalogue file the connection opens, as the user named it.
    QString catalogue() const;

    // The error to raise for a failure the engine reported on this catalogue: in the user's
    // words, naming the catalogue, with the engine's own text for support. A dropped
    // server connection is remembered, so that the next action opens it again.
    DatabaseError failure(const QSqlError& error) const;
    DatabaseError failure(const EngineError& error) const;

    // Lists are read through SQLite's own interface only when Qt's driver runs on the same
    // library as this program; checked at connect. Turning it off (while disconnected)
    // forces the portable path.
    bool readsDirectly() const { return m_connected && m_directReading; }
    void setDirectReadingAllowed(bool allowed) { m_directReadingAllowed = allowed; }

private:
    void open();
    void close();
    void reconnect();

    QString m_connectionString;
    QString m_name;
    bool m_connected = false;
    bool m_readOnly = false;
    int m_busyTimeoutMs = kBusyTimeoutMs;
    bool m_directReadingAllowed = true;
    bool m_directReading = false;
    const Engine* m_engine = nullptr;
    mutable bool m_lost = false;
};

// Quotes a text for a POSIX shell so that it stays one word, unchanged.
QString shellQuote(const QString& text);

// The command that brings an Access catalogue over, as the user would type it.
QString importAccessCommand(const QString& accessPath);

} // namespace albarium
