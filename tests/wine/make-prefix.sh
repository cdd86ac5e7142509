#!/bin/sh
# Makes the two throwaway Wine prefixes of the tests: PREFIX, where the
# recorder is the application registered for .csv and .pdf, and BARE,
# without any application for either.
# Usage: make-prefix.sh PREFIX BARE RECORDER_EXE
set -eu
prefix=$1
bare=$2
recorder=$3

export WINEDEBUG=-all
# No Mono or Gecko: nothing to download, no dialog asking for it.
export WINEDLLOVERRIDES="mscoree,mshtml="
# A runtime folder of the tests' own (the tests give Wine the same): CI,
# containers and chroots have none, and Wine 10 says so on every start.
runtime=$(dirname "$prefix")/wine-runtime
mkdir -p "$runtime"
chmod 700 "$runtime"
export XDG_RUNTIME_DIR=$runtime
# No TMPDIR, which Debian's Wine 10 aborts on: the servers' folder is then
# /tmp/wine-XXXXXX, which stop-servers.sh removes after the tests, and here
# where an earlier run ended before it.
unset TMPDIR
sh "$(dirname "$0")/stop-servers.sh" "$prefix" "$bare"

rm -rf "$prefix" "$bare"
WINEPREFIX=$prefix wineboot -i
WINEPREFIX=$prefix wineserver -w
# No display driver: the tests run console programs only, and a Wine
# that finds no X display tries Wayland's instead (Wine 10).
WINEPREFIX=$prefix wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f
WINEPREFIX=$prefix wineserver -w

# A prefix is some 700 MB; the bare one shares its files by hard links and
# has registry files of its own, the only ones that Wine rewrites.
cp -al "$prefix" "$bare"
for registry in "$prefix"/*.reg; do
    cp --remove-destination "$registry" "$bare/${registry##*/}"
done

cp "$recorder" "$prefix/drive_c/recorder.exe"
# HKLM, not HKCU: Wine 8 does not look up HKCU classes for start. The
# recorder stands in for the spreadsheet and for the PDF viewer.
for type in csv pdf; do
    WINEPREFIX=$prefix wine reg add "HKLM\\Software\\Classes\\.$type" /ve /d "rururid.test.$type" /f
    WINEPREFIX=$prefix wine reg add "HKLM\\Software\\Classes\\rururid.test.$type\\shell\\open\\command" \
        /ve /d '"C:\recorder.exe" "%1"' /f
done
WINEPREFIX=$prefix wineserver -w
echo "Wine prefixes ready: $prefix, $bare"
