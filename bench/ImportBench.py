#!/usr/bin/python3
"""Makes a large Access (Jet 4) catalogue for bench/ImportBench.sh.

No tool on Debian writes Access files, so this grows the test fixture by hand: the data
page of Discana is copied as many times as needed (ids shifted so that each stays unique),
the copies are marked in the table's usage map, and the table's row count and last
auto-number are set to match. Each copy gets its own copies of the pages holding its long
texts (memos), as in a real file: the importer refuses a memo page row read twice. Only what
libmdb reads is kept consistent (indexes are not), so the result is for reading benchmarks
only.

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
MEMO_IN_ROW, MEMO_ONE_ROW, MEMO_LENGTH = 0x80000000, 0x40000000, 0x3FFFFFFF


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

    # The memo fields of the disc page that point to LVAL rows, with the rows of their chains.
    lval = {n for n in range(pages) if page(n)[0] == DATA_PAGE and page(n)[4:8] == b"LVAL"}
    memos = []
    for at in range(ROW_COUNT, PAGE - 12):
        head, pointer = struct.unpack_from("<II", source, at)
        if not head & MEMO_IN_ROW and 0 < head & MEMO_LENGTH < 0x10000 and pointer >> 8 in lval:
            chain = [pointer]
            while not head & MEMO_ONE_ROW and chain[-1]:
                p, r = chain[-1] >> 8, chain[-1] & 0xFF
                chain.append(u32(page(p), u16(page(p), ROW_COUNT + 2 + 2 * r) & OFFSET_MASK))
            memos.append((at, [c for c in chain if c]))
    memo_pages = sorted({c >> 8 for _, chain in memos for c in chain})

    copies = -(-discs // len(live))
    if pages + copies >= (PAGE - 4) * 8:
        sys.exit("too many discs for one usage bitmap page")
    last_id = max(ids)
    lval_copies = bytearray()
    for k in range(1, copies):
        copy = bytearray(source)
        # This copy's memo pages come after all the disc pages.
        first = pages + copies - 1 + (k - 1) * len(memo_pages)
        moved = {p: first + i for i, p in enumerate(memo_pages)}
        own = {p: bytearray(page(p)) for p in memo_pages}

        def move(pointer):
            return moved[pointer >> 8] << 8 | pointer & 0xFF

        for at, chain in memos:
            struct.pack_into("<I", copy, at + 4, move(chain[0]))
            for here, following in zip(chain, chain[1:]):
                row_at = u16(own[here >> 8], ROW_COUNT + 2 + 2 * (here & 0xFF)) & OFFSET_MASK
                struct.pack_into("<I", own[here >> 8], row_at, move(following))
        for p in memo_pages:
            lval_copies += own[p]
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
    data += lval_copies

    struct.pack_into("<I", data, tdef * PAGE + ROWS_IN_TDEF, min(discs, copies * len(live)))
    struct.pack_into("<I", data, tdef * PAGE + LAST_AUTONUMBER, last_id)
    open(output, "wb").write(data)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2], int(sys.argv[3]))
