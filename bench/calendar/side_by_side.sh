#!/usr/bin/env bash
# Runs two builds of bench_calendar_screen (an earlier one and the current one) in turn, RUNS times each, and prints
# every figure of the two side by side as the median of their runs, so that both meet the same machine load.
#   bench/calendar/side_by_side.sh BEFORE AFTER [RUNS] [ROUNDS]
set -euo pipefail
before="$1" after="$2" runs="${3:-7}" rounds="${4:-15}"
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
for n in $(seq "$runs"); do
  "$before" "$rounds" 2>/dev/null | grep -E '[0-9.]+ ms' >"$out/before.$n"
  "$after" "$rounds" 2>/dev/null | grep -E '[0-9.]+ ms' >"$out/after.$n"
done
python3 - "$out" "$runs" <<'PY'
import re, statistics, sys
out, runs = sys.argv[1], int(sys.argv[2])
def figures(path):
    rows = []
    for line in open(path):
        label = re.sub(r'[0-9.]+ ms', '#', line.strip())
        rows.append((label, [float(x) for x in re.findall(r'([0-9.]+) ms', line)]))
    return rows
runs_of = {side: [figures(f"{out}/{side}.{n}") for n in range(1, runs + 1)] for side in ("before", "after")}
for i, (label, values) in enumerate(runs_of["after"][0]):
    for k in range(len(values)):
        med = {side: statistics.median(r[i][1][k] for r in runs_of[side]) for side in runs_of}
        print(f"{med['before']:9.3f} -> {med['after']:9.3f} ms   {label} [{k + 1}]")
PY
