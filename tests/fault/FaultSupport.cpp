/*
 * Runs the fault agent as a child process, reads what it printed, and checks a catalogue or folder
 * tree afterwards. Agent appends the child's stdout and stderr to m_out and m_err through
 * collect(), which each reading method calls first. This means lines() and errors() always see
 * everything received so far, and nothing is ever discarded. Both waits poll lines() between
 * waitForReadyRead calls until the deadline passes or the process ends.
 */
#include "FaultSupport.h"

#include "Connection.h"

#include <QDeadlineTimer>
#include <QDirIterator>
#include <QSqlQuery>
#include <algorithm>

namespace faultsupport {

Agent::Agent(const QStringList& arguments, const QProcessEnvironment& environment)
{
    m_process.setProcessEnvironment(environment);
    m_process.start(QStringLiteral(ALBARIUM_FAULT_AGENT), arguments);
    // The result is not kept; a process that never started shows up as isRunning() being false in
    // the waits.
    m_process.waitForStarted(30000);
}

Agent::~Agent()
{
    // Only a running child is killed, so destroying an Agent after kill() or a finished
    // waitForExit does nothing more.
    if (isRunning()) {
        m_process.kill();
        m_process.waitForFinished(30000);
    }
}

void Agent::collect()
{
    m_out += m_process.readAllStandardOutput();
    m_err += m_process.readAllStandardError();
}

bool Agent::waitForLine(const QString& line, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    // A line counts only once its '\n' has arrived, because lines() drops the unfinished tail.
    while (!lines().contains(line)) {
        if (deadline.hasExpired() || !isRunning())
            return false;
        // qMax keeps the timeout at least 1 ms. A remaining time of 0 then waits briefly and the
        // loop sees the expiry, instead of passing 0 or the -1 that waits without end.
        m_process.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
    }
    return true;
}

bool Agent::waitForLinesStartingWith(const QString& prefix, int count, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    const auto seen = [&] {
        const QStringList all = lines();
        return std::count_if(all.cbegin(), all.cend(),
                             [&](const QString& line) { return line.startsWith(prefix); });
    };
    while (seen() < count) {
        if (deadline.hasExpired() || !isRunning())
            return false;
        m_process.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
    }
    return true;
}

void Agent::write(const QByteArray& bytes)
{
    m_process.write(bytes);
    // Waits for the bytes to leave, for example the single byte the share agent reads before it
    // starts.
    m_process.waitForBytesWritten(30000);
}

void Agent::kill()
{
    m_process.kill();
    m_process.waitForFinished(30000);
    // Collecting after the process has ended keeps the last lines it printed before it died.
    collect();
}

bool Agent::waitForExit(int timeoutMs)
{
    const bool finished = m_process.waitForFinished(timeoutMs);
    collect();
    return finished;
}

QStringList Agent::lines()
{
    collect();
    // For example, "a\nb\n" splits into a, b and an empty string, and "a\nb" into a and b;
    // removeLast drops the empty or cut-off tail. Empty output gives an empty list.
    QStringList result = QString::fromUtf8(m_out).split(QLatin1Char('\n'));
    // The text after the last line break is a line the process did not finish.
    result.removeLast();
    return result;
}

QByteArray Agent::errors()
{
    collect();
    return m_err;
}

bool hasSanitizerReport(const QByteArray& errors)
{
    return errors.contains("Sanitizer") || errors.contains("runtime error:");
}

QString integrityCheck(const QString& catalogue)
{
    albarium::Connection connection;
    connection.setConnectionString(albarium::Connection::buildConnectionString(catalogue));
    connection.setConnected(true);
    QSqlQuery query(connection.database());
    // A text other than "ok" is returned, so a caller comparing with "ok" fails.
    if (!query.exec(QStringLiteral("PRAGMA integrity_check")))
        return QStringLiteral("integrity_check did not run");
    QStringList result;
    // Each row is one message; the rows are joined with line breaks, so a sound file gives just
    // "ok".
    while (query.next())
        result << query.value(0).toString();
    return result.join(QLatin1Char('\n'));
}

QStringList listTree(const QString& path)
{
    QStringList entries;
    QDirIterator it(path, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        entries
            << QStringLiteral("%1 %2").arg(info.filePath()).arg(info.isDir() ? -1 : info.size());
    }
    entries.sort();
    return entries;
}

} // namespace faultsupport
