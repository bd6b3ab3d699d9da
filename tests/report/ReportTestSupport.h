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

// What is wrong with the numbers of a workbook's layout as read back (the column widths, the
// title row's height, the page margins); empty when each is the number written.
QString layoutNumbersProblem(const QJsonObject& workbook);

// The desktop locales a report is written under: one with a decimal point, two with commas.
QStringList reportLocales();

// The C library's locale, as a desktop's application object sets it, for as long as the
// object lives. setlocale() says whether the locale is installed.
class ScopedCLocale
{
public:
    explicit ScopedCLocale(const QByteArray& name);
    ~ScopedCLocale();
    bool installed() const { return m_installed; }
    ScopedCLocale(const ScopedCLocale&) = delete;
    ScopedCLocale& operator=(const ScopedCLocale&) = delete;

private:
    QByteArray m_previous;
    bool m_installed;
};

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
