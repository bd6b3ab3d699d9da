#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace albarium {

// The registry's own value kinds, numbered as the registry numbers them; the file keeps
// any other number it meets as well, so a mended file loses nothing.
enum RegType : quint32
{
    REG_NONE = 0,
    REG_SZ = 1,
    REG_EXPAND_SZ = 2,
    REG_BINARY = 3,
    REG_DWORD = 4,
};

struct RegistryFileValue
{
    QString name; // empty for the key's default value, written as @
    quint32 type = REG_NONE;
    QByteArray data; // the raw bytes, strings as UTF-16LE with their terminating zero
};

struct RegistryFileKey
{
    QString path; // with its root: HKEY_CURRENT_USER\Software\...
    QList<RegistryFileValue> values;

    const RegistryFileValue* value(const QString& name) const;
    // Replaces a value of the same name (names compare as the registry compares them).
    void setValue(const RegistryFileValue& value);
};

// The settings file in the registry editor's export format:
//
//   Windows Registry Editor Version 5.00
//
//   [HKEY_CURRENT_USER\Software\Velmora\Velmora-Albarium\StartUpInfo]
//   "DBPath"="/home/me/Albarium.mdb"
//   "Count"=dword:0000001f
//   "Scale"=hex:00,00,00,00,00,00,f0,3f
//
// REG_SZ is quoted unless it holds what a quoted line cannot carry (line breaks, zeros,
// no terminating zero); then, like every other kind, it is written as hex(n): bytes.
// Key and value names compare without regard to letter case, as in the registry.
class RegistryFile
{
public:
    // Throws RegistryError naming the file and the line when the text is damaged.
    static RegistryFile parse(const QByteArray& bytes, const QString& fileName);
    QByteArray serialize() const;

    const QList<RegistryFileKey>& keys() const { return m_keys; }
    const RegistryFileKey* key(const QString& path) const;
    // A key exists when it is listed or when a listed key lies beneath it.
    bool keyExists(const QString& path) const;
    // Lists the key unless it is listed already, so that it can hold values.
    RegistryFileKey& createKey(const QString& path);

    // Whether the names can be written in this format at all.
    static bool isValidKeyPath(const QString& path);
    static bool isValidValueName(const QString& name);

private:
    RegistryFileKey* findKey(const QString& path);

    QList<RegistryFileKey> m_keys;
};

// The file on disk: read without a lock (replacements are atomic), changed only under a
// lock file next to it and replaced as a whole. Errors are RegistryError.
class RegistryStore
{
public:
    // Settings take a few hundred bytes; a file beyond this is refused as damaged.
    static constexpr qsizetype kMaxFileBytes = 1024 * 1024;

    explicit RegistryStore(QString fileName);

    const QString& fileName() const { return m_fileName; }

    // The current content; an empty registry when the file does not exist yet. The
    // failure text names the value that was being read or written.
    RegistryFile load(const QString& failureText) const;

    // Runs change on the current content under the lock and saves the result when change
    // returns true. Nothing is written when the lock, the read or the change fails.
    template <class Change> void update(const QString& failureText, Change&& change) const
    {
        const Lock lock(*this, failureText);
        RegistryFile file = load(failureText);
        if (change(file))
            save(file, failureText);
    }

    // Held for one read-modify-write. The kernel lock goes with its process, so a writer
    // that was killed or crashed never keeps the others out.
    class Lock
    {
    public:
        Lock(const RegistryStore& store, const QString& failureText);
        ~Lock();
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;

    private:
        QString m_path;
        int m_fd = -1;
    };

private:
    // Creates the settings folder as needed and names the lock file.
    static QString preparedLockName(const RegistryStore& store, const QString& failureText);
    void save(const RegistryFile& file, const QString& failureText) const;

    QString m_fileName;
};

} // namespace albarium
