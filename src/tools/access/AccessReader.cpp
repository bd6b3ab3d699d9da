#include "AccessReader.h"

#include "AppError.h"
#include "InputFile.h"

#include <QFile>
#include <QFileInfo>

#include "AccessText.h"

#include <QtEndian>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <mdbtools.h>

namespace albarium::tools {

namespace {

// Jet 4 data and LVAL pages: the row count, then each row's offset with two flags.
constexpr int kPageRowCount = 12;
constexpr int kPageRowOffsets = 14;
constexpr unsigned kRowOffsetMask = 0x1fff;
constexpr unsigned kRowDeleted = 0x4000;
// A memo field: its length and how it is kept (in the row itself, in one LVAL row, or in a
// chain of LVAL rows, each starting with the pointer to the next), then a pointer to the
// first LVAL row (page number times 256 plus row number).
constexpr quint32 kMemoInRow = 0x80000000;
constexpr quint32 kMemoOneRow = 0x40000000;
constexpr quint32 kMemoLength = 0x3fffffff;
constexpr int kMemoPointer = 4;
constexpr int kLvalNext = 4;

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

// A text that cannot be carried over whole stops the import; where names the field.
void refuseFault(TextFault fault, const std::function<QString()>& where)
{
    switch (fault) {
    case TextFault::None:
        return;
    case TextFault::NullCharacter:
        throw AppError(QStringLiteral("%1 holds a null character (U+0000). The catalogue cannot "
                                      "keep it: the database engine leaves what it does with such "
                                      "a text undefined, and other programs end the text there. "
                                      "Remove it in Access and import again.")
                           .arg(where()));
    case TextFault::HalfPair:
        throw AppError(QStringLiteral("%1 holds half of a character outside the Basic "
                                      "Multilingual Plane (a lone UTF-16 surrogate), which is no "
                                      "character: the text was cut inside a character, or the "
                                      "file is damaged. Correct the text in Access and import "
                                      "again.")
                           .arg(where()));
    case TextFault::OddLength:
        throw AppError(QStringLiteral("%1 cannot be read: its last character is incomplete. The "
                                      "file is damaged. %2")
                           .arg(where(), damagedAdvice()));
    }
}

// The decimal digits of a stored whole number, or nothing when the field does not have the
// number's size.
std::string wholeNumber(int type, const unsigned char* field, std::size_t length)
{
    qint64 number = 0;
    if (type == MDB_BYTE && length == 1)
        number = field[0];
    else if (type == MDB_INT && length == 2)
        number = qFromLittleEndian<qint16>(field);
    else if (type == MDB_LONGINT && length == 4)
        number = qFromLittleEndian<qint32>(field);
    else
        return {};
    char digits[24];
    const auto [end, error] = std::to_chars(std::begin(digits), std::end(digits), number);
    return error == std::errc() ? std::string(digits, end) : std::string();
}

} // namespace

struct AccessReader::Handle
{
    MdbHandle* mdb = nullptr;
    quint32 pageCount = 0;
    ~Handle()
    {
        if (mdb)
            mdb_close(mdb);
    }
};

namespace {

// The stored bytes of memo fields, which may lie in LVAL pages away from their row. libmdb
// gives an empty or a shortened text when the pages do not hold the whole memo; here that
// is an error.
class MemoGatherer
{
public:
    // where names the field in messages.
    MemoGatherer(MdbHandle* mdb, quint32 pageCount, const std::function<QString()>& where)
        : m_mdb(mdb), m_pageCount(pageCount), m_where(where)
    {
    }

    void gather(const unsigned char* field, std::size_t size, std::string& stored)
    {
        stored.clear();
        if (size < MDB_MEMO_OVERHEAD)
            damaged(QStringLiteral("its memo field is incomplete"));
        const quint32 head = qFromLittleEndian<quint32>(field);
        const std::size_t length = head & kMemoLength;
        if (length > AccessTable::kLongestText)
            throw AppError(QStringLiteral("%1 holds a text longer than %2 MiB; such texts cannot "
                                          "be imported.")
                               .arg(m_where())
                               .arg(AccessTable::kLongestText / (1024 * 1024)));
        if (head & kMemoInRow) {
            if (size - MDB_MEMO_OVERHEAD < length)
                cutShort(size - MDB_MEMO_OVERHEAD, length);
            stored.assign(reinterpret_cast<const char*>(field) + MDB_MEMO_OVERHEAD, length);
            return;
        }
        quint32 pointer = qFromLittleEndian<quint32>(field + kMemoPointer);
        if (head & kMemoOneRow) {
            const std::string_view row = lvalRow(pointer);
            if (row.size() < length)
                cutShort(row.size(), length);
            stored.assign(row.substr(0, length));
            return;
        }
        while (stored.size() < length) {
            if (pointer == 0)
                cutShort(stored.size(), length);
            const std::string_view row = lvalRow(pointer);
            if (row.size() <= std::size_t(kLvalNext))
                cutShort(stored.size(), length);
            pointer = qFromLittleEndian<quint32>(row.data());
            stored.append(row.substr(kLvalNext, length - stored.size()));
        }
    }

private:
    // The row a pointer names, read into libmdb's second page buffer, which leaves the page of
    // the table's current row alone.
    std::string_view lvalRow(quint32 pointer)
    {
        const quint32 page = pointer >> 8;
        const unsigned row = pointer & 0xff;
        if (page == 0 || page >= m_pageCount)
            damaged(QStringLiteral("it points to page %1, beyond the end of the file").arg(page));
        const int pageSize = m_mdb->fmt->pg_size;
        if (mdb_read_alt_pg(m_mdb, page) != pageSize)
            damaged(QStringLiteral("its page %1 cannot be read").arg(page));
        const unsigned char* buffer = m_mdb->alt_pg_buf;
        if (buffer[0] != MDB_PAGE_DATA || std::memcmp(buffer + 4, "LVAL", 4) != 0)
            damaged(QStringLiteral("it points to page %1, which holds no long texts").arg(page));
        const auto offset = [&](unsigned n) {
            return unsigned(qFromLittleEndian<quint16>(buffer + kPageRowOffsets + 2 * n));
        };
        const unsigned rows = qFromLittleEndian<quint16>(buffer + kPageRowCount);
        if (row >= rows || kPageRowOffsets + 2 * rows > unsigned(pageSize))
            damaged(QStringLiteral("it points to row %1 of page %2, which has no such row")
                        .arg(row)
                        .arg(page));
        if (offset(row) & kRowDeleted)
            damaged(QStringLiteral("it points to row %1 of page %2, which was deleted")
                        .arg(row)
                        .arg(page));
        const unsigned start = offset(row) & kRowOffsetMask;
        const unsigned end = row == 0 ? unsigned(pageSize) : offset(row - 1) & kRowOffsetMask;
        if (start < kPageRowOffsets + 2 * rows || start > end || end > unsigned(pageSize))
            damaged(QStringLiteral("row %1 of page %2 is out of bounds").arg(row).arg(page));
        return {reinterpret_cast<const char*>(buffer) + start, end - start};
    }

    [[noreturn]] void cutShort(std::size_t found, std::size_t length)
    {
        damaged(QStringLiteral("its text is cut short: %1 of its %2 bytes are there")
                    .arg(found)
                    .arg(length));
    }
    [[noreturn]] void damaged(const QString& reason)
    {
        throw AppError(QStringLiteral("%1 cannot be read: %2. The file is damaged. %3")
                           .arg(m_where(), reason, damagedAdvice()));
    }

    MdbHandle* m_mdb;
    quint32 m_pageCount;
    std::function<QString()> m_where;
};

} // namespace

AccessReader::AccessReader(const QString& path) : m_handle(std::make_unique<Handle>()), m_path(path)
{
    checkHeader(path);
    // libmdb takes its text encoding and its options from the environment: the names of
    // tables and columns must come as UTF-8, and no option of the user's may change what
    // it reads.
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
    m_handle->pageCount = quint32(QFileInfo(path).size() / m_handle->mdb->fmt->pg_size);
}

AccessReader::~AccessReader() = default;

QString AccessReader::versionName() const
{
    return versionText(m_handle->mdb->f->jet_version);
}

struct AccessTable::Definition
{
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

qint64 AccessTable::read(const RowHandler& onRow)
{
    MdbHandle* mdb = m_handle.mdb;
    MdbTableDef* table = m_definition->table.get();
    const std::size_t count = m_columnNumbers.size();
    std::vector<MdbColumn*> columns(count);
    for (std::size_t c = 0; c < count; ++c) {
        columns[c] = static_cast<MdbColumn*>(
            g_ptr_array_index(table->columns, guint(m_columnNumbers[c] - 1)));
    }
    // No column is bound: libmdb only finds each value in the current page, and the values
    // are read from there below. Its own text conversion knows no surrogate pairs and stops
    // at U+0000.
    for (guint i = 0; i < table->columns->len; ++i) {
        auto* column = static_cast<MdbColumn*>(g_ptr_array_index(table->columns, i));
        column->bind_ptr = nullptr;
        column->len_ptr = nullptr;
    }
    std::vector<std::string> values(count);
    std::vector<Cell> cells(count);
    std::string stored;
    qint64 rows = 0;
    std::size_t current = 0;
    const auto where = [&] {
        QString id;
        if (current > 0 && cells[0])
            id = QStringLiteral(" (%1 %2)")
                     .arg(m_columns.at(0),
                          QString::fromUtf8(cells[0]->data(), qsizetype(cells[0]->size())));
        return QStringLiteral("The %1 of row %2%3 of table '%4' in '%5'")
            .arg(m_columns.at(qsizetype(current)))
            .arg(rows + 1)
            .arg(id, m_name, m_path);
    };
    MemoGatherer memos(mdb, m_handle.pageCount, where);
    const std::size_t pageSize = std::size_t(mdb->fmt->pg_size);

    mdb_rewind_table(table);
    while (mdb_fetch_row(table)) {
        for (current = 0; current < count; ++current) {
            const MdbColumn* column = columns[current];
            const std::size_t start = std::size_t(std::max(column->cur_value_start, 0));
            const std::size_t length = std::size_t(std::max(column->cur_value_len, 0));
            if (start + length > pageSize)
                throw AppError(QStringLiteral("%1 cannot be read: the file is damaged. %2")
                                   .arg(where(), damagedAdvice()));
            const unsigned char* field = mdb->pg_buf + start;
            std::string& value = values[current];
            if (length == 0) {
                cells[current].reset();
                continue;
            }
            if (column->col_type == MDB_TEXT || column->col_type == MDB_MEMO) {
                std::string_view text(reinterpret_cast<const char*>(field), length);
                if (column->col_type == MDB_MEMO) {
                    memos.gather(field, length, stored);
                    text = stored;
                }
                refuseFault(decodeAccessText(text, value), where);
            } else {
                value = wholeNumber(column->col_type, field, length);
                if (value.empty())
                    throw AppError(QStringLiteral("%1 cannot be read: the file is damaged. %2")
                                       .arg(where(), damagedAdvice()));
            }
            if (value.empty())
                cells[current].reset();
            else
                cells[current].emplace(value);
        }
        onRow(cells);
        ++rows;
    }
    // A page that cannot be read ends libmdb's scan early without an error; the count the
    // table keeps tells us rows went missing.
    if (rows < qint64(table->num_rows))
        throw AppError(QStringLiteral("The table '%1' in '%2' says it holds %3 rows, but only %4 "
                                      "could be read: the file is damaged. %5")
                           .arg(m_name, m_path)
                           .arg(table->num_rows)
                           .arg(rows)
                           .arg(damagedAdvice()));
    return rows;
}

} // namespace albarium::tools
