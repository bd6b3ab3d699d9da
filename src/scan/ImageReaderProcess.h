#pragma once

#include "ContainedChild.h"
#include "EntryChecker.h"
#include "ScanSink.h"
#include "ScannedEntry.h"

#include <QString>
#include <memory>
#include <string>

namespace albarium::scan {

// Reads a disc image's names in a process of its own (the program given, started again in
// its image reader mode), since libarchive trusts what it reads: a hostile image may make it
// crash, loop or take memory without end. The process gets limits on memory, processor time,
// the data it may send and the time it may go without sending anything; reaching one, a
// crash, or anything malformed it sends (EntryChecker) is refused as a damaged image
// (AppError), as is damage libarchive finds itself; a program that cannot be started is
// named as such. A sink that asks to stop ends the process at once and raises ScanCancelled.
class ImageReaderProcess
{
public:
    // The process's, and how many entries the image may name.
    struct Limits : ContainedChild::Limits
    {
        qint64 mostEntries = 0;

        static Limits forImageOfSize(qint64 bytes);
    };

    ImageReaderProcess(const QString& program, const QString& image, const Limits& limits,
                       const ScanSink& sink);
    ~ImageReaderProcess();
    ImageReaderProcess(const ImageReaderProcess&) = delete;
    ImageReaderProcess& operator=(const ImageReaderProcess&) = delete;

    // The next entry, checked; false once every entry is in and the process ended well.
    bool next(ScannedEntry& entry);
    QByteArray folderPath(qint64 index) const { return m_checker.folderPath(index); }

private:
    void receive();
    void finish();
    [[noreturn]] void refuse(const QString& detail);
    [[noreturn]] void refuse(const ContainedChild::Fault& fault);
    void stop();

    QString m_program;
    QString m_image;
    Limits m_limits;
    const ScanSink& m_sink;
    EntryChecker m_checker;
    std::unique_ptr<ContainedChild> m_child;
    std::string m_buffer;
    std::size_t m_read = 0;
    bool m_done = false;
};

} // namespace albarium::scan
