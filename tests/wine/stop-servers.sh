#!/bin/sh
# Stops the Wine servers of the tests' prefixes and removes the folder in
# /tmp where they kept their sockets, which the prefixes' wineserver file
# names (both prefixes share it).
# Usage: stop-servers.sh PREFIX BARE
set -u
# Debian's Wine 10 aborts wherever TMPDIR is set; without it the folder is
# in /tmp.
unset TMPDIR
for prefix in "$@"; do
    WINEPREFIX=$prefix wineserver -k 2>/dev/null
done
name=$(cat "$1/wineserver" 2>/dev/null)
case $name in
wine-[A-Za-z0-9][A-Za-z0-9][A-Za-z0-9][A-Za-z0-9][A-Za-z0-9][A-Za-z0-9]) rm -rf "/tmp/$name" ;;
esac
exit 0
