#include "CatalogueSchema.h"

#include "AppError.h"

#include <QCoreApplication>
#include <QHash>
#include <QRegularExpression>

namespace albarium::schema {

bool isPlainIdentifier(const QString& name)
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return re.match(name).hasMatch();
}

const Column* Table::column(QStringView wanted) const
{
    for (const Column& c : columns)
        if (QStringView(c.name).compare(wanted, Qt::CaseInsensitive) == 0)
            return &c;
    return nullptr;
}

const std::vector<Table>& CatalogueSchema::tables()
{
    // To add a table: one entry here (and a view or engine statement below if it needs
    // one); the engines make it, the checks expect it, copies carry it.
    static const std::vector<Table> all = {
        {QStringLiteral("Discana"),
         {{QStringLiteral("IDDisc"), ColumnKind::Key},
          {QStringLiteral("Number"), ColumnKind::Text, 50},
          {QStringLiteral("Name"), ColumnKind::Text, 150},
          {QStringLiteral("Category"), ColumnKind::Integer},
          {QStringLiteral("Type"), ColumnKind::Integer},
          {QStringLiteral("Comment"), ColumnKind::Memo}},
         // Covers the report's reading order, so the report reads no table rows.
         {{QStringLiteral("DiscanaCategoryNumber"),
           {QStringLiteral("Category"), QStringLiteral("Number"), QStringLiteral("Name")}}},
         false},
        {QStringLiteral("CDCategory"),
         {{QStringLiteral("IDCategory"), ColumnKind::Key},
          {QStringLiteral("CategoryName"), ColumnKind::Text, 50}},
         {},
         false},
        {QStringLiteral("CDType"),
         {{QStringLiteral("IDType"), ColumnKind::Key},
          {QStringLiteral("TypeName"), ColumnKind::Text, 100}},
         {},
         false},
        // What is on each disc, one row per file, folder or link, as scanned. A disc's rows
        // are told by IDDisc; those of a deleted disc keep it negated until the delete can
        // no longer be taken back. Names are kept as the medium's bytes (they need not be
        // UTF-8) beside their text; Folded is the path as matching sees it.
        {QStringLiteral("DiscFile"),
         {{QStringLiteral("IDFile"), ColumnKind::BigKey},
          {QStringLiteral("IDDisc"), ColumnKind::Integer},
          {QStringLiteral("Parent"), ColumnKind::BigInteger},
          {QStringLiteral("Kind"), ColumnKind::Integer},
          {QStringLiteral("Size"), ColumnKind::BigInteger},
          {QStringLiteral("Modified"), ColumnKind::BigInteger},
          {QStringLiteral("RawName"), ColumnKind::Bytes},
          {QStringLiteral("Name"), ColumnKind::Memo},
          {QStringLiteral("Path"), ColumnKind::Memo},
          {QStringLiteral("Folded"), ColumnKind::Memo}},
         // One folder's entries are read without reading the rest of its disc.
         {{QStringLiteral("DiscFileFolder"), {QStringLiteral("IDDisc"), QStringLiteral("Parent")}}},
         true},
        // One row per scanned disc: where and when it was scanned, and what was found.
        {QStringLiteral("DiscScan"),
         {{QStringLiteral("IDScan"), ColumnKind::Key},
          {QStringLiteral("IDDisc"), ColumnKind::Integer},
          {QStringLiteral("Label"), ColumnKind::Memo},
          {QStringLiteral("SourceKind"), ColumnKind::Integer},
          {QStringLiteral("Source"), ColumnKind::Memo},
          {QStringLiteral("Scanned"), ColumnKind::BigInteger},
          {QStringLiteral("Files"), ColumnKind::BigInteger},
          {QStringLiteral("Folders"), ColumnKind::BigInteger},
          {QStringLiteral("TotalSize"), ColumnKind::BigInteger},
          {QStringLiteral("Unread"), ColumnKind::BigInteger}},
         {{QStringLiteral("DiscScanDisc"), {QStringLiteral("IDDisc")}}},
         true},
    };
    return all;
}

const std::vector<View>& CatalogueSchema::views()
{
    static const std::vector<View> all = {
        // Outer joins: a disc whose category or type is missing is still listed.
        {QStringLiteral("sqlCDList"),
         QStringLiteral("SELECT d.IDDisc AS IDDisc, d.Number AS Number, d.Name AS Name, "
                        "c.CategoryName AS Category, t.TypeName AS TypeName, d.Category AS "
                        "CategoryID, d.Comment AS Comment FROM Discana d LEFT JOIN CDCategory c "
                        "ON d.Category = c.IDCategory LEFT JOIN CDType t ON d.Type = t.IDType"),
         {QStringLiteral("IDDisc"), QStringLiteral("Number"), QStringLiteral("Name"),
          QStringLiteral("Category"), QStringLiteral("TypeName"), QStringLiteral("CategoryID"),
          QStringLiteral("Comment")},
         QStringLiteral("d.IDDisc")},
    };
    return all;
}

const std::vector<EngineStatement>& CatalogueSchema::engineStatements()
{
    static const std::vector<EngineStatement> all = {
        // SQLite: a trigram index over the folded paths finds a piece anywhere in them; with
        // positions kept it matches a whole piece and counts matches without reading the
        // rows. The triggers keep it in step with the rows. Nothing ranks the matches, so no
        // sizes are kept for it (they cost a third of a scan's indexing).
        {EngineName::Sqlite, QStringLiteral("DiscFile"),
         QStringLiteral(
             "CREATE VIRTUAL TABLE DiscFileSearch USING fts5(Folded, content='DiscFile', "
             "content_rowid='IDFile', tokenize='trigram case_sensitive 1', detail=full, "
             "columnsize=0)")},
        // A disc's rows go into the index in one statement; with room for a large disc's
        // trigrams in memory they are written out once, not merged again and again.
        {EngineName::Sqlite, QStringLiteral("DiscFile"),
         QStringLiteral("INSERT INTO DiscFileSearch (DiscFileSearch, rank) VALUES ('hashsize', "
                        "16777216)")},
        {EngineName::Sqlite, QStringLiteral("DiscFile"),
         QStringLiteral(
             "CREATE TRIGGER DiscFileSearchAdd AFTER INSERT ON DiscFile BEGIN INSERT "
             "INTO DiscFileSearch (rowid, Folded) VALUES (new.IDFile, new.Folded); END")},
        {EngineName::Sqlite, QStringLiteral("DiscFile"),
         QStringLiteral("CREATE TRIGGER DiscFileSearchRemove AFTER DELETE ON DiscFile BEGIN INSERT "
                        "INTO DiscFileSearch (DiscFileSearch, rowid, Folded) VALUES ('delete', "
                        "old.IDFile, old.Folded); END")},
        {EngineName::Sqlite, QStringLiteral("DiscFile"),
         QStringLiteral("CREATE TRIGGER DiscFileSearchChange AFTER UPDATE OF Folded ON DiscFile "
                        "BEGIN INSERT INTO DiscFileSearch (DiscFileSearch, rowid, Folded) VALUES "
                        "('delete', old.IDFile, old.Folded); INSERT INTO DiscFileSearch (rowid, "
                        "Folded) VALUES (new.IDFile, new.Folded); END")},
        // A deleted disc's contents are set aside with it by the database itself, so that the
        // statement that deletes a disc stays as it is; a disc put back with its own key gets
        // them back the same way. On a server the functions run with their owner's rights: a
        // role that may delete and add discs need not be allowed to change contents for it.
        {EngineName::Sqlite, QStringLiteral("DiscScan"),
         QStringLiteral("CREATE TRIGGER DiscanaContentsAside AFTER DELETE ON Discana BEGIN UPDATE "
                        "DiscFile SET IDDisc = -old.IDDisc WHERE IDDisc = old.IDDisc; UPDATE "
                        "DiscScan SET IDDisc = -old.IDDisc WHERE IDDisc = old.IDDisc; END")},
        {EngineName::Sqlite, QStringLiteral("DiscScan"),
         QStringLiteral("CREATE TRIGGER DiscanaContentsBack AFTER INSERT ON Discana BEGIN UPDATE "
                        "DiscFile SET IDDisc = new.IDDisc WHERE IDDisc = -new.IDDisc; UPDATE "
                        "DiscScan SET IDDisc = new.IDDisc WHERE IDDisc = -new.IDDisc; END")},
        {EngineName::Postgres, QStringLiteral("DiscScan"),
         QStringLiteral("CREATE FUNCTION discana_contents_aside() RETURNS trigger LANGUAGE plpgsql "
                        "SECURITY DEFINER SET search_path FROM CURRENT AS $$ BEGIN UPDATE DiscFile "
                        "SET IDDisc = -OLD.IDDisc WHERE IDDisc = OLD.IDDisc; UPDATE DiscScan SET "
                        "IDDisc = -OLD.IDDisc WHERE IDDisc = OLD.IDDisc; RETURN OLD; END $$")},
        {EngineName::Postgres, QStringLiteral("DiscScan"),
         QStringLiteral("CREATE TRIGGER DiscanaContentsAside AFTER DELETE ON Discana FOR EACH ROW "
                        "EXECUTE FUNCTION discana_contents_aside()")},
        {EngineName::Postgres, QStringLiteral("DiscScan"),
         QStringLiteral("CREATE FUNCTION discana_contents_back() RETURNS trigger LANGUAGE plpgsql "
                        "SECURITY DEFINER SET search_path FROM CURRENT AS $$ BEGIN UPDATE DiscFile "
                        "SET IDDisc = NEW.IDDisc WHERE IDDisc = -NEW.IDDisc; UPDATE DiscScan SET "
                        "IDDisc = NEW.IDDisc WHERE IDDisc = -NEW.IDDisc; RETURN NEW; END $$")},
        {EngineName::Postgres, QStringLiteral("DiscScan"),
         QStringLiteral("CREATE TRIGGER DiscanaContentsBack AFTER INSERT ON Discana FOR EACH ROW "
                        "EXECUTE FUNCTION discana_contents_back()")},
    };
    return all;
}

const Table& CatalogueSchema::table(QStringView name)
{
    for (const Table& t : tables())
        if (QStringView(t.name).compare(name, Qt::CaseInsensitive) == 0)
            return t;
    throw AppError(
        QCoreApplication::translate("CatalogueSchema", "Таблицы «%1» нет в описании каталога.")
            .arg(name));
}

const Column& CatalogueSchema::column(QStringView tableName, QStringView columnName)
{
    const Column* found = table(tableName).column(columnName);
    if (!found)
        throw AppError(QCoreApplication::translate(
                           "CatalogueSchema", "Столбца «%1» нет в таблице «%2» описания каталога.")
                           .arg(columnName, tableName));
    return *found;
}

int CatalogueSchema::width(QStringView tableName, QStringView columnName)
{
    return column(tableName, columnName).width;
}

QString CatalogueSchema::spelled(const QString& name)
{
    static const QHash<QString, QString> spellings = [] {
        QHash<QString, QString> known;
        const auto add = [&known](const QString& word) { known.insert(word.toLower(), word); };
        for (const Table& t : tables()) {
            add(t.name);
            for (const Column& c : t.columns)
                add(c.name);
        }
        for (const View& v : views()) {
            add(v.name);
            for (const QString& c : v.columns)
                add(c);
        }
        return known;
    }();
    return spellings.value(name, name);
}

} // namespace albarium::schema
