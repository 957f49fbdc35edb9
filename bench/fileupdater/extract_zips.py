# Reference for the install bench: one Python process extracts every archive
# listed in argv[1], one "archive<TAB>destination folder" pair a line.
import sys
import zipfile

with open(sys.argv[1], encoding="utf-8") as listing:
    for line in listing:
        line = line.rstrip("\n")
        if not line:
            continue
        archive, destination = line.split("\t")
        with zipfile.ZipFile(archive) as opened:
            opened.extractall(destination)
