#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

namespace albarium {

// Makes and inspects catalogue files: the tables, the sqlCDList view and the five
// fixed categories the program's statements rely on.
class CatalogueFile
{
public:
    // Writes a new catalogue at path; refuses to touch an existing file. The file is
    // built under a temporary name and renamed into place only when complete.
    static void create(const QString& path, int sampleDiscs = 0, bool withLookups = true);

    // Writes an empty catalogue's tables into emptyFile, a file of no bytes made for it;
    // a failure names the catalogue as shownAs.
    static void writeSchema(const QString& emptyFile, const QString& shownAs, bool withLookups,
                            int sampleDiscs = 0);

    // The statements that make an empty catalogue (no rows).
    static QStringList schemaStatements();

    // What keeps the file from being a usable catalogue; empty when it is one. Only a
    // file that is to be written must be writable.
    static QStringList problems(const QString& path, bool forWriting = true);
    // What the program copes with but a catalogue on a server would not take: ids past
    // 32 bits, texts longer than their column's width.
    static QStringList warnings(const QString& path);

    // Adds count varied discs through an open connection named connectionName.
    static void addSampleDiscs(const QString& connectionName, int count);

    // Adds the five categories and the media types to an empty catalogue.
    static void addLookups(const QSqlDatabase& db);

    // The tables, view and columns the program needs but the open catalogue lacks.
    static QStringList structureProblems(const QSqlDatabase& db);
};

} // namespace albarium
