# The in-process reference: one Python process extracts every archive listed
# in argv[1] (one path a line) into argv[2]/<index>.
import sys
import zipfile

for i, path in enumerate(open(sys.argv[1]).read().split('\n')):
    with zipfile.ZipFile(path) as archive:
        archive.extractall('%s/%d' % (sys.argv[2], i))
