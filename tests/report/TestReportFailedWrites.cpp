/*
 * Runs the albarium-db export-xlsx tool under strace to check that failed file writes leave no
 * trace of the report. A first, clean run records every write call together with the path it went
 * to. Each write that went to a real file is then made to fail once with ENOSPC in a fresh run.
 * Each such run must exit with 1, print the report error naming the output path, keep the earlier
 * report byte for byte, and leave the folder's entries as they were. initTestCase skips everything
 * when strace is missing or cannot trace, and makes the single 400-disc catalogue that every run
 * exports.
 */
#include "ReportTestSupport.h"
#include "TestSupport.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using testsupport::readFile;

namespace {

struct Run
{
    // Stays -1 when the traced process did not finish normally, and err then says why.
    int exitCode = -1;
    QByteArray err;
};

// albarium-db export-xlsx under strace, which records the tool's writes or makes one of
// them fail once.
Run runTraced(const QString& strace, const QStringList& straceOptions, const QStringList& toolArgs)
{
    QProcess process;
    // LeakSanitizer cannot run under ptrace.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // An ASAN_OPTIONS value already in the environment is kept as it is.
    if (!environment.contains(QStringLiteral("ASAN_OPTIONS")))
        environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    process.setProcessEnvironment(environment);
    // -qq keeps strace's own attach and exit notes out of stderr, so err holds only what the tool
    // printed.
    process.start(strace, QStringList{QStringLiteral("-qq")} + straceOptions +
                              QStringList{QStringLiteral("--"), QStringLiteral(ALBARIUM_TOOL),
                                          QStringLiteral("export-xlsx")} +
                              toolArgs);
    Run run;
    // Each run gets two minutes. A timeout or an abnormal end of strace leaves exitCode at -1.
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit) {
        run.err = "the traced tool did not run: " + process.errorString().toUtf8();
        return run;
    }
    run.exitCode = process.exitCode();
    run.err = process.readAllStandardError();
    return run;
}

} // namespace

// A disk that fills up and frees again drops single writes; the report must notice every
// one of them, however the writer's working files and the archive are laid out.
class TestReportFailedWrites : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // A QSKIP in initTestCase skips every test function of the class.
        m_strace = QStandardPaths::findExecutable(QStringLiteral("strace"));
        if (m_strace.isEmpty())
            QSKIP("strace is not installed");
        QProcess probe;
        // Traces true with the trace discarded. A non-zero exit means tracing is refused on this
        // machine.
        probe.start(m_strace, {QStringLiteral("-qq"), QStringLiteral("-o"),
                               QStringLiteral("/dev/null"), QStringLiteral("true")});
        if (!probe.waitForFinished(30000) || probe.exitCode() != 0)
            QSKIP("strace may not trace here");
        // Made once, and exported by every traced run below.
        m_catalogue = std::make_unique<testsupport::TempCatalogue>(400);
    }

    void everyFailedWriteFailsTheReport()
    {
        QTemporaryDir dir;
        const QString out = dir.filePath(QStringLiteral("report.xlsx"));
        const QStringList toolArgs{m_catalogue->path(), out, QStringLiteral("--force")};

        // A clean run tells which of the tool's writes go to files, the writer's unlinked
        // working files included; the terminal and the sanitizers' pipes are left out.
        QTemporaryDir traceDir;
        const QString trace = traceDir.filePath(QStringLiteral("trace.txt"));
        // -y adds each descriptor's path to the trace line, as write(3</path>, ...). A file that
        // has been unlinked gets "(deleted)" after the brackets.
        const Run clean = runTraced(m_strace,
                                    {QStringLiteral("-y"), QStringLiteral("-o"), trace,
                                     QStringLiteral("-e"), QStringLiteral("trace=write")},
                                    toolArgs);
        QVERIFY2(clean.exitCode == 0, clean.err.constData());
        const QStringList calls = QString::fromUtf8(readFile(trace)).split(QLatin1Char('\n'));
        QList<int> fileWrites;
        // Captures the path between the angle brackets. Lines that do not match leave the capture
        // empty and are dropped by the check below.
        static const QRegularExpression call(
            QStringLiteral("^write\\(\\d+<([^>]*)>(?:\\(deleted\\))?,"));
        for (int i = 0; i < calls.size(); ++i) {
            const QRegularExpressionMatch match = call.match(calls.at(i));
            const QString target = match.captured(1);
            // Only absolute paths outside /dev count, so pipes and sockets, which show no leading
            // slash, drop out. With only write traced and -qq, each line is one write call, so the
            // line's 1-based position is the call number that strace's when= counts.
            if (target.startsWith(QLatin1Char('/')) && !target.startsWith(QLatin1String("/dev/")))
                fileWrites.append(i + 1);
        }
        // The rows' working file, the sheet assembled from it, the other parts, the archive.
        QVERIFY2(fileWrites.size() > 40, qPrintable(calls.join(QLatin1Char('\n'))));

        for (const int write : fileWrites) {
            {
                // Rewritten before every run, so each run starts with the same earlier report that
                // it must preserve.
                QFile earlier(out);
                QVERIFY(earlier.open(QIODevice::WriteOnly | QIODevice::Truncate));
                earlier.write("the earlier report");
            }
            // A snapshot of the folder to compare with after the failed run. It catches working
            // files left behind and a report put under another name.
            const QStringList before = reporttest::folderEntries(dir.path());
            // when=N makes only the Nth write call fail with ENOSPC, and every other write goes
            // through.
            const Run run =
                runTraced(m_strace,
                          {QStringLiteral("-o"), QStringLiteral("/dev/null"), QStringLiteral("-e"),
                           QStringLiteral("trace=write"), QStringLiteral("-e"),
                           QStringLiteral("inject=write:error=ENOSPC:when=%1").arg(write)},
                          toolArgs);
            const QByteArray context = "with write " + QByteArray::number(write) +
                                       " failing, the tool ended with " +
                                       QByteArray::number(run.exitCode) + ": " + run.err;
            QVERIFY2(run.exitCode == 1, context.constData());
            QVERIFY2(run.err.contains(QStringLiteral("Не удалось записать отчёт «").toUtf8() + out.toUtf8()),
                     context.constData());
            // The earlier contents must survive the failure untouched.
            QCOMPARE(readFile(out), QByteArray("the earlier report"));
            QCOMPARE(reporttest::folderEntries(dir.path()), before);
        }
    }

private:
    testsupport::PrivateConfig m_config;
    QString m_strace;
    std::unique_ptr<testsupport::TempCatalogue> m_catalogue;
};

QTEST_GUILESS_MAIN(TestReportFailedWrites)
#include "TestReportFailedWrites.moc"
