#!/bin/sh
# Renders April 2003 as rururid-print lays it out on A4, the whole sheet of
# paper, for the README.
# Needs: poppler-utils
# Usage: doc/render-page.sh [path/to/rururid-print]   (default build/rururid-print)
set -eu
set -- "${1:-$(cd "$(dirname "$0")/.." && pwd)/build/rururid-print}"
PAPERSIZE=a4
export PAPERSIZE
. "$(dirname "$0")/april-2003.sh"
pdftoppm -png -r 50 -singlefile "$page" page
cp page.png "$root/doc/april-2003-page.png"
echo "wrote $root/doc/april-2003-page.png"
