#!/bin/sh
# Prints what one run of `rururid 2003 4` costs next to a minimal C program
# doing the same job (bench/baseline.c), both with a stand-in start that
# exits at once: instructions of the tool's own process (callgrind), peak
# memory (GNU time) and median wall time over many runs (hyperfine).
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
    hyperfine -N --warmup 50 --runs "$runs" --export-json "$work/hyperfine.json" "$*" >/dev/null 2>&1
    python3 -c 'import json,sys; print("%.3f" % (json.load(open(sys.argv[1]))["results"][0]["median"] * 1000))' \
        "$work/hyperfine.json"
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
tw=$(median_ms $tool); bw=$(median_ms $base)

printf '%-28s %14s %14s %8s   %s\n' "" rururid baseline ratio target
printf '%-28s %14s %14s %8s   %s\n' "instructions (own process)" "$ti" "$bi" \
    "$(awk "BEGIN { printf \"%.3f\", $ti / $bi }")" "<= 1.1"
printf '%-28s %14s %14s %8s   %s\n' "peak memory (KiB)" "$tm" "$bm" \
    "$(awk "BEGIN { printf \"%+d KiB\", $tm - $bm }")" "within 1024 KiB"
printf '%-28s %14s %14s %8s   %s\n' "median wall time (ms)" "$tw" "$bw" \
    "$(awk "BEGIN { printf \"%.3f\", $tw / $bw }")" "<= 1.1"
printf 'linked: %s\n' "$(ldd "$work/tool/rururid" | awk '{ print $1 }' | tr '\n' ' ')"
