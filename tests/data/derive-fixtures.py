#!/usr/bin/python3
"""Derives test Access files from Albarium-access2000.mdb by changing bytes in place.

No program on Debian writes Access files, so every variant keeps the length and the layout of
the original and only overwrites a few stored texts or pointers, each at its own byte length.
Every change is checked against what the original must hold there, so another source file
fails loudly instead of giving a wrong fixture. The output is the same on every run.

Usage: derive-fixtures.py SOURCE.mdb OUTPUT_FOLDER
Writes the files named in VARIANTS into OUTPUT_FOLDER and prints each change (file offset,
old and new bytes) and the sha256 of the source and of every file written.
"""

import hashlib
import os
import struct
import sys

PAGE = 4096
# Every Jet 4 data and LVAL page keeps its row count at 12 and the rows' offsets from 14.
ROW_COUNT = 12
ROW_OFFSETS = 14
OFFSET_MASK = 0x1FFF
# Beyond the end of the 42-page source: a page that cannot be read.
MISSING_PAGE = 0x7F
# A table definition's pointer to its usage map.
USAGE_MAP = 55
# Far more text than the file holds, within what a memo field can state.
GROWN_LENGTH = 60 * 1024 * 1024

MEMO1 = ("Установочный диск.\r\nСерийный номер — на коробке.\r\n"
         "Line 3: English text, \"quoted\".\r\nСтрока 4: конец")
MEMO7 = "\r\n".join(
    "%02d. Композиция номер %02d — исполнитель неизвестен" % (i, i) for i in range(1, 61))


def utf16(text):
    return text.encode("utf-16-le")


def units(text):
    return len(utf16(text)) // 2


def fail(message):
    sys.exit("derive-fixtures: " + message)


class Fixture:
    def __init__(self, data):
        self.data = bytearray(data)
        self.changes = []

    def find_once(self, needle, what):
        at = self.data.find(needle)
        if at < 0 or self.data.find(needle, at + 1) >= 0:
            fail("%s is not stored exactly once" % what)
        return at

    def row(self, page, number):
        """File offset and length of a row of a data or LVAL page."""
        base = page * PAGE
        if base + PAGE > len(self.data):
            fail("there is no page %d" % page)
        if number >= struct.unpack_from("<H", self.data, base + ROW_COUNT)[0]:
            fail("page %d has no row %d" % (page, number))

        def offset(n):
            return struct.unpack_from("<H", self.data, base + ROW_OFFSETS + 2 * n)[0] & OFFSET_MASK

        end = PAGE if number == 0 else offset(number - 1)
        return base + offset(number), end - offset(number)

    def text(self, value, what, before="", after=""):
        """The one piece of the file holding value, stored uncompressed as UTF-16, found with
        the texts stored right before and after it in the same row."""
        at = self.find_once(utf16(before + value + after), what) + len(utf16(before))
        return [(at, len(utf16(value)))]

    def memo_chain(self, value, what):
        """The pieces of a memo kept in a chain of LVAL rows, each row a pointer to the next
        one and a piece of the text."""
        first = self.find_once(utf16(value)[:200], what)
        page = first // PAGE
        rows = struct.unpack_from("<H", self.data, page * PAGE + ROW_COUNT)[0]
        starts = {self.row(page, n)[0]: self.row(page, n) for n in range(rows)}
        if first - 4 not in starts:
            fail("%s does not start an LVAL row" % what)
        row_start, row_length = starts[first - 4]
        pieces = []
        while True:
            pieces.append((row_start + 4, row_length - 4))
            pointer = struct.unpack_from("<I", self.data, row_start)[0]
            if pointer == 0:
                break
            row_start, row_length = self.row(pointer >> 8, pointer & 0xFF)
        if self.read(pieces) != utf16(value):
            fail("the chain of %s does not hold its text" % what)
        return pieces

    def read(self, pieces):
        return b"".join(bytes(self.data[at:at + n]) for at, n in pieces)

    def rewrite(self, pieces, old, new, what):
        """Overwrites a text stored in pieces with another of the same number of UTF-16 code
        units; records each span of changed bytes."""
        if self.read(pieces) != utf16(old):
            fail("%s is not what the source should hold" % what)
        if units(new) != units(old):
            fail("%s: the new text has another length" % what)
        new_bytes = utf16(new)
        done = 0
        for at, n in pieces:
            part = new_bytes[done:done + n]
            done += n
            changed = [k for k in range(n) if self.data[at + k] != part[k]]
            # Changed bytes less than a code unit pair apart make one span.
            spans = []
            for k in changed:
                if spans and k - spans[-1][1] < 4:
                    spans[-1][1] = k + 1
                else:
                    spans.append([k, k + 1])
            for first, last in spans:
                self.overwrite(at + first, bytes(self.data[at + first:at + last]),
                               part[first:last], what)

    def overwrite(self, at, old, new, what):
        if bytes(self.data[at:at + len(old)]) != old or len(old) != len(new):
            fail("%s is not what the source should hold" % what)
        self.data[at:at + len(new)] = new
        self.changes.append((what, at, old, new))


def memo7_with_characters_outside_the_bmp(boundary):
    """MEMO-7 with "🎼" for its first two code units, "𝄞" for the two on either side of the
    end of its first LVAL row (code unit number boundary), and "𠮷" for its last two."""
    codes = bytearray(utf16(MEMO7))
    codes[0:4] = utf16("🎼")
    codes[(boundary - 1) * 2:(boundary + 1) * 2] = utf16("𝄞")
    codes[-4:] = utf16("𠮷")
    return codes.decode("utf-16-le")


def outside_the_bmp(f):
    f.rewrite(f.text("Архив", "the category Архив"),
              "Архив", "Арх📦", "CDCategory 6 CategoryName")
    # Disc 4's number is stored uncompressed, right before its name.
    number = f.text("10", "disc 4's number", after="Фильм: Брат 2")
    name = f.text("Фильм: Брат 2", "disc 4's name", before="10")
    f.rewrite(number, "10", "💿", "Discana 4 Number")
    f.rewrite(name, "Фильм: Брат 2", "Фильм: Брат🎬", "Discana 4 Name")
    f.rewrite(f.text("Кино — Группа крови (MP3)", "disc 7's name"),
              "Кино — Группа крови (MP3)", "Кино — Группа крови (🎵3)", "Discana 7 Name")
    f.rewrite(f.text("Сканы, письма; разное", "disc 9's comment"),
              "Сканы, письма; разное", "Сканы📨письма; разное", "Discana 9 Comment (in its row)")
    f.rewrite(f.text(MEMO1, "MEMO-1"),
              MEMO1, MEMO1.replace("диск.", "💽💽.", 1), "Discana 1 Comment (one LVAL row)")
    pieces = f.memo_chain(MEMO7, "MEMO-7")
    f.rewrite(pieces, MEMO7, memo7_with_characters_outside_the_bmp(pieces[0][1] // 2),
              "Discana 7 Comment (a chain of LVAL rows)")


def memo_chain_cut(f):
    first = f.memo_chain(MEMO7, "MEMO-7")[0][0] - 4
    f.overwrite(first, bytes(f.data[first:first + 4]), b"\0\0\0\0",
                "Discana 7 Comment: the first LVAL row points to no next row")


def memo_page_missing(f):
    # MEMO-1's field in its disc's row: length 196 with the one-LVAL-row flag, then the
    # pointer to that row.
    header = f.find_once(bytes.fromhex("c4000040"), "MEMO-1's field")
    pointer = struct.unpack_from("<I", f.data, header + 4)[0]
    if f.row(pointer >> 8, pointer & 0xFF)[0] != f.find_once(utf16(MEMO1), "MEMO-1"):
        fail("MEMO-1's field does not point to its text")
    f.overwrite(header + 4, struct.pack("<I", pointer), struct.pack("<I", MISSING_PAGE << 8),
                "Discana 1 Comment: the pointer to its LVAL row names a page past the end")


def memo_chain_loops(f):
    pieces = f.memo_chain(MEMO7, "MEMO-7")
    first = pieces[0][0] - 4
    here = struct.pack("<I", (first // PAGE) << 8)
    f.overwrite(first, bytes(f.data[first:first + 4]), here,
                "Discana 7 Comment: the first LVAL row points to itself")


def memo_grows(f):
    # MEMO-7's field in its disc's row: its length (5996, a chain of LVAL rows), then the
    # pointer to the first row.
    first = f.memo_chain(MEMO7, "MEMO-7")[0][0] - 4
    pointer = struct.pack("<I", (first // PAGE) << 8)
    header = f.find_once(struct.pack("<I", units(MEMO7) * 2) + pointer, "MEMO-7's field")
    f.overwrite(header, struct.pack("<I", units(MEMO7) * 2), struct.pack("<I", GROWN_LENGTH),
                "Discana 7 Comment: the field states 60 MiB of text")
    memo_chain_loops(f)


def catalogue_crashes(f):
    # MSysObjects' table definition on page 2: the row number of its usage map, one bit flipped.
    at = 2 * PAGE + USAGE_MAP
    if f.data[2 * PAGE] != 2:
        fail("page 2 is not a table definition")
    f.overwrite(at, bytes([f.data[at]]), bytes([f.data[at] ^ 0x20]),
                "MSysObjects: one bit of its usage map's row number")


def text_with_nul(f):
    f.rewrite(f.text("Герои Меча и Магии III", "disc 2's name"),
              "Герои Меча и Магии III", "Герои Меча\0и Магии III", "Discana 2 Name")


VARIANTS = [
    ("Albarium-access2000-nonbmp.mdb", outside_the_bmp),
    ("Albarium-access2000-memo-cut.mdb", memo_chain_cut),
    ("Albarium-access2000-memo-lost.mdb", memo_page_missing),
    ("Albarium-access2000-nul.mdb", text_with_nul),
    ("Albarium-access2000-memo-loop.mdb", memo_chain_loops),
    ("Albarium-access2000-memo-grows.mdb", memo_grows),
    ("Albarium-access2000-catalogue-crash.mdb", catalogue_crashes),
]


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    with open(sys.argv[1], "rb") as source_file:
        source = source_file.read()
    print("source %s sha256 %s" % (os.path.basename(sys.argv[1]), hashlib.sha256(source).hexdigest()))
    for name, derive in VARIANTS:
        f = Fixture(source)
        derive(f)
        if len(f.data) != len(source):
            fail("%s changed the length" % name)
        with open(os.path.join(sys.argv[2], name), "wb") as out:
            out.write(f.data)
        print("%s sha256 %s" % (name, hashlib.sha256(f.data).hexdigest()))
        for what, at, old, new in f.changes:
            print("  %s\n    offset %d (0x%05x): %s -> %s" % (what, at, at, old.hex(" "), new.hex(" ")))


if __name__ == "__main__":
    main()
