/*
 * Puts a filter box and a count label in one row. Typed text goes to the ListFilter, while
 * setTextNow fills the box silently and asks the filter to apply the text at once. One event
 * filter watches both the box and the grid for keys that move the focus between them. The count is
 * recomputed on four DataSet signals. Only a changed count updates the label and its accessible
 * name, sends a name change event and emits countAnnounced.
 */
#include "DiscFilterBar.h"

#include "Application.h"
#include "DataSet.h"
#include "ListFilter.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QShortcut>
#include <QSignalBlocker>

namespace albarium {

DiscFilterBar::DiscFilterBar(DataSet* list, QAbstractItemView* grid, QWidget* parent)
    : QWidget(parent), edFilter(new QLineEdit(this)), laFilterCount(new QLabel(this)),
      filter(new ListFilter(list, this)), m_list(list), m_grid(grid)
{
    setObjectName(QStringLiteral("pnFilter"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 2, 4, 2);
    layout->setSpacing(6);

    edFilter->setObjectName(QStringLiteral("edFilter"));
    edFilter->setPlaceholderText(QCoreApplication::translate("DiscFilterBar", "Фильтр"));
    edFilter->setClearButtonEnabled(true);
    edFilter->setAccessibleName(
        QCoreApplication::translate("DiscFilterBar", "Фильтр списка дисков"));
    edFilter->setToolTip(QCoreApplication::translate(
        "DiscFilterBar", "Показать диски, в номере, названии, типе носителя или "
                         "комментарии которых есть все введённые слова (Ctrl+L)"));
    layout->addWidget(edFilter, 1);

    laFilterCount->setObjectName(QStringLiteral("laFilterCount"));
    laFilterCount->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    laFilterCount->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(laFilterCount);

    connect(edFilter, &QLineEdit::textChanged, this,
            [this](const QString& typed) { guarded([this, &typed] { filter->setText(typed); }); });
    edFilter->installEventFilter(this);
    if (grid)
        grid->installEventFilter(this);

    auto* focusKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_L), this);
    // Works from anywhere in the window, not only from the bar.
    focusKey->setContext(Qt::WindowShortcut);
    connect(focusKey, &QShortcut::activated, this, &DiscFilterBar::focusBox);

    // All four signals share one signature, so one loop connects them to showCount.
    for (auto signal :
         {&DataSet::afterOpen, &DataSet::afterClose, &DataSet::refiltered, &DataSet::afterScroll})
        connect(list, signal, this, &DiscFilterBar::showCount);
    // Shows the count before any of those signals fires.
    showCount();
}

QString DiscFilterBar::text() const
{
    return edFilter->text();
}

void DiscFilterBar::setTextNow(const QString& text)
{
    {
        // Blocking textChanged keeps the typing path from also running for this text. The blocker
        // ends with this scope, before the filter is applied.
        const QSignalBlocker quiet(edFilter);
        edFilter->setText(text);
    }
    filter->setTextNow(text);
}

void DiscFilterBar::focusBox()
{
    edFilter->setFocus(Qt::ShortcutFocusReason);
    // Selecting the old text lets the next keys replace it.
    edFilter->selectAll();
}

bool DiscFilterBar::eventFilter(QObject* watched, QEvent* event)
{
    // The list's texts are folded while the person starts to type.
    if (watched == edFilter && event->type() == QEvent::FocusIn && m_list)
        m_list->prepareFoldedRows();
    if (event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    // Keypad and Shift are ignored, so keypad Enter or Shift+Down act like the plain keys.
    const Qt::KeyboardModifiers modifiers =
        key->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier);
    if (watched == edFilter && modifiers == Qt::NoModifier && m_grid) {
        if (key->key() == Qt::Key_Escape) {
            // Clearing the box fires textChanged, which filters the list by the empty text.
            edFilter->clear();
            m_grid->setFocus(Qt::OtherFocusReason);
            return true;
        }
        // Down to the list, as a search box in other programs does.
        if (key->key() == Qt::Key_Down || key->key() == Qt::Key_Return ||
            key->key() == Qt::Key_Enter) {
            m_grid->setFocus(Qt::OtherFocusReason);
            return true;
        }
    }
    // Matched by the typed character, so any layout that produces "/" works, with or without
    // Shift. Taking the key keeps it out of the grid's own keyboard search.
    if (watched == m_grid && key->text() == QStringLiteral("/") &&
        (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) == 0) {
        focusBox();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void DiscFilterBar::showCount()
{
    const QLocale locale;
    // A closed or destroyed DataSet shows 0 of 0.
    const int shown = m_list && m_list->Active() ? m_list->RecordCount() : 0;
    const int read = m_list && m_list->Active() ? m_list->snapshotRowCount() : 0;
    const QString count = locale.toString(shown) +
                          QCoreApplication::translate("DiscFilterBar", " из ") +
                          locale.toString(read);
    // An unchanged count returns here, so afterScroll and the other signals do not make screen
    // readers repeat it.
    if (count == m_count)
        return;
    m_count = count;
    laFilterCount->setText(count);
    const QString words = QCoreApplication::translate("DiscFilterBar", "Показано дисков: ") + count;
    laFilterCount->setAccessibleName(words);
    // Said aloud once the list shows other discs, wherever the focus is.
    QAccessibleEvent changed(laFilterCount, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&changed);
    // countAnnounced carries the same words that were given to the label's accessible name.
    emit countAnnounced(words);
}

} // namespace albarium
