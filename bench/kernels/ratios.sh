#!/bin/sh
# Runs the kernel benchmarks that have a reference figure and prints each one's median
# time per bar, its ratio to copying the same bars with memcpy in the same run, and the
# reference ratio beside it (the figure a reference C indicator library compiled at -O2
# reaches with the same running-sum arithmetic; below it is better). The last column is
# the bare arithmetic of the kernel's recurrence (period 14, clean bars, no NaN rules, no
# allocation) as a ratio to the same copy: what no code doing that arithmetic gets below.
#
# The repetitions of all benchmarks run in random interleaved order, so the copy and the
# kernels see the same load: on a shared machine the copy's figure (memory bandwidth)
# swings far more than the kernels' (arithmetic latency).
#
#   bench/kernels/ratios.sh [path/to/kernels_bench] [repetitions]
set -eu

here=$(cd "$(dirname "$0")" && pwd)
bench=${1:-$here/../../build/release/bench/kernels/kernels_bench}
repetitions=${2:-5}

if [ ! -x "$bench" ]; then
    echo "kernels_bench not found at $bench (build the release preset, or pass its path)" >&2
    exit 1
fi

json=$(mktemp)
trap 'rm -f "$json"' EXIT
"$bench" --benchmark_filter='^BM_(Memcpy|sma|sma_into|ema|ema_into|rsi|atr|macd_line|highest|lowest|arithmetic_.*)(/|$)' \
    --benchmark_repetitions="$repetitions" --benchmark_enable_random_interleaving=true \
    --benchmark_report_aggregates_only=true \
    --benchmark_format=json >"$json"

python3 - "$json" <<'PY'
import json, sys

report = json.load(open(sys.argv[1]))
median = {}
for b in report["benchmarks"]:
    if b.get("aggregate_name") == "median":
        median[b["run_name"]] = b["per_bar"] * 1e9  # the counter is seconds per bar

references = [
    ("sma", 2.2), ("sma_into", 2.2), ("ema", 3.9), ("ema_into", 3.9), ("rsi", 10.3), ("atr", 4.0), ("macd_line", 4.5),
    ("highest", 8.7), ("lowest", 8.7),
]
floor = median["BM_Memcpy"]
print("%-20s %12s %10s %10s %12s" % ("kernel", "ns/bar", "x memcpy", "reference", "arithmetic"))
print("%-20s %12.3f %10s %10s" % ("memcpy", floor, "1.00", ""))
for name, reference in references:
    for run in sorted(r for r in median if r == "BM_" + name or r.startswith("BM_" + name + "/")):
        ratio = median[run] / floor
        mark = "" if ratio <= reference else "  above"
        bare = median.get("BM_arithmetic_" + name.removesuffix("_into"))
        floor_of_arithmetic = "%12.2f" % (bare / floor) if bare else "%12s" % ""
        print("%-20s %12.3f %10.2f %10.1f %s%s" % (run[3:], median[run], ratio, reference, floor_of_arithmetic, mark))
PY
