#include "ImageReaderProcess.h"

#include "AppError.h"
#include "ImageFrames.h"
#include "ImageReaderChild.h"
#include "ImageRefusal.h"
#include "ScanCancelled.h"

#include <QCoreApplication>
#include <QFile>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace albarium::scan {

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// The reader's frames come on this descriptor; its own messages (a sanitizer's report) on
// its standard output and error, which are read and dropped.
constexpr int kFramesDescriptor = 3;
constexpr std::size_t kChunk = 64 * 1024;
constexpr auto kWatchEvery = 50ms;
constexpr std::size_t kMiB = 1024 * 1024;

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
    const UniqueFd fd(::open(path.constData(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid())
        return 0;
    char text[128] = {};
    const ssize_t size = ::read(fd.get(), text, sizeof text - 1);
    if (size <= 0)
        return 0;
    // "size resident shared ...", in pages.
    const QList<QByteArray> fields = QByteArray(text, size).split(' ');
    return fields.size() < 2
               ? 0
               : std::size_t(fields.at(1).toULongLong()) * std::size_t(::sysconf(_SC_PAGESIZE));
}

QString systemText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

ImageReaderProcess::Limits ImageReaderProcess::Limits::forImageOfSize(qint64 bytes)
{
    const std::size_t size = std::size_t(std::max<qint64>(bytes, 0));
    Limits limits;
    limits.memoryBytes = 512 * kMiB;
    limits.processorSeconds = int(30 + size / (64 * kMiB));
    // A directory record takes at least 34 bytes of the image, and its frame about 40 and
    // its name (one and a half times a Joliet name's bytes in UTF-8).
    limits.dataBytes = 4 * size + kMiB;
    limits.mostEntries = qint64(size / 16) + 1024;
    limits.silence = 10s;
    return limits;
}

ImageReaderProcess::ImageReaderProcess(const QString& program, const QString& image,
                                       const Limits& limits, const ScanSink& sink)
    : m_program(program), m_image(image), m_limits(limits), m_sink(sink),
      m_checker(limits.mostEntries), m_lastWatch(Clock::now())
{
    int frames[2];
    int messages[2];
    if (::pipe2(frames, O_CLOEXEC) != 0)
        throw AppError(
            QCoreApplication::translate("ImageReaderProcess", "Не удалось создать канал: %1")
                .arg(systemText(errno)));
    m_frames.reset(frames[0]);
    const UniqueFd framesOut(movedAside(frames[1]));
    if (::pipe2(messages, O_CLOEXEC) != 0)
        throw AppError(
            QCoreApplication::translate("ImageReaderProcess", "Не удалось создать канал: %1")
                .arg(systemText(errno)));
    m_messages.reset(messages[0]);
    const UniqueFd messagesOut(movedAside(messages[1]));
    const UniqueFd nothing(::open("/dev/null", O_RDONLY | O_CLOEXEC));

    // Everything the child needs is made before fork(): after it, only calls that are safe
    // in a child of a process with threads.
    const QByteArray executable = QFile::encodeName(program);
    const QByteArray file = QFile::encodeName(image);
    char* const arguments[] = {const_cast<char*>(executable.constData()),
                               const_cast<char*>(kImageReaderMode),
                               const_cast<char*>(file.constData()), nullptr};
    const rlimit processor = {rlim_t(limits.processorSeconds), rlim_t(limits.processorSeconds + 2)};
    const rlimit noCore = {0, 0};
    const pid_t parent = ::getpid();
    const int in = nothing.get();
    const int out = messagesOut.get();
    const int framesFd = framesOut.get();

    m_pid = ::fork();
    if (m_pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent)
            ::_exit(127);
        if (in < 0 || out < 0 || framesFd < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 ||
            ::dup2(out, 2) < 0 || ::dup2(framesFd, kFramesDescriptor) < 0)
            ::_exit(127);
        ::setrlimit(RLIMIT_CPU, &processor);
        ::setrlimit(RLIMIT_CORE, &noCore);
        ::execv(executable.constData(), arguments);
        ::_exit(127);
    }
    if (m_pid < 0)
        throw AppError(QCoreApplication::translate("ImageReaderProcess",
                                                   "Не удалось запустить чтение образа: %1")
                           .arg(systemText(errno)));
}

ImageReaderProcess::~ImageReaderProcess()
{
    stop();
}

void ImageReaderProcess::stop()
{
    if (m_pid > 0) {
        ::kill(m_pid, SIGKILL);
        while (::waitpid(m_pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        m_pid = -1;
    }
    m_frames.reset();
    m_messages.reset();
}

bool ImageReaderProcess::next(ScannedEntry& entry)
{
    if (m_done)
        return false;
    try {
        for (;;) {
            frames::Frame frame;
            if (!frames::cutFrame(std::string_view(m_buffer).substr(m_read), frame)) {
                receive();
                continue;
            }
            m_read += frame.size;
            if (frame.type == frames::Entry) {
                entry = frames::decodeEntry(frame.payload);
                m_checker.check(entry);
                return true;
            }
            if (frame.type == frames::Error) {
                // The child's own texts come in Russian, libarchive's are left as they are.
                const QString said = QCoreApplication::translate(
                    "ImageReaderChild", frames::decodeError(frame.payload).toUtf8().constData());
                stop();
                refuse(said.isEmpty()
                           ? QCoreApplication::translate("ImageReaderProcess", "чтение прервано")
                           : said);
            }
            if (frames::decodeDone(frame.payload) != m_checker.count())
                throw frames::FrameFault{QCoreApplication::translate("ImageReaderProcess",
                                                                     "число записей не совпадает")};
            finish();
            m_done = true;
            return false;
        }
    } catch (const frames::FrameFault& fault) {
        stop();
        refuse(QCoreApplication::translate("ImageReaderProcess", "чтение дало неверные данные (%1)")
                   .arg(fault.what));
    }
}

// After the last frame: nothing may follow, and the process ends on its own, well.
void ImageReaderProcess::finish()
{
    const Clock::time_point waitingSince = Clock::now();
    for (;;) {
        int status = 0;
        const pid_t done = ::waitpid(m_pid, &status, WNOHANG);
        if (done == m_pid) {
            m_pid = -1;
            // Whatever it wrote is in the pipe by now.
            char more = 0;
            pollfd watched = {m_frames.get(), POLLIN, 0};
            const bool trailing =
                m_read != m_buffer.size() ||
                (::poll(&watched, 1, 0) > 0 && ::read(m_frames.get(), &more, 1) > 0);
            if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || trailing) {
                stop();
                refuse(
                    QCoreApplication::translate("ImageReaderProcess", "чтение завершилось сбоем"));
            }
            stop();
            return;
        }
        checkCancelled();
        if (Clock::now() - waitingSince > m_limits.silence) {
            stop();
            refuse(QCoreApplication::translate("ImageReaderProcess", "чтение не завершилось"));
        }
        drainMessages();
        ::usleep(2000);
    }
}

void ImageReaderProcess::checkCancelled()
{
    if (m_sink.cancelled()) {
        stop();
        throw ScanCancelled();
    }
}

// Waits for more frames, watching the limits all the while.
void ImageReaderProcess::receive()
{
    if (m_read > 0 && m_read * 2 >= m_buffer.size()) {
        m_buffer.erase(0, m_read);
        m_read = 0;
    }
    const Clock::time_point waitingSince = Clock::now();
    for (;;) {
        checkCancelled();
        watch();
        pollfd watched[] = {{m_frames.get(), POLLIN, 0}, {m_messages.get(), POLLIN, 0}};
        const int ready = ::poll(watched, 2, int(kWatchEvery.count()));
        if (ready < 0 && errno != EINTR) {
            stop();
            refuse(QCoreApplication::translate("ImageReaderProcess", "чтение оборвалось"));
        }
        if (ready > 0 && watched[1].revents)
            drainMessages();
        if (ready > 0 && watched[0].revents) {
            const std::size_t had = m_buffer.size();
            m_buffer.resize(had + kChunk);
            const ssize_t got = ::read(m_frames.get(), m_buffer.data() + had, kChunk);
            m_buffer.resize(had + std::size_t(std::max<ssize_t>(got, 0)));
            if (got > 0) {
                m_received += std::size_t(got);
                if (m_received > m_limits.dataBytes) {
                    stop();
                    refuse(QCoreApplication::translate(
                        "ImageReaderProcess", "из образа прочитано больше данных, чем он может "
                                              "хранить"));
                }
                return;
            }
            if (got == 0)
                ended();
            if (errno != EINTR && errno != EAGAIN) {
                stop();
                refuse(QCoreApplication::translate("ImageReaderProcess", "чтение оборвалось"));
            }
        }
        if (Clock::now() - waitingSince > m_limits.silence) {
            stop();
            refuse(QCoreApplication::translate("ImageReaderProcess",
                                               "чтение остановилось: больше %1 с без ответа")
                       .arg(std::chrono::duration_cast<std::chrono::seconds>(m_limits.silence)
                                .count()));
        }
    }
}

void ImageReaderProcess::watch()
{
    const Clock::time_point now = Clock::now();
    // The first wait looks at once: a reader that takes too much at its start is not given
    // the time to send anything.
    if (m_watched && now - m_lastWatch < kWatchEvery)
        return;
    m_watched = true;
    m_lastWatch = now;
    if (residentBytes(m_pid) > m_limits.memoryBytes) {
        stop();
        refuse(
            QCoreApplication::translate("ImageReaderProcess", "чтение заняло больше %1 МиБ памяти")
                .arg(m_limits.memoryBytes / kMiB));
    }
}

void ImageReaderProcess::drainMessages()
{
    char dropped[4096];
    pollfd watched = {m_messages.get(), POLLIN, 0};
    while (::poll(&watched, 1, 0) > 0 && (watched.revents & POLLIN) &&
           ::read(m_messages.get(), dropped, sizeof dropped) > 0) {
    }
}

// The frames ended before their end: the process ended or closed them.
void ImageReaderProcess::ended()
{
    int status = 0;
    const Clock::time_point waitingSince = Clock::now();
    pid_t done = 0;
    while ((done = ::waitpid(m_pid, &status, WNOHANG)) == 0 &&
           Clock::now() - waitingSince < m_limits.silence) {
        checkCancelled();
        drainMessages();
        ::usleep(2000);
    }
    if (done != m_pid) {
        stop();
        refuse(QCoreApplication::translate("ImageReaderProcess", "чтение оборвалось"));
    }
    m_pid = -1;
    stop();
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGXCPU)
        refuse(QCoreApplication::translate("ImageReaderProcess",
                                           "чтение заняло больше %1 с процессорного времени")
                   .arg(m_limits.processorSeconds));
    if (WIFSIGNALED(status))
        refuse(QCoreApplication::translate("ImageReaderProcess",
                                           "чтение завершилось аварийно (сигнал %1)")
                   .arg(WTERMSIG(status)));
    // Not the image's fault: the program given could not be started.
    if (WIFEXITED(status) && WEXITSTATUS(status) == 127)
        throw AppError(
            QCoreApplication::translate("ImageReaderProcess",
                                        "Программу чтения образов «%1» не удалось запустить.")
                .arg(m_program));
    refuse(QCoreApplication::translate("ImageReaderProcess", "чтение оборвалось"));
}

void ImageReaderProcess::refuse(const QString& detail)
{
    throw AppError(damagedImage(m_image, detail));
}

} // namespace albarium::scan
