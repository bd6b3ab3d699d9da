#pragma once

#include <QString>
#include <vector>

namespace albarium {

// One table as copied: its rows and the number the next new row will get.
struct CopiedTable
{
    QString table;
    qint64 rows = 0;
    qint64 nextId = 1;
};

// Copies a whole catalogue, file or server, into another, file or server, keeping every
// id and text. The target is made when it does not exist yet (a new file, or the tables
// in an empty database); one that holds discs is replaced only with `force`. Everything
// is written in one transaction and checked (rows and ids) before it is committed.
std::vector<CopiedTable> copyCatalogue(const QString& source, const QString& target, bool force);

} // namespace albarium
