#!/bin/sh
# Prints what one run of `rururid 2003 4` costs, and one of
# `rururid-print 2003 4`.
#
# The tool's own process, next to a minimal C program doing the same job
# (bench/baseline.c), both with a stand-in start that exits at once:
# instructions (callgrind; with the caller's environment and with none),
# the process's own peak memory (VmHWM, read by the stand-in start from its
# caller's /proc entry while the caller waits for it), median wall time
# over many runs (hyperfine), in alternating rounds, and what the dynamic
# linker does for each (relocations, symbols bound, libraries needed).
#
# The whole chain that a user waits for (the tool, the interpreter, the
# tool's own start, the application) next to `gio open nolt.csv` alone, on
# a throwaway desktop: Xvfb, a private session bus, and a .csv
# application: one that exits at once, as an ordinary desktop entry and as
# one that is LibreOffice Calc's (libreoffice-calc.desktop, a stand-in that
# exits at once without a lock), so that start takes its LibreOffice path;
# one that reads the sheet at once and stays open, as every real
# application does; and the ordinary one again with a mimeapps.list of 1 MB
# (gio open reading the same). Medians and 10th percentiles over
# alternating rounds; then how long after its first read of the sheet the
# one that stays open has the prompt back, start's own peak memory (read by
# the application from its parent's /proc entry while start waits for it),
# that an application failing at once is still reported, and what a folder
# of 100,000 files costs LibreOffice's path against an empty one. Then the
# chain with 10,000 entries on PATH against the same chain with the usual
# PATH; start's peak memory against gio open's; and, for the real
# LibreOffice Calc and Evince, when the tool returns and when the file's
# window is up, against the window of the application started by hand.
# Needs: valgrind hyperfine gcc cmake python3; for the chain also
# libglib2.0-bin, dbus-daemon and xvfb; for the wait libreoffice-calc and
# xdotool, and evince for its row.
# Usage: bench/measure.sh [runs]   (default 1000 wall-time runs each)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
# The files' names, as the tools have them.
sheet=$(sed -n 's/^#define RURURID_CALENDAR_FILE "\(.*\)"$/\1/p' "$root/src/calendar_file.hpp")
page=$(sed -n 's/^#define RURURID_PAGE_FILE "\(.*\)"$/\1/p' "$root/src/calendar_file.hpp")
# Its name as a pattern of xdotool's.
sheet_pattern=$(printf '%s' "$sheet" | sed 's/[.]/\\./g')
runs=${1:-1000}
work=$(mktemp -d)
pids=""
# Ends what this script started, by id, then removes its files.
cleanup() {
    for pid in $pids; do kill "$pid" 2>/dev/null || :; done
    rm -rf "$work"
}
trap cleanup EXIT

cmake -S "$root" -B "$work/build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build "$work/build" --target rururid rururid-print >/dev/null
# The baseline hardened as the build hardens the tool (nothing where the
# build has none).
hardening=$(sed -n 's/^RURURID_HARDENING_FLAGS:INTERNAL=//p' "$work/build/CMakeCache.txt" | tr ';' ' ')
# shellcheck disable=SC2086 # one word a flag
cc -O2 $hardening -DSHEET="\"$sheet\"" -o "$work/baseline" "$root/bench/baseline.c"

# Alone in their folders, so that the tool does not find its own start.
mkdir "$work/tool" "$work/bin" "$work/probe" "$work/run"
cp "$work/build/rururid" "$work/build/rururid-print" "$work/tool/"
printf '#!/bin/sh\nexit 0\n' > "$work/bin/start"
# The probe start notes the peak memory of the program that called it
# (through system()'s sh, which may or may not have forked for it) while
# that program waits for it, with nothing left to allocate.
cat > "$work/probe/start" <<EOF
#!/bin/sh
p=\$PPID
while [ "\$p" -gt 1 ]; do
    case \$(cat /proc/\$p/comm) in
    rururid | rururid-print | baseline)
        awk '/^VmHWM:/ { print \$2 }' /proc/\$p/status > "$work/peak"
        exit 0 ;;
    esac
    p=\$(awk '{ print \$4 }' /proc/\$p/stat)
done
EOF
chmod +x "$work/bin/start" "$work/probe/start"
PATH="$work/bin:$PATH"
export PATH
cd "$work/run"

instructions() {
    valgrind --tool=callgrind --callgrind-out-file="$work/callgrind.out" "$@" >/dev/null 2>&1
    awk '/^(summary|totals):/ { print $2; exit }' "$work/callgrind.out"
}
# The same with no environment at all (env -i): the dynamic linker's start
# then costs the least, and what a program adds weighs the most. Without a
# PATH the interpreter finds no start (status 127), after the process's own
# work, which is what is counted.
bare_instructions() {
    env -i "$(command -v valgrind)" --tool=callgrind --callgrind-out-file="$work/callgrind.out" "$@" \
        >/dev/null 2>&1 || :
    awk '/^(summary|totals):/ { print $2; exit }' "$work/callgrind.out"
}
# What the dynamic linker does for a program: the relocations it applies,
# and the symbols it binds in one run.
relocations() {
    readelf -r "$1" | awk '/ contains / { n += $(NF - 1) } END { print n }'
}
bound_symbols() {
    LD_DEBUG=bindings "$@" 2>&1 >/dev/null | grep -c "binding file $1 "
}
peak_kib() {
    rm -f "$work/peak"
    PATH="$work/probe:$PATH" "$@" >/dev/null 2>&1
    cat "$work/peak"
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
    rounds=${3:-10}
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
    rm -f "$sheet"
    $program
    cmp -s "$sheet" "$root/tests/fixtures/april-2003.csv" || { echo "$program: wrong sheet" >&2; exit 1; }
done

ti=$(instructions $tool); bi=$(instructions $base)
ei=$(bare_instructions $tool); ebi=$(bare_instructions $base)
tr=$(relocations "$work/tool/rururid"); br=$(relocations "$work/baseline")
ts=$(bound_symbols $tool); bs=$(bound_symbols $base)
tm=$(peak_kib $tool); bm=$(peak_kib $base)
paired_wall_time "$tool" "$base"

printf '%-28s %14s %14s %8s   %s\n' "" rururid baseline ratio target
printf '%-28s %14s %14s %8s   %s\n' "instructions (own process)" "$ti" "$bi" \
    "$(awk "BEGIN { printf \"%.3f\", $ti / $bi }")" "<= 1.15"
printf '%-28s %14s %14s %8s   %s\n' "instructions (env -i)" "$ei" "$ebi" \
    "$(awk "BEGIN { printf \"%.3f\", $ei / $ebi }")" "<= 1.15"
printf '%-28s %14s %14s %8s   %s\n' "peak memory (KiB)" "$tm" "$bm" \
    "$(awk "BEGIN { printf \"%+d KiB\", $tm - $bm }")" "within 1024 KiB"
printf '%-28s %14s %14s %8s   %s\n' "median wall time (ms)" "$tw" "$bw" \
    "$(awk "BEGIN { printf \"%.3f\", $wr }")" "<= 1.1"
printf '%-28s %14s %14s %8s\n' "relocations" "$tr" "$br" "$(awk "BEGIN { printf \"%+d\", $tr - $br }")"
printf '%-28s %14s %14s %8s\n' "symbols bound in a run" "$ts" "$bs" "$(awk "BEGIN { printf \"%+d\", $ts - $bs }")"
# The libraries it needs, not ldd's list, which names the interpreter too.
printf 'needed: %s\n' "$(readelf -d "$work/tool/rururid" | sed -n 's/.*(NEEDED).*\[\(.*\)\]$/\1/p' | tr '\n' ' ')"

# rururid-print beside rururid, with the same stand-in start, and beside
# LibreOffice printing the same month to PDF (doc/render-print.sh, which
# runs rururid and lays its sheet out with the printing recipe's settings).
PAPERSIZE=a4
export PAPERSIZE
print="$work/tool/rururid-print 2003 4"
$print
head -c 8 "$page" | grep -q '^%PDF-1.4' || { echo "rururid-print: no page" >&2; exit 1; }
pi=$(instructions $print)
pm=$(peak_kib $print)
paired_wall_time "$print" "$tool"
printf '\n%-28s %14s %14s %8s   %s\n' "" rururid-print rururid ratio target
printf '%-28s %14s %14s %8s\n' "instructions (own process)" "$pi" "$ti" \
    "$(awk "BEGIN { printf \"%.3f\", $pi / $ti }")"
printf '%-28s %14s %14s %8s\n' "peak memory (KiB)" "$pm" "$tm" "$(awk "BEGIN { printf \"%+d KiB\", $pm - $tm }")"
printf '%-28s %14s %14s %8s   %s\n' "median wall time (ms)" "$tw" "$bw" \
    "$(awk "BEGIN { printf \"%.3f\", $wr }")" "<= 2.0"
printf '%-28s %14s\n' "bytes written" "$(wc -c < "$page")"
if command -v soffice >/dev/null && command -v pdfinfo >/dev/null; then
    print_ms=$tw
    : > "$work/rounds"
    for i in 1 2 3; do
        began=$(date +%s%N)
        sh "$root/doc/render-print.sh" "$work/tool/rururid" 2003 4 a4 "$work/libreoffice.pdf" >/dev/null 2>&1 ||
            { echo "doc/render-print.sh failed (python3-uno?)" >&2; exit 1; }
        echo $(( ($(date +%s%N) - began) / 1000000 )) >> "$work/rounds"
    done
    lo_ms=$(median < "$work/rounds")
    printf '%-28s %14s %14s %8s\n' "" rururid-print LibreOffice ratio
    printf '%-28s %14s %14s %8s   %s\n' "the page, median (ms)" "$print_ms" "$lo_ms" \
        "$(awk "BEGIN { printf \"%.0fx\", $lo_ms / $print_ms }")" ">= 100x faster than LibreOffice"
else
    echo "LibreOffice's print: not measured, soffice or pdfinfo is missing"
fi
unset PAPERSIZE

# The opening chain, where the tools for it are here.
for program in gio dbus-daemon Xvfb; do
    if ! command -v "$program" >/dev/null; then
        echo "chain: not measured, $program is missing (see the README's Performance section)"
        exit 0
    fi
done
desk="$work/desk"
mkdir -p "$desk/config" "$desk/data/applications" "$desk/bin" "$desk/runtime" "$desk/run"
chmod 700 "$desk/runtime"
# Applications that exit at once: one under a name of its own, one under
# LibreOffice's, so that start gives it the import options.
cp /bin/true "$desk/bin/quick"
cp /bin/true "$desk/bin/libreoffice"
# One that stays open a while after it has read the sheet (and then ends
# by itself, so that the rounds leave nothing running), noting when it read
# it; one that fails; and one that notes the peak memory of its parent,
# start, which waits for it.
printf '#!/bin/bash\nread -r line < "$1"\necho "$EPOCHREALTIME" > "%s/read-at"\nexec sleep 0.5\n' "$desk" \
    > "$desk/bin/viewer"
printf '#!/bin/sh\necho "failing: cannot read $1" >&2\nexit 3\n' > "$desk/bin/failing"
printf '#!/bin/sh\nawk '"'"'/^VmHWM:/ { print $2 }'"'"' /proc/$PPID/status > "%s/start-peak"\n' "$desk" \
    > "$desk/bin/peak"
chmod +x "$desk/bin/viewer" "$desk/bin/failing" "$desk/bin/peak"
for app in quick viewer failing peak; do
    printf '[Desktop Entry]\nType=Application\nName=%s\nExec=%s %%f\nMimeType=text/csv;\n' \
        "$app" "$desk/bin/$app" > "$desk/data/applications/$app.desktop"
done
printf '[Desktop Entry]\nType=Application\nName=LibreOffice Calc\nExec=%s --calc %%U\nMimeType=text/csv;\n' \
    "$desk/bin/libreoffice" > "$desk/data/applications/libreoffice-calc.desktop"
# A TMPDIR of its own too: LibreOffice leaves lu*.tmp folders and its
# pipe's socket there.
mkdir "$desk/tmp"
XDG_CONFIG_HOME="$desk/config" XDG_DATA_HOME="$desk/data" XDG_DATA_DIRS=/usr/share \
    XDG_RUNTIME_DIR="$desk/runtime" HOME="$desk" TMPDIR="$desk/tmp"
export XDG_CONFIG_HOME XDG_DATA_HOME XDG_DATA_DIRS XDG_RUNTIME_DIR HOME TMPDIR
unset WAYLAND_DISPLAY XDG_CURRENT_DESKTOP DESKTOP_SESSION

# -noreset: a desktop always has clients, so its server never resets
# between two runs, as a bare Xvfb does whenever its last client leaves.
Xvfb -displayfd 1 -nolisten tcp -noreset > "$desk/display" 2>/dev/null &
pids="$pids $!"
i=0
while [ ! -s "$desk/display" ] && [ $i -lt 100 ]; do sleep 0.1; i=$((i + 1)); done
DISPLAY=":$(head -n 1 "$desk/display")"
DBUS_SESSION_BUS_ADDRESS="unix:path=$desk/runtime/bus"
export DISPLAY DBUS_SESSION_BUS_ADDRESS
dbus-daemon --session --nofork --address="$DBUS_SESSION_BUS_ADDRESS" >/dev/null 2>&1 &
pids="$pids $!"
i=0
while [ ! -S "$desk/runtime/bus" ] && [ $i -lt 100 ]; do sleep 0.1; i=$((i + 1)); done

cd "$desk/run"
printf '[Default Applications]\ntext/csv=quick.desktop\n' > "$desk/config/mimeapps.list"
chain="$work/build/rururid 2003 4"
alone="gio open $sheet"
$chain
cmp -s "$sheet" "$root/tests/fixtures/april-2003.csv" || { echo "chain: wrong sheet" >&2; exit 1; }

# The last hyperfine run's times, one a line, in ms.
run_times() {
    awk '/"times": \[/ { on = 1; next } on && /\]/ { exit } on { gsub(/[ ,]/, ""); printf "%.4f\n", $0 * 1000 }' \
        "$work/hyperfine.json"
}
percentile() {
    sort -g | awk -v p="$1" '{ v[NR] = $1 } END { i = int(NR * p / 100 + 0.5); print v[i < 1 ? 1 : i] }'
}
# paired_wall_time for the chain, with the 10th percentile of each round
# beside its median: tw, bw, wr as there, tp, bp, pr the same at the 10th.
paired_chain_time() {
    : > "$work/rounds"
    i=0
    while [ $i -lt "$3" ]; do
        for command in "$1" "$2"; do
            hyperfine -N --warmup 20 --runs $((runs / $3)) --export-json "$work/hyperfine.json" "$command" \
                >/dev/null 2>&1
            printf '%s %s ' "$(run_times | percentile 50)" "$(run_times | percentile 10)" >> "$work/rounds"
        done
        echo >> "$work/rounds"
        i=$((i + 1))
    done
    tw=$(awk '{ print $1 }' "$work/rounds" | median | awk '{ printf "%.3f", $1 }')
    bw=$(awk '{ print $3 }' "$work/rounds" | median | awk '{ printf "%.3f", $1 }')
    wr=$(awk '{ print $1 / $3 }' "$work/rounds" | median | awk '{ printf "%.3f", $1 }')
    tp=$(awk '{ print $2 }' "$work/rounds" | median | awk '{ printf "%.3f", $1 }')
    bp=$(awk '{ print $4 }' "$work/rounds" | median | awk '{ printf "%.3f", $1 }')
    pr=$(awk '{ print $2 / $4 }' "$work/rounds" | median | awk '{ printf "%.3f", $1 }')
}

printf '\n%-28s %14s %14s %8s %8s %8s %8s   %s\n' "whole chain (ms)" "rururid" "gio open" ratio \
    "p10" "p10 gio" "p10 rat" target
# A mimeapps.list of 1 MB: twenty thousand types of their own, then the
# sheet's.
awk 'BEGIN { print "[Default Applications]"; for (i = 0; i < 20000; i++) printf "application/x-bench-type-%d=bench-%d.desktop;other.desktop;\n", i, i; print "text/csv=quick.desktop" }' \
    > "$desk/large-mimeapps.list"
for entry in quick libreoffice-calc viewer large; do
    case $entry in
    large) cp "$desk/large-mimeapps.list" "$desk/config/mimeapps.list" ;;
    *) printf '[Default Applications]\ntext/csv=%s.desktop\n' "$entry" > "$desk/config/mimeapps.list" ;;
    esac
    case $entry in
    quick) target="<= 1.1" name="quick.desktop" ;;
    libreoffice-calc) target="<= 1.1" name="libreoffice-calc.desktop" ;;
    viewer) target="rururid < 300 ms" name="viewer.desktop" ;;
    large) target="<= 1.1" name="quick, 1 MB mimeapps.list" ;;
    esac
    # More rounds: the opener's own time varies more than the tool's.
    paired_chain_time "$chain" "$alone" 20
    printf '%-28s %14s %14s %8s %8s %8s %8s   %s\n' "$name" "$tw" "$bw" "$wr" "$tp" "$bp" "$pr" "$target"
done

# How long after the application's first read of the sheet the prompt is
# back, from the moments both note (bash's clock, no process for it).
printf '[Default Applications]\ntext/csv=viewer.desktop\n' > "$desk/config/mimeapps.list"
bash -c 'for i in $(seq 100); do rm -f "$2/read-at"; $1; back=$EPOCHREALTIME;
    echo "$back $(cat "$2/read-at")"; done' bench "$chain" "$desk" |
    awk '{ printf "%.3f\n", ($1 - $2) * 1000 }' > "$work/gaps"
printf '\n%-28s %14s %14s   %s\n' "viewer.desktop (ms)" "median" "slowest" target
printf '%-28s %14s %14s   %s\n' "back after its first read" "$(median < "$work/gaps")" \
    "$(sort -g "$work/gaps" | tail -n 1)" "<= 50"

printf '[Default Applications]\ntext/csv=peak.desktop\n' > "$desk/config/mimeapps.list"
: > "$work/peaks"
for round in 1 2 3 4 5; do
    rm -f "$desk/start-peak"
    $chain
    i=0
    while [ ! -s "$desk/start-peak" ] && [ $i -lt 100 ]; do sleep 0.01; i=$((i + 1)); done
    cat "$desk/start-peak" >> "$work/peaks"
done
printf '%-28s %14s %14s   %s\n' "start's peak memory (KiB)" "$(median < "$work/peaks")" \
    "$(sort -g "$work/peaks" | tail -n 1)" "gio open's, below"
# start against gio open, each the largest of the processes it runs and
# waits for (the kernel's count of their peak resident memory).
largest_peak_kib() {
    python3 -c 'import resource, subprocess, sys
subprocess.run(sys.argv[1:], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)' "$@"
}
printf '[Default Applications]\ntext/csv=quick.desktop\n' > "$desk/config/mimeapps.list"
: > "$work/peaks"
for round in 1 2 3 4 5; do
    echo "$(largest_peak_kib "$work/build/start" "$sheet") $(largest_peak_kib gio open "$sheet")" >> "$work/peaks"
done
printf '%-28s %14s %14s   %s\n' "peak memory (KiB), quick" "start" "gio open" target
printf '%-28s %14s %14s   %s\n' "median of 5" "$(awk '{ print $1 }' "$work/peaks" | median)" \
    "$(awk '{ print $2 }' "$work/peaks" | median)" "start <= gio open"

printf '[Default Applications]\ntext/csv=failing.desktop\n' > "$desk/config/mimeapps.list"
status=0
$chain 2> "$work/failing.err" || status=$?
printf '%-28s status %s, says: %s\n' "failing.desktop" "$status" "$(cat "$work/failing.err")"

# LibreOffice's path in a folder of 100,000 files against an empty one.
mkdir "$desk/crowded" "$desk/empty"
(cd "$desk/crowded" && seq -f 'file-%.0f' 100000 | xargs touch)
printf '[Default Applications]\ntext/csv=libreoffice-calc.desktop\n' > "$desk/config/mimeapps.list"
paired_wall_time "sh -c 'cd $desk/crowded && exec $chain'" "sh -c 'cd $desk/empty && exec $chain'"
printf '\n%-28s %14s %14s %8s   %s\n' "libreoffice-calc, median (ms)" "100,000 files" "empty" "more" target
printf '%-28s %14s %14s %8s   %s\n' "in the sheet's folder" "$tw" "$bw" "$(awk "BEGIN { printf \"%.3f\", $tw - $bw }")" \
    "<= 2 ms"
cd "$desk/run"

# A PATH of 10,000 entries: only the interpreter's search for start (the
# first entry) may see it.
long=$(awk 'BEGIN { for (i = 0; i < 10000; i++) printf "/n/%d:", i }')
printf '[Default Applications]\ntext/csv=quick.desktop\n' > "$desk/config/mimeapps.list"
# Both through env, paired as above.
paired_wall_time "env PATH=$long$PATH $chain" "env PATH=$PATH $chain"
printf '\n%-28s %14s %14s %8s   %s\n' "whole chain, median (ms)" "long PATH" "usual PATH" ratio target
printf '%-28s %14s %14s %8s   %s\n' "quick.desktop" "$tw" "$bw" "$(printf '%.3f' "$wr")" "about 1"

# The real LibreOffice Calc and Evince: when the tool returns and when the
# file's window is up, against the window of the application started by
# hand with what start hands it; warm (started once before), each round
# an application of its own, the two ways alternating.
for program in localc xdotool; do
    if ! command -v "$program" >/dev/null; then
        echo "wait: not measured, $program is missing"
        exit 0
    fi
done
# The application's processes of this desktop (not its X server or bus),
# by id.
desk_processes() {
    for folder in /proc/[0-9]*; do
        { case $(cat "$folder/comm") in soffice.bin | oosplash | evince) ;; *) continue ;; esac
          tr '\0' '\n' < "$folder/environ" | grep -qx "XDG_CONFIG_HOME=$desk/config"; } 2>/dev/null &&
            echo "${folder#/proc/}"
    done
}
end_application() {
    # The sockets in /tmp it listens on (its pipe goes there whatever
    # TMPDIR says), removed once it is gone.
    sockets=""
    for pid in $(desk_processes); do
        for fd in "/proc/$pid/fd"/*; do
            inode=$(readlink "$fd" 2>/dev/null | sed -n 's/^socket:\[\([0-9]*\)\]$/\1/p')
            if [ -n "$inode" ]; then
                sockets="$sockets $(awk -v inode="$inode" '$7 == inode && $8 ~ /^\/tmp\// { print $8 }' /proc/net/unix)"
            fi
        done
    done
    # Asked to end, as closing it ends it: LibreOffice ends its session
    # and the next round finds no Document Recovery to offer. Killed only
    # where it does not end within 20 seconds.
    for pid in $(desk_processes); do kill -TERM "$pid" 2>/dev/null || :; done
    i=0
    while [ -n "$(desk_processes)" ] && [ $i -lt 1000 ]; do
        sleep 0.02
        i=$((i + 1))
    done
    for pid in $(desk_processes); do kill -9 "$pid" 2>/dev/null || :; done
    # Gone, and its window with it, before the next round looks for one.
    i=0
    while { [ -n "$(desk_processes)" ] || xdotool search --name "^$sheet_pattern" >/dev/null 2>&1; } && [ $i -lt 500 ]; do
        sleep 0.02
        i=$((i + 1))
    done
    # Whatever way it ended, the profile keeps no session to recover.
    for settings in "$desk"/config/libreoffice/*/user/registrymodifications.xcu; do
        if [ -f "$settings" ]; then
            sed -i '/oor:path="\/org.openoffice.Office.Recovery\//d' "$settings"
        fi
    done
    rm -f "$desk/run/.~lock.$sheet#"
    for socket in $sockets; do
        if [ -S "$socket" ]; then rm -f "$socket"; fi
    done
}
now_ms() { echo $(($(date +%s%N) / 1000000)); }
# One round: command, started now, until its window (a name of xdotool's)
# is up; notes "back up" in ms into the file rounds (back: when the
# command returned, "-" for one that stays, as an application by hand).
window_round() {
    rm -f "$work/returned"
    start_ms=$(now_ms)
    { $1; now_ms > "$work/returned"; } &
    job=$!
    back_ms=""
    up_ms=""
    while [ -z "$up_ms" ] || { [ "$3" = tool ] && [ -z "$back_ms" ]; }; do
        if [ -z "$back_ms" ] && [ -s "$work/returned" ]; then
            back_ms=$(($(cat "$work/returned") - start_ms))
        fi
        if [ -z "$up_ms" ] && xdotool search --name "$2" >/dev/null 2>&1; then
            up_ms=$(($(now_ms) - start_ms))
        fi
        if [ $(($(now_ms) - start_ms)) -gt 60000 ]; then
            echo "wait: no window within a minute for $1" >&2
            exit 1
        fi
        sleep 0.01
    done
    echo "${back_ms:--} $up_ms" >> "$4"
    end_application
    wait "$job" 2>/dev/null || :
}
# Six rounds of each, alternating, the first of each (cold) not counted;
# prints the medians and ratios, against target.
compare_windows() {
    : > "$work/by-hand"
    : > "$work/by-tool"
    round=0
    while [ $round -lt 6 ]; do
        window_round "$1" "$3" hand "$work/by-hand"
        window_round "$2" "$3" tool "$work/by-tool"
        round=$((round + 1))
    done
    hand_up=$(sed 1d "$work/by-hand" | awk '{ print $2 }' | median)
    tool_back=$(sed 1d "$work/by-tool" | awk '{ print $1 }' | median)
    tool_up=$(sed 1d "$work/by-tool" | awk '{ print $2 }' | median)
    printf '%-28s %14s %14s %14s\n' "$4 (ms)" "by hand, up" "tool back" "tool, up"
    printf '%-28s %14s %14s %14s\n' "median of 5 rounds" "$hand_up" "$tool_back" "$tool_up"
    printf '%-28s %14s %14s %14s   %s\n' "against by hand" "" "$(awk "BEGIN { printf \"%.3f\", $tool_back / $hand_up }")" \
        "$(awk "BEGIN { printf \"%.3f\", $tool_up / $hand_up }")" "<= 1.05"
}
# The system's LibreOffice Calc, not the stand-in of that name above.
rm "$desk/data/applications/libreoffice-calc.desktop"
XDG_DATA_DIRS=/usr/local/share:/usr/share
printf '[Default Applications]\ntext/csv=libreoffice-calc.desktop\n' > "$desk/config/mimeapps.list"
rm -f "$sheet"
$chain
end_application
echo
compare_windows "libreoffice --calc --infilter=CSV:44,34,64,1 $desk/run/$sheet" "$chain" "^$sheet_pattern" \
    "LibreOffice Calc, warm"
if command -v evince >/dev/null; then
    printf '[Default Applications]\napplication/pdf=org.gnome.Evince.desktop\n' > "$desk/config/mimeapps.list"
    PAPERSIZE=a4 "$work/build/rururid-print" 2003 4
    end_application
    # Evince names its window after the file and the page's title.
    compare_windows "evince $desk/run/$page" "env PAPERSIZE=a4 $work/build/rururid-print 2003 4" \
        "^$(printf '%s' "$page" | sed 's/[.]/\\./g')" "Evince, warm"
else
    echo "Evince: not measured, evince is missing"
fi
