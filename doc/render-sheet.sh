#!/bin/sh
# Renders the April 2003 sheet as a spreadsheet prints it, for the README.
# Needs: libreoffice-calc-nogui poppler-utils fonts-ipafont-gothic
# Usage: doc/render-sheet.sh [path/to/rururid]   (default build/rururid)
set -eu
. "$(dirname "$0")/april-2003.sh"
# 44 is the comma, 34 the quote, 64 Shift_JIS, 1 the first line to read.
soffice --headless -env:UserInstallation="file://$work/profile" \
    --infilter="CSV:44,34,64,1" --convert-to pdf "$sheet" >/dev/null
# The sheet fills the top left corner of the page.
pdftoppm -png -r 100 -x 60 -y 90 -W 300 -H 420 -singlefile "${sheet%.*}.pdf" sheet
cp sheet.png "$root/doc/april-2003.png"
echo "wrote $root/doc/april-2003.png"
