#pragma once

#include "ScannedEntry.h"

#include <QString>
#include <cstddef>
#include <string>
#include <string_view>

// What the image reader process sends: frames of a type byte, the payload's length (four
// bytes, little-endian) and the payload. Entries in order, then Done; or, at any point, an
// Error that ends the exchange.
namespace albarium::scan::frames {

enum Type : char
{
    Entry = 'F', // index, parent, size, mtime (eight bytes each), kind (one), name (length, bytes)
    Done = 'D',  // the number of entries sent
    Error = 'X', // what libarchive said, in its words, or the reader's own Russian text
};

constexpr std::size_t kHeaderSize = 5;
// Longer than any name ISO 9660, Joliet or Rock Ridge can hold, and than any frame here.
constexpr std::size_t kLongestName = 4096;
constexpr std::size_t kLongestFrame = kLongestName + 64;

struct FrameFault
{
    QString what;
};

// Builds frames into a buffer the reader sends as it fills.
class Encoder
{
public:
    void entry(const ScannedEntry& entry);
    void done(qint64 entries);
    void error(std::string_view text);
    std::string& buffer() { return m_buffer; }

private:
    void begin(Type type);
    void end();
    std::string m_buffer;
    std::size_t m_frame = 0;
};

// One whole frame at the front of bytes, or nothing yet; raises FrameFault for a frame that
// no reader sends.
struct Frame
{
    Type type = Done;
    std::string_view payload;
    std::size_t size = 0; // header and payload
};
bool cutFrame(std::string_view bytes, Frame& frame);

// Each raises FrameFault on a payload that does not fit it.
ScannedEntry decodeEntry(std::string_view payload);
qint64 decodeDone(std::string_view payload);
// The text with control characters left out, at most a few hundred characters.
QString decodeError(std::string_view payload);

} // namespace albarium::scan::frames
