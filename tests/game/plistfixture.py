#!/usr/bin/env python3
"""Writes and reads preference files with Python's plistlib.

plistlib is an encoder and decoder written independently of libplist, so a
file it makes is a fair stand-in for one the game engine wrote, and what it
reads back from the launcher's output is what any other reader would see.

  plistfixture.py make <file> binary|xml   writes the twenty-key fixture
  plistfixture.py dump <file>              prints {"format", "values"} as JSON,
                                           each value as [type name, repr]
"""
import datetime
import json
import plistlib
import sys


def fixture():
    return {
        "DisplayMode": 3,
        "Screenmanager Resolution Width": 1920,
        "Screenmanager Resolution Height": 1080,
        "Offset": -7,
        "BigCounter": 2**40,
        "NegativeBig": -(2**40),
        "Int32Max": 2**31 - 1,
        "Gamma": 0.75,
        "Tiny": -1.5e-3,
        "Huge": 1e300,
        "TessaryLanguage": "EN",
        "PlayerName": "J\u00fcrgen \u6771\u4eac",
        "Empty": "",
        "SkipIntroFlag": True,
        "Muted": False,
        "Blob": b"\x00\x01\xfe\xff" * 8,
        "LastPlayed": datetime.datetime(2024, 5, 6, 7, 8, 9),
        "Window": {"x": 10, "y": -20, "title": "main", "nested": {"z": 1.5, "on": True}},
        "RecentServers": ["live", 2, 3.5, False],
        "PixelLightCount": 2.5,
    }


def main(argv):
    if len(argv) == 4 and argv[1] == "make":
        fmt = plistlib.FMT_BINARY if argv[3] == "binary" else plistlib.FMT_XML
        with open(argv[2], "wb") as f:
            plistlib.dump(fixture(), f, fmt=fmt, sort_keys=False)
        return 0
    if len(argv) == 3 and argv[1] == "dump":
        with open(argv[2], "rb") as f:
            data = f.read()
        values = plistlib.loads(data)
        out = {
            "format": "binary" if data.startswith(b"bplist00") else "xml",
            "values": {k: [type(v).__name__, repr(v)] for k, v in values.items()},
        }
        json.dump(out, sys.stdout, ensure_ascii=True)
        return 0
    sys.stderr.write(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
