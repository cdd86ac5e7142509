# Sourced by the doc/ scripts: writes April 2003 (or the month of $year and
# $month, where the script sets them) to the sheet (the page for
# rururid-print) in a fresh folder, $work, with the tool given as $1
# (default build/rururid); a stand-in start keeps the tool from opening the
# file on this desktop.
# Sets root, work (removed on exit), sheet and page (the files' names, as
# the tools have them) and leaves the shell in $work.
root=$(cd "$(dirname "$0")/.." && pwd)
sheet=$(sed -n 's/^#define RURURID_CALENDAR_FILE "\(.*\)"$/\1/p' "$root/src/calendar_file.hpp")
page=$(sed -n 's/^#define RURURID_PAGE_FILE "\(.*\)"$/\1/p' "$root/src/calendar_file.hpp")
tool=${1:-$root/build/rururid}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir bin
printf '#!/bin/sh\nexit 0\n' > bin/start
chmod +x bin/start
cp "$tool" ./rururid
PATH="$work/bin:$PATH" ./rururid "${year:-2003}" "${month:-4}"
