"""Checks the DTF window file against scipy's Taylor windows and measures the
side-lobe level of every column with an FFT. Exit status 0 when it holds."""
import sys
import numpy as np
from scipy.signal import windows

SIZES = (126, 251, 501, 1001)
COLUMNS = (("NSL", 4, 30), ("LSL", 8, 45), ("MSL", 13, 60))


def peak_sidelobe_db(w):
    spectrum = np.abs(np.fft.rfft(w, 64 * len(w)))
    spectrum /= spectrum[0]
    # The main lobe ends at the first minimum.
    first_min = np.argmax(np.diff(spectrum) > 0)
    return 20 * np.log10(spectrum[first_min:].max())


def main(path):
    rows = [line.split(",") for line in open(path).read().splitlines()]
    if len(rows) != sum(SIZES):
        print(f"{len(rows)} lines, expected {sum(SIZES)}")
        return 1
    table = np.array(rows, dtype=float)
    failures = 0
    start = 0
    for n in SIZES:
        block = table[start:start + n]
        start += n
        for col, (name, nbar, sll) in enumerate(COLUMNS):
            expected = windows.taylor(n, nbar=nbar, sll=sll, norm=True, sym=True)
            err = np.max(np.abs(block[:, col] - expected))
            level = peak_sidelobe_db(block[:, col])
            ok = err < 1e-6 and abs(level + sll) < 1.0
            if not ok:
                failures += 1
            print(f"{name} {n}: max error {err:.2e}, side lobes {level:.2f} dB {'ok' if ok else 'FAIL'}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
