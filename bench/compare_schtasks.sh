#!/usr/bin/env bash
# One script creating and deleting COUNT tasks through the server, against what a user
# without it would run under the same Wine prefix: COUNT `schtasks /create /xml` and COUNT
# `schtasks /delete` processes for the equivalent task.
#   bench/compare_schtasks.sh [BUILD_DIR] [COUNT]      (defaults: build, 100)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
count=${2:-100}
run=$build/winerun
prefix=qsm_bench_sh_$$_

# One waiting Wine process keeps every later start fast; it is ended on leaving.
"$run" "$build/qsm_idle.exe" >/dev/null 2>&1 &
idle=$!
trap 'kill $idle 2>/dev/null || true' EXIT
"$run" regsvr32 /s "$build/QuarnelScheduleMgr.dll"

winpath() { "$run" winepath -w "$1" 2>/dev/null; }
script=$(winpath "$root/bench/create_delete.vbs")
xml=$(winpath "$root/bench/task.xml")
now() { date +%s.%N; }

"$run" cscript //nologo "$script" 1 "${prefix}warm" >/dev/null  # loads what the first run would

start=$(now)
inside=$("$run" cscript //nologo "$script" "$count" "${prefix}s" | tr -d '\r')
server=$(echo "$(now) - $start" | bc -l)
echo "$inside" | grep -q "deleted: $count" || { echo "the script did not delete $count tasks: $inside" >&2; exit 1; }

start=$(now)
for i in $(seq 1 "$count"); do
    "$run" schtasks /create /xml "$xml" /tn "${prefix}x$i" >/dev/null || { echo "schtasks /create failed" >&2; exit 1; }
done
for i in $(seq 1 "$count"); do
    "$run" schtasks /delete /tn "${prefix}x$i" /f >/dev/null || { echo "schtasks /delete failed" >&2; exit 1; }
done
schtasks=$(echo "$(now) - $start" | bc -l)

in_script=$(echo "$inside" | sed -n 's/^in-script seconds: //p')
printf '| %d tasks created and deleted | seconds |\n|---|---:|\n' "$count"
printf '| one VBScript (AddTaskEx, DeleteTask), whole cscript run | %.2f |\n' "$server"
printf '| the same, inside the script (Timer) | %.2f |\n' "$in_script"
printf '| %d `schtasks /create /xml` + %d `schtasks /delete` runs | %.2f |\n' "$count" "$count" "$schtasks"
printf '| ratio schtasks / script (whole run) | %.1f |\n' "$(echo "$schtasks / $server" | bc -l)"
