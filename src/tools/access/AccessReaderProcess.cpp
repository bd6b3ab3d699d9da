/*
 * Runs the reader child through ContainedChild and turns the frames it sends into checked rows.
 * The constructor reads the Plan frame into m_facts. Each readTable call then takes Row frames up
 * to an End frame for the next table in importPlans() order, and finish expects a Done frame once
 * every table has been read, so calls must come in that order. Every frame passes through
 * nextFrame, which works on m_buffer from offset m_read and calls receive until a whole frame is
 * there. Faults of the child or of the frames end in refuse, which throws AppError naming the file
 * and, inside a table, the row being read.
 */
#include "AccessReaderProcess.h"

#include "AccessRefusal.h"
#include "AppError.h"
#include "ImportCancel.h"
#include "MemoGatherer.h"

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QtEndian>

namespace albarium::tools {

namespace {

using namespace std::chrono_literals;

constexpr std::size_t kMiB = 1024 * 1024;
// The largest row: a memo of the longest text, at most twice its bytes in UTF-8, and a few
// short texts.
constexpr std::size_t kLongestFrame = 2 * MemoGatherer::kLongestText + kMiB;

} // namespace

// The limits grow with the file. A 10 MiB file gets 512 MiB of memory, 40 processor seconds, 81
// MiB of data (8 × 10 + 1) and 8 s of silence.
AccessReaderProcess::Limits AccessReaderProcess::Limits::forFileOfSize(qint64 bytes)
{
    // A negative size counts as 0, so the conversion to size_t cannot wrap to a huge limit.
    const std::size_t size = std::size_t(std::max<qint64>(bytes, 0));
    Limits limits;
    limits.memoryBytes = 512 * kMiB;
    // Integer division: a 1.5 MiB file still gets 31 s, and an empty file gets 30 s.
    limits.processorSeconds = int(30 + size / kMiB);
    // UTF-8 takes at most twice the bytes of the stored text (a compressed text's characters
    // from U+0080 to U+00FF), and a row's frame a few bytes per value more than its row.
    limits.dataBytes = 8 * size + kMiB;
    limits.silence = 8s;
    return limits;
}

AccessReaderProcess::AccessReaderProcess(const QString& program, const QString& source,
                                         const Limits& limits)
    : m_source(source), m_limits(limits)
{
    // Faults in starting the child, such as no pipe or no fork, are turned into refusals below.
    // The callback throws ImportCancelled once ImportCancel reports that a stop was asked for.
    try {
        m_child = std::make_unique<ContainedChild>(
            program, kAccessReaderMode, source, limits,
            [] {
                if (ImportCancel::requested())
                    throw ImportCancelled();
            },
            ImportCancel::descriptor());
    } catch (const ContainedChild::Fault& fault) {
        refuse(fault);
    }

    // The plan holds, for each table in importPlans() order, the stated row count, the last
    // autonumber, the number of other columns and then their names. This is the same order
    // runAccessReaderChild writes it in.
    try {
        frames::Type type;
        const std::string_view payload = nextFrame(type);
        if (type != frames::Plan)
            throw frames::FrameFault{
                QCoreApplication::translate("AccessReaderProcess", "нет плана чтения")};
        frames::Decoder plan(payload);
        // The child opens one table per plan, so any other count means the frame is malformed.
        if (plan.count() != importPlans().size())
            throw frames::FrameFault{QCoreApplication::translate(
                "AccessReaderProcess", "в плане чтения другое число таблиц")};
        for (std::size_t t = 0; t < importPlans().size(); ++t) {
            frames::TableFacts facts;
            facts.statedRows = plan.integer();
            facts.lastAutoNumber = plan.integer();
            const quint32 others = plan.count();
            // A negative stated count is refused, and so are more than 255 other columns. This
            // check comes before the names are read, which also bounds the loop below.
            if (facts.statedRows < 0 || others > 255)
                throw frames::FrameFault{QCoreApplication::translate(
                    "AccessReaderProcess", "план чтения выходит за допустимые пределы")};
            for (quint32 c = 0; c < others; ++c)
                facts.otherColumns.append(plan.text());
            m_facts.push_back(facts);
        }
        plan.finish();
    } catch (const frames::FrameFault& fault) {
        // The child is stopped before the refusal is thrown, so it does not keep running while the
        // error travels up.
        stop();
        refuse(QCoreApplication::translate("AccessReaderProcess",
                                           "Чтение файла дало неверные данные (%1).")
                   .arg(fault.what));
    } catch (...) {
        stop();
        throw;
    }
}

AccessReaderProcess::~AccessReaderProcess() = default;

// m_child is null only when ContainedChild's constructor threw.
void AccessReaderProcess::stop()
{
    if (m_child)
        m_child->stop();
}

// Every Row frame is checked before onRow sees it. It may not go past the stated row count, it
// must have as many values as the plan has columns, and each value must be a whole number for
// Integer columns and UTF-8 otherwise. The child's count in the End frame must equal the rows
// delivered.
qint64 AccessReaderProcess::readTable(const RowHandler& onRow)
{
    // This is reached by calling readTable more times than there are plans.
    if (m_table >= importPlans().size())
        throw AppError(QCoreApplication::translate("AccessReaderProcess",
                                                   "В файле Access больше нет таблиц для чтения."));
    const std::size_t columns = importPlans()[m_table].columns.size();
    const std::vector<ImportColumn>& kinds = importPlans()[m_table].columns;
    // refuse reads m_inTable and m_rows to name the place as row m_rows + 1 of this table.
    m_inTable = true;
    m_rows = 0;
    // The cells are views into m_buffer. They are valid only until the next frame is read, which
    // may move or erase the buffer.
    Cells cells(columns);
    try {
        for (;;) {
            frames::Type type;
            const std::string_view payload = nextFrame(type);
            frames::Decoder frame(payload);
            // The End frame carries the count that AccessTable::read returned in the child.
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
            // With statedRows 3, a fourth Row frame is refused here, and the place is given as row
            // 4.
            if (m_rows >= m_facts[m_table].statedRows)
                throw frames::FrameFault{QCoreApplication::translate(
                    "AccessReaderProcess", "строк больше, чем в таблице")};
            if (frame.count() != columns)
                throw frames::FrameFault{QCoreApplication::translate(
                    "AccessReaderProcess", "в строке другое число значений")};
            for (std::size_t c = 0; c < columns; ++c) {
                cells[c] = frame.cell();
                // A missing value (nullopt) is passed on as is; CatalogueWriter binds it as NULL.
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
            // onRow runs only after the whole frame has been decoded and finished, so a handler
            // never sees part of a malformed row.
            onRow(cells);
            ++m_rows;
        }
    } catch (const frames::FrameFault& fault) {
        stop();
        refuse(QCoreApplication::translate("AccessReaderProcess",
                                           "Чтение файла дало неверные данные (%1).")
                   .arg(fault.what));
    }
    // These lines run only on success, because refuse always throws.
    m_inTable = false;
    ++m_table;
    return m_rows;
}

void AccessReaderProcess::finish()
{
    try {
        frames::Type type;
        const std::string_view payload = nextFrame(type);
        // Done must carry no payload, and it may come only once every table has been read.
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
    try {
        // The flag tells awaitEnd whether bytes are still unread after the Done frame.
        m_child->awaitEnd(m_read != m_buffer.size());
    } catch (const ContainedChild::Fault& fault) {
        refuse(fault);
    }
}

// A frame is a header of kHeaderSize bytes, with the type in byte 0 and a little-endian 32-bit
// payload length from byte 1, followed by the payload.
std::string_view AccessReaderProcess::nextFrame(frames::Type& type)
{
    const auto available = [&] { return m_buffer.size() - m_read; };
    while (available() < frames::kHeaderSize)
        receive();
    const char* header = m_buffer.data() + m_read;
    type = frames::Type(header[0]);
    const std::size_t length = qFromLittleEndian<quint32>(header + 1);
    // The stated length is checked before waiting for the payload. Otherwise a corrupt length
    // could make the buffer grow without end.
    if (length > m_limits.dataBytes || length > kLongestFrame) {
        stop();
        refuse(QCoreApplication::translate(
            "AccessReaderProcess", "Из файла прочитано больше данных, чем он может хранить."));
    }
    while (available() < frames::kHeaderSize + length)
        receive();
    const std::string_view payload(m_buffer.data() + m_read + frames::kHeaderSize, length);
    // The returned view stays valid only until the next receive, which may erase or grow m_buffer.
    m_read += frames::kHeaderSize + length;
    if (type == frames::Error) {
        frames::Decoder error(payload);
        QString message;
        try {
            message = error.text();
            error.finish();
        } catch (const frames::FrameFault&) {
            // An Error frame that cannot be decoded leaves an empty message, which is refused just
            // below.
            message.clear();
        }
        stop();
        // Its own refusal, as the reader words it; control characters are left out.
        message.remove(QRegularExpression(QStringLiteral("[\\x00-\\x08\\x0b-\\x1f\\x7f]")));
        // The length is checked after the control characters are removed. A message that survives
        // is thrown as the reader worded it, without the damaged-file wording.
        if (message.isEmpty() || message.size() > 4096)
            refuse(QCoreApplication::translate(
                "AccessReaderProcess", "Чтение файла дало неверные данные (искажённый отказ)."));
        throw AppError(message);
    }
    return payload;
}

// Waits for more of the frames, the process's limits watched all the while.
void AccessReaderProcess::receive()
{
    // The buffer is compacted once at least half of it has been consumed. With 100 bytes and
    // m_read 60, the first 60 bytes go; with m_read 40, nothing is erased yet.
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

// NoPipe and NotForked are failures to start the process, not damage in the file, so they are
// thrown without the damaged-file wording. Each other refuse call throws, so the cases need no
// break. NotStarted and Broken fall through to the general refusal at the end.
void AccessReaderProcess::refuse(const ContainedChild::Fault& fault)
{
    using Fault = ContainedChild::Fault;
    switch (fault.kind) {
    case Fault::NoPipe:
        throw AppError(
            QCoreApplication::translate("AccessReaderProcess", "Не удалось создать канал: %1")
                .arg(fault.detail));
    case Fault::NotForked:
        throw AppError(QCoreApplication::translate("AccessReaderProcess",
                                                   "Не удалось запустить чтение файла Access: %1")
                           .arg(fault.detail));
    case Fault::Memory:
        // With the default limits this reads 512.
        refuse(QCoreApplication::translate("AccessReaderProcess",
                                           "Чтение файла заняло больше %1 МиБ памяти.")
                   .arg(m_limits.memoryBytes / kMiB));
    case Fault::Processor:
        refuse(QCoreApplication::translate("AccessReaderProcess",
                                           "Чтение файла заняло больше %1 с процессорного времени.")
                   .arg(m_limits.processorSeconds));
    case Fault::Data:
        refuse(QCoreApplication::translate(
            "AccessReaderProcess", "Из файла прочитано больше данных, чем он может хранить."));
    case Fault::Silence:
        refuse(
            QCoreApplication::translate("AccessReaderProcess",
                                        "Чтение файла остановилось: больше %1 с без ответа.")
                .arg(std::chrono::duration_cast<std::chrono::seconds>(m_limits.silence).count()));
    case Fault::Crashed:
        refuse(QCoreApplication::translate("AccessReaderProcess",
                                           "Чтение файла завершилось аварийно (сигнал %1).")
                   .arg(fault.signal));
    case Fault::EndedBadly:
        refuse(
            QCoreApplication::translate("AccessReaderProcess", "Чтение файла завершилось сбоем."));
    case Fault::DidNotEnd:
        refuse(QCoreApplication::translate("AccessReaderProcess", "Чтение файла не завершилось."));
    case Fault::NotStarted:
    case Fault::Broken:
        break;
    }
    refuse(QCoreApplication::translate("AccessReaderProcess", "Чтение файла оборвалось."));
}

// The place is given only while a table is being read. After 16 rows have been handed over, it
// names row 17.
void AccessReaderProcess::refuse(const QString& detail)
{
    const QString place =
        m_inTable ? accessPlace(importPlans()[m_table].table, m_rows + 1) : QString();
    throw AppError(damagedAccessFile(m_source, place, detail));
}

} // namespace albarium::tools
