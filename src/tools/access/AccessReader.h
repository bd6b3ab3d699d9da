#pragma once

#include "ImportColumn.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace albarium::tools {

class AccessTable;

// Reads tables of a Microsoft Access (Jet 4 and later) file through mdbtools' libmdb, which
// finds the tables, their rows and each value; texts and long texts (memos) are decoded here,
// since libmdb turns every character outside the Basic Multilingual Plane into "??", ends a
// text at U+0000 and gives a memo whose pages are damaged shortened or empty.
// libmdb trusts the file it reads, so this runs only in the reader process of the command-
// line tool (AccessReaderProcess), never in the program or the importer itself: a hostile
// file may take down that process, not the import or the user's session.
class AccessReader
{
public:
    using Column = ImportColumn;
    using Kind = ImportColumn::Kind;

    // Opens the file read-only; raises a clear AppError when it is missing, is not an
    // Access file, is of a version that cannot be read, or is damaged.
    explicit AccessReader(const QString& path);
    ~AccessReader();
    AccessReader(const AccessReader&) = delete;
    AccessReader& operator=(const AccessReader&) = delete;

    QString path() const { return m_path; }
    // "Access 2000 (Jet 4)", "Access 2007" and so on.
    QString versionName() const;

    // Raises when the table or one of the columns is missing or of another kind. The
    // table must not outlive the reader; tables are read one after the other.
    std::unique_ptr<AccessTable> openTable(const QString& name, const std::vector<Column>& columns);

private:
    friend class AccessTable;
    struct Handle;
    std::unique_ptr<Handle> m_handle;
    QString m_path;
};

// One table of an Access file, opened with the columns asked for.
class AccessTable
{
public:
    // A value as UTF-8 text, numbers as their decimal digits. An empty text and a Null both
    // come as no value; libmdb reports them alike.
    using Cell = std::optional<std::string_view>;
    using RowHandler = std::function<void(const std::vector<Cell>& cells)>;

    ~AccessTable();
    AccessTable(const AccessTable&) = delete;
    AccessTable& operator=(const AccessTable&) = delete;

    QString name() const { return m_name; }
    QStringList columns() const { return m_columns; }
    // Columns the file holds beyond the ones asked for; they are not read.
    QStringList otherColumns() const { return m_otherColumns; }
    // The highest auto-number the file has handed out for this table, 0 when unknown.
    qint64 lastAutoNumber() const { return m_lastAutoNumber; }

    // The number of rows the table says it holds.
    qint64 statedRows() const;

    // Hands every row to onRow; the texts stay valid only during the call. Returns the number
    // of rows. Raises when a text cannot be carried over character for character, is cut
    // short in the file, or when fewer rows can be read than the table says it holds.
    qint64 read(const RowHandler& onRow);

private:
    friend class AccessReader;
    struct Definition;
    AccessTable(AccessReader::Handle& handle, const QString& path, const QString& name);

    AccessReader::Handle& m_handle;
    std::unique_ptr<Definition> m_definition;
    QString m_path;
    QString m_name;
    QStringList m_columns;
    QStringList m_otherColumns;
    std::vector<int> m_columnNumbers;
    qint64 m_lastAutoNumber = 0;
};

} // namespace albarium::tools
