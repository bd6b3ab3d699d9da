#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What the reader process sends to the importer: frames of a type byte, the payload's length
// (four bytes, little-endian) and the payload. In order: one Plan, then for each table its
// Rows and an End, then Done; or, at any point, an Error that ends the exchange.
namespace albarium::tools::frames {

enum Type : char
{
    Plan = 'P',  // per table: rows stated, last auto-number, names of the columns left out
    Row = 'R',   // the cells of one row; a cell is a length and bytes, or no value
    End = 'E',   // the number of rows of the table just read
    Done = 'D',  // nothing more
    Error = 'X', // the refusal, as the user reads it
};

constexpr std::size_t kHeaderSize = 5;
constexpr quint32 kNoValue = 0xffffffff;

struct TableFacts
{
    qint64 statedRows = 0;
    qint64 lastAutoNumber = 0;
    QStringList otherColumns;
};

// Builds payloads.
class Encoder
{
public:
    void begin(Type type);
    void integer(qint64 value);
    void count(quint32 value);
    void bytes(std::string_view value);
    void cell(const std::optional<std::string_view>& value);
    // Fills in the length of the frame begun last.
    void end();

    std::string& buffer() { return m_buffer; }

private:
    std::string m_buffer;
    std::size_t m_frame = 0;
};

// Reads a payload, raising FrameFault on anything that does not fit it.
class Decoder
{
public:
    explicit Decoder(std::string_view payload) : m_rest(payload) {}
    qint64 integer();
    quint32 count();
    std::string_view bytes();
    std::optional<std::string_view> cell();
    QString text();
    // Raises when bytes are left over.
    void finish() const;

private:
    std::string_view take(std::size_t size);
    std::string_view m_rest;
};

struct FrameFault
{
    QString what;
};

bool isUtf8(std::string_view text);
// Decimal digits with an optional minus, as the reader gives whole numbers.
bool isWholeNumber(std::string_view text);

} // namespace albarium::tools::frames
