#!/bin/sh
# Runs the interpreter's three loop benchmarks and the same loops in Lua 5.4, and prints
# nanoseconds per loop iteration for both and their ratio (interpreter / Lua; below 1 is
# faster than Lua) beside the goal.
#
#   ROUNDS=5 bench/interp/lua_compare.sh [path/to/interp_bench]
set -eu

here=$(cd "$(dirname "$0")" && pwd)
bench=${1:-$here/../../build/release/bench/interp/interp_bench}
lua=${LUA:-lua5.4}

if [ ! -x "$bench" ]; then
    echo "interp_bench not found at $bench (build the release preset, or pass its path)" >&2
    exit 1
fi
command -v "$lua" >/dev/null || { echo "$lua is not installed" >&2; exit 1; }

rounds=${ROUNDS:-5}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The same loops, timed per loop iteration; each repeated until half a second has passed.
cat >"$work/loops.lua" <<'LUA'
local function time(n, body)
    local runs, start = 0, os.clock()
    repeat body(n); runs = runs + 1 until os.clock() - start > 0.5
    return (os.clock() - start) / (runs * n) * 1e9
end
local function arithmetic(n)
    local s = 0.0
    for i = 0, n - 1 do s = s + i * 0.5 end
    return s
end
local function f(x) return x + 1 end
local function calls(n)
    local s = 0
    for i = 0, n - 1 do s = f(s) end
    return s
end
local function fillSum(n)
    local a = {}
    for i = 0, n - 1 do a[i + 1] = i end
    local s = 0
    for _, x in ipairs(a) do s = s + x end
    return s
end
print(string.format("%.4f %.4f %.4f", time(100000, arithmetic), time(100000, calls), time(50000, fillSum)))
LUA

# Rounds of both, back to back, so each round's two figures see the same load on a
# shared machine; the medians over the rounds are printed, the ratio being the median
# of the rounds' ratios.
i=0
while [ "$i" -lt "$rounds" ]; do
    "$bench" --benchmark_filter='Loop|FillSum' --benchmark_repetitions=3 \
        --benchmark_report_aggregates_only=true --benchmark_format=json >"$work/vesk$i.json"
    "$lua" "$work/loops.lua" >"$work/lua$i.txt"
    i=$((i + 1))
done

python3 - "$work" "$rounds" <<'PY'
import json, statistics, sys
work, rounds = sys.argv[1], int(sys.argv[2])
loops = [("BM_ArithmeticLoop", "arithmetic"), ("BM_CallLoop", "call"), ("BM_ArrayFillSum", "array-fill-sum")]
ours = {name: [] for name, _ in loops}
theirs = {name: [] for name, _ in loops}
for r in range(rounds):
    report = json.load(open("%s/vesk%d.json" % (work, r)))
    medians = {b["name"]: b["per_iteration"] * 1e9 for b in report["benchmarks"] if b["name"].endswith("_median")}
    lua = [float(v) for v in open("%s/lua%d.txt" % (work, r)).read().split()]
    for (name, _), figure in zip(loops, lua):
        ours[name].append(medians[name + "_median"])
        theirs[name].append(figure)
# The goal is a ratio of at most 1.00 on every loop.
print("%-22s %12s %12s %8s %6s" % ("loop", "vesk ns/it", "lua ns/it", "ratio", "goal"))
for name, label in loops:
    ratio = statistics.median(a / b for a, b in zip(ours[name], theirs[name]))
    print("%-22s %12.2f %12.2f %8.2f %6.2f" % (label, statistics.median(ours[name]), statistics.median(theirs[name]),
                                                ratio, 1.00))
PY
