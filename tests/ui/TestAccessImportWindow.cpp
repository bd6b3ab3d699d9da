#include "AccessImport.h"
#include "Application.h"
#include "CDfmList.h"
#include "CommonADO.h"
#include "MessageDialogs.h"
#include "TestSupport.h"
#include "VelmoraRegistry.h"
#include "dbpath/ChoiceDBPathFM.h"
#include "dmBase.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QListWidget>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <optional>

using namespace albarium;
using testsupport::readFile;

namespace {

const QString kFixture = QStringLiteral("Albarium-access2000.mdb");

// Every disc as one line, in id order: what the catalogue holds, whoever wrote it.
QStringList discRows(const QString& path)
{
    QStringList rows;
    const QString name = QStringLiteral("rows-") + path;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (db.open()) {
            QSqlQuery query(db);
            query.exec(QStringLiteral("SELECT IDDisc, Number, Name, Category, Type, Comment "
                                      "FROM Discana ORDER BY IDDisc"));
            while (query.next()) {
                QStringList fields;
                for (int c = 0; c < 6; ++c)
                    fields << (query.value(c).isNull() ? QStringLiteral("<null>")
                                                       : query.value(c).toString());
                rows << fields.join(QLatin1Char('|'));
            }
        }
    }
    QSqlDatabase::removeDatabase(name);
    return rows;
}

QStringList filesUnder(const QString& folder)
{
    QStringList found;
    QDir dir(folder);
    for (const QFileInfo& info :
         dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
        found << info.fileName();
        if (info.isDir())
            for (const QString& inner : filesUnder(info.filePath()))
                found << info.fileName() + u'/' + inner;
    }
    return found;
}

} // namespace

// Bringing an Access catalogue over from the window, as a person with only the program
// would: the question, the progress, the new catalogue opened; and every way back.
class TestAccessImportWindow : public QObject
{
    Q_OBJECT

    QStringList m_errors;
    QStringList m_warnings;
    QStringList m_questions;
    bool m_answer = true;
    std::optional<QTemporaryDir> m_home;
    std::optional<testsupport::PrivateConfig> m_config;
    QByteArray m_previousData;

    QString dataHome() const { return m_home->filePath(QStringLiteral("data")); }

    // The Access file under the one name the chooser accepts, in a folder of its own.
    QString accessCopy(const QString& fixture = kFixture)
    {
        const QString folder = m_home->filePath(QStringLiteral("old"));
        QDir().mkpath(folder);
        const QString path = folder + QStringLiteral("/Albarium.mdb");
        QFile::remove(path);
        if (!QFile::copy(testsupport::testData(fixture), path))
            qFatal("cannot copy the fixture");
        // An old file, so that a changed modification time would show.
        QFile file(path);
        file.open(QIODevice::ReadWrite);
        file.setFileTime(QDateTime::currentDateTimeUtc().addDays(-400),
                         QFileDevice::FileModificationTime);
        return path;
    }

    void storePath(const QString& path)
    {
        WriteRegValue(RegRoot::HKEY_CURRENT_USER, StartUpInfoKey(), QStringLiteral("DBPath"), path);
    }

    // Start-up as the entry point runs it; the window, if any, is left open for the test.
    // A chooser that the test does not drive is left with its close box and counted, so a
    // path that ends in the chooser cannot hang the test.
    TdmMain* start(bool driveChooser = false)
    {
        m_choosers = 0;
        QTimer closer;
        connect(&closer, &QTimer::timeout, this, [&] {
            if (!driveChooser && DBPathFM && DBPathFM->isVisible() &&
                QApplication::activeModalWidget() == DBPathFM) {
                ++m_choosers;
                DBPathFM->close();
            }
        });
        closer.start(20);
        TApplication* app = Application();
        app->resetRunState();
        TdmMain::setCatalogueWindowFactory(&CreateCatalogueWindow);
        TdmMain* module = nullptr;
        app->CreateForm(module);
        return module;
    }
    int m_choosers = 0;

    void finish(TdmMain* module)
    {
        delete CDListFM.data();
        delete module;
        detail::ResetSharedCommand();
    }

    // The discs the tool itself brings over from the same file.
    QStringList toolRows(const QString& source)
    {
        const QString target = m_home->filePath(QStringLiteral("by-tool/Albarium.mdb"));
        QProcess tool;
        tool.start(QStringLiteral(ALBARIUM_TOOL),
                   {QStringLiteral("import-access"), source, target});
        tool.waitForFinished(120000);
        if (tool.exitCode() != 0)
            qWarning("%s", tool.readAllStandardError().constData());
        return discRows(target);
    }

private slots:
    void init()
    {
        m_errors.clear();
        m_warnings.clear();
        m_questions.clear();
        m_answer = true;
        m_home.emplace();
        m_config.emplace();
        m_previousData = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome()));
        AccessImport::setToolPath(QStringLiteral(ALBARIUM_TOOL));
        TApplication::setErrorHook([this](const QString& message) { m_errors << message; });
        MessageDialogs::setHook(
            [this](MessageDialogs::Kind kind, const QString&, const QString& text) {
                (kind == MessageDialogs::Kind::Warning ? m_warnings : m_errors) << text;
            });
        MessageDialogs::setQuestionHook([this](const QString& text) {
            m_questions << text;
            return m_answer;
        });
    }
    void cleanup()
    {
        TApplication::setErrorHook({});
        MessageDialogs::setHook({});
        MessageDialogs::setQuestionHook({});
        AccessImport::setToolPath({});
        qputenv("XDG_DATA_HOME", m_previousData);
        m_config.reset();
        m_home.reset();
    }

    // The stored path is the old Access catalogue: one question, then the window on the
    // discs brought over, which are stored as the catalogue from now on.
    void storedAccessFileIsBroughtOver()
    {
        const QString source = accessCopy();
        const QByteArray sourceBytes = readFile(source);
        const QDateTime sourceTime = QFileInfo(source).lastModified();
        storePath(source);

        TdmMain* module = start();
        QCOMPARE(m_choosers, 0);
        const QString target = AccessImport::defaultTarget();
        QCOMPARE(target, dataHome() + QStringLiteral("/Velmora/Velmora-Albarium/Albarium.mdb"));
        QVERIFY2(m_errors.isEmpty(), qPrintable(m_errors.join(QLatin1Char('\n'))));
        QVERIFY(m_warnings.isEmpty());
        QCOMPARE(m_questions.size(), 1);
        QVERIFY2(m_questions.first().contains(source), qPrintable(m_questions.first()));
        QVERIFY2(m_questions.first().contains(target), qPrintable(m_questions.first()));
        QVERIFY(CDListFM && CDListFM->isVisible());
        QCOMPARE(GetDBPath(), target);
        const QStringList rows = discRows(target);
        QCOMPARE(CDListFM->taCDList->RecordCount(), rows.size());
        finish(module);

        QCOMPARE(rows, toolRows(source));
        QVERIFY(!rows.isEmpty());
        QCOMPARE(readFile(source), sourceBytes);
        QCOMPARE(QFileInfo(source).lastModified(), sourceTime);
    }

    // No stored path: the warning, the chooser; the user picks the Access file there.
    void accessFileChosenInTheChooserIsBroughtOver()
    {
        const QString source = accessCopy();
        bool picked = false;
        QTimer picker;
        connect(&picker, &QTimer::timeout, this, [&] {
            if (!DBPathFM || !DBPathFM->isVisible() ||
                QApplication::activeModalWidget() != DBPathFM)
                return;
            if (picked) {
                // Still open after the pick: the import failed; leave rather than hang.
                DBPathFM->close();
                return;
            }
            picked = true;
            DBPathFM->setDirectory(QFileInfo(source).absolutePath());
            const QList<QListWidgetItem*> found =
                DBPathFM->FileList->findItems(QStringLiteral("Albarium.mdb"), Qt::MatchExactly);
            QCOMPARE(found.size(), 1);
            DBPathFM->FileList->setCurrentItem(found.first());
            DBPathFM->btnOK->setFocus();
            QTest::keyClick(DBPathFM->btnOK, Qt::Key_Space);
        });
        picker.start(20);
        TdmMain* module = start(true);
        picker.stop();

        QVERIFY(picked);
        QCOMPARE(m_warnings, QStringList{dbPathWarning()});
        QVERIFY2(m_errors.isEmpty(), qPrintable(m_errors.join(QLatin1Char('\n'))));
        QCOMPARE(m_questions.size(), 1);
        QVERIFY(CDListFM && CDListFM->isVisible());
        QCOMPARE(GetDBPath(), AccessImport::defaultTarget());
        QVERIFY(CDListFM->taCDList->RecordCount() > 0);
        finish(module);
    }

    // A catalogue is already where new ones go: it stays untouched, and the user picks a
    // folder for the new one.
    void takenPlaceAsksForAFolder()
    {
        const QString source = accessCopy();
        storePath(source);
        const QString taken = AccessImport::defaultTarget();
        QVERIFY(QDir().mkpath(QFileInfo(taken).absolutePath()));
        {
            QFile file(taken);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("someone's own file");
        }
        const QString folder = m_home->filePath(QStringLiteral("Мои каталоги"));
        QVERIFY(QDir().mkpath(folder));
        int dialogs = 0;
        QTimer picker;
        connect(&picker, &QTimer::timeout, this, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            ++dialogs;
            dialog->setDirectory(folder);
            static_cast<QDialog*>(dialog)->accept();
        });
        picker.start(20);
        TdmMain* module = start();
        picker.stop();

        QCOMPARE(m_choosers, 0);
        QCOMPARE(dialogs, 1);
        QVERIFY2(m_errors.isEmpty(), qPrintable(m_errors.join(QLatin1Char('\n'))));
        QCOMPARE(m_questions.size(), 1);
        QVERIFY2(m_questions.first().contains(taken), qPrintable(m_questions.first()));
        QVERIFY(CDListFM && CDListFM->isVisible());
        const QString target = folder + QStringLiteral("/Albarium.mdb");
        QCOMPARE(GetDBPath(), target);
        QCOMPARE(readFile(taken), QByteArray("someone's own file"));
        QCOMPARE(discRows(target).size(), CDListFM->taCDList->RecordCount());
        finish(module);
    }

    // "Нет": nothing is written, the chooser comes, and leaving it ends the program.
    void declinedOrDamagedLeavesNothing_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<bool>("answer");
        QTest::addColumn<QString>("expected");
        QTest::newRow("declined") << kFixture << false << QString();
        QTest::newRow("damaged memo") << QStringLiteral("Albarium-access2000-memo-cut.mdb") << true
                                      << QStringLiteral("Не удалось перенести");
        QTest::newRow("damaged file") << QStringLiteral("Albarium-access2000-truncated.mdb") << true
                                      << QStringLiteral("Не удалось перенести");
    }
    void declinedOrDamagedLeavesNothing()
    {
        QFETCH(QString, fixture);
        QFETCH(bool, answer);
        QFETCH(QString, expected);
        m_answer = answer;
        const QString source = accessCopy(fixture);
        const QByteArray sourceBytes = readFile(source);
        storePath(source);
        TdmMain* module = start();

        QVERIFY(!CDListFM);
        QCOMPARE(m_choosers, 1);
        QCOMPARE(m_questions.size(), 1);
        QVERIFY(m_warnings.isEmpty());
        if (expected.isEmpty()) {
            QCOMPARE(m_errors, QStringList{dbPathCancelText()});
        } else {
            // The refusal names the file, then leaving the chooser ends the program.
            QCOMPARE(m_errors.size(), 2);
            QVERIFY2(m_errors.first().contains(expected), qPrintable(m_errors.first()));
            QVERIFY2(m_errors.first().contains(source), qPrintable(m_errors.first()));
            QCOMPARE(m_errors.last(), dbPathCancelText());
        }
        QCOMPARE(GetDBPath(), source);
        QCOMPARE(readFile(source), sourceBytes);
        QCOMPARE(filesUnder(dataHome()), QStringList());
        finish(module);
    }

    // Cancel midway: the import stops and leaves nothing behind; the chooser follows.
    void cancelMidwayLeavesNothing()
    {
        // A large catalogue, so that the import is still running when Cancel is pressed.
        const QString folder = m_home->filePath(QStringLiteral("big"));
        QDir().mkpath(folder);
        const QString source = folder + QStringLiteral("/Albarium.mdb");
        QProcess grow;
        grow.start(QStringLiteral(ALBARIUM_PYTHON),
                   {QStringLiteral(ALBARIUM_SOURCE_DIR "/bench/ImportBench.py"),
                    testsupport::testData(kFixture), source, QStringLiteral("60000")});
        QVERIFY(grow.waitForFinished(120000));
        QCOMPARE(grow.exitCode(), 0);
        storePath(source);

        bool cancelled = false;
        int progressSeen = 0;
        QTimer watcher;
        connect(&watcher, &QTimer::timeout, this, [&] {
            auto* dialog = qobject_cast<QProgressDialog*>(QApplication::activeModalWidget());
            if (!dialog || cancelled)
                return;
            // Once some discs are across, as a person would see the count move.
            if (dialog->labelText().contains(QStringLiteral("Перенесено дисков: 0")))
                return;
            progressSeen = dialog->value();
            const auto buttons = dialog->findChildren<QPushButton*>();
            QCOMPARE(buttons.size(), 1);
            QCOMPARE(buttons.first()->text(), QStringLiteral("Отмена"));
            cancelled = true;
            QTest::mouseClick(buttons.first(), Qt::LeftButton);
        });
        watcher.start(5);
        TdmMain* module = start();
        watcher.stop();

        QVERIFY(cancelled);
        QVERIFY(progressSeen > 0);
        QVERIFY(!CDListFM);
        QCOMPARE(m_choosers, 1);
        QCOMPARE(m_errors, QStringList{dbPathCancelText()});
        QCOMPARE(GetDBPath(), source);
        QCOMPARE(filesUnder(dataHome()), QStringList());
        finish(module);
    }
};

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TApplication app(argc, argv);
    app.setTitle(QStringLiteral("Velmora-Albarium"));
    TestAccessImportWindow test;
    return QTest::qExec(&test, argc, argv);
}

#include "TestAccessImportWindow.moc"
