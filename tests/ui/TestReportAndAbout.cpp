/*
 * Drives the catalogue window's report panel and About window through a UiFixture. The spreadsheet
 * launcher and the About window's URL opener are swapped for recorders, so no outside program
 * starts. The report tests check the panel's layout and that the scope choice is kept between
 * showings while the category resets. They also check the SQL that the report dataset receives,
 * and that a launcher failure gives exactly one error while the panel stays up. The About tests
 * queue a timer that closes the modal window, then inspect the reused instance, its hover colours
 * and its link clicks.
 */
#include "AboutUnit.h"
#include "AppError.h"
#include "DBControls.h"
#include "DataSet.h"
#include "DiscanafrReport.h"
#include "SpreadsheetLauncher.h"
#include "UiFixture.h"

#include <QEnterEvent>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

using namespace albarium;

namespace {

// Records what would be opened instead of starting a spreadsheet program.
class RecordingLauncher : public SpreadsheetLauncher
{
public:
    // Keeps a pointer to the caller's list, so the list must outlive the launcher; here it is the
    // test object's member.
    explicit RecordingLauncher(QStringList* opened, bool fail) : m_opened(opened), m_fail(fail) {}
    void open(const QString& file) override
    {
        // When told to fail, throws before recording anything, so the failing test sees one error
        // and an empty list.
        if (m_fail)
            throw AppError(
                QStringLiteral("No spreadsheet program could be started for %1").arg(file));
        m_opened->append(file);
    }

private:
    QStringList* m_opened;
    bool m_fail;
};

// Queues a close of the active modal widget 50 ms from now. It must be called before the action
// that opens a modal window, because that call does not return until the window is closed.
void closeModalSoon()
{
    QTimer::singleShot(50, [] {
        // The modal widget is looked up when the timer fires, not when it is queued, so it finds
        // the window opened after this call.
        if (QWidget* modal = QApplication::activeModalWidget())
            modal->close();
    });
}

} // namespace

class TestReportAndAbout : public QObject
{
    Q_OBJECT

    QStringList m_opened;

private slots:
    // The recorded list is shared by every test function, so it is emptied before each one.
    void init() { m_opened.clear(); }
    // Restores the default launcher after each test, so a recorder pointing at m_opened never
    // carries over to the next test.
    void cleanup() { SetSpreadsheetLauncher(nullptr); }

    void reportPanelStates()
    {
        UiFixture ui;
        TCDListFM* w = ui.window();
        QVERIFY(w->acExcelReport->Execute());
        TReportFR* report = w->FReportFrame;
        QVERIFY(report->isVisible());
        // The panel sits directly under tdMain, so tdMain's height gives its y offset.
        QCOMPARE(report->pos(), QPoint(0, w->tdMain->height()));
        QCOMPARE(report->laTitle->text(), QStringLiteral("Отчёт"));
        QCOMPARE(report->tbQueryGo->text(), QStringLiteral("Создать"));
        QVERIFY(report->rbAll->isChecked());
        QVERIFY(!report->cbCategory->isEnabled());
        QCOMPARE(report->cbCategory->currentText(), QStringLiteral("Программы"));
        // While the panel is shown, pnBase is disabled; both cancelling and a successful report
        // enable it again.
        QVERIFY(!w->pnBase->isEnabled());

        QTest::mouseClick(report->rbCategory, Qt::LeftButton, {}, QPoint(4, 9));
        QVERIFY(report->cbCategory->isEnabled());
        report->cbCategory->setFocus();
        QTest::keyClick(report->cbCategory, Qt::Key_Down);
        QTest::keyClick(report->cbCategory, Qt::Key_Down);
        // Starting from key 1, two Down presses move two entries and the test expects key 3.
        QCOMPARE(report->cbCategory->KeyValue().toInt(), 3);
        QTest::mouseClick(report->btnCancel, Qt::LeftButton);
        QVERIFY(w->pnBase->isEnabled());

        // The scope is kept between showings; the category goes back to 1.
        QVERIFY(w->acExcelReport->Execute());
        QVERIFY(report->rbCategory->isChecked());
        QVERIFY(report->cbCategory->isEnabled());
        QCOMPARE(report->cbCategory->KeyValue().toInt(), 1);
        QCOMPARE(report->cbCategory->currentText(), QStringLiteral("Программы"));
    }

    void reportOfOneCategoryIsOpened()
    {
        UiFixture ui;
        TCDListFM* w = ui.window();
        // Installed before the report runs, so opening the file only appends its path to m_opened.
        SetSpreadsheetLauncher(std::make_unique<RecordingLauncher>(&m_opened, false));
        QVERIFY(w->acExcelReport->Execute());
        TReportFR* report = w->FReportFrame;
        QTest::mouseClick(report->rbCategory, Qt::LeftButton, {}, QPoint(4, 9));
        QTest::mouseClick(report->tbQueryGo, Qt::LeftButton);
        // On failure, prints every collected error joined by newlines.
        QVERIFY2(ui.errors.isEmpty(), qPrintable(ui.errors.join(QLatin1Char('\n'))));
        QVERIFY(!report->isVisible());
        QVERIFY(w->pnBase->isEnabled());
        // After the workbook is written, the dataset is closed again, but its command text stays
        // for checking.
        QVERIFY(!w->taReport->Active());
        // Choosing a category adds a WHERE on CategoryID with that category's key. Here the key is
        // 1 because the combo was left on its first entry. The ORDER BY is the same as for all
        // categories.
        QCOMPARE(w->taReport->CommandText(),
                 QStringLiteral("SELECT  Number, Name, Category, CategoryID FROM sqlCDList WHERE "
                                "CategoryID = 1 ORDER BY CategoryID, Number, IDDisc"));
        QCOMPARE(m_opened.size(), 1);
        // The file exists and has data by the time the launcher gets its path.
        QVERIFY(QFileInfo(m_opened.first()).size() > 0);
        QVERIFY(m_opened.first().endsWith(QStringLiteral(".xlsx")));
    }

    void failingReportLeavesThePanelShown()
    {
        UiFixture ui;
        TCDListFM* w = ui.window();
        SetSpreadsheetLauncher(std::make_unique<RecordingLauncher>(&m_opened, true));
        QVERIFY(w->acExcelReport->Execute());
        TReportFR* report = w->FReportFrame;
        // No scope click here, so the report covers all categories and the command text below has
        // no WHERE clause.
        QTest::mouseClick(report->tbQueryGo, Qt::LeftButton);
        QCOMPARE(ui.errors.size(), 1);
        QVERIFY(ui.errors.first().contains(QStringLiteral("No spreadsheet program")));
        // On failure the panel stays visible and pnBase stays disabled. The busy cursor is removed
        // even though the launcher threw.
        QVERIFY(report->isVisible());
        QVERIFY(!w->pnBase->isEnabled());
        QVERIFY(!QApplication::overrideCursor());
        QVERIFY(report->rbAll->isChecked());
        QCOMPARE(
            w->taReport->CommandText(),
            QStringLiteral("SELECT  Number, Name, Category, CategoryID FROM sqlCDList ORDER BY "
                           "CategoryID, Number, IDDisc"));
    }

    void aboutWindow()
    {
        UiFixture ui;
        TCDListFM* w = ui.window();
        QList<QUrl> opened;
        // The lambda captures the local list by reference, so the opener is replaced by a no-op at
        // the end, before the list goes out of scope.
        TfmAbout::setUrlOpener([&](const QUrl& url) { opened << url; });
        QCOMPARE(GetAppVersion(), QStringLiteral("1.0.2.2"));
        closeModalSoon();
        QVERIFY(w->acAbout->Execute());
        QVERIFY(fmAbout);
        TfmAbout* first = fmAbout;
        QCOMPARE(first->laVersion->text(), QStringLiteral("Версия: 1.0.2.2"));
        QCOMPARE(first->windowTitle(), QStringLiteral("О программе"));
        QCOMPARE(first->laName->text(), QStringLiteral("Velmora-Albarium"));
        QVERIFY(!first->windowIcon().isNull());
        // Icons are compared through images rendered at 32 pixels.
        QCOMPARE(first->windowIcon().pixmap(32).toImage(),
                 Application()->Icon().pixmap(32).toImage());
        // Closed by the queued timer, so it is no longer visible once Execute returns.
        QVERIFY(!first->isVisible());
        QVERIFY(!QApplication::overrideCursor());

        // A second showing reuses the same window; its creation handler does not run again.
        first->laVersion->setText(QStringLiteral("marker"));
        closeModalSoon();
        QVERIFY(w->acAbout->Execute());
        QCOMPARE(fmAbout.data(), first);
        QCOMPARE(first->laVersion->text(), QStringLiteral("marker"));

        // Hover colours follow the mouse from one link to the other.
        QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
        QApplication::sendEvent(first->laWeb, &enter);
        QCOMPARE(first->laWeb->palette().color(QPalette::WindowText), QColor(255, 0, 0));
        QCOMPARE(first->laWeb->cursor().shape(), Qt::PointingHandCursor);
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(first->laWeb, &leave);
        QApplication::sendEvent(first->laMail, &enter);
        // Leaving laWeb restores its resting colour and arrow cursor, and the highlight moves to
        // laMail.
        QCOMPARE(first->laWeb->palette().color(QPalette::WindowText), QColor(0, 0, 128));
        QCOMPARE(first->laWeb->cursor().shape(), Qt::ArrowCursor);
        QCOMPARE(first->laMail->palette().color(QPalette::WindowText), QColor(255, 0, 0));

        QTest::mouseClick(first->laWeb, Qt::LeftButton);
        QTest::mouseClick(first->laMail, Qt::LeftButton);
        // The web link opens the label's text as it is. The mail link opens the label's text with
        // a mailto: prefix.
        QCOMPARE(opened, (QList<QUrl>{QUrl(first->laWeb->text()),
                                      QUrl(QStringLiteral("mailto:") + first->laMail->text())}));
        QVERIFY(first->laWeb->text().contains(QStringLiteral(".example")));

        // The About window never keeps the program alive.
        QVERIFY(first->isHidden());
        w->close();
        // Closing the main window ends the run even though the hidden About window still exists.
        QVERIFY(Application()->Terminated());
        TfmAbout::setUrlOpener([](const QUrl&) {});
    }

    void anotherFamilyWindowKeepsTheProgramRunning()
    {
        // Reset before and after, because the earlier test left Terminated set.
        Application()->resetRunState();
        UiFixture ui;
        // A second root window of the same family keeps the program running when the first is
        // closed, even while it is hidden.
        auto* second = new TBASERootFM;
        second->hide();
        ui.window()->close();
        QVERIFY(!Application()->Terminated());
        second->close();
        QVERIFY(Application()->Terminated());
        Application()->resetRunState();
    }
};

ALBARIUM_UI_TEST_MAIN(TestReportAndAbout)
#include "TestReportAndAbout.moc"
