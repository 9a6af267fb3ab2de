#!/usr/bin/env python3
"""check_doc.py DOC PDF

Checks a .doc written from PDF: olefile opens it in strict mode, it holds
exactly the streams of a converted document, and its summary information
matches the PDF's information dictionary (as pdfinfo reads it) and page
count. Prints one line per problem; exit status 1 when there is any."""
import subprocess
import sys

import olefile

EXPECTED_STREAMS = {'\x01CompObj', 'WordDocument', '1Table', '\x05SummaryInformation',
                    '\x05DocumentSummaryInformation'}


def pdfinfo(pdf):
    out = subprocess.run(['pdfinfo', '-enc', 'UTF-8', pdf], capture_output=True, check=True).stdout
    info = {}
    for line in out.decode('utf-8', 'replace').splitlines():
        key, sep, value = line.partition(':')
        if sep:
            info[key.strip()] = value.strip()
    return info


def same_text(got, want):
    """Equal, except where the PDF's bytes 0x80 to 0x9F (PDFDocEncoding
    characters for pdfinfo) were kept as Windows-1252 characters."""
    if got == want:
        return True
    if len(got) != len(want):
        return False
    for g, w in zip(got, want):
        if g != w and not 0x80 <= g.encode('cp1252', 'replace')[0] <= 0x9F:
            return False
    return True


def main():
    doc, pdf = sys.argv[1], sys.argv[2]
    problems = []
    try:
        ole = olefile.OleFileIO(doc, raise_defects=olefile.DEFECT_INCORRECT)
    except Exception as e:
        print('olefile refuses the file: %s' % e)
        return 1
    streams = {'/'.join(e) for e in ole.listdir(streams=True, storages=True)}
    # "Data" stays only when a paragraph needed it.
    if streams - {'Data'} != EXPECTED_STREAMS:
        problems.append('streams %r' % sorted(streams))
    meta = ole.get_metadata()
    info = pdfinfo(pdf)
    for key, value in (('Title', meta.title), ('Author', meta.author), ('Subject', meta.subject),
                       ('Keywords', meta.keywords)):
        got = (value or b'').decode('cp1252', 'replace')
        want = info.get(key, '')
        # Characters without a Windows-1252 form become '?'; pdfinfo strips
        # surrounding blanks.
        if '?' in got or '\ufffd' in got:
            continue
        if not same_text(got.strip(), want):
            problems.append('%s: %r, pdfinfo %r' % (key, got, want))
    if meta.num_pages != int(info['Pages']):
        problems.append('page count %r, pdfinfo %s' % (meta.num_pages, info['Pages']))
    if meta.creating_application != b'Quarnel 2.2.0.25':
        problems.append('application %r' % meta.creating_application)
    if meta.create_time is None or meta.create_time.year < 2020 or meta.last_saved_time != meta.create_time:
        problems.append('dates %r %r' % (meta.create_time, meta.last_saved_time))
    word = ole.openstream('WordDocument').read()
    if int.from_bytes(word[0:2], 'little') != 0xA5EC:
        problems.append('no FIB')
    ole.close()
    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == '__main__':
    sys.exit(main())
