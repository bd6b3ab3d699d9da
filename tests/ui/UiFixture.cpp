/*
 * Builds a test fixture around the catalogue window. The constructor fills a temporary catalogue
 * with sample discs, installs hooks that record message boxes and errors in the fixture's lists,
 * points the data module's connection at that catalogue and opens it, and then shows the window.
 * The destructor deletes the window and the module before clearing the shared command and both
 * hooks. Helpers read the window's disc list row by row, and tooltipOf asks a view for a cell's
 * tooltip by sending it a help event.
 */
#include "UiFixture.h"

#include "CommonADO.h"
#include "DataSet.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHelpEvent>
#include <QTest>
#include <QToolTip>

using namespace albarium;

UiFixture::UiFixture() : m_catalogue(std::make_unique<testsupport::TempCatalogue>())
{
    // The rows leave gaps in IDDisc and include a NULL name, type and comment, an empty comment, a
    // two-line comment and category 99, so tests can meet each of these cases.
    m_catalogue->exec(
        QStringLiteral("INSERT INTO Discana (IDDisc, Number, Name, Category, Type, Comment) VALUES "
                       "(1, '007', 'Microsoft Office 2000', 1, 1, 'Установочный диск.\r\nСерийный "
                       "номер — на коробке.'),"
                       "(2, '9', 'Герои Меча и Магии III', 2, 2, 'Полная версия, 2 диска'),"
                       "(4, '10', 'Фильм: Брат 2', 4, 3, ''),"
                       "(5, '1-2', NULL, 3, 1, 'Диск без названия'),"
                       "(6, 'A-15', 'Photoshop 7.0 и шрифты', 4, NULL, NULL),"
                       "(7, '11', 'Кино — Группа крови (MP3)', 3, 1, 'Альбом 1988 года'),"
                       "(9, '12', 'Старые документы', 5, 4, 'Сканы, письма; разное'),"
                       "(11, '14', 'Unknown category disc', 99, 3, 'Категория 99 не существует')"));
    // The hooks are installed before the module and window exist, so messages raised while these
    // are built are recorded too.
    MessageDialogs::setHook(
        [this](MessageDialogs::Kind kind, const QString& title, const QString& text) {
            messages.append({kind, title, text});
        });
    TApplication::setErrorHook([this](const QString& message) { errors.append(message); });

    m_module = new TdmMain(Application());
    // The connection string has to name the temporary catalogue before the connection is opened.
    m_module->cnGeneral->setConnectionString(
        Connection::buildConnectionString(m_catalogue->path()));
    m_module->cnGeneral->setConnected(true);
    reopenWindow();
}

void UiFixture::reopenWindow()
{
    TCDListFM* window = nullptr;
    Application()->CreateForm(window);
    // Held in a QPointer, so it turns null if the window is deleted elsewhere, and the
    // destructor's delete then does nothing.
    m_window = window;
    m_window->show();
    if (!QTest::qWaitForWindowExposed(m_window))
        qWarning("the catalogue window was not exposed");
}

bool UiFixture::activate() const
{
    m_window->activateWindow();
    return QTest::qWaitForWindowActive(m_window);
}

UiFixture::~UiFixture()
{
    // The window goes before the module. The hooks capture this, so they are cleared before the
    // fixture's lists are destroyed.
    delete m_window.data();
    delete m_module;
    detail::ResetSharedCommand();
    MessageDialogs::setHook({});
    TApplication::setErrorHook({});
}

int UiFixture::currentId() const
{
    // Reads the field at the list's current record.
    return m_window->taCDList->FieldByName(QStringLiteral("IDDisc")).AsInteger();
}

QStringList UiFixture::listedNumbers() const
{
    return listed(QStringLiteral("Number"));
}

QStringList UiFixture::listed(const QString& column) const
{
    QStringList values;
    const DataSet* list = m_window->taCDList;
    const int at = list->fieldIndex(column);
    // Rows are read by index in the list's order, and RecordCount bounds the loop, so an empty
    // list gives an empty result.
    for (int row = 0; row < list->RecordCount(); ++row)
        values << list->value(row, at).toString();
    return values;
}

QString tooltipOf(QAbstractItemView* view, int row, int column)
{
    // A tooltip fades out after a moment; the next one is asked for once it is gone.
    QToolTip::hideText();
    // If the old tooltip never hides, a marker text is returned so that a test cannot mistake the
    // old tooltip for the new one.
    if (!QTest::qWaitFor([] { return !QToolTip::isVisible(); }))
        return QStringLiteral("<a tooltip stays>");
    const QModelIndex index = view->model()->index(row, column);
    // The cell is scrolled into view first, since its visual rectangle is needed for the event's
    // viewport point, and the global point is mapped from that point.
    view->scrollTo(index);
    const QPoint at = view->visualRect(index).center();
    QHelpEvent help(QEvent::ToolTip, at, view->viewport()->mapToGlobal(at));
    QApplication::sendEvent(view->viewport(), &help);
    // sendEvent delivers the event before it returns, so visibility is checked at once.
    return QToolTip::isVisible() ? QToolTip::text() : QString();
}
