#pragma once

#include "FilterWords.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QThreadPool>
#include <atomic>
#include <deque>
#include <memory>
#include <vector>

namespace albarium {

class DataSet;
class FoldedRows;

// The list's filter as a person types it. The rows are looked for on a thread of its own
// over the snapshot's folded texts, which nothing changes once made, so the window never
// waits: each newer text stops the older work, and only the newest text's rows are shown
// (a generation number tells a late answer from the newest one). Recent answers are kept
// for Backspace, and typing on only looks at the rows an earlier answer let through.
class ListFilter : public QObject
{
    Q_OBJECT
public:
    explicit ListFilter(DataSet* dataSet, QObject* parent = nullptr);
    ~ListFilter() override;

    // Starts showing the rows that hold what was typed; returns at once.
    void setText(const QString& typed);
    // The same on this thread, for a caller that goes on with the rows at once.
    void setTextNow(const QString& typed);
    QString text() const { return m_text; }
    // Whether the rows for the newest text are still being looked for.
    bool busy() const { return m_busy; }

signals:
    // The rows for the newest text are shown.
    void shown();

private:
    struct Answer
    {
        FilterWords words;
        std::shared_ptr<const FoldedRows> over;
        std::shared_ptr<const std::vector<int>> rows;
    };

    void stopWork();
    void finished(quint64 generation, const Answer& answer);
    void remember(const Answer& answer);
    // The smallest set of rows known to hold every row these words let through.
    // `held` becomes the words those rows were chosen by.
    std::shared_ptr<const std::vector<int>>
    narrowestWithin(const FilterWords& words, const FoldedRows* over, FilterWords& held) const;

    QPointer<DataSet> m_dataSet;
    QString m_text;
    quint64 m_generation = 0;
    bool m_busy = false;
    std::shared_ptr<std::atomic<bool>> m_stop;
    std::deque<Answer> m_answers;
    // Last: its threads end before the members they use.
    QThreadPool m_pool;
};

} // namespace albarium
