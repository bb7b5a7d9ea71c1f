#!/usr/bin/env bash
# Sets the benchmark reports of the two widths side by side: the families' medians and ratios
# of both in one table each, then the two reports whole.
#   bench/side_by_side.sh REPORT32 REPORT64     (the output of qsm_bench of each width)
set -euo pipefail
r32=$1 r64=$2

# Rows of the table under the section heading that starts with $2, one line per row,
# cells separated by tabs (the family or size first).
rows() {
    awk -v section="$2" '
        index($0, "## ") == 1 { inside = index($0, section) == 1; table = 0; next }
        inside && /^\|/ { if (++table > 2) { gsub(/^\| | \|$/, ""); gsub(/ \| /, "\t"); print } }
        inside && /^$/ && table { inside = 0 }' "$1"
}

# The chosen columns of each width's row, the rows in the 32-bit report's order.
side_by_side() {
    awk -F '\t' -v columns="$2" '
        NR == FNR { first[$1] = $0; order[++rows] = $1; next }
        { second[$1] = $0 }
        END {
            n = split(columns, c, ",")
            for (r = 1; r <= rows; r++) {
                key = order[r]
                if (!(key in second)) continue
                split(first[key], x, "\t"); split(second[key], y, "\t")
                line = "| " key
                for (i = 1; i <= n; i++) line = line " | " x[c[i]]
                for (i = 1; i <= n; i++) line = line " | " y[c[i]]
                print line " |"
            }
        }' <(rows "$r32" "$1") <(rows "$r64" "$1")
}

echo "# Both widths side by side"
echo
echo "$(grep -m1 '^Processors' "$r32" | sed 's/; 32-bit program and module//'); the 32-bit run first, then the 64-bit one."
echo
echo "## Members against Wine's Task Scheduler (medians, microseconds per call)"
echo
echo "| family | 32-bit direct | 32-bit server | 32-bit server/direct | 32-bit late/early | 64-bit direct | 64-bit server | 64-bit server/direct | 64-bit late/early |"
echo "|---|---:|---:|---:|---:|---:|---:|---:|---:|"
side_by_side "## 1, 2." 2,3,4,6
echo
echo "Goals: server/direct <= 1.05, late/early <= 1.3."
echo
echo "## GetTasks against the number of stored tasks (medians)"
echo
echo "| stored tasks listed | 32-bit GetTasks (ms) | 32-bit ratio to two bare passes | 32-bit us per task | 64-bit GetTasks (ms) | 64-bit ratio to two bare passes | 64-bit us per task |"
echo "|---:|---:|---:|---:|---:|---:|---:|"
side_by_side "## 3." 3,4,5
echo
echo "## The server's own cost per call (in-memory service; medians, microseconds)"
echo
echo "| family | 32-bit server's own cost | 32-bit platform calls server / direct | 64-bit server's own cost | 64-bit platform calls server / direct |"
echo "|---|---:|---:|---:|---:|"
side_by_side "## 5." 4,7
echo
echo "# 32-bit module"
echo
cat "$r32"
echo "# 64-bit module"
echo
cat "$r64"
