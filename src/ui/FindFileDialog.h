#pragma once

#include "FileSearchWorker.h"

#include <QDialog>

#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QStandardItemModel;
class QTableView;
class QTimer;

namespace albarium {

class Connection;

// Finds a file on any disc as the user types: the discs and paths that hold the text,
// letter case ignored. Choosing a result closes the box with the result chosen. The search
// runs in the background: the results of the text last typed replace the ones shown when
// they come.
class FindFileDialog : public QDialog
{
    Q_OBJECT
public:
    // At most this many results are listed; the count says how many there are.
    static constexpr int kShownLimit = 1000;
    // Matches are counted up to this many; beyond, the count says "more than".
    static constexpr qint64 kCountLimit = 100000;
    // Typing goes on without waiting: a search starts once the keys pause this long.
    static constexpr int kTypingPauseMs = 50;
    // Shorter pieces cannot be looked up in the index: each would read every path of the
    // catalogue, keystroke after keystroke.
    static constexpr int kShortestPiece = 3;

    struct Choice
    {
        qint64 disc = 0;
        qint64 entry = 0;
    };

    explicit FindFileDialog(Connection* connection, QWidget* parent = nullptr);
    ~FindFileDialog() override;

    std::optional<Choice> chosen() const { return m_chosen; }

    QLineEdit* edText;
    QLabel* stCount;
    QTableView* grFound;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void search();
    void showAnswer(FileSearchWorker::Answer answer);
    void showCount(const FileSearchResult& result);
    void choose(int row);

    QStandardItemModel* m_found;
    QTimer* m_pause;
    std::optional<Choice> m_chosen;
    std::unique_ptr<FileSearchWorker> m_worker;
    // The search whose files are awaited (0: none), and whether Enter waits for them; then
    // the search whose count is awaited for files already shown.
    quint64 m_awaited = 0;
    bool m_chooseWhenFound = false;
    quint64 m_counting = 0;
};

} // namespace albarium
