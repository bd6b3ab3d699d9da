/*
 * Runs the image reader as a contained child process and turns its output into checked entries.
 * Each next() call cuts whole frames from the unread part of m_buffer and calls receive() for more
 * bytes whenever only part of a frame is there. An entry frame is decoded, passed through
 * EntryChecker and returned. An error frame, a count mismatch, malformed bytes or any
 * ContainedChild fault ends in refuse(), which always throws AppError. The Done frame leads to
 * finish(), which waits for the child to exit and sets m_done so that later calls return false.
 */
#include "ImageReaderProcess.h"

#include "AppError.h"
#include "ImageFrames.h"
#include "ImageReaderChild.h"
#include "ImageRefusal.h"
#include "ScanCancelled.h"

#include <QCoreApplication>
#include <QFile>

namespace albarium::scan {

namespace {

using namespace std::chrono_literals;

constexpr std::size_t kMiB = 1024 * 1024;

} // namespace

ImageReaderProcess::Limits ImageReaderProcess::Limits::forImageOfSize(qint64 bytes)
{
    // A negative size counts as 0, which gives the floor limits: 30 s of processor time, 1 MiB of
    // data and 1024 entries. For a 700 MiB image the limits are 30 + 700 / 64 = 40 s of processor
    // time, 4 × 700 + 1 = 2801 MiB of data and 734003200 / 16 + 1024 = 45876224 entries.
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
      m_checker(limits.mostEntries)
{
    // The callback given to ContainedChild asks the sink whether to stop and throws ScanCancelled
    // out of the child's own calls. A failure to start is mapped to AppError by refuse(), so no
    // object is left half made.
    try {
        m_child =
            std::make_unique<ContainedChild>(program, kImageReaderMode, image, limits, [this] {
                if (m_sink.cancelled())
                    throw ScanCancelled();
            });
    } catch (const ContainedChild::Fault& fault) {
        refuse(fault);
    }
}

ImageReaderProcess::~ImageReaderProcess() = default;

void ImageReaderProcess::stop()
{
    if (m_child)
        m_child->stop();
}

bool ImageReaderProcess::next(ScannedEntry& entry)
{
    if (m_done)
        return false;
    try {
        for (;;) {
            frames::Frame frame;
            // The frame is cut from m_read onward. False means no whole frame is there yet;
            // receive() either adds bytes or throws, so the loop only ends by returning or
            // throwing.
            if (!frames::cutFrame(std::string_view(m_buffer).substr(m_read), frame)) {
                receive();
                continue;
            }
            // The payload is a view into m_buffer, so it is decoded before the next receive() can
            // compact or grow the buffer.
            m_read += frame.size;
            if (frame.type == frames::Entry) {
                entry = frames::decodeEntry(frame.payload);
                m_checker.check(entry);
                return true;
            }
            // Translating in the "ImageReaderChild" context maps the child's Russian source texts
            // to their translations; libarchive's text has no entry there and passes unchanged.
            // The child is stopped before the refusal throws, and an empty text is replaced by a
            // generic one.
            if (frame.type == frames::Error) {
                // The child's own texts come in Russian, libarchive's are left as they are.
                const QString said = QCoreApplication::translate(
                    "ImageReaderChild", frames::decodeError(frame.payload).toUtf8().constData());
                stop();
                refuse(said.isEmpty()
                           ? QCoreApplication::translate("ImageReaderProcess", "чтение прервано")
                           : said);
            }
            // Any frame that is neither an entry nor an error is taken as Done. Its count must
            // equal m_checker.count(), and a mismatch is refused as malformed data, like any
            // FrameFault.
            if (frames::decodeDone(frame.payload) != m_checker.count())
                throw frames::FrameFault{QCoreApplication::translate("ImageReaderProcess",
                                                                     "число записей не совпадает")};
            // m_done makes later calls return false without touching the child again.
            finish();
            m_done = true;
            return false;
        }
    } catch (const frames::FrameFault& fault) {
        // The child is stopped before the throw, so it does not keep running after a refusal.
        stop();
        refuse(QCoreApplication::translate("ImageReaderProcess", "чтение дало неверные данные (%1)")
                   .arg(fault.what));
    }
}

// After the last frame: nothing may follow, and the process ends on its own, well.
void ImageReaderProcess::finish()
{
    try {
        // True tells awaitEnd that bytes follow the Done frame.
        m_child->awaitEnd(m_read != m_buffer.size());
    } catch (const ContainedChild::Fault& fault) {
        refuse(fault);
    }
}

// Waits for more frames, the process's limits watched all the while.
void ImageReaderProcess::receive()
{
    // The consumed front is erased only when it is at least half the buffer, so bytes are moved at
    // most about once each. With 100 KiB buffered and 60 KiB read, 60 KiB are erased and m_read
    // becomes 0; with 40 KiB read, nothing is moved.
    if (m_read > 0 && m_read * 2 >= m_buffer.size()) {
        m_buffer.erase(0, m_read);
        m_read = 0;
    }
    try {
        m_child->receive(m_buffer);
    } catch (const ContainedChild::Fault& fault) {
        refuse(fault);
    }
}

// Pipe, fork and start failures are reported on their own, not as image damage. Every other kind
// becomes a damaged-image refusal. Each refuse(QString) is [[noreturn]], so no case falls into the
// next, and Broken ends at the generic text after the switch.
void ImageReaderProcess::refuse(const ContainedChild::Fault& fault)
{
    using Fault = ContainedChild::Fault;
    switch (fault.kind) {
    case Fault::NoPipe:
        throw AppError(
            QCoreApplication::translate("ImageReaderProcess", "Не удалось создать канал: %1")
                .arg(fault.detail));
    case Fault::NotForked:
        throw AppError(QCoreApplication::translate("ImageReaderProcess",
                                                   "Не удалось запустить чтение образа: %1")
                           .arg(fault.detail));
    case Fault::NotStarted:
        // Not the image's fault: the program given could not be started.
        throw AppError(
            QCoreApplication::translate("ImageReaderProcess",
                                        "Программу чтения образов «%1» не удалось запустить.")
                .arg(m_program));
    case Fault::Memory:
        refuse(
            QCoreApplication::translate("ImageReaderProcess", "чтение заняло больше %1 МиБ памяти")
                .arg(m_limits.memoryBytes / kMiB));
    case Fault::Processor:
        refuse(QCoreApplication::translate("ImageReaderProcess",
                                           "чтение заняло больше %1 с процессорного времени")
                   .arg(m_limits.processorSeconds));
    case Fault::Data:
        refuse(QCoreApplication::translate("ImageReaderProcess",
                                           "из образа прочитано больше данных, чем он может "
                                           "хранить"));
    case Fault::Silence:
        refuse(
            QCoreApplication::translate("ImageReaderProcess",
                                        "чтение остановилось: больше %1 с без ответа")
                .arg(std::chrono::duration_cast<std::chrono::seconds>(m_limits.silence).count()));
    case Fault::Crashed:
        refuse(QCoreApplication::translate("ImageReaderProcess",
                                           "чтение завершилось аварийно (сигнал %1)")
                   .arg(fault.signal));
    case Fault::EndedBadly:
        refuse(QCoreApplication::translate("ImageReaderProcess", "чтение завершилось сбоем"));
    case Fault::DidNotEnd:
        refuse(QCoreApplication::translate("ImageReaderProcess", "чтение не завершилось"));
    case Fault::Broken:
        break;
    }
    refuse(QCoreApplication::translate("ImageReaderProcess", "чтение оборвалось"));
}

void ImageReaderProcess::refuse(const QString& detail)
{
    // Wraps the detail in the message that names the image file.
    throw AppError(damagedImage(m_image, detail));
}

} // namespace albarium::scan
