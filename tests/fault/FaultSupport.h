#pragma once

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace albarium {
class Connection;
}

// Helpers of the fault tests: the other process, and checks of a catalogue afterwards.
namespace faultsupport {

// One run of albarium-fault-agent. Its complete stdout lines are the steps it finished;
// a line cut off by a kill is not one of them.
class Agent
{
public:
    explicit Agent(const QStringList& arguments, const QProcessEnvironment& environment =
                                                     QProcessEnvironment::systemEnvironment());
    ~Agent();
    Agent(const Agent&) = delete;
    Agent& operator=(const Agent&) = delete;

    bool waitForLine(const QString& line, int timeoutMs);
    // Waits until at least count complete lines start with prefix.
    bool waitForLinesStartingWith(const QString& prefix, int count, int timeoutMs);
    void write(const QByteArray& bytes);
    bool isRunning() const { return m_process.state() != QProcess::NotRunning; }
    // SIGKILL, then collects what was printed.
    void kill();
    bool waitForExit(int timeoutMs);
    int exitCode() const { return m_process.exitCode(); }
    QProcess::ExitStatus exitStatus() const { return m_process.exitStatus(); }

    QStringList lines();
    QByteArray errors();

private:
    void collect();

    QProcess m_process;
    QByteArray m_out;
    QByteArray m_err;
};

// What the sanitizers print when they find something.
bool hasSanitizerReport(const QByteArray& errors);

// "ok" when SQLite finds the file sound; read through the program's own connection, so
// that a journal left by a killed writer is rolled back first.
QString integrityCheck(const QString& catalogue);

// Every file and folder under path, hidden ones included, with sizes, for before/after.
QStringList listTree(const QString& path);

} // namespace faultsupport
