/*
 * Reads tables of Access files through libmdb, letting libmdb locate rows and values while this
 * code decodes the bytes itself. checkHeader rejects missing, non-regular, SQLite, non-Jet, Jet 3
 * and too-short files before libmdb opens them. The constructor then loads the file's catalogue.
 * openTable matches the requested columns by case-insensitive name and type. AccessTable::read
 * walks the rows and takes each value's raw bytes from libmdb's current page buffer; texts go
 * through decodeAccessText, memos through MemoGatherer, and whole numbers through wholeNumber. All
 * tables share one Handle, which holds the libmdb handle, the page count and the memo rows read so
 * far, and every problem is raised as an AppError naming the place.
 */
#include "AccessReader.h"

#include "AppError.h"
#include "InputFile.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include "AccessRefusal.h"
#include "AccessText.h"
#include "MemoGatherer.h"

#include <QtEndian>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <mdbtools.h>
#include <unordered_set>

namespace albarium::tools {

namespace {

// Offset in a Jet 4 table definition page of the last auto-number handed out.
constexpr int kTdefAutoNumberOffset = 20;

// Lets unique_ptr release a table definition with libmdb's own free function.
struct TableDefDeleter
{
    void operator()(MdbTableDef* table) const { mdb_free_tabledef(table); }
};
using TableDefPtr = std::unique_ptr<MdbTableDef, TableDefDeleter>;

// libmdb keeps names in fixed-size arrays that need not be terminated, so strnlen stops at the
// array's capacity.
QString fixedName(const char* name, std::size_t capacity)
{
    return QString::fromUtf8(name, qsizetype(strnlen(name, capacity)));
}

// Used only in error messages; an unknown type code is shown as its number.
QString typeName(int type)
{
    switch (type) {
    case MDB_BOOL:
        return QCoreApplication::translate("AccessReader", "Логический");
    case MDB_BYTE:
        return QCoreApplication::translate("AccessReader", "Байт");
    case MDB_INT:
        return QCoreApplication::translate("AccessReader", "Целое");
    case MDB_LONGINT:
        return QCoreApplication::translate("AccessReader", "Длинное целое");
    case MDB_MONEY:
        return QCoreApplication::translate("AccessReader", "Денежный");
    case MDB_FLOAT:
        return QCoreApplication::translate("AccessReader", "Одинарное с плавающей точкой");
    case MDB_DOUBLE:
        return QCoreApplication::translate("AccessReader", "Двойное с плавающей точкой");
    case MDB_DATETIME:
        return QCoreApplication::translate("AccessReader", "Дата/время");
    case MDB_BINARY:
        return QCoreApplication::translate("AccessReader", "Двоичный");
    case MDB_TEXT:
        return QCoreApplication::translate("AccessReader", "Текстовый");
    case MDB_OLE:
        return QStringLiteral("OLE Object");
    case MDB_MEMO:
        return QCoreApplication::translate("AccessReader", "Поле MEMO");
    case MDB_REPID:
        return QCoreApplication::translate("AccessReader", "Код репликации");
    case MDB_NUMERIC:
        return QCoreApplication::translate("AccessReader", "Действительное");
    default:
        return QCoreApplication::translate("AccessReader", "тип %1").arg(type);
    }
}

bool isWholeNumber(int type)
{
    return type == MDB_BYTE || type == MDB_INT || type == MDB_LONGINT;
}

// Integer columns accept only byte, integer and long integer fields. Text columns also accept text
// and memo fields; other types, such as floating-point or date fields, are refused.
bool fits(ImportColumn::Kind kind, int type)
{
    if (kind == ImportColumn::Kind::Integer)
        return isWholeNumber(type);
    // A number where text is expected keeps its decimal digits as the text.
    return type == MDB_TEXT || type == MDB_MEMO || isWholeNumber(type);
}

// An unlisted version code is shown with its raw number.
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
        return QCoreApplication::translate("AccessReader", "неизвестная версия Access (%1)")
            .arg(version);
    }
}

// Looks at the first bytes ourselves, so that a file of another kind gets a clear answer
// instead of whatever libmdb makes of it.
void checkHeader(const QString& path)
{
    // Only a regular file is opened: a named pipe or a device would keep open() waiting.
    InputFile file(path);
    // The order matters: missing and unreadable paths get their own messages, so a file that
    // exists but was not opened can only be of another kind, such as a folder.
    if (file.kind() == PathKind::Missing)
        throw AppError(
            QCoreApplication::translate("AccessReader", "«%1» не существует.").arg(path));
    if (file.kind() == PathKind::Unreadable)
        throw AppError(QCoreApplication::translate("AccessReader", "Не удалось открыть «%1»: %2")
                           .arg(path, file.errorString()));
    if (!file.isOpen())
        throw AppError(QCoreApplication::translate("AccessReader", "«%1» — %2, а не файл Access.")
                           .arg(path, pathKindName(file.kind())));
    // Reads at most 0x20 bytes; a shorter file simply yields a shorter head.
    const QByteArray head = file.read(0x20);
    if (head.startsWith(QByteArrayLiteral("SQLite format 3\0")))
        throw AppError(QCoreApplication::translate(
                           "AccessReader",
                           "«%1» — не файл Access, а база данных SQLite: каталог такого вида "
                           "программа открывает сама (см. «albarium-db check»).")
                           .arg(path));
    // The size test guarantees that the version byte at offset 0x14, read just below, exists.
    const bool jet =
        head.size() >= 0x15 && head.startsWith(QByteArray("\0\1\0\0", 4)) && isAccessHeader(head);
    if (!jet)
        throw AppError(damagedAccessFile(path));
    if (head.at(0x14) == MDB_VER_JET3)
        throw AppError(
            QCoreApplication::translate("AccessReader",
                                        "Файл «%1» — каталог Access 97 (Jet 3), тексты которого "
                                        "нельзя прочитать надёжно. Преобразуйте его в Access 2000 "
                                        "или новее в самом Access и повторите перенос.")
                .arg(path));
    // A Jet 4 file is whole pages of 4 KiB; anything shorter than a few pages has lost its
    // catalogue.
    if (file.size() < 4 * MDB_PGSIZE)
        throw AppError(
            damagedAccessFile(path, QString(),
                              QCoreApplication::translate(
                                  "AccessReader", "Он слишком короткий для целого файла Access.")));
}

// A text that cannot be carried over whole stops the import; place names the field.
void refuseFault(TextFault fault, const QString& path, const std::function<QString()>& place)
{
    // place is a function, so the text naming the field is only built when a fault is actually
    // raised.
    switch (fault) {
    case TextFault::None:
        return;
    case TextFault::NullCharacter:
        throw AppError(
            QCoreApplication::translate("AccessReader",
                                        "Файл «%1»: %2: текст содержит нулевой символ (U+0000). "
                                        "Каталог не может его хранить: база данных не определяет, "
                                        "что делать с таким текстом, а другие программы обрывают "
                                        "текст на нём. Уберите его в Access и повторите перенос.")
                .arg(path, place()));
    case TextFault::HalfPair:
        throw AppError(QCoreApplication::translate(
                           "AccessReader", "Файл «%1»: %2: текст содержит половину символа за "
                                           "пределами основной многоязычной плоскости (одиночный "
                                           "суррогат UTF-16), то есть не символ: текст обрезан "
                                           "посреди символа или файл повреждён. Исправьте текст в "
                                           "Access и повторите перенос.")
                           .arg(path, place()));
    case TextFault::OddLength:
        throw AppError(damagedAccessFile(
            path, place(),
            QCoreApplication::translate("AccessReader", "Последний символ текста неполон.")));
    }
}

// The decimal digits of a stored whole number, or nothing when the field does not have the
// number's size.
std::string wholeNumber(int type, const unsigned char* field, std::size_t length)
{
    // The field length must match the type exactly: 1 byte for a byte, 2 for an integer, 4 for a
    // long integer. Values are read as little-endian, signed for integers, so the bytes FE FF of
    // an integer give -2.
    qint64 number = 0;
    if (type == MDB_BYTE && length == 1)
        number = field[0];
    else if (type == MDB_INT && length == 2)
        number = qFromLittleEndian<qint16>(field);
    else if (type == MDB_LONGINT && length == 4)
        number = qFromLittleEndian<qint32>(field);
    else
        return {};
    // 24 characters hold any qint64 in decimal, sign included; an empty result is treated by the
    // caller as a damaged value.
    char digits[24];
    const auto [end, error] = std::to_chars(std::begin(digits), std::end(digits), number);
    return error == std::errc() ? std::string(digits, end) : std::string();
}

} // namespace

// Owned by the reader and referenced by each table. The libmdb handle it holds is closed when the
// Handle is destroyed.
struct AccessReader::Handle
{
    MdbHandle* mdb = nullptr;
    // Whole pages only, computed from the file size when the reader opens the file.
    quint32 pageCount = 0;
    // The LVAL rows read so far, in every table: each belongs to one memo.
    std::unordered_set<quint32> memoRowsRead;
    ~Handle()
    {
        if (mdb)
            mdb_close(mdb);
    }
};

namespace {

// Pages read into libmdb's second page buffer, which leaves the page of the table's current
// row alone.
class MdbPages : public PageSource
{
public:
    // Every page call reuses the same libmdb buffer, so a returned pointer is valid only until the
    // next call.
    MdbPages(MdbHandle* mdb, quint32 pageCount) : m_mdb(mdb), m_pageCount(pageCount) {}
    quint32 pageCount() const override { return m_pageCount; }
    std::size_t pageSize() const override { return std::size_t(m_mdb->fmt->pg_size); }
    const unsigned char* page(quint32 number) override
    {
        // A short read returns nullptr instead of a partial page.
        if (mdb_read_alt_pg(m_mdb, number) != m_mdb->fmt->pg_size)
            return nullptr;
        return m_mdb->alt_pg_buf;
    }

private:
    MdbHandle* m_mdb;
    quint32 m_pageCount;
};

} // namespace

AccessReader::AccessReader(const QString& path) : m_handle(std::make_unique<Handle>()), m_path(path)
{
    // The header is checked before the environment is changed or libmdb is involved.
    checkHeader(path);
    // libmdb takes its text encoding and its options from the environment: the names of
    // tables and columns must come as UTF-8, and no option of the user's may change what
    // it reads.
    qputenv("MDB_ICONV", "UTF-8");
    qunsetenv("MDB_OPTS");
    m_handle->mdb = mdb_open(QFile::encodeName(path).constData(), MDB_NOFLAGS);
    if (!m_handle->mdb)
        throw AppError(damagedAccessFile(path));
    if (!mdb_read_catalog(m_handle->mdb, MDB_ANY) || !m_handle->mdb->catalog)
        throw AppError(damagedAccessFile(
            path, QString(),
            QCoreApplication::translate("AccessReader", "Список его таблиц не читается.")));
    // A partial trailing page is not counted; a 1 MiB file with 4096-byte pages gives 256.
    m_handle->pageCount = quint32(QFileInfo(path).size() / m_handle->mdb->fmt->pg_size);
}

AccessReader::~AccessReader() = default;

QString AccessReader::versionName() const
{
    return versionText(m_handle->mdb->f->jet_version);
}

// Keeps the libmdb table type out of the public header.
struct AccessTable::Definition
{
    TableDefPtr table;
};

std::unique_ptr<AccessTable> AccessReader::openTable(const QString& name,
                                                     const std::vector<Column>& wanted)
{
    // The table's constructor finds the table in the catalogue and reads its definition, raising
    // if either fails.
    std::unique_ptr<AccessTable> table(new AccessTable(*m_handle, m_path, name));
    GPtrArray* columns = table->m_definition->table->columns;
    for (const Column& column : wanted) {
        int found = -1;
        // The first column whose name matches, ignoring case, is taken.
        for (guint i = 0; i < columns->len && found < 0; ++i) {
            const auto* col = static_cast<const MdbColumn*>(g_ptr_array_index(columns, i));
            if (fixedName(col->name, sizeof col->name).compare(column.name, Qt::CaseInsensitive) ==
                0)
                found = int(i);
        }
        if (found < 0)
            throw AppError(
                QCoreApplication::translate("AccessReader", "В таблице %1 файла «%2» нет поля %3.")
                    .arg(name, m_path, column.name));
        const auto* col = static_cast<const MdbColumn*>(g_ptr_array_index(columns, guint(found)));
        if (!fits(column.kind, col->col_type))
            throw AppError(
                QCoreApplication::translate("AccessReader",
                                            "Поле %1 таблицы %2 файла «%3» имеет тип %4, а нужно "
                                            "%5.")
                    .arg(column.name, name, m_path, typeName(col->col_type),
                         column.kind == Kind::Integer
                             ? QCoreApplication::translate("AccessReader", "целое число")
                             : QCoreApplication::translate("AccessReader", "текст")));
        table->m_columns.append(column.name);
        // Stored one-based; read() subtracts one to index libmdb's column array. m_columns keeps
        // the order the caller asked for, not the file's order.
        table->m_columnNumbers.push_back(found + 1);
    }
    // Every file column not asked for is recorded, compared ignoring case, so the caller can see
    // what is skipped.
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
    // The whole catalogue is searched, so a real table wins over a linked table of the same name
    // wherever each appears.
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
    // Only a linked table of this name exists, which gets its own message.
    if (!entry && linked)
        throw AppError(
            QCoreApplication::translate("AccessReader",
                                        "Таблица %1 файла «%2» — ссылка на таблицу в другом файле "
                                        "Access. Перенесите тот файл.")
                .arg(name, path));
    if (!entry)
        throw AppError(QCoreApplication::translate("AccessReader",
                                                   "В файле «%1» нет таблицы %2: это не каталог "
                                                   "Velmora-Albarium.")
                           .arg(path, name));

    m_definition->table.reset(mdb_read_table(entry));
    MdbTableDef* table = m_definition->table.get();
    // A column list whose length differs from the stated column count is treated as damage.
    if (!table || !mdb_read_columns(table) || !table->columns ||
        table->columns->len != table->num_cols)
        throw AppError(damagedAccessFile(
            path, accessPlace(name),
            QCoreApplication::translate("AccessReader", "Описание таблицы не читается.")));

    // The last auto-number is taken only from a page read in full that is marked as a table page,
    // and only when positive; otherwise it stays 0.
    if (mdb_read_pg(mdb, entry->table_pg) == mdb->fmt->pg_size &&
        mdb->pg_buf[0] == MDB_PAGE_TABLE) {
        const long last = mdb_get_int32(mdb->pg_buf, kTdefAutoNumberOffset);
        if (last > 0)
            m_lastAutoNumber = last;
    }
}

AccessTable::~AccessTable() = default;

qint64 AccessTable::statedRows() const
{
    return qint64(m_definition->table->num_rows);
}

qint64 AccessTable::read(const RowHandler& onRow)
{
    MdbHandle* mdb = m_handle.mdb;
    MdbTableDef* table = m_definition->table.get();
    // Maps each requested column to libmdb's column through its stored one-based number.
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
    // values own the decoded text, and each cell is a view into its entry. The views therefore
    // stay valid only until the next row overwrites them.
    std::vector<std::string> values(count);
    std::vector<Cell> cells(count);
    // One memo buffer is reused for every memo in the table.
    std::string stored;
    qint64 rows = 0;
    // Shared with where(), so error messages name the field being decoded.
    std::size_t current = 0;
    // «таблица Discana, строка 6 (IDDisc 7), поле Comment»
    const auto where = [&] {
        QString place = accessPlace(m_name, rows + 1);
        // The first requested column serves as the row's key. It is added only once current > 0,
        // because before that cells[0] still holds the previous row.
        if (current > 0 && cells[0])
            place += QStringLiteral(" (%1 %2)")
                         .arg(m_columns.at(0),
                              QString::fromUtf8(cells[0]->data(), qsizetype(cells[0]->size())));
        return place + QCoreApplication::translate("AccessReader", ", поле %1")
                           .arg(m_columns.at(qsizetype(current)));
    };
    MdbPages pages(mdb, m_handle.pageCount);
    // Memo pages go through MdbPages into the second buffer, so the row's page in pg_buf stays
    // intact while a memo is gathered.
    MemoGatherer memos(pages, m_handle.memoRowsRead, m_path, where);
    const std::size_t pageSize = std::size_t(mdb->fmt->pg_size);

    // Rewinds first, so every call starts again at the first row.
    mdb_rewind_table(table);
    while (mdb_fetch_row(table)) {
        // A damaged page map can hand out the same pages again and again.
        if (rows >= qint64(table->num_rows))
            throw AppError(damagedAccessFile(
                m_path, accessPlace(m_name, rows + 1),
                QCoreApplication::translate("AccessReader",
                                            "В таблице больше строк, чем она указывает (%1).")
                    .arg(table->num_rows)));
        for (current = 0; current < count; ++current) {
            const MdbColumn* column = columns[current];
            // Negative offsets or lengths from libmdb are clamped to 0 before the bounds test.
            const std::size_t start = std::size_t(std::max(column->cur_value_start, 0));
            const std::size_t length = std::size_t(std::max(column->cur_value_len, 0));
            // For example, a value starting at 4090 with length 10 on a 4096-byte page is refused.
            if (start + length > pageSize)
                throw AppError(damagedAccessFile(
                    m_path, where(),
                    QCoreApplication::translate("AccessReader",
                                                "Значение выходит за границы страницы.")));
            const unsigned char* field = mdb->pg_buf + start;
            std::string& value = values[current];
            // A Null and an empty value both arrive with length 0 and become no value.
            if (length == 0) {
                cells[current].reset();
                continue;
            }
            if (column->col_type == MDB_TEXT || column->col_type == MDB_MEMO) {
                std::string_view text(reinterpret_cast<const char*>(field), length);
                // For a memo the field holds only its reference; gather assembles the full bytes
                // into stored, and those are then decoded.
                if (column->col_type == MDB_MEMO) {
                    memos.gather(field, length, stored);
                    text = stored;
                }
                refuseFault(decodeAccessText(text, value), m_path, where);
            } else {
                value = wholeNumber(column->col_type, field, length);
                if (value.empty())
                    throw AppError(damagedAccessFile(
                        m_path, where(),
                        QCoreApplication::translate("AccessReader",
                                                    "Число хранится в неверном размере.")));
            }
            // Decoded text can still be empty, which is also passed on as no value.
            if (value.empty())
                cells[current].reset();
            else
                cells[current].emplace(value);
        }
        onRow(cells);
        // Counted only after onRow, so where() reports rows numbered from 1.
        ++rows;
    }
    // A page that cannot be read ends libmdb's scan early without an error; the count the
    // table keeps tells us rows went missing.
    if (rows < qint64(table->num_rows))
        throw AppError(damagedAccessFile(
            m_path, accessPlace(m_name, rows + 1),
            QCoreApplication::translate(
                "AccessReader", "Таблица указывает %1 строк, а прочитать удалось только %2.")
                .arg(table->num_rows)
                .arg(rows)));
    return rows;
}

} // namespace albarium::tools
