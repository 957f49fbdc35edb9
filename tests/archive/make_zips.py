"""Writes the crafted archives of the Zip tests with Python's zipfile.

Usage: make_zips.py OUTPUT_FOLDER ABSOLUTE_ENTRY_PATH
"""
import stat
import struct
import sys
import zipfile
import zlib
from pathlib import Path

out = Path(sys.argv[1])
absolute_entry = sys.argv[2]
out.mkdir(parents=True, exist_ok=True)


def write(name, entries, method=zipfile.ZIP_DEFLATED):
    with zipfile.ZipFile(out / name, "w", method) as archive:
        for name_or_info, data in entries:
            archive.writestr(name_or_info, data)


def info(name, data=b"", external=0, system=3, method=zipfile.ZIP_DEFLATED):
    entry = zipfile.ZipInfo(name)
    entry.external_attr = external
    entry.create_system = system
    entry.compress_type = method
    return entry, data


write("empty.zip", [])
write("zero.zip", [info("zero-stored.txt", method=zipfile.ZIP_STORED), info("zero-deflated.txt")])
write("two.zip", [info("d/", external=0o40755 << 16 | 0x10), ("d/f.txt", b"in a folder\n")])
# A folder named without the trailing slash, marked only by the DOS attribute.
write("dosdir.zip", [info("dosdir", external=0x10, system=0), ("dosdir/f.txt", b"below a DOS folder\n")])

# Names that climb out of the destination, and link entries.
write("traversal.zip", [("ok.txt", b"fine\n"), ("../evil.txt", b"escaped\n")])
write("nested-traversal.zip", [info("a/", external=0o40755 << 16 | 0x10), ("a/../../evil.txt", b"escaped\n")])
write("backslash-traversal.zip", [("..\\evil.txt", b"escaped\n")])
write("dir-traversal.zip", [info("../evildir/", external=0o40755 << 16 | 0x10)])
write("absolute.zip", [(absolute_entry, b"escaped\n")])
write("symlink-escape.zip", [info("ln", b"../outside", external=(stat.S_IFLNK | 0o777) << 16),
                             ("ln/evil.txt", b"escaped\n")])

# Damaged CRC: the stored digest of the one entry is flipped everywhere it occurs.
for method, name in ((zipfile.ZIP_STORED, "badcrc-stored.zip"), (zipfile.ZIP_DEFLATED, "badcrc-deflate.zip")):
    data = b"checked data " * 5000
    write(name, [info("checked.bin", data, method=method)])
    raw = (out / name).read_bytes()
    crc = struct.pack("<I", zlib.crc32(data))
    bad = struct.pack("<I", zlib.crc32(data) ^ 0x1)
    assert raw.count(crc) == 2
    (out / name).write_bytes(raw.replace(crc, bad))

# Several chunks' worth, for progress and Terminate().
big = bytes((i * 7919 + (i >> 12)) & 0xFF for i in range(4 * 1024 * 1024))
write("big.zip", [("first.txt", b"complete before the big one\n"), ("big.bin", big), ("last.txt", b"never\n")])
