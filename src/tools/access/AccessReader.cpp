#include "AccessReader.h"

#include "AppError.h"
#include "InputFile.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstring>
#include <mdbtools.h>

namespace albarium::tools {

namespace {

// Texts longer than any a person types, written by programs, are read with buffers up to
// this size.
constexpr std::size_t kLastBindSize = 64 * 1024 * 1024;
// Buffers much smaller than this would see almost every text as cut.
constexpr std::size_t kLeastBindSize = 64;
// libmdb cuts a text that does not fit its buffer without saying so, possibly a few bytes
// short of the end (a character that does not fit whole is left out). A value this close
// to the end may have been cut.
constexpr std::size_t kCutMargin = 8;

// Offset in a Jet 4 table definition page of the last auto-number handed out.
constexpr int kTdefAutoNumberOffset = 20;

struct TableDefDeleter
{
    void operator()(MdbTableDef* table) const { mdb_free_tabledef(table); }
};
using TableDefPtr = std::unique_ptr<MdbTableDef, TableDefDeleter>;

QString fixedName(const char* name, std::size_t capacity)
{
    return QString::fromUtf8(name, qsizetype(strnlen(name, capacity)));
}

QString typeName(int type)
{
    switch (type) {
    case MDB_BOOL:
        return QStringLiteral("Yes/No");
    case MDB_BYTE:
        return QStringLiteral("Byte");
    case MDB_INT:
        return QStringLiteral("Integer");
    case MDB_LONGINT:
        return QStringLiteral("Long Integer");
    case MDB_MONEY:
        return QStringLiteral("Currency");
    case MDB_FLOAT:
        return QStringLiteral("Single");
    case MDB_DOUBLE:
        return QStringLiteral("Double");
    case MDB_DATETIME:
        return QStringLiteral("Date/Time");
    case MDB_BINARY:
        return QStringLiteral("Binary");
    case MDB_TEXT:
        return QStringLiteral("Text");
    case MDB_OLE:
        return QStringLiteral("OLE Object");
    case MDB_MEMO:
        return QStringLiteral("Memo");
    case MDB_REPID:
        return QStringLiteral("Replication ID");
    case MDB_NUMERIC:
        return QStringLiteral("Decimal");
    default:
        return QStringLiteral("type %1").arg(type);
    }
}

bool isWholeNumber(int type)
{
    return type == MDB_BYTE || type == MDB_INT || type == MDB_LONGINT;
}

bool fits(ImportColumn::Kind kind, int type)
{
    if (kind == ImportColumn::Kind::Integer)
        return isWholeNumber(type);
    // A number where text is expected keeps its decimal digits as the text.
    return type == MDB_TEXT || type == MDB_MEMO || isWholeNumber(type);
}

QString versionText(guint32 version)
{
    switch (version) {
    case MDB_VER_JET3:
        return QStringLiteral("Access 97 (Jet 3)");
    case MDB_VER_JET4:
        return QStringLiteral("Access 2000 (Jet 4)");
    case MDB_VER_ACCDB_2007:
        return QStringLiteral("Access 2007");
    case MDB_VER_ACCDB_2010:
        return QStringLiteral("Access 2010");
    case MDB_VER_ACCDB_2013:
        return QStringLiteral("Access 2013");
    case MDB_VER_ACCDB_2016:
        return QStringLiteral("Access 2016");
    case MDB_VER_ACCDB_2019:
        return QStringLiteral("Access 2019");
    default:
        return QStringLiteral("an unknown Access version (%1)").arg(version);
    }
}

// Looks at the first bytes ourselves, so that a file of another kind gets a clear answer
// instead of whatever libmdb makes of it.
void checkHeader(const QString& path)
{
    // Only a regular file is opened: a named pipe or a device would keep open() waiting.
    InputFile file(path);
    if (file.kind() == PathKind::Missing)
        throw AppError(QStringLiteral("'%1' does not exist.").arg(path));
    if (file.kind() == PathKind::Unreadable)
        throw AppError(QStringLiteral("Could not open '%1': %2").arg(path, file.errorString()));
    if (!file.isOpen())
        throw AppError(
            QStringLiteral("'%1' is %2, not an Access file.").arg(path, pathKindName(file.kind())));
    const QByteArray head = file.read(0x20);
    if (head.startsWith(QByteArrayLiteral("SQLite format 3\0")))
        throw AppError(QStringLiteral("'%1' is not an Access file: it is an SQLite database, "
                                      "the kind of catalogue this program already opens "
                                      "(see 'albarium-db check').")
                           .arg(path));
    const bool jet = head.size() >= 0x15 && head.startsWith(QByteArray("\0\1\0\0", 4)) &&
                     (head.mid(4, 15) == "Standard Jet DB" || head.mid(4, 15) == "Standard ACE DB");
    if (!jet)
        throw AppError(QStringLiteral("'%1' is not a Microsoft Access (.mdb) file.").arg(path));
    if (head.at(0x14) == MDB_VER_JET3)
        throw AppError(QStringLiteral("'%1' is an Access 97 (Jet 3) file, whose texts cannot be "
                                      "read reliably. Convert it to Access 2000 or later in "
                                      "Access, then import it.")
                           .arg(path));
    // A Jet 4 file is whole pages of 4 KiB; anything shorter than a few pages has lost its
    // catalogue.
    if (file.size() < 4 * MDB_PGSIZE)
        throw AppError(QStringLiteral("'%1' is damaged: it is too short to be a whole Access "
                                      "file.")
                           .arg(path));
}

QString damagedAdvice()
{
    return QStringLiteral("Repair it in Access (Compact and Repair Database) and import it again.");
}

} // namespace

struct AccessReader::Handle
{
    MdbHandle* mdb = nullptr;
    ~Handle()
    {
        if (mdb)
            mdb_close(mdb);
    }
};

AccessReader::AccessReader(const QString& path) : m_handle(std::make_unique<Handle>()), m_path(path)
{
    checkHeader(path);
    // libmdb takes its text encoding and its options from the environment: texts must come
    // as UTF-8, and an option such as "no_memo" would silently leave the comments out.
    qputenv("MDB_ICONV", "UTF-8");
    qunsetenv("MDB_OPTS");
    m_handle->mdb = mdb_open(QFile::encodeName(path).constData(), MDB_NOFLAGS);
    if (!m_handle->mdb)
        throw AppError(QStringLiteral("'%1' could not be read as an Access file; it may be "
                                      "damaged. %2")
                           .arg(path, damagedAdvice()));
    if (!mdb_read_catalog(m_handle->mdb, MDB_ANY) || !m_handle->mdb->catalog)
        throw AppError(QStringLiteral("'%1' is damaged: its list of tables cannot be read. %2")
                           .arg(path, damagedAdvice()));
}

AccessReader::~AccessReader() = default;

QString AccessReader::versionName() const
{
    return versionText(m_handle->mdb->f->jet_version);
}

struct AccessTable::Definition
{
    // Declared before the table definition: libmdb keeps pointers to them until the
    // definition is freed.
    std::vector<std::unique_ptr<char[]>> buffers;
    std::vector<int> lengths;
    TableDefPtr table;
};

std::unique_ptr<AccessTable> AccessReader::openTable(const QString& name,
                                                     const std::vector<Column>& wanted)
{
    std::unique_ptr<AccessTable> table(new AccessTable(*m_handle, m_path, name));
    GPtrArray* columns = table->m_definition->table->columns;
    for (const Column& column : wanted) {
        int found = -1;
        for (guint i = 0; i < columns->len && found < 0; ++i) {
            const auto* col = static_cast<const MdbColumn*>(g_ptr_array_index(columns, i));
            if (fixedName(col->name, sizeof col->name).compare(column.name, Qt::CaseInsensitive) ==
                0)
                found = int(i);
        }
        if (found < 0)
            throw AppError(QStringLiteral("The table '%1' in '%2' has no column '%3'.")
                               .arg(name, m_path, column.name));
        const auto* col = static_cast<const MdbColumn*>(g_ptr_array_index(columns, guint(found)));
        if (!fits(column.kind, col->col_type))
            throw AppError(QStringLiteral("The column '%1' of table '%2' in '%3' is of type %4; "
                                          "%5 was expected.")
                               .arg(column.name, name, m_path, typeName(col->col_type),
                                    column.kind == Kind::Integer ? QStringLiteral("a whole number")
                                                                 : QStringLiteral("text")));
        table->m_columns.append(column.name);
        table->m_columnNumbers.push_back(found + 1);
    }
    for (guint i = 0; i < columns->len; ++i) {
        const auto* col = static_cast<const MdbColumn*>(g_ptr_array_index(columns, i));
        const QString columnName = fixedName(col->name, sizeof col->name);
        if (!table->m_columns.contains(columnName, Qt::CaseInsensitive))
            table->m_otherColumns.append(columnName);
    }
    return table;
}

AccessTable::AccessTable(AccessReader::Handle& handle, const QString& path, const QString& name)
    : m_handle(handle), m_definition(std::make_unique<Definition>()), m_path(path), m_name(name)
{
    MdbHandle* mdb = handle.mdb;
    MdbCatalogEntry* entry = nullptr;
    bool linked = false;
    GPtrArray* catalog = mdb->catalog;
    for (guint i = 0; i < catalog->len; ++i) {
        auto* candidate = static_cast<MdbCatalogEntry*>(g_ptr_array_index(catalog, i));
        if (!candidate || fixedName(candidate->object_name, sizeof candidate->object_name)
                                  .compare(name, Qt::CaseInsensitive) != 0)
            continue;
        if (candidate->object_type == MDB_TABLE)
            entry = candidate;
        else if (candidate->object_type == MDB_LINKED_TABLE)
            linked = true;
    }
    if (!entry && linked)
        throw AppError(QStringLiteral("The table '%1' in '%2' is a link to a table in another "
                                      "Access file. Import that file instead.")
                           .arg(name, path));
    if (!entry)
        throw AppError(QStringLiteral("'%1' has no table '%2', so it is not a Velmora-Albarium "
                                      "catalogue.")
                           .arg(path, name));

    m_definition->table.reset(mdb_read_table(entry));
    MdbTableDef* table = m_definition->table.get();
    if (!table || !mdb_read_columns(table) || !table->columns ||
        table->columns->len != table->num_cols)
        throw AppError(QStringLiteral("The table '%1' in '%2' is damaged and cannot be read. %3")
                           .arg(name, path, damagedAdvice()));

    if (mdb_read_pg(mdb, entry->table_pg) == mdb->fmt->pg_size &&
        mdb->pg_buf[0] == MDB_PAGE_TABLE) {
        const long last = mdb_get_int32(mdb->pg_buf, kTdefAutoNumberOffset);
        if (last > 0)
            m_lastAutoNumber = last;
    }
}

AccessTable::~AccessTable() = default;

qint64 AccessTable::read(const std::function<void()>& onRestart, const RowHandler& onRow,
                         std::size_t bufferSize)
{
    MdbHandle* mdb = m_handle.mdb;
    MdbTableDef* table = m_definition->table.get();
    std::vector<std::unique_ptr<char[]>>& buffers = m_definition->buffers;
    std::vector<int>& lengths = m_definition->lengths;
    const std::size_t count = m_columnNumbers.size();
    buffers.resize(count);
    lengths.assign(count, -1);
    std::vector<Cell> cells(count);

    std::size_t bindSize = std::clamp(bufferSize, kLeastBindSize, kLastBindSize);
    for (;;) {
        mdb_set_bind_size(mdb, bindSize);
        for (std::size_t c = 0; c < count; ++c) {
            buffers[c] = std::make_unique<char[]>(bindSize + 1);
            if (mdb_bind_column(table, m_columnNumbers[c], buffers[c].get(), &lengths[c]) < 0)
                throw AppError(QStringLiteral("The column '%1' of table '%2' cannot be read.")
                                   .arg(m_columns.at(qsizetype(c)), m_name));
        }
        mdb_rewind_table(table);
        qint64 rows = 0;
        bool cut = false;
        for (;;) {
            std::fill(lengths.begin(), lengths.end(), -1);
            if (!mdb_fetch_row(table))
                break;
            for (std::size_t c = 0; c < count && !cut; ++c) {
                const int length = lengths[c];
                if (length < 0 || std::size_t(length) > bindSize)
                    throw AppError(QStringLiteral("Row %1 of table '%2' in '%3' cannot be read. %4")
                                       .arg(rows + 1)
                                       .arg(m_name, m_path, damagedAdvice()));
                if (std::size_t(length) + kCutMargin >= bindSize)
                    cut = true;
                else if (length == 0)
                    cells[c].reset();
                else
                    cells[c].emplace(buffers[c].get(), std::size_t(length));
            }
            if (cut)
                break;
            onRow(cells);
            ++rows;
        }
        if (!cut) {
            // A page that cannot be read ends libmdb's scan early without an error; the
            // count the table keeps tells us rows went missing.
            if (rows < qint64(table->num_rows))
                throw AppError(QStringLiteral("The table '%1' in '%2' says it holds %3 rows, but "
                                              "only %4 could be read: the file is damaged. %5")
                                   .arg(m_name, m_path)
                                   .arg(table->num_rows)
                                   .arg(rows)
                                   .arg(damagedAdvice()));
            return rows;
        }
        if (bindSize >= kLastBindSize)
            throw AppError(QStringLiteral("A text in table '%1' of '%2' is longer than %3 MiB; "
                                          "such texts cannot be imported.")
                               .arg(m_name, m_path)
                               .arg(kLastBindSize / (1024 * 1024)));
        bindSize = std::min(bindSize * 4, kLastBindSize);
        onRestart();
    }
}

} // namespace albarium::tools
