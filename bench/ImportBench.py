#!/usr/bin/python3
"""Makes a large Access (Jet 4) catalogue for bench/ImportBench.sh.

No tool on Debian writes Access files, so this grows the test fixture by hand: the data
page of Discana is copied as many times as needed (ids shifted so that each stays unique),
the copies are marked in the table's usage map, and the table's row count and last
auto-number are set to match. Memos are shared by the copies. Only what libmdb reads is
kept consistent (indexes are not), so the result is for reading benchmarks only.

Usage: bench/ImportBench.py FIXTURE OUTPUT DISCS
"""
import struct
import sys

PAGE = 4096
DATA_PAGE, TABLE_PAGE = 1, 2
ROW_COUNT = 12            # offset of a data page's row count; the row offsets follow
ROWS_IN_TDEF = 16         # table definition: live row count
LAST_AUTONUMBER = 20      # table definition: last auto-number handed out
USAGE_MAP = 55            # table definition: page and row of the usage map
DELETED = 0x4000
OFFSET_MASK = 0x1FFF


def u16(buf, at):
    return struct.unpack_from("<H", buf, at)[0]


def u32(buf, at):
    return struct.unpack_from("<I", buf, at)[0]


def main(fixture, output, discs):
    data = bytearray(open(fixture, "rb").read())
    pages = len(data) // PAGE

    def page(n):
        return bytes(data[n * PAGE:(n + 1) * PAGE])

    # Discana's definition is the table page whose columns include IDDisc.
    tdef = next(n for n in range(pages) if page(n)[0] == TABLE_PAGE
                and "IDDisc".encode("utf-16-le") in page(n))
    rows_page = [n for n in range(pages)
                 if page(n)[0] == DATA_PAGE and u32(page(n), 4) == tdef]
    if len(rows_page) != 1:
        sys.exit("expected Discana on one data page")
    source = page(rows_page[0])
    live = [i for i in range(u16(source, ROW_COUNT))
            if not u16(source, ROW_COUNT + 2 + 2 * i) & DELETED]
    ids = [struct.unpack_from("<i", source, (u16(source, ROW_COUNT + 2 + 2 * i) & OFFSET_MASK) + 2)[0]
           for i in range(u16(source, ROW_COUNT))]
    step = max(ids) + 2

    map_ref = u32(page(tdef), USAGE_MAP)
    map_page, map_row = map_ref >> 8, map_ref & 0xFF
    map_at = u16(page(map_page), ROW_COUNT + 2 + 2 * map_row) & OFFSET_MASK
    usage = page(map_page)[map_at:]
    if usage[0] != 1:
        sys.exit("expected a usage map that refers to bitmap pages")
    bitmap_page = u32(usage, 1)

    copies = -(-discs // len(live))
    if pages + copies >= (PAGE - 4) * 8:
        sys.exit("too many discs for one usage bitmap page")
    last_id = max(ids)
    for k in range(1, copies):
        copy = bytearray(source)
        keep = min(len(live), discs - k * len(live))
        for i in range(u16(copy, ROW_COUNT)):
            slot = ROW_COUNT + 2 + 2 * i
            at = (u16(copy, slot) & OFFSET_MASK) + 2
            new_id = ids[i] + k * step
            struct.pack_into("<i", copy, at, new_id)
            if i in live and live.index(i) >= keep:
                struct.pack_into("<H", copy, slot, u16(copy, slot) | DELETED)
            elif i in live:
                last_id = max(last_id, new_id)
        number = len(data) // PAGE
        data += copy
        data[bitmap_page * PAGE + 4 + number // 8] |= 1 << (number % 8)

    struct.pack_into("<I", data, tdef * PAGE + ROWS_IN_TDEF, min(discs, copies * len(live)))
    struct.pack_into("<I", data, tdef * PAGE + LAST_AUTONUMBER, last_id)
    open(output, "wb").write(data)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2], int(sys.argv[3]))
