/*
 * Holds a disc's entries as a tree of nodes under a hidden root node, whose children are the
 * disc's top level. Each node owns its children, knows its parent and its row among them, and has
 * a flag that says whether its entries have been read. setDisc builds a new root and reads its
 * first level, and the view later reads each folder through canFetchMore and fetchMore when the
 * folder is opened. Every model index carries its node's address as its internal pointer, so any
 * index stops being usable once setDisc replaces the tree. indexOfEntry looks up an entry's chain
 * of parents, then reads each folder on the way down to it.
 */
#include "DiscContentsModel.h"

#include "Application.h"
#include "Connection.h"
#include "DataSize.h"
#include "DisplayOrder.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDateTime>
#include <QLocale>
#include <QStyle>

#include <algorithm>
#include <numeric>

namespace albarium {

DiscContentsModel::DiscContentsModel(QObject* parent)
    : QAbstractItemModel(parent), m_collator(listCollator())
{
}

DiscContentsModel::~DiscContentsModel() = default;

void DiscContentsModel::setDisc(Connection* connection, std::optional<qint64> disc)
{
    // The new root is filled before the reset, so the old tree stays on show while the query runs.
    // It is marked read, so the view never asks to fetch it.
    auto root = std::make_unique<Node>();
    root->entry.kind = ContentKind::Folder;
    root->fetched = true;
    m_connection = connection;
    // Without a connection the disc is dropped as well, so any disc kept here came with a
    // connection.
    m_disc = connection ? disc : std::nullopt;
    std::vector<std::unique_ptr<Node>> children;
    if (m_disc) {
        try {
            // The root has no parent, so readChildren asks for the disc's top level.
            children = readChildren(root.get());
        } catch (...) {
            // A disc whose entries cannot be read shows nothing rather than another disc's.
            beginResetModel();
            // On a failed read the model is emptied and its disc is cleared before the error is
            // passed on, so the caller sees an empty model rather than the previous disc.
            m_root.reset();
            m_disc.reset();
            endResetModel();
            throw;
        }
    }
    beginResetModel();
    root->children = std::move(children);
    // With no disc the root is null. nodeOf then returns null for the invalid index, which
    // rowCount and hasChildren count as no rows.
    m_root = m_disc ? std::move(root) : nullptr;
    endResetModel();
}

// Returns the folder's direct entries in display order. Folders come first, then the rest by
// collation key, then by rawName, and finally in query order because the sort is stable. For
// example, a folder "zeta" comes before a file "alpha".
std::vector<std::unique_ptr<DiscContentsModel::Node>> DiscContentsModel::readChildren(Node* folder)
{
    std::vector<std::unique_ptr<Node>> nodes;
    if (!m_connection || !m_disc)
        return nodes;
    // Only the root has no parent, so an empty id asks for the top level and any other folder
    // passes its own entry id.
    const std::optional<qint64> id =
        folder->parent ? std::optional<qint64>(folder->entry.id) : std::nullopt;
    std::vector<ContentRow> rows = DiscContents::children(*m_connection, *m_disc, id);
    // A folder may hold a hundred thousand names: each is turned into its key once.
    std::vector<QCollatorSortKey> keys;
    keys.reserve(rows.size());
    for (const ContentRow& row : rows)
        keys.push_back(m_collator.sortKey(row.name));
    // Indices are sorted rather than rows, so each ContentRow is moved just once, into its node.
    std::vector<std::size_t> order(rows.size());
    std::iota(order.begin(), order.end(), std::size_t(0));
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        const bool folderA = rows[a].kind == ContentKind::Folder;
        const bool folderB = rows[b].kind == ContentKind::Folder;
        if (folderA != folderB)
            return folderA;
        const int byName = keys[a].compare(keys[b]);
        if (byName != 0)
            return byName < 0;
        return rows[a].rawName < rows[b].rawName;
    });
    nodes.reserve(rows.size());
    for (std::size_t at = 0; at < order.size(); ++at) {
        auto node = std::make_unique<Node>();
        node->entry = std::move(rows[order[at]]);
        node->parent = folder;
        // The position must equal the node's index in its parent's children, because indexOfNode
        // builds indexes from it.
        node->position = int(at);
        // Only folders need reading, so every other kind is marked read at once and never shows an
        // expander.
        node->fetched = node->entry.kind != ContentKind::Folder;
        nodes.push_back(std::move(node));
    }
    return nodes;
}

void DiscContentsModel::fetch(Node* node)
{
    if (node->fetched)
        return;
    // Marked first: a folder that failed to read is not asked for again on every repaint.
    node->fetched = true;
    std::vector<std::unique_ptr<Node>> children = readChildren(node);
    // Taken before the rows are inserted. For the root it is the invalid index, which is the
    // parent of the top-level rows.
    const QModelIndex at = indexOfNode(node);
    // An empty folder inserts no rows. hasChildren now answers false, though, so the view must
    // redraw its row.
    if (children.empty()) {
        // The folder's mark for opening goes away.
        emit dataChanged(at, at);
        return;
    }
    // If readChildren throws above, the node keeps no children and stays marked read.
    beginInsertRows(at, 0, int(children.size()) - 1);
    node->children = std::move(children);
    endInsertRows();
}

// Collects the entry and its ancestors up to the top level by querying each parent. The list is
// then walked from the root, reading each folder on the way. For example, entry 42 in folder 7 in
// top-level folder 3 gives the chain [42, 7, 3], walked as root, 3, 7, 42.
QModelIndex DiscContentsModel::indexOfEntry(qint64 id)
{
    if (!m_root || !m_connection || !m_disc)
        return {};
    std::vector<qint64> chain;
    std::optional<ContentRow> entry = DiscContents::entry(*m_connection, id);
    if (!entry || entry->disc != *m_disc)
        return {};
    chain.push_back(entry->id);
    // One query per level. A missing ancestor gives the invalid index.
    while (entry && entry->parent) {
        entry = DiscContents::entry(*m_connection, *entry->parent);
        if (!entry)
            return {};
        chain.push_back(entry->id);
    }
    Node* node = m_root.get();
    for (auto step = chain.rbegin(); step != chain.rend(); ++step) {
        // Does nothing for folders already read. Read errors reach the caller here, because this
        // path does not go through guarded.
        fetch(node);
        const auto found = std::find_if(
            node->children.begin(), node->children.end(),
            [&](const std::unique_ptr<Node>& child) { return child->entry.id == *step; });
        if (found == node->children.end())
            return {};
        node = found->get();
    }
    return indexOfNode(node);
}

DiscContentsModel::Node* DiscContentsModel::nodeOf(const QModelIndex& index) const
{
    // The invalid index stands for the root, which is null when no disc is shown.
    if (!index.isValid())
        return m_root.get();
    return static_cast<Node*>(index.internalPointer());
}

QModelIndex DiscContentsModel::indexOfNode(const Node* node) const
{
    // Both the root and null map to the invalid index.
    if (!node || !node->parent)
        return {};
    return createIndex(node->position, 0, const_cast<Node*>(node));
}

QModelIndex DiscContentsModel::index(int row, int column, const QModelIndex& parent) const
{
    // hasIndex checks the row against rowCount, so the children lookup below stays in range.
    if (!hasIndex(row, column, parent))
        return {};
    const Node* node = nodeOf(parent);
    return createIndex(row, column, node->children[std::size_t(row)].get());
}

QModelIndex DiscContentsModel::parent(const QModelIndex& child) const
{
    if (!child.isValid())
        return {};
    // A top-level node's parent is the root, which gives the invalid index.
    return indexOfNode(nodeOf(child)->parent);
}

int DiscContentsModel::rowCount(const QModelIndex& parent) const
{
    // Only column 0 has children, as a tree view expects.
    if (parent.column() > 0)
        return 0;
    const Node* node = nodeOf(parent);
    return node ? int(node->children.size()) : 0;
}

int DiscContentsModel::columnCount(const QModelIndex&) const
{
    return ColumnCount;
}

bool DiscContentsModel::hasChildren(const QModelIndex& parent) const
{
    if (parent.column() > 0)
        return false;
    const Node* node = nodeOf(parent);
    if (!node)
        return false;
    // A folder not yet read claims to have children, so the view draws an expander and calls
    // fetchMore when it is opened. Once it has been read, only a folder with entries keeps the
    // expander.
    return !node->fetched || !node->children.empty();
}

bool DiscContentsModel::canFetchMore(const QModelIndex& parent) const
{
    if (parent.column() > 0)
        return false;
    const Node* node = nodeOf(parent);
    return node && !node->fetched;
}

void DiscContentsModel::fetchMore(const QModelIndex& parent)
{
    Node* node = nodeOf(parent);
    // The read runs inside guarded rather than letting an error escape into the view's call.
    if (node)
        guarded([this, node] { fetch(node); });
}

Qt::ItemFlags DiscContentsModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags result = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // Set only once a node is known to be empty. Folders not yet read keep their expander.
    if (nodeOf(index)->fetched && nodeOf(index)->children.empty())
        result |= Qt::ItemNeverHasChildren;
    return result;
}

QVariant DiscContentsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    const ContentRow& entry = nodeOf(index)->entry;
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case NameColumn:
            return entry.name;
        case SizeColumn:
            // Folders and links show no size.
            if (entry.kind != ContentKind::File)
                return QString();
            return dataSize(entry.size);
        case ModifiedColumn:
            // A time of 0 shows as blank. Other values are seconds since the epoch in UTC, shown
            // in local time.
            if (entry.modified == 0)
                return QString();
            return QLocale().toString(
                QDateTime::fromSecsSinceEpoch(entry.modified, Qt::UTC).toLocalTime(),
                QLocale::ShortFormat);
        default:
            return {};
        }
        return {};
    case Qt::ToolTipRole:
        // The size cell's tooltip gives byteCount of the size, while the cell itself shows
        // dataSize. The name's tooltip is the full path.
        if (index.column() == SizeColumn && entry.kind == ContentKind::File)
            return byteCount(entry.size);
        if (index.column() == NameColumn)
            return entry.path;
        return {};
    case Qt::DecorationRole: {
        // Icons need a QApplication and its style. Under a plain QCoreApplication no icon is
        // given.
        if (index.column() != NameColumn ||
            !qobject_cast<QApplication*>(QCoreApplication::instance()))
            return {};
        // The style reads its icons from files each time it is asked: once per model.
        if (!m_icons) {
            QStyle* style = QApplication::style();
            m_icons = Icons{style->standardIcon(QStyle::SP_DirIcon),
                            style->standardIcon(QStyle::SP_FileLinkIcon),
                            style->standardIcon(QStyle::SP_FileIcon)};
        }
        // Any kind other than folder or link gets the file icon.
        switch (entry.kind) {
        case ContentKind::Folder:
            return m_icons->folder;
        case ContentKind::Link:
            return m_icons->link;
        default:
            return m_icons->file;
        }
    }
    case Qt::TextAlignmentRole:
        if (index.column() == SizeColumn)
            return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
        return {};
    case EntryIdRole:
        return entry.id;
    case PathRole:
        return entry.path;
    default:
        return {};
    }
}

QVariant DiscContentsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Only the horizontal header's display text is given, translated.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case NameColumn:
        return QCoreApplication::translate("DiscContentsModel", "Имя");
    case SizeColumn:
        return QCoreApplication::translate("DiscContentsModel", "Размер");
    case ModifiedColumn:
        return QCoreApplication::translate("DiscContentsModel", "Изменён");
    default:
        return {};
    }
}

} // namespace albarium
