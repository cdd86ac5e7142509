#!/bin/sh
# Prints a month as the README's printing recipe prints it from
# LibreOffice Calc: doc/print-recipe.py follows the recipe's steps in Calc
# and exports the result as File > Export as PDF does.
# Needs: libreoffice-calc python3-uno poppler-utils
# Usage: doc/render-print.sh path/to/rururid YEAR MONTH a4|letter OUT.pdf [RANGE WIDTH HEIGHT]
#   RANGE (A1:G24), WIDTH and HEIGHT (in cm) as the recipe gives them for
#   that month and paper; without them, worked out as the recipe says.
#   PYTHON names a python3 with LibreOffice's bridge (default python3, else
#   /usr/bin/python3).
set -eu
year=$2
month=$3
paper=$4
out=$5
case $out in
    /*) ;;
    *) out=$(pwd)/$out ;;
esac
case $paper in
    a4 | letter) ;;
    *) echo "no paper $paper: a4 or letter" >&2; exit 2 ;;
esac
here=$(cd "$(dirname "$0")" && pwd)
. "$here/april-2003.sh"

# The row of the last week's numbers (21 in a five-week month, 25 in a
# six-week one); the print range ends the rows to write in under it.
last_week=$(tr -d '\r' < "$sheet" | awk -F, '/[0-9]/ && NR > 3 { last = NR } END { print last }')
rows_to_write=$(sed -n 's/^inline constexpr int rows_to_write = \([0-9]*\);$/\1/p' "$root/src/sheet.hpp")
range=${6:-A1:G$((last_week + rows_to_write))}
width=${7:-2.4}
height=${8:-0.9}
if [ $# -lt 8 ] && [ "$paper" = letter ] && [ "$last_week" -gt 21 ]; then
    height=0.8
fi
# LibreOffice's bridge is the system's Python's (python3-uno), which a
# python3 of another installation ahead on PATH cannot import.
python=${PYTHON:-python3}
"$python" -c 'import uno' 2>/dev/null || python=/usr/bin/python3
"$python" "$here/print-recipe.py" "$sheet" "$range" "$width" "$height" "$paper" "$out"
