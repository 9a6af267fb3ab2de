#!/usr/bin/env python3
"""Opens a compound file with olefile in strict mode and writes every stream
into OUTDIR (path parts joined by '__', control characters as \\xNN). Prints
one line per stream: its escaped path. Exit status 1 on any defect."""
import os
import sys

import olefile


def escape(part):
    return ''.join(c if c.isprintable() and c not in '/\\' else '\\x%02x' % ord(c) for c in part)


def main():
    path, outdir = sys.argv[1], sys.argv[2]
    try:
        ole = olefile.OleFileIO(path, raise_defects=olefile.DEFECT_INCORRECT)
    except Exception as e:  # report any defect as a failure
        print('DEFECT: %s' % e)
        return 1
    for entry in ole.listdir(streams=True, storages=False):
        name = '__'.join(escape(p) for p in entry)
        with open(os.path.join(outdir, name), 'wb') as f:
            f.write(ole.openstream(entry).read())
        print(name)
    for entry in ole.listdir(streams=False, storages=True):
        print('storage:' + '__'.join(escape(p) for p in entry))
    ole.close()
    return 0


if __name__ == '__main__':
    sys.exit(main())
