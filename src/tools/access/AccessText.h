#pragma once

#include <string>
#include <string_view>

namespace albarium::tools {

// Why a stored text cannot be carried over character for character.
enum class TextFault
{
    None,
    // U+0000: SQLite leaves the result of expressions on a text holding it undefined, and
    // most programs end a text there.
    NullCharacter,
    // Half of a surrogate pair: no character at all, so no UTF-8 for it.
    HalfPair,
    // A two-byte code unit whose second byte is missing.
    OddLength,
};

// Turns a text as Access 2000 and later store it into UTF-8. A text is UTF-16LE, or, behind
// the bytes FF FE, Access's compressed form: characters up to U+00FF take one byte each, and
// a zero byte switches between one and two bytes per code unit. Surrogate pairs are joined
// into their characters outside the Basic Multilingual Plane. Replaces what utf8 held; after
// a fault it holds the text read so far.
TextFault decodeAccessText(std::string_view stored, std::string& utf8);

} // namespace albarium::tools
