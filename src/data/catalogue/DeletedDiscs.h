#pragma once

#include <QString>
#include <QStringList>
#include <QVariantList>
#include <vector>

class QSqlDatabase;

namespace albarium {

class Connection;
class Field;

// The discs deleted in this run, newest last, each as the whole row it was, so that a
// delete can be taken back. Nothing of it is stored: the memory ends with the program.
class DeletedDiscs
{
public:
    struct Row
    {
        QStringList columns;
        QVariantList values;
        qint64 id = 0;
        bool categoryExisted = false;
        bool typeExisted = false;
        QVariant value(const QString& column) const;
    };

    // Reads the disc's whole row and deletes it (DeleteRecord) in one transaction, then
    // remembers the row. A failed delete leaves nothing remembered.
    void deleteDisc(const Field& keyField);

    bool canRestore() const { return !m_rows.empty(); }
    int count() const { return int(m_rows.size()); }
    const Row& last() const { return m_rows.back(); }

    // Puts the most recently deleted disc back, with its own id and every column as it
    // was, and returns that id. When the id is taken meanwhile, or its category or media
    // type is gone, it raises a plain message and keeps the disc restorable.
    qint64 restoreLast(Connection* connection);

    // The deletes can no longer be taken back: the contents the catalogue kept aside for
    // the deleted discs go for good.
    void forgetAll(Connection* connection);

private:
    std::vector<Row> m_rows;
};

// Adds a row with every column given, its key included: the one statement of the program
// that writes an explicit key, in the engine's words for it.
void insertWholeRow(Connection& connection, const QString& table, const QStringList& columns,
                    const QVariantList& values);

} // namespace albarium
