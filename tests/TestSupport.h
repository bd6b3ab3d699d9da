#pragma once

#include <QString>
#include <QTemporaryDir>
#include <memory>

// Helpers shared by the tests: private settings, catalogue files in temporary folders.
namespace testsupport {

// Points the desktop's configuration folder at a fresh temporary folder for as long as
// the object lives, so no test reads or writes the user's own settings.
class PrivateConfig
{
public:
    PrivateConfig();
    ~PrivateConfig();
    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    QByteArray m_previous;
    bool m_hadPrevious = false;
};

// A new catalogue file named Albarium.mdb in its own temporary folder.
class TempCatalogue
{
public:
    explicit TempCatalogue(int sampleDiscs = 0, const QString& subfolder = QString());
    QString path() const { return m_path; }
    QString folder() const { return m_dir.path(); }
    // Runs statements directly on the file, outside the program's own connection.
    void exec(const QString& sql) const;
    QVariant scalar(const QString& sql) const;

private:
    QTemporaryDir m_dir;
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

// The file's bytes, or nothing when it cannot be read.
QByteArray readFile(const QString& path);

// Makes a file system node that is not a regular file at path, inside the test's own folder:
// kind is "folder", "FIFO", "socket" or "device" (a character device with the null device's
// numbers; only root may make one). Returns why it could not be made, or nothing.
QString makeNode(const QString& kind, const QString& path);

} // namespace testsupport
