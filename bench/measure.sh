#!/bin/sh
# Prints what one run of `rururid 2003 4` costs next to a minimal C program
# doing the same job (bench/baseline.c), both with a stand-in start that
# exits at once: instructions of the tool's own process (callgrind), peak
# memory (GNU time) and median wall time over many runs (hyperfine), in
# alternating rounds.
# Needs: valgrind time hyperfine gcc cmake
# Usage: bench/measure.sh [runs]   (default 1000 wall-time runs each)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-1000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cmake -S "$root" -B "$work/build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build "$work/build" --target rururid >/dev/null
cc -O2 -o "$work/baseline" "$root/bench/baseline.c"

# Alone in their folders, so that the tool does not find its own start.
mkdir "$work/tool" "$work/bin" "$work/run"
cp "$work/build/rururid" "$work/tool/rururid"
printf '#!/bin/sh\nexit 0\n' > "$work/bin/start"
chmod +x "$work/bin/start"
PATH="$work/bin:$PATH"
export PATH
cd "$work/run"

instructions() {
    valgrind --tool=callgrind --callgrind-out-file="$work/callgrind.out" "$@" >/dev/null 2>&1
    awk '/^(summary|totals):/ { print $2; exit }' "$work/callgrind.out"
}
peak_kib() {
    /usr/bin/time -f %M -o "$work/time.out" "$@" >/dev/null 2>&1
    tail -n 1 "$work/time.out"
}
median_ms() {
    hyperfine -N --warmup 20 --runs "$1" --export-csv "$work/hyperfine.csv" "$2" >/dev/null 2>&1
    # Columns: command, mean, stddev, median, ... in seconds.
    awk -F, 'NR == 2 { printf "%.4f\n", $4 * 1000 }' "$work/hyperfine.csv"
}
median() {
    sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
# Rounds that alternate between the two, so that a machine getting busier
# or quieter weighs on both alike; the ratio is the median of the rounds'.
paired_wall_time() {
    rounds=10
    : > "$work/rounds"
    i=0
    while [ $i -lt $rounds ]; do
        t=$(median_ms $((runs / rounds)) "$1")
        b=$(median_ms $((runs / rounds)) "$2")
        echo "$t $b" >> "$work/rounds"
        i=$((i + 1))
    done
    tw=$(awk '{ print $1 }' "$work/rounds" | median | awk '{ printf "%.3f", $1 }')
    bw=$(awk '{ print $2 }' "$work/rounds" | median | awk '{ printf "%.3f", $1 }')
    wr=$(awk '{ print $1 / $2 }' "$work/rounds" | median)
}

tool="$work/tool/rururid 2003 4"
base="$work/baseline 2003 4"
# Both must do the same job before their costs are compared.
for program in "$tool" "$base"; do
    rm -f nolt.csv
    $program
    cmp -s nolt.csv "$root/tests/fixtures/april-2003.csv" || { echo "$program: wrong sheet" >&2; exit 1; }
done

ti=$(instructions $tool); bi=$(instructions $base)
tm=$(peak_kib $tool); bm=$(peak_kib $base)
paired_wall_time "$tool" "$base"

printf '%-28s %14s %14s %8s   %s\n' "" rururid baseline ratio target
printf '%-28s %14s %14s %8s   %s\n' "instructions (own process)" "$ti" "$bi" \
    "$(awk "BEGIN { printf \"%.3f\", $ti / $bi }")" "<= 1.1"
printf '%-28s %14s %14s %8s   %s\n' "peak memory (KiB)" "$tm" "$bm" \
    "$(awk "BEGIN { printf \"%+d KiB\", $tm - $bm }")" "within 1024 KiB"
printf '%-28s %14s %14s %8s   %s\n' "median wall time (ms)" "$tw" "$bw" \
    "$(awk "BEGIN { printf \"%.3f\", $wr }")" "<= 1.1"
printf 'linked: %s\n' "$(ldd "$work/tool/rururid" | awk '{ print $1 }' | tr '\n' ' ')"
