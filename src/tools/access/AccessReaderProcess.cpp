#include "AccessReaderProcess.h"

#include "AccessRefusal.h"
#include "AppError.h"
#include "ImportCancel.h"
#include "MemoGatherer.h"

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QtEndian>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace albarium::tools {

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// The reader's frames come on this descriptor, its own messages (libmdb's warnings) on its
// standard output and error, which are read and dropped.
constexpr int kFramesDescriptor = 3;
constexpr std::size_t kChunk = 64 * 1024;
constexpr auto kWatchEvery = 50ms;
constexpr std::size_t kMiB = 1024 * 1024;
// The largest row: a memo of the longest text, at most twice its bytes in UTF-8, and a few
// short texts.
constexpr std::size_t kLongestFrame = 2 * MemoGatherer::kLongestText + kMiB;

// Above 2, so that moving it into place in the child never overwrites another of them.
int movedAside(int fd)
{
    const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 10);
    ::close(fd);
    return moved;
}

std::size_t residentBytes(pid_t pid)
{
    const QByteArray path = "/proc/" + QByteArray::number(pid) + "/statm";
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    char text[128] = {};
    const ssize_t size = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (size <= 0)
        return 0;
    // "size resident shared ...", in pages.
    const QList<QByteArray> fields = QByteArray(text, size).split(' ');
    return fields.size() < 2
               ? 0
               : std::size_t(fields.at(1).toULongLong()) * std::size_t(::sysconf(_SC_PAGESIZE));
}

} // namespace

AccessReaderProcess::Limits AccessReaderProcess::Limits::forFileOfSize(qint64 bytes)
{
    const std::size_t size = std::size_t(std::max<qint64>(bytes, 0));
    Limits limits;
    limits.memoryBytes = 512 * kMiB;
    limits.processorSeconds = int(30 + size / kMiB);
    // UTF-8 takes at most twice the bytes of the stored text (a compressed text's characters
    // from U+0080 to U+00FF), and a row's frame a few bytes per value more than its row.
    limits.dataBytes = 8 * size + kMiB;
    limits.silence = 8s;
    return limits;
}

AccessReaderProcess::AccessReaderProcess(const QString& program, const QString& source,
                                         const Limits& limits)
    : m_source(source), m_limits(limits), m_lastWatch(Clock::now())
{
    int frames[2];
    int messages[2];
    if (::pipe2(frames, O_CLOEXEC) != 0)
        throw AppError(
            QCoreApplication::translate("AccessReaderProcess", "Не удалось создать канал: %1")
                .arg(qt_error_string(errno)));
    if (::pipe2(messages, O_CLOEXEC) != 0) {
        ::close(frames[0]);
        ::close(frames[1]);
        throw AppError(
            QCoreApplication::translate("AccessReaderProcess", "Не удалось создать канал: %1")
                .arg(qt_error_string(errno)));
    }
    const int framesOut = movedAside(frames[1]);
    const int messagesOut = movedAside(messages[1]);
    m_frames = frames[0];
    m_messages = messages[0];
    const int nothing = ::open("/dev/null", O_RDONLY | O_CLOEXEC);

    // Everything the child needs is made before fork(): after it, only calls that are safe
    // in a child of a process with threads.
    const QByteArray executable = QFile::encodeName(program);
    const QByteArray file = QFile::encodeName(source);
    char* const arguments[] = {const_cast<char*>(executable.constData()),
                               const_cast<char*>(kAccessReaderMode),
                               const_cast<char*>(file.constData()), nullptr};
    const rlimit processor = {rlim_t(limits.processorSeconds), rlim_t(limits.processorSeconds + 2)};
    const rlimit noCore = {0, 0};
    const pid_t parent = ::getpid();

    m_pid = ::fork();
    if (m_pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent)
            ::_exit(127);
        if (nothing < 0 || ::dup2(nothing, 0) < 0 || ::dup2(messagesOut, 1) < 0 ||
            ::dup2(messagesOut, 2) < 0 || ::dup2(framesOut, kFramesDescriptor) < 0)
            ::_exit(127);
        ::setrlimit(RLIMIT_CPU, &processor);
        ::setrlimit(RLIMIT_CORE, &noCore);
        ::execv(executable.constData(), arguments);
        ::_exit(127);
    }
    const int forkError = errno;
    ::close(framesOut);
    ::close(messagesOut);
    if (nothing >= 0)
        ::close(nothing);
    if (m_pid < 0) {
        ::close(m_frames);
        ::close(m_messages);
        throw AppError(QCoreApplication::translate("AccessReaderProcess",
                                                   "Не удалось запустить чтение файла Access: %1")
                           .arg(qt_error_string(forkError)));
    }

    try {
        frames::Type type;
        const std::string_view payload = nextFrame(type);
        if (type != frames::Plan)
            throw frames::FrameFault{
                QCoreApplication::translate("AccessReaderProcess", "нет плана чтения")};
        frames::Decoder plan(payload);
        if (plan.count() != importPlans().size())
            throw frames::FrameFault{QCoreApplication::translate(
                "AccessReaderProcess", "в плане чтения другое число таблиц")};
        for (std::size_t t = 0; t < importPlans().size(); ++t) {
            frames::TableFacts facts;
            facts.statedRows = plan.integer();
            facts.lastAutoNumber = plan.integer();
            const quint32 others = plan.count();
            if (facts.statedRows < 0 || others > 255)
                throw frames::FrameFault{QCoreApplication::translate(
                    "AccessReaderProcess", "план чтения выходит за допустимые пределы")};
            for (quint32 c = 0; c < others; ++c)
                facts.otherColumns.append(plan.text());
            m_facts.push_back(facts);
        }
        plan.finish();
    } catch (const frames::FrameFault& fault) {
        stop();
        refuse(QCoreApplication::translate("AccessReaderProcess",
                                           "Чтение файла дало неверные данные (%1).")
                   .arg(fault.what));
    } catch (...) {
        stop();
        throw;
    }
}

AccessReaderProcess::~AccessReaderProcess()
{
    stop();
}

void AccessReaderProcess::stop()
{
    if (m_pid > 0) {
        ::kill(m_pid, SIGKILL);
        while (::waitpid(m_pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        m_pid = -1;
    }
    if (m_frames >= 0)
        ::close(m_frames);
    if (m_messages >= 0)
        ::close(m_messages);
    m_frames = m_messages = -1;
}

qint64 AccessReaderProcess::readTable(const RowHandler& onRow)
{
    if (m_table >= importPlans().size())
        throw AppError(QCoreApplication::translate("AccessReaderProcess",
                                                   "В файле Access больше нет таблиц для чтения."));
    const std::size_t columns = importPlans()[m_table].columns.size();
    const std::vector<ImportColumn>& kinds = importPlans()[m_table].columns;
    m_inTable = true;
    m_rows = 0;
    Cells cells(columns);
    try {
        for (;;) {
            frames::Type type;
            const std::string_view payload = nextFrame(type);
            frames::Decoder frame(payload);
            if (type == frames::End) {
                const qint64 rows = frame.integer();
                frame.finish();
                if (rows != m_rows)
                    throw frames::FrameFault{QCoreApplication::translate(
                        "AccessReaderProcess", "число строк не совпадает")};
                break;
            }
            if (type != frames::Row)
                throw frames::FrameFault{
                    QCoreApplication::translate("AccessReaderProcess", "ожидалась строка")};
            if (m_rows >= m_facts[m_table].statedRows)
                throw frames::FrameFault{QCoreApplication::translate(
                    "AccessReaderProcess", "строк больше, чем в таблице")};
            if (frame.count() != columns)
                throw frames::FrameFault{QCoreApplication::translate(
                    "AccessReaderProcess", "в строке другое число значений")};
            for (std::size_t c = 0; c < columns; ++c) {
                cells[c] = frame.cell();
                if (!cells[c])
                    continue;
                const bool fits = kinds[c].kind == ImportColumn::Kind::Integer
                                      ? frames::isWholeNumber(*cells[c])
                                      : frames::isUtf8(*cells[c]);
                if (!fits)
                    throw frames::FrameFault{
                        QCoreApplication::translate("AccessReaderProcess", "значение искажено")};
            }
            frame.finish();
            onRow(cells);
            ++m_rows;
        }
    } catch (const frames::FrameFault& fault) {
        stop();
        refuse(QCoreApplication::translate("AccessReaderProcess",
                                           "Чтение файла дало неверные данные (%1).")
                   .arg(fault.what));
    }
    m_inTable = false;
    ++m_table;
    return m_rows;
}

void AccessReaderProcess::finish()
{
    try {
        frames::Type type;
        const std::string_view payload = nextFrame(type);
        if (type != frames::Done || !payload.empty() || m_table != importPlans().size())
            throw frames::FrameFault{
                QCoreApplication::translate("AccessReaderProcess", "конец искажён")};
    } catch (const frames::FrameFault& fault) {
        stop();
        refuse(QCoreApplication::translate("AccessReaderProcess",
                                           "Чтение файла дало неверные данные (%1).")
                   .arg(fault.what));
    }
    // Nothing may follow; the process ends on its own.
    const Clock::time_point waitingSince = Clock::now();
    for (;;) {
        int status = 0;
        const pid_t done = ::waitpid(m_pid, &status, WNOHANG);
        if (done == m_pid) {
            m_pid = -1;
            if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || m_read != m_buffer.size())
                refuse(QCoreApplication::translate("AccessReaderProcess",
                                                   "Чтение файла завершилось сбоем."));
            stop();
            return;
        }
        if (ImportCancel::requested()) {
            stop();
            throw ImportCancelled();
        }
        if (Clock::now() - waitingSince > m_limits.silence) {
            stop();
            refuse(
                QCoreApplication::translate("AccessReaderProcess", "Чтение файла не завершилось."));
        }
        drainMessages();
        ::usleep(2000);
    }
}

std::string_view AccessReaderProcess::nextFrame(frames::Type& type)
{
    const auto available = [&] { return m_buffer.size() - m_read; };
    while (available() < frames::kHeaderSize)
        receive();
    const char* header = m_buffer.data() + m_read;
    type = frames::Type(header[0]);
    const std::size_t length = qFromLittleEndian<quint32>(header + 1);
    if (length > m_limits.dataBytes || length > kLongestFrame) {
        stop();
        refuse(QCoreApplication::translate(
            "AccessReaderProcess", "Из файла прочитано больше данных, чем он может хранить."));
    }
    while (available() < frames::kHeaderSize + length)
        receive();
    const std::string_view payload(m_buffer.data() + m_read + frames::kHeaderSize, length);
    m_read += frames::kHeaderSize + length;
    if (type == frames::Error) {
        frames::Decoder error(payload);
        QString message;
        try {
            message = error.text();
            error.finish();
        } catch (const frames::FrameFault&) {
            message.clear();
        }
        stop();
        // Its own refusal, as the reader words it; control characters are left out.
        message.remove(QRegularExpression(QStringLiteral("[\\x00-\\x08\\x0b-\\x1f\\x7f]")));
        if (message.isEmpty() || message.size() > 4096)
            refuse(QCoreApplication::translate(
                "AccessReaderProcess", "Чтение файла дало неверные данные (искажённый отказ)."));
        throw AppError(message);
    }
    return payload;
}

// Waits for more of the frames, watching the limits all the while.
void AccessReaderProcess::receive()
{
    if (m_read > 0 && m_read * 2 >= m_buffer.size()) {
        m_buffer.erase(0, m_read);
        m_read = 0;
    }
    const Clock::time_point waitingSince = Clock::now();
    for (;;) {
        if (ImportCancel::requested()) {
            stop();
            throw ImportCancelled();
        }
        watch();
        pollfd watched[] = {{m_frames, POLLIN, 0},
                            {m_messages, POLLIN, 0},
                            {ImportCancel::descriptor(), POLLIN, 0}};
        const int ready = ::poll(watched, 3, int(kWatchEvery.count()));
        if (ready < 0 && errno != EINTR) {
            stop();
            refuse(QCoreApplication::translate("AccessReaderProcess", "Чтение файла оборвалось."));
        }
        if (ready > 0 && watched[1].revents)
            drainMessages();
        if (ready > 0 && watched[0].revents) {
            const std::size_t had = m_buffer.size();
            m_buffer.resize(had + kChunk);
            const ssize_t got = ::read(m_frames, m_buffer.data() + had, kChunk);
            m_buffer.resize(had + std::size_t(std::max<ssize_t>(got, 0)));
            if (got > 0) {
                m_received += std::size_t(got);
                if (m_received > m_limits.dataBytes) {
                    stop();
                    refuse(QCoreApplication::translate(
                        "AccessReaderProcess", "Из файла прочитано больше данных, чем он может "
                                               "хранить."));
                }
                return;
            }
            if (got == 0)
                ended();
            if (errno != EINTR && errno != EAGAIN) {
                stop();
                refuse(
                    QCoreApplication::translate("AccessReaderProcess", "Чтение файла оборвалось."));
            }
        }
        if (Clock::now() - waitingSince > m_limits.silence) {
            stop();
            refuse(QCoreApplication::translate("AccessReaderProcess",
                                               "Чтение файла остановилось: больше %1 с без ответа.")
                       .arg(std::chrono::duration_cast<std::chrono::seconds>(m_limits.silence)
                                .count()));
        }
    }
}

void AccessReaderProcess::watch()
{
    const Clock::time_point now = Clock::now();
    if (now - m_lastWatch < kWatchEvery)
        return;
    m_lastWatch = now;
    if (residentBytes(m_pid) > m_limits.memoryBytes) {
        stop();
        refuse(QCoreApplication::translate("AccessReaderProcess",
                                           "Чтение файла заняло больше %1 МиБ памяти.")
                   .arg(m_limits.memoryBytes / kMiB));
    }
}

void AccessReaderProcess::drainMessages()
{
    char dropped[4096];
    pollfd watched = {m_messages, POLLIN, 0};
    while (::poll(&watched, 1, 0) > 0 && (watched.revents & POLLIN) &&
           ::read(m_messages, dropped, sizeof dropped) > 0) {
    }
}

// The frames ended before their end: the process ended or closed them.
void AccessReaderProcess::ended()
{
    int status = 0;
    const Clock::time_point waitingSince = Clock::now();
    pid_t done = 0;
    while ((done = ::waitpid(m_pid, &status, WNOHANG)) == 0 &&
           Clock::now() - waitingSince < m_limits.silence) {
        drainMessages();
        ::usleep(2000);
    }
    if (done != m_pid) {
        stop();
        refuse(QCoreApplication::translate("AccessReaderProcess", "Чтение файла оборвалось."));
    }
    m_pid = -1;
    stop();
    if (ImportCancel::requested())
        throw ImportCancelled();
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGXCPU)
        refuse(QCoreApplication::translate("AccessReaderProcess",
                                           "Чтение файла заняло больше %1 с процессорного времени.")
                   .arg(m_limits.processorSeconds));
    if (WIFSIGNALED(status))
        refuse(QCoreApplication::translate("AccessReaderProcess",
                                           "Чтение файла завершилось аварийно (сигнал %1).")
                   .arg(WTERMSIG(status)));
    refuse(QCoreApplication::translate("AccessReaderProcess", "Чтение файла оборвалось."));
}

void AccessReaderProcess::refuse(const QString& detail)
{
    const QString place =
        m_inTable ? accessPlace(importPlans()[m_table].table, m_rows + 1) : QString();
    throw AppError(damagedAccessFile(m_source, place, detail));
}

} // namespace albarium::tools
