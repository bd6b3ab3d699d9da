#pragma once

#include <QString>
#include <QStringList>

#include <vector>

namespace albarium::schema {

// A name that may go into a statement bare: letters, digits and '_', not a digit first.
bool isPlainIdentifier(const QString& name);

// What a column keeps; each engine spells it in its own types.
enum class ColumnKind
{
    Key,        // the table's own row number, filled in by the database on insert
    BigKey,     // the same, for a table that may hold billions of rows
    Integer,    // a whole number of 32 bits, or nothing
    BigInteger, // a whole number of 64 bits, or nothing
    Text,       // a text of at most `width` characters, or nothing
    Memo,       // a text of any length, or nothing
    Bytes,      // raw bytes, kept exactly, or nothing
};

struct Column
{
    QString name;
    ColumnKind kind = ColumnKind::Text;
    int width = 0; // characters, for Text

    bool isKey() const { return kind == ColumnKind::Key || kind == ColumnKind::BigKey; }
    bool isText() const { return kind == ColumnKind::Text || kind == ColumnKind::Memo; }
    bool isInteger() const { return !isText() && kind != ColumnKind::Bytes; }
};

// The engines that render the description.
enum class EngineName
{
    Sqlite,
    Postgres,
};

struct Index
{
    QString name;
    QStringList columns;
};

// A statement only one engine runs after making the tables (a trigger, an index of a kind
// only it has).
struct EngineStatement
{
    EngineName engine;
    QString table; // made with this table
    QString sql;
};

struct Table
{
    QString name;
    std::vector<Column> columns; // the key first
    std::vector<Index> indexes;
    // A catalogue made before the table existed is still usable without it; the table is
    // added where the catalogue may be changed, when first needed.
    bool optional = false;

    const Column& key() const { return columns.front(); }
    const Column* column(QStringView name) const;
};

// A view over the tables: its SELECT in standard SQL, and the columns it gives.
struct View
{
    QString name;
    QString select;
    QStringList columns;
    // The order of a plain read where the engine keeps no order of insertion of its own.
    QString insertionOrder;
};

// The catalogue's structure, stated once: the engines make their statements from it, the
// checks read what they expect from it, and a copy knows from it what to carry.
class CatalogueSchema
{
public:
    // The tables in the order they are made and checked.
    static const std::vector<Table>& tables();
    static const std::vector<View>& views();
    static const std::vector<EngineStatement>& engineStatements();

    // Raises for a name that is not in the description: a typing error in the program.
    static const Table& table(QStringView name);
    static const Column& column(QStringView table, QStringView column);
    // The declared width of a text column in characters.
    static int width(QStringView table, QStringView column);

    // A name folded to lower case by a server, spelled back as the description spells it.
    static QString spelled(const QString& name);
};

} // namespace albarium::schema
