#!/usr/bin/env python3
"""Writes a gzip-compressed tar package for one named test case, with the
entries the case needs (some of them hostile): package_case.py OUT CASE."""
import gzip
import io
import sys
import tarfile


def regular(name, data=b'x'):
    info = tarfile.TarInfo(name)
    info.size = len(data)
    return info, io.BytesIO(data)


def special(name, kind, link=''):
    info = tarfile.TarInfo(name)
    info.type = kind
    info.linkname = link
    return info, None


MARKER = regular('korvale/DDK2_128.dat', b'marker')
CASES = {
    'dotdot': [MARKER, regular('korvale/../evil.txt', b'evil')],
    'absolute': [MARKER, regular('/korvale/evil.txt', b'evil')],
    'linkout': [MARKER, special('korvale/lnk', tarfile.SYMTYPE, '../../../korvale'),
                regular('korvale/lnk/evil.txt', b'evil')],
    'linkabs': [MARKER, special('korvale/lnk', tarfile.SYMTYPE, '/korvale')],
    'hardout': [MARKER, special('korvale/h', tarfile.LNKTYPE, 'other/file')],
    'device': [MARKER, special('korvale/null', tarfile.CHRTYPE)],
    'fifo': [MARKER, special('korvale/pipe', tarfile.FIFOTYPE)],
    'outside': [MARKER, regular('other/evil.txt', b'evil')],
    'longdotdot': [MARKER, regular('korvale/' + 'd' * 120 + '/../../../evil.txt', b'evil')],
    # 'a' stands for korvale itself: lexically inside, on the disk 'e' is
    # two folders above korvale.
    'linkvialink': [MARKER, special('korvale/a', tarfile.SYMTYPE, '.'),
                    special('korvale/e', tarfile.SYMTYPE, 'a/a/../..')],
    'nomarker': [regular('korvale/moonfish.txt', b'program')],
    'emptymarker': [regular('korvale/DDK2_128.dat', b''), regular('korvale/moonfish.txt', b'program')],
    'good': [MARKER, regular('korvale/' + 'long' * 40 + '.txt', b'long'),
             special('korvale/link', tarfile.SYMTYPE, 'DDK2_128.dat'),
             special('korvale/sub/up', tarfile.SYMTYPE, '../DDK2_128.dat'),
             special('korvale/chain', tarfile.SYMTYPE, 'link')],
}


def main():
    out, case = sys.argv[1], sys.argv[2]
    raw = io.BytesIO()
    with tarfile.open(fileobj=raw, mode='w', format=tarfile.PAX_FORMAT) as tar:
        for info, data in CASES[case]:
            tar.addfile(info, data)
    with open(out, 'wb') as f:
        f.write(gzip.compress(raw.getvalue(), mtime=0))


main()
