#include "AccessReader.h"
#include "AccessReaderProcess.h"
#include "ImportPlan.h"
#include "ReaderFrames.h"

#include <cerrno>
#include <exception>
#include <unistd.h>

namespace albarium::tools {

namespace {

constexpr int kFramesDescriptor = 3;

// A failed write means the importer is gone.
void send(std::string& buffer)
{
    std::size_t sent = 0;
    while (sent < buffer.size()) {
        const ssize_t done = ::write(kFramesDescriptor, buffer.data() + sent, buffer.size() - sent);
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0)
            ::_exit(1);
        sent += std::size_t(done);
    }
    buffer.clear();
}

} // namespace

int runAccessReaderChild(const QString& source)
{
    frames::Encoder out;
    try {
        AccessReader reader(source);
        std::vector<std::unique_ptr<AccessTable>> tables;
        for (const TablePlan& plan : importPlans())
            tables.push_back(reader.openTable(plan.table, plan.columns));

        out.begin(frames::Plan);
        out.count(quint32(tables.size()));
        for (const std::unique_ptr<AccessTable>& table : tables) {
            out.integer(table->statedRows());
            out.integer(table->lastAutoNumber());
            out.count(quint32(table->otherColumns().size()));
            for (const QString& column : table->otherColumns())
                out.bytes(column.toUtf8().toStdString());
        }
        out.end();
        send(out.buffer());

        for (const std::unique_ptr<AccessTable>& table : tables) {
            const qint64 rows = table->read([&](const std::vector<AccessTable::Cell>& cells) {
                out.begin(frames::Row);
                out.count(quint32(cells.size()));
                for (const AccessTable::Cell& cell : cells)
                    out.cell(cell);
                out.end();
                // Row by row, so that the importer knows which row the reader was at should it
                // have to end it.
                send(out.buffer());
            });
            out.begin(frames::End);
            out.integer(rows);
            out.end();
            send(out.buffer());
        }
        out.begin(frames::Done);
        out.end();
        send(out.buffer());
        return 0;
    } catch (const std::exception& error) {
        // Rows not yet sent do not matter: the importer keeps nothing of a refused file.
        out.buffer().clear();
        out.begin(frames::Error);
        out.bytes(error.what());
        out.end();
        send(out.buffer());
        return 1;
    }
}

} // namespace albarium::tools
