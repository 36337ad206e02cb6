"""Distance of the reflections in a swept one-port measurement.

Reads rows "f_hz, open, short, load, device" (complex values as re,im pairs)
and the cable's velocity factor; corrects the device with the three-term
one-port model, transforms to time with numpy's inverse FFT (Hann window,
zero padding) and prints the distances of the strongest peaks, largest first.
"""
import sys

import numpy as np


def main():
    path, velocity = sys.argv[1], float(sys.argv[2])
    rows = np.loadtxt(path, delimiter=",")
    f = rows[:, 0]
    o, s, l, m = (rows[:, 1 + 2 * k] + 1j * rows[:, 2 + 2 * k] for k in range(4))
    e00 = l
    e11 = (o + s - 2 * l) / (o - s)
    tracking = (o - l) * (1 - e11)
    gamma = (m - e00) / (tracking + e11 * (m - e00))

    n = 16384
    step = f[1] - f[0]
    spectrum = np.zeros(n, dtype=complex)
    spectrum[: len(gamma)] = gamma * np.hanning(len(gamma))
    response = np.abs(np.fft.ifft(spectrum))
    distance = np.arange(n) * velocity * 299792458.0 / (2 * n * step)

    peaks = [i for i in range(1, n - 1) if response[i] >= response[i - 1] and response[i] > response[i + 1]]
    peaks.sort(key=lambda i: -response[i])
    top = response[peaks[0]]
    print(" ".join("%.3f:%.4f" % (distance[i], response[i] / top) for i in peaks[:4]))


if __name__ == "__main__":
    main()
