#!/usr/bin/env bash
# Whole-process figures of `kelvane apply` over generated mock data: the median
# wall time and the median peak memory of RUNS runs per workload.
# Usage: bench/apply/run.sh [KELVANE_BINARY] [RUNS]
# Needs python3 and /usr/bin/time (Debian package "time"). Data sets go to
# $KELVANE_BENCH_DATA, by default a folder in the system's temporary directory.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
kelvane="$(readlink -f "${1:-$here/../../build/release/kelvane}")"
runs="${2:-5}"
data="${KELVANE_BENCH_DATA:-${TMPDIR:-/tmp}/kelvane-apply-bench}"
[ -f "$data/plan-global-50000/kelvane.json" ] || python3 "$here/gen_data.py" "$data"

median() { sort -g | awk '{v[NR]=$1} END{print v[int((NR+1)/2)]}'; }

# workload NAME POLICY WANT: runs kelvane apply RUNS times after one warm-up.
workload() {
  local name="$1" policy="$here/policies/$2.kelvane" want="$3" config="$data/$1/kelvane.json"
  local walls=() peaks=() log out start end first
  log="$(mktemp)"; out="$(mktemp)"
  for ((i = 0; i <= runs; i++)); do
    start=$(date +%s%N)
    /usr/bin/time -o "$log" -f "%M" "$kelvane" apply -color=false -config "$config" "$policy" >"$out" 2>&1 || true
    end=$(date +%s%N)
    first="$(head -1 "$out")"
    if [ "$first" != "$want" ]; then echo "$name: kelvane said '$first', want $want" >&2; exit 1; fi
    ((i == 0)) && continue
    walls+=("$(awk -v n=$((end - start)) 'BEGIN{printf "%.4f", n/1e9}')")
    peaks+=("$(grep -E '^[0-9]+$' "$log" | tail -1)")
  done
  rm -f "$log" "$out"
  printf '%-14s %7.3f s  peak %6.1f MiB  (mock %.1f MiB)\n' "$name" \
    "$(printf '%s\n' "${walls[@]}" | median)" \
    "$(printf '%s\n' "${peaks[@]}" | median | awk '{print $1/1024}')" \
    "$(stat -c %s "$config" | awk '{print $1/1048576}')"
}

echo "kelvane apply, median of $runs runs"
for n in 1000 10000 100000; do workload "tag-$n" tag Pass; done
workload tag-1000-bad tag Fail
workload authz-100000 authz Pass
workload authz-1 authz Pass
workload arith arith Pass
for n in 1000 10000 50000; do
  workload "plan-mock-$n" plan_mock Pass
  workload "plan-global-$n" plan_global Pass
done
