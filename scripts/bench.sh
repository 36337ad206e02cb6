#!/usr/bin/env bash
# bench.sh: installs the benchmark packages, builds the benchmarks in release
# mode (build-bench, or $BENCH_DIR) and prints one table. Not a test.
#   DTF recalculation beside an FFTW reference of the same steps (same run);
#   instructions per composed frame (callgrind; the simulator's device reads
#   and writes, where its capture work runs, are subtracted, and so is the
#   copy to the display, which the main loop makes after composing);
#   start-up to the first frame; trace save with verification and load;
#   a 12640-byte trace over the loopback PC link beside its pacing floor.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh libbenchmark-dev libfftw3-dev valgrind >/dev/null
source scripts/ccache.sh
dir=${BENCH_DIR:-build-bench}
frames=${BENCH_FRAMES:-5}
if [ ! -f "$dir/build.ninja" ]; then
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DMOONFISH_BENCH=ON $MOONFISH_LAUNCHER >/dev/null
fi
cmake --build "$dir" -j2 --target moonfish_bench frame_probe >/dev/null

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
export MOONFISH_TEST_PNG_DIR="$out"
"$dir/bench/moonfish_bench" --benchmark_repetitions=5 --benchmark_out="$out/bench.json" --benchmark_out_format=json >"$out/bench.txt" 2>&1 ||
  { cat "$out/bench.txt"; exit 1; }
for screen in reflection smith dtf msgbox; do
  valgrind --tool=callgrind --callgrind-out-file="$out/$screen.cg" --collect-atstart=no \
    --toggle-collect=benchComposeFrame "$dir/bench/frame_probe" "$screen" "$frames" >"$out/$screen.log" 2>&1 ||
    { cat "$out/$screen.log"; exit 1; }
  callgrind_annotate --inclusive=yes --threshold=100 "$out/$screen.cg" >"$out/$screen.txt"
done

python3 - "$out" "$frames" <<'PY'
import json, re, sys
out, frames = sys.argv[1], int(sys.argv[2])
runs = json.load(open(f"{out}/bench.json"))["benchmarks"]
# Medians of the repetitions: the machine may be busy with other work.
def find(prefix):
    medians = [r for r in runs if r["name"].startswith(prefix) and r.get("aggregate_name") == "median"]
    return medians or [r for r in runs if r["name"].startswith(prefix)]
# Computations count their processor time, the waits of the system benchmarks their real time.
def us(r, key="real_time"):
    scale = {"ns": 1e-3, "us": 1, "ms": 1e3, "s": 1e6}[r["time_unit"]]
    return r[key] * scale
rows = []
windows = ["Rectangular", "Blackman", "Nsl", "Lsl", "Msl"]
for points in (501, 1001):
    ref = find(f"BM_DtfReference/{points}")
    ref_us = us(ref[0], "cpu_time") if ref else float("nan")
    for w in range(5):
        r = find(f"BM_DtfRecalculate/{points}/{w}")
        if not r:
            continue
        label = r[0].get("label", str(w))
        own = us(r[0], "cpu_time")
        rows.append((f"DTF {points} points, {label}", f"{own:.1f} us",
                     f"FFTW reference {ref_us:.1f} us, ratio {own / ref_us:.2f}"))

def inclusive(text, name):
    total = 0
    for line in text.splitlines():
        m = re.match(r"\s*([\d,]+) \([^)]*\)\s+\S*?:([^\s(]+)\(", line)
        if m and m.group(2) == name:
            total += int(m.group(1).replace(",", ""))
    return total
for screen, title in (("reflection", "reflection, 6 markers, limit line"), ("smith", "Smith chart"),
                      ("dtf", "DTF"), ("msgbox", "message box over a sweep")):
    cg = open(f"{out}/{screen}.cg").read()
    m = re.search(r"^(?:summary|totals): (\d+)", cg, re.M)
    total = int(m.group(1)) if m else 0
    text = open(f"{out}/{screen}.txt").read()
    sim = inclusive(text, "platform::deviceRead") + inclusive(text, "platform::deviceWrite")
    shown = inclusive(text, "uiUpdateScreen")
    rows.append((f"frame: {title}", f"{(total - sim - shown) / frames / 1e6:.2f} M instr",
                 f"excluded: simulator device work {sim / frames / 1e6:.2f} M, display copy {shown / frames / 1e6:.2f} M"))

for r in find("BM_StartUpToFirstFrame"):
    rows.append(("start-up to first frame", f"{us(r) / 1e3:.0f} ms", "headless, fresh root"))
for r in find("BM_TraceSaveVerifiedAndLoad"):
    rows.append(("trace save (verified) + load", f"{us(r):.0f} us", "12640-byte image, internal storage"))
for r in find("BM_LinkTraceFetch"):
    floor = r.get("floor_ms", 0)
    rows.append(("link: 12640-byte trace, loopback", f"{us(r) / 1e3:.1f} ms",
                 f"pacing floor {floor:.0f} ms, ratio {us(r) / 1e3 / floor:.2f}" if floor else ""))

w0 = max(len(r[0]) for r in rows)
w1 = max(len(r[1]) for r in rows)
print(f"| {'measure':<{w0}} | {'result':>{w1}} | note")
print(f"|{'-' * (w0 + 2)}|{'-' * (w1 + 2)}|------")
for a, b, c in rows:
    print(f"| {a:<{w0}} | {b:>{w1}} | {c}")
PY
