#pragma once

#include <QString>

namespace albarium {

// Whether a stored or chosen path can be the program's catalogue, found cheaply enough for
// every start: the file's kind and first bytes, and the tables and columns the program reads.
struct CatalogueVerdict
{
    enum class Kind
    {
        Usable,   // open it
        Missing,  // no path, no file, or not a regular file: the chooser's case
        Access,   // a Microsoft Access catalogue, to be brought over first
        Unusable, // a file that is no catalogue of this program; message says why
        Damaged,  // the program's catalogue, damaged: never to be written; message says so
    };
    Kind kind = Kind::Missing;
    // For Unusable and Damaged: one message that names the file and says what is wrong.
    QString message;
    // The file may be read but not written: the window opens it for reading only.
    bool readOnly = false;
};

CatalogueVerdict checkCatalogue(const QString& path);

// True when the file exists but this user may not write it (permission bits included).
bool isReadOnlyFile(const QString& path);

// True when the file starts like a Microsoft Access (Jet or ACE) database.
bool isAccessCatalogue(const QString& path);

} // namespace albarium
