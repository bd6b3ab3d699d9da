#pragma once

#include <QObject>
#include <QSqlDatabase>
#include <QString>

namespace albarium {

// The catalogue connection. It takes the database file from the "Data Source" item of
// its connection string and opens it through Qt's SQLite driver; it never creates a file.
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

    // The open database; raises when the connection is not open.
    QSqlDatabase database() const;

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

private:
    void open();
    void close();

    QString m_connectionString;
    QString m_name;
    bool m_connected = false;
    bool m_readOnly = false;
};

// Quotes a text for a POSIX shell so that it stays one word, unchanged.
QString shellQuote(const QString& text);

// The command that brings an Access catalogue over, as the user would type it.
QString importAccessCommand(const QString& accessPath);

} // namespace albarium
