#pragma once

#include "TestSupport.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QVariant>

// Helpers of the report tests: discs in a catalogue, workbooks read back independently.
namespace reporttest {

// Adds one disc straight into the catalogue; a null name or number is stored as NULL.
void addDisc(const testsupport::TempCatalogue& catalogue, const QVariant& number,
             const QVariant& name, int category);

// Reads a workbook back with openpyxl (tests/report/read_workbook.py). On failure the
// object holds only "error".
QJsonObject readWorkbook(const QString& path);

// The stored cell ("A1", "B3", ...) of a workbook read back; empty when absent.
QJsonObject cell(const QJsonObject& workbook, const QString& reference);

// The names of every entry of a folder, hidden ones too.
QStringList folderEntries(const QString& folder);

// Sets or clears an environment variable for as long as the object lives.
class ScopedEnv
{
public:
    ScopedEnv(const char* name, const QByteArray& value, bool unset = false);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* m_name;
    QByteArray m_previous;
    bool m_hadPrevious;
};

} // namespace reporttest
