"""Writes single-file archives of mixed sizes and contents for the extraction bench.

Usage: make_bench_zips.py OUTPUT_FOLDER TOTAL_MEGABYTES
Many small files, fewer medium ones and a few large ones, each a blend of
incompressible bytes (like textures) and repetitive text (like data tables).
"""
import random
import sys
import zipfile
from pathlib import Path

out = Path(sys.argv[1])
budget = int(sys.argv[2]) * 1024 * 1024
out.mkdir(parents=True, exist_ok=True)
rng = random.Random(20240611)
text = b"".join(b"row %06d; name=item%d; value=%f\n" % (i, i % 97, i / 7.0) for i in range(4096))

total = 0
index = 0
while total < budget:
    roll = rng.random()
    if roll < 0.70:
        size = rng.randint(2 * 1024, 200 * 1024)
    elif roll < 0.95:
        size = rng.randint(512 * 1024, 8 * 1024 * 1024)
    else:
        size = rng.randint(16 * 1024 * 1024, 48 * 1024 * 1024)
    size = min(size, budget - total + 1024)
    noise = int(size * rng.choice((0.1, 0.5, 0.9)))
    body = rng.randbytes(noise) + (text * (size // len(text) + 1))[: size - noise]
    name = "asset%04d.bin" % index
    with zipfile.ZipFile(out / (name + ".zip"), "w", zipfile.ZIP_DEFLATED) as archive:
        archive.writestr(name, body)
    total += size
    index += 1
print(index, "archives,", total, "bytes")
