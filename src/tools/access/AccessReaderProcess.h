#pragma once

#include "ContainedChild.h"
#include "ImportPlan.h"
#include "ReaderFrames.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace albarium::tools {

// The name of the tool's hidden mode that reads an Access file for the importer.
inline constexpr char kAccessReaderMode[] = "--internal-access-reader";
// In that mode: reads source as the plans say and writes frames to fd 3. Returns the exit
// status.
int runAccessReaderChild(const QString& source);

// Reads an Access file in a process of its own (this tool again, in its reader mode), since
// libmdb trusts what it reads: a damaged file may make it crash, loop or take memory without
// end. The process gets limits on memory, processor time, the data it may send and the time
// it may go without sending anything; reaching one, a crash or anything malformed it sends is
// refused as a damaged file, the same as damage the reader itself finds. A stop asked for
// (ImportCancel) ends it at once.
class AccessReaderProcess
{
public:
    using Cells = std::vector<std::optional<std::string_view>>;
    using RowHandler = std::function<void(const Cells& cells)>;

    // The process's: the texts of the rows cannot take more than a few times the bytes of
    // the file that holds them.
    struct Limits : ContainedChild::Limits
    {
        static Limits forFileOfSize(qint64 bytes);
    };

    // Starts program in its reader mode and waits for the tables to be found: a missing table
    // or column is refused here, before anything is written.
    AccessReaderProcess(const QString& program, const QString& source, const Limits& limits);
    ~AccessReaderProcess();
    AccessReaderProcess(const AccessReaderProcess&) = delete;
    AccessReaderProcess& operator=(const AccessReaderProcess&) = delete;

    // Per table of importPlans(): what its definition says.
    const std::vector<frames::TableFacts>& facts() const { return m_facts; }
    // Hands every row of the next table to onRow (the cells stay valid during the call) and
    // returns their number. Tables come in the order of importPlans().
    qint64 readTable(const RowHandler& onRow);
    // After the last table: the process has sent everything and ended well.
    void finish();

private:
    std::string_view nextFrame(frames::Type& type);
    void receive();
    [[noreturn]] void refuse(const QString& detail);
    [[noreturn]] void refuse(const ContainedChild::Fault& fault);
    void stop();

    QString m_source;
    Limits m_limits;
    std::unique_ptr<ContainedChild> m_child;
    std::string m_buffer;
    std::size_t m_read = 0;
    std::vector<frames::TableFacts> m_facts;
    std::size_t m_table = 0;
    qint64 m_rows = 0;
    bool m_inTable = false;
};

} // namespace albarium::tools
