#pragma once

#include <QObject>
#include <QSqlDatabase>
#include <QSqlError>
#include <QString>

namespace albarium {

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
    QSqlDatabase database();
    // The engine of the open connection; raises when the connection is not open.
    const Engine& engine() const;
    // Raises the failure in the user's words; a dropped connection is remembered so
    // that the next action opens it again.
    [[noreturn]] void fail(const QSqlError& error);
    // The catalogue's location as it may be shown to the user.
    QString displayName() const;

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

    // Opens the catalogue file at path as the Qt connection name.
    static void openCatalogueFile(const QString& name, const QString& path, bool readOnly);

private:
    void open();
    void close();

    QString m_connectionString;
    QString m_name;
    const Engine* m_engine = nullptr;
    bool m_connected = false;
    bool m_readOnly = false;
    bool m_lost = false;
};

// Quotes a text for a POSIX shell so that it stays one word, unchanged.
QString shellQuote(const QString& text);

// The command that brings an Access catalogue over, as the user would type it.
QString importAccessCommand(const QString& accessPath);

} // namespace albarium
