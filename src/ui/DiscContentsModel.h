#pragma once

#include "DiscContents.h"

#include <QAbstractItemModel>
#include <QCollator>
#include <QIcon>
#include <QPointer>

#include <memory>
#include <optional>
#include <vector>

namespace albarium {

class Connection;

// A disc's files as a tree, read one folder at a time: the first level when a disc is
// shown, a folder's entries when it is opened. A disc of a million entries costs what its
// open folders hold. Folders come first, then the rest, each in natural order.
class DiscContentsModel : public QAbstractItemModel
{
    Q_OBJECT
public:
    enum Column
    {
        NameColumn,
        SizeColumn,
        ModifiedColumn,
        ColumnCount
    };
    // The entry's key, for finding it again.
    static constexpr int EntryIdRole = Qt::UserRole + 1;
    // The entry's path inside the medium.
    static constexpr int PathRole = Qt::UserRole + 2;

    explicit DiscContentsModel(QObject* parent = nullptr);
    ~DiscContentsModel() override;

    // Shows the disc's first level (the disc must have been scanned); nothing without a disc.
    void setDisc(Connection* connection, std::optional<qint64> disc);
    std::optional<qint64> disc() const { return m_disc; }

    // The entry's place in the tree, its folders read on the way; invalid when the entry is
    // not on the disc shown.
    QModelIndex indexOfEntry(qint64 id);

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

private:
    struct Node
    {
        ContentRow entry;
        Node* parent = nullptr;
        int position = 0;
        bool fetched = false;
        std::vector<std::unique_ptr<Node>> children;
    };

    Node* nodeOf(const QModelIndex& index) const;
    QModelIndex indexOfNode(const Node* node) const;
    // Reads the folder's entries into the tree (once).
    void fetch(Node* node);
    std::vector<std::unique_ptr<Node>> readChildren(Node* folder);

    QPointer<Connection> m_connection;
    std::optional<qint64> m_disc;
    std::unique_ptr<Node> m_root;
    QCollator m_collator;
    struct Icons
    {
        QIcon folder;
        QIcon link;
        QIcon file;
    };
    mutable std::optional<Icons> m_icons;
};

} // namespace albarium
