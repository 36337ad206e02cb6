#!/usr/bin/env python3
"""Reads the PC companion's exports with numpy, independently of its code.

  s1p FILE SAMPLES|- GAMMA|- TOL Touchstone 1.1 (MHz, RI, 50 ohm): rising
                                 frequencies, |S11| within TOL of GAMMA, and
                                 equal to SAMPLES ("MHz re im" lines) within
                                 the file's precision
  csv-flat FILE GAMMA TOL        CSV of a frequency trace: every value (VSWR
                                 or return loss, by the header) is a
                                 reflection within TOL of GAMMA
  csv-peak FILE METRES TOL       CSV of a DTF trace: the strongest reflection
                                 past the first 2 m lies within TOL of METRES
Exit status 0 when the check holds."""
import sys

import numpy as np


def fail(text):
    print('oracle:', text)
    sys.exit(1)


def s1p(path, samples, gamma, tol):
    lines = open(path).read().splitlines()
    options = [l for l in lines if l.startswith('#')]
    if [o.upper().split() for o in options] != [['#', 'MHZ', 'S', 'RI', 'R', '50']]:
        fail('option line %r' % options)
    data = np.loadtxt(path, comments=('!', '#'), ndmin=2)
    if data.shape[1] != 3 or len(data) < 10:
        fail('shape %r' % (data.shape,))
    if not np.all(np.diff(data[:, 0]) > 0):
        fail('frequencies do not rise')
    if gamma != '-':
        mag = np.abs(data[:, 1] + 1j * data[:, 2])
        worst = np.max(np.abs(mag - float(gamma)))
        if worst > tol:
            fail('|S11| off by %.4f' % worst)
    if samples != '-':
        ref = np.loadtxt(samples, ndmin=2)
        if ref.shape != data.shape:
            fail('%r points, instrument %r' % (data.shape, ref.shape))
        if not np.allclose(data[:, 0], ref[:, 0], atol=0.0051, rtol=0):
            fail('frequencies differ')
        if not np.allclose(data[:, 1:], ref[:, 1:], atol=5.1e-7, rtol=0):
            fail('samples differ by %g' % np.max(np.abs(data[:, 1:] - ref[:, 1:])))


def csv(path):
    header = open(path).readline().strip().split(',')
    data = np.loadtxt(path, delimiter=',', skiprows=1, ndmin=2)
    if len(header) != 2 or data.shape[1] != 2 or len(data) < 10:
        fail('header %r, shape %r' % (header, data.shape))
    y = data[:, 1]
    vswr = header[1].upper().startswith('VSWR')
    reflection = (y - 1) / (y + 1) if vswr else 10 ** (-y / 20)
    return header, data[:, 0], reflection


def csv_flat(path, gamma, tol):
    header, _, g = csv(path)
    if not header[0].startswith('Frequency'):
        fail('x column %r' % header[0])
    worst = np.max(np.abs(g - gamma))
    if worst > tol:
        fail('reflection off by %.4f' % worst)


def csv_peak(path, metres, tol):
    header, x, g = csv(path)
    if not header[0].startswith('Distance'):
        fail('x column %r' % header[0])
    past = x > 2.0
    at = x[past][np.argmax(g[past])]
    if abs(at - metres) > tol:
        fail('strongest reflection at %.2f m' % at)


def main(argv):
    kind = argv[1]
    if kind == 's1p':
        s1p(argv[2], argv[3], argv[4], float(argv[5]))
    elif kind == 'csv-flat':
        csv_flat(argv[2], float(argv[3]), float(argv[4]))
    elif kind == 'csv-peak':
        csv_peak(argv[2], float(argv[3]), float(argv[4]))
    else:
        fail('unknown check ' + kind)


if __name__ == '__main__':
    main(sys.argv)
