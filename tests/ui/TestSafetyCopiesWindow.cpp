#include "Application.h"
#include "CDfmList.h"
#include "CommonADO.h"
#include "MessageDialogs.h"
#include "ProgramInfo.h"
#include "SafetyCopies.h"
#include "SafetyCopyWorker.h"
#include "SqliteBackup.h"
#include "TestSupport.h"
#include "VelmoraRegistry.h"
#include "dbpath/SafetyCopiesFM.h"
#include "dmBase.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocale>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

using namespace albarium;

namespace {

QStringList stagedIn(const QString& folder)
{
    return QDir(folder).entryList({QStringLiteral(".staged-*")}, QDir::Files | QDir::Hidden);
}

} // namespace

// The window's side of safety copies: made beside the window on opening, told once when
// they cannot be made, given up cleanly on closing, and restored from the Действия menu.
class TestSafetyCopiesWindow : public QObject
{
    Q_OBJECT

    QStringList m_errors;
    QStringList m_warnings;
    QStringList m_plain;
    TdmMain* m_module = nullptr;

    // Under the data folder of the test's private settings.
    static QString copiesRoot() { return SafetyCopies::defaultRoot(); }

    void startProgram(const QString& catalogue)
    {
        WriteRegValue(RegRoot::HKEY_CURRENT_USER, StartUpInfoKey(), QStringLiteral("DBPath"),
                      catalogue);
        TApplication* app = Application();
        app->resetRunState();
        TdmMain::setCatalogueWindowFactory(&CreateCatalogueWindow);
        app->CreateForm(m_module);
    }
    void closeProgram()
    {
        delete CDListFM.data();
        delete m_module;
        m_module = nullptr;
        detail::ResetSharedCommand();
    }

private slots:
    void init()
    {
        m_errors.clear();
        m_warnings.clear();
        m_plain.clear();
        TApplication::setErrorHook([this](const QString& message) { m_errors << message; });
        MessageDialogs::setHook(
            [this](MessageDialogs::Kind kind, const QString&, const QString& text) {
                (kind == MessageDialogs::Kind::Warning ? m_warnings
                 : kind == MessageDialogs::Kind::Plain ? m_plain
                                                       : m_errors)
                    << text;
            });
    }
    void cleanup()
    {
        closeProgram();
        TApplication::setErrorHook({});
        MessageDialogs::setHook({});
    }

    void openingMakesACopyBesideTheWindow()
    {
        testsupport::PrivateConfig config;
        testsupport::TempCatalogue catalogue(12);
        startProgram(catalogue.path());
        QVERIFY(CDListFM && CDListFM->isVisible());
        QCOMPARE(CDListFM->taCDList->RecordCount(), 12);
        const SafetyCopies copies(catalogue.path());
        QTRY_COMPARE_WITH_TIMEOUT(copies.list().size(), std::size_t(1), 20000);
        QTRY_VERIFY(m_module->safetyCopy() && !m_module->safetyCopy()->isRunning());
        QVERIFY2(m_warnings.isEmpty(), qPrintable(m_warnings.join(u'\n')));
        closeProgram();
        // Opened again unchanged: no second copy.
        startProgram(catalogue.path());
        QTRY_VERIFY(m_module->safetyCopy() && !m_module->safetyCopy()->isRunning());
        QCOMPARE(copies.list().size(), std::size_t(1));
    }

    // A file where the copies folder belongs: one message, and the catalogue works on.
    void copiesFolderTakenByAFile()
    {
        testsupport::PrivateConfig config;
        testsupport::TempCatalogue catalogue(4);
        QVERIFY(QDir().mkpath(QFileInfo(copiesRoot()).absolutePath()));
        {
            QFile blocker(copiesRoot());
            QVERIFY(blocker.open(QIODevice::WriteOnly));
        }
        startProgram(catalogue.path());
        QVERIFY(CDListFM && CDListFM->isVisible());
        QTRY_COMPARE(m_warnings.size(), 1);
        QVERIFY2(m_warnings.first().contains(QStringLiteral("нельзя записать")),
                 qPrintable(m_warnings.first()));
        QTest::qWait(100);
        QCOMPARE(m_warnings.size(), 1);
        QCOMPARE(CDListFM->taCDList->RecordCount(), 4);
        QVERIFY(CDListFM->acAddCD->isEnabled());
        QVERIFY(m_errors.isEmpty());
        closeProgram();
        QVERIFY(QFile::remove(copiesRoot()));
    }

    // Closing while a large copy is under way gives it up after its wait and leaves no half
    // copy.
    void closingLeavesACleanState()
    {
        testsupport::PrivateConfig config;
        testsupport::TempCatalogue catalogue(20000);
        catalogue.exec(QStringLiteral("UPDATE Discana SET Comment = hex(randomblob(3000))"));
        startProgram(catalogue.path());
        QVERIFY(CDListFM);
        const SafetyCopies copies(catalogue.path());
        // The copy begins once the window has shown its list.
        QTRY_VERIFY(m_module->safetyCopy() && m_module->safetyCopy()->isRunning());
        // What closing does once its wait is over, at once here: the copy is given up.
        QElapsedTimer stopping;
        stopping.start();
        m_module->safetyCopy()->finish(0);
        QVERIFY2(stopping.elapsed() < 2000, qPrintable(QString::number(stopping.elapsed())));
        QVERIFY(!m_module->safetyCopy()->isRunning());
        QVERIFY(stagedIn(copies.folder()).isEmpty());
        QVERIFY(copies.list().empty());
        QVERIFY(m_warnings.isEmpty());
        closeProgram();
    }

    // Действия, Восстановить из копии…, by keys alone: the copy from the last opening
    // takes the catalogue's place, the file before it is set aside, and the window opens on
    // the restored catalogue.
    // The list shows at once; each copy's check comes after, and a damaged copy, even the
    // one first picked, is then marked and cannot be picked.
    void listShowsAtOnceAndMarksADamagedCopyWhenChecked()
    {
        testsupport::PrivateConfig config;
        testsupport::TempCatalogue catalogue(3000);
        const SafetyCopies copies(catalogue.path());
        QCOMPARE(copies.make(qint64(1) << 40, false).outcome, SafetyCopies::Outcome::Made);
        catalogue.exec(QStringLiteral("DELETE FROM Discana WHERE IDDisc > 2990"));
        QCOMPARE(copies.make(qint64(1) << 40, false).outcome, SafetyCopies::Outcome::Made);
        const std::vector<SafetyCopy> made = copies.list();
        QCOMPARE(made.size(), std::size_t(2));
        {
            // The newest, listed first.
            QFile file(made.front().path);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.seek(file.size() / 3));
            file.write(QByteArray(int(file.size() / 3), '\x5a'));
        }

        TSafetyCopiesFM form(catalogue.path());
        form.show();
        QCOMPARE(form.Count(), 2);
        QTreeWidgetItem* newest = form.lvCopies->topLevelItem(0);
        QTreeWidgetItem* older = form.lvCopies->topLevelItem(1);
        QTRY_COMPARE(newest->text(3), QStringLiteral("повреждена"));
        QTRY_COMPARE(older->text(3), QStringLiteral("цела"));
        QCOMPARE(older->text(2), QLocale().toString(3000));
        QVERIFY(!(newest->flags() & Qt::ItemIsSelectable));
        QCOMPARE(form.lvCopies->currentItem(), older);
        QVERIFY(form.btnRestore->isEnabled());
        QTest::keyClick(form.lvCopies, Qt::Key_Return);
        QCOMPARE(form.Chosen(), made.back().path);
    }

    void restoreFromTheMenuByKeys()
    {
        testsupport::PrivateConfig config;
        testsupport::TempCatalogue catalogue(10);
        startProgram(catalogue.path());
        QTRY_VERIFY(m_module->safetyCopy() && !m_module->safetyCopy()->isRunning());
        QCOMPARE(SafetyCopies(catalogue.path()).list().size(), std::size_t(1));
        catalogue.exec(QStringLiteral("DELETE FROM Discana WHERE IDDisc > 5"));
        CDListFM->acAll->Execute();
        QCOMPARE(CDListFM->taCDList->RecordCount(), 5);

        int dialogs = 0;
        QPointer<TSafetyCopiesFM> seen;
        QTimer picker;
        connect(&picker, &QTimer::timeout, this, [&] {
            auto* form = qobject_cast<TSafetyCopiesFM*>(QApplication::activeModalWidget());
            if (!form)
                return;
            // Pressed again until the list has closed: a key may come before it took the
            // focus from the menu.
            if (form != seen)
                ++dialogs;
            seen = form;
            QCOMPARE(form->Count(), 1);
            QVERIFY(form->btnRestore->isEnabled());
            QTest::keyClick(form->lvCopies, Qt::Key_Return);
        });
        picker.start(20);

        TCDListFM* w = CDListFM;
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F10);
        QTRY_VERIFY(w->mnuCategortyMenu->isVisible());
        QTest::keyClick(w->mnuCategortyMenu, Qt::Key_Right);
        QTRY_VERIFY(w->mnuActionMenu->isVisible());
        QTest::keyClick(w->mnuActionMenu, Qt::Key_Up);
        QCOMPARE(w->mnuActionMenu->activeAction(), w->acRestoreCopy);
        QTest::keyClick(w->mnuActionMenu, Qt::Key_Return);

        QTRY_VERIFY_WITH_TIMEOUT(CDListFM && CDListFM.data() != w, 20000);
        picker.stop();
        QCOMPARE(dialogs, 1);
        QVERIFY2(m_errors.isEmpty(), qPrintable(m_errors.join(u'\n')));
        QCOMPARE(CDListFM->taCDList->RecordCount(), 10);
        QCOMPARE(m_plain.size(), 1);
        QVERIFY2(m_plain.first().contains(QStringLiteral("восстановлен")),
                 qPrintable(m_plain.first()));
        const QStringList aside =
            QDir(catalogue.folder()).entryList({QStringLiteral("Albarium.mdb.before-restore-*")});
        QCOMPARE(aside.size(), 1);
        QCOMPARE(SqliteBackup::inspect(catalogue.folder() + QLatin1Char('/') + aside.first(), true)
                     .discs,
                 5);
    }
};

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TApplication app(argc, argv);
    applyProgramInfo(app);
    TestSafetyCopiesWindow test;
    return QTest::qExec(&test, argc, argv);
}

#include "TestSafetyCopiesWindow.moc"
