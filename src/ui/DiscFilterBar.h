#pragma once

#include <QPointer>
#include <QWidget>

class QAbstractItemView;
class QLabel;
class QLineEdit;

namespace albarium {

class DataSet;
class ListFilter;

// The box above the disc list that filters it as a person types, and the count of the
// discs shown of those read. Ctrl+L, or "/" in the list, puts the focus in the box; Esc
// there empties it and goes back to the list. The count is named for screen readers and
// they are told when it changes.
class DiscFilterBar : public QWidget
{
    Q_OBJECT
public:
    DiscFilterBar(DataSet* list, QAbstractItemView* grid, QWidget* parent = nullptr);

    QLineEdit* edFilter;
    QLabel* laFilterCount;
    ListFilter* filter;

    QString text() const;
    // Shows the text in the box and filters the list by it before returning, for callers
    // that go on with the filtered list at once.
    void setTextNow(const QString& text);
    void focusBox();

signals:
    // The count has changed and is being told to screen readers in these words.
    void countAnnounced(const QString& words);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showCount();

    QPointer<DataSet> m_list;
    QPointer<QAbstractItemView> m_grid;
    QString m_count;
};

} // namespace albarium
