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

QString testData(const QString& name);

// The file's bytes, or nothing when it cannot be read.
QByteArray readFile(const QString& path);

} // namespace testsupport
