"""Writes the crafted archives of the Zip tests with Python's zipfile.

Usage: make_zips.py OUTPUT_FOLDER ABSOLUTE_ENTRY_PATH
"""
import stat
import struct
import sys
import warnings
import zipfile
import zlib
from pathlib import Path

out = Path(sys.argv[1])
absolute_entry = sys.argv[2]
out.mkdir(parents=True, exist_ok=True)
# Duplicate names are made on purpose.
warnings.filterwarnings("ignore", "Duplicate name")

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

# Hostile names and name clashes. zipfile keeps names as given ("a//b" too).
write("resource-dir.zip", [info(":evil/", external=0o40755 << 16 | 0x10), (":evil/f.txt", b"escaped\n")])
write("resource-file.zip", [info("ok/", external=0o40755 << 16 | 0x10), (":evil.txt", b"escaped\n")])

write("dup-same.zip", [info("a/", external=0o40755 << 16 | 0x10), ("a/b.txt", b"first\n"), ("a/b.txt", b"second\n")])
write("dup-cleaned.zip", [info("a/", external=0o40755 << 16 | 0x10), ("a/b.txt", b"first\n"), ("a//b.txt", b"second\n")])
write("dup-dot.zip", [("b.txt", b"first\n"), ("./b.txt", b"second\n")])
write("dup-case.zip", [("Data.bin", b"first\n"), ("data.bin", b"second\n")])
write("file-then-folder.zip", [("x", b"a file\n"), ("x/y.txt", b"below the file\n")])
write("folder-then-file.zip", [info("x/", external=0o40755 << 16 | 0x10), ("x", b"a file\n")])
write("lone-folder.zip", [info("only/", external=0o40755 << 16 | 0x10)])

# Archives no tool makes: entries with declared sizes that do not match their
# data, written byte by byte. Each entry is (name, stored bytes, method, crc,
# declared uncompressed size); sizes that do not fit 32 bits go to zip64 fields.
def raw_zip(name, entries):
    body = b""
    central = b""
    for entry_name, payload, method, crc, size in entries:
        encoded = entry_name.encode()
        zip64 = size >= 0xFFFFFFFF
        extra = struct.pack("<HHQQ", 1, 16, size, len(payload)) if zip64 else b""
        small_size = 0xFFFFFFFF if zip64 else size
        small_comp = 0xFFFFFFFF if zip64 else len(payload)
        offset = len(body)
        body += struct.pack("<IHHHHHIIIHH", 0x04034B50, 45, 0, method, 0, 0x21, crc, small_comp, small_size,
                            len(encoded), len(extra)) + encoded + extra + payload
        central += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 0x031E, 45, 0, method, 0, 0x21, crc, small_comp,
                               small_size, len(encoded), len(extra), 0, 0, 0, 0o100644 << 16, offset) + encoded + extra
    end = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, len(entries), len(entries), len(central), len(body), 0)
    (out / name).write_bytes(body + central + end)

def deflate(data):
    compressor = zlib.compressobj(9, zlib.DEFLATED, -15)
    return compressor.compress(data) + compressor.flush()

# 16 MiB of zeros in a 16 KiB archive whose entry claims 1000 bytes.
bomb = bytes(16 * 1024 * 1024)
raw_zip("understated.zip", [("bomb.bin", deflate(bomb), 8, zlib.crc32(bomb), 1000)])
tiny = b"tiny\n"
raw_zip("zip64-negative.zip", [("huge.bin", tiny, 0, zlib.crc32(tiny), 0xFFFFFFFFFFFFFF00)])
raw_zip("zip64-sum-wraps.zip", [("one.bin", tiny, 0, zlib.crc32(tiny), 0x7FFFFFFFFFFFFFF0),
                                ("two.bin", tiny, 0, zlib.crc32(tiny), 0x7FFFFFFFFFFFFFF0)])
raw_zip("zip64-exabyte.zip", [("exa.bin", tiny, 0, zlib.crc32(tiny), 1 << 60)])
