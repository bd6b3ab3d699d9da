#pragma once

#include <QWidget>

#include <optional>

class QLabel;
class QTreeView;

namespace albarium {

class Connection;
class DiscContentsModel;

// The details' page of what is on the selected disc: how and when it was scanned, and its
// files as a tree that reads a folder only when it is opened.
class DiscContentsPage : public QWidget
{
    Q_OBJECT
public:
    explicit DiscContentsPage(QWidget* parent = nullptr);

    // Reads the disc's summary and its first level; nothing without a disc.
    void showDisc(Connection* connection, std::optional<qint64> disc);
    // Opens the folders down to the entry and makes it the current one; false when the
    // entry is not on the disc shown.
    bool selectEntry(qint64 id);

    QLabel* stSummary;
    QTreeView* tvContents;
    DiscContentsModel* contentsModel;
};

} // namespace albarium
