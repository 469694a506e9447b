#!/bin/sh
# Runs the interpreter's three loop benchmarks and the same loops in Lua 5.4, and prints
# nanoseconds per loop iteration for both and their ratio (interpreter / Lua; below 1 is
# faster than Lua) beside the goal.
#
#   bench/interp/lua_compare.sh [path/to/interp_bench]
set -eu

here=$(cd "$(dirname "$0")" && pwd)
bench=${1:-$here/../../build/release/bench/interp/interp_bench}
lua=${LUA:-lua5.4}

if [ ! -x "$bench" ]; then
    echo "interp_bench not found at $bench (build the release preset, or pass its path)" >&2
    exit 1
fi
command -v "$lua" >/dev/null || { echo "$lua is not installed" >&2; exit 1; }

json=$(mktemp)
trap 'rm -f "$json"' EXIT
"$bench" --benchmark_filter='Loop|FillSum' --benchmark_repetitions=3 \
    --benchmark_report_aggregates_only=true --benchmark_format=json >"$json"

# Median ns per iteration of one benchmark from the JSON report.
ours() {
    python3 - "$json" "$1" <<'PY'
import json, sys
report = json.load(open(sys.argv[1]))
for b in report["benchmarks"]:
    if b["name"] == sys.argv[2] + "_median":
        print("%.2f" % (b["per_iteration"] * 1e9))
PY
}

# The same loops, timed per loop iteration; each repeated until half a second has passed.
theirs=$("$lua" - <<'LUA'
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
print(string.format("%.2f %.2f %.2f", time(100000, arithmetic), time(100000, calls), time(50000, fillSum)))
LUA
)

set -- $theirs
# The goal is a ratio of at most 1.00 on every loop.
printf '%-22s %12s %12s %8s %6s\n' loop "vesk ns/it" "lua ns/it" ratio goal
for row in "BM_ArithmeticLoop arithmetic $1" "BM_CallLoop call $2" "BM_ArrayFillSum array-fill-sum $3"; do
    set -- $row
    mine=$(ours "$1")
    printf '%-22s %12s %12s %8s %6s\n' "$2" "$mine" "$3" "$(echo "$mine $3" | awk '{ printf "%.2f", $1 / $2 }')" 1.00
done
