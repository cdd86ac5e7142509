#!/bin/sh
# Prints a month as the README's printing steps print it: columns A to G
# 2.4 cm wide, rows 0.9 cm high (0.8 cm for a six-week month on Letter),
# grid lines, the print range down to three rows under the last week, no
# header or footer, one portrait page with Calc's default margins of 2 cm.
# A CSV file carries none of these, so the script lays the sheet out in a
# flat OpenDocument spreadsheet with them and has LibreOffice print that to
# PDF.
# Needs: libreoffice-calc-nogui (or libreoffice-calc) poppler-utils
#        fonts-noto-cjk
# Usage: doc/render-print.sh [path/to/rururid]   (default build/rururid)
#          writes April 2003 on A4 to doc/april-2003-print.png
#        doc/render-print.sh path/to/rururid YEAR MONTH a4|letter OUT.pdf
#          writes that month on that paper to OUT.pdf (a path from the
#          current folder), and no picture
set -eu
year=${2:-2003}
month=${3:-4}
paper=${4:-a4}
out=${5:-}
case $out in
    '' | /*) ;;
    *) out=$(pwd)/$out ;;
esac
case $paper in
    a4) width=21cm height=29.7cm ;;
    letter) width=21.59cm height=27.94cm ;;
    *) echo "no paper $paper: a4 or letter" >&2; exit 2 ;;
esac
. "$(dirname "$0")/april-2003.sh"

# The row of the last week's numbers (21 in a five-week month, 25 in a
# six-week one); the print range ends three rows under it.
last_week=$(tr -d '\r' < nolt.csv | awk -F, '/[0-9]/ && NR > 3 { last = NR } END { print last }')
range_end=$((last_week + 3))
row_height=0.9cm
if [ "$paper" = letter ] && [ "$range_end" -gt 24 ]; then
    row_height=0.8cm
fi

{
    cat <<HEAD
<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
  xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0"
  xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
  xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0"
  xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0"
  office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.spreadsheet">
 <office:automatic-styles>
  <style:style style:name="co" style:family="table-column">
   <style:table-column-properties style:column-width="2.4cm"/>
  </style:style>
  <style:style style:name="ro" style:family="table-row">
   <style:table-row-properties style:row-height="$row_height" style:use-optimal-row-height="false"/>
  </style:style>
  <style:style style:name="ta" style:family="table" style:master-page-name="page">
   <style:table-properties table:display="true"/>
  </style:style>
  <style:page-layout style:name="paper">
   <style:page-layout-properties fo:page-width="$width" fo:page-height="$height"
     style:print-orientation="portrait" fo:margin-top="2cm" fo:margin-bottom="2cm"
     fo:margin-left="2cm" fo:margin-right="2cm" style:print="grid charts drawings objects zero-values"/>
  </style:page-layout>
 </office:automatic-styles>
 <office:master-styles>
  <!-- No header, no footer: the grid starts at the top margin. -->
  <style:master-page style:name="page" style:page-layout-name="paper"/>
 </office:master-styles>
 <office:body>
  <office:spreadsheet>
   <table:table table:name="nolt" table:style-name="ta" table:print-ranges="nolt.A1:nolt.G$range_end">
    <table:table-column table:style-name="co" table:number-columns-repeated="7"/>
HEAD
    # Every line of the sheet a row, every cell a cell, numbers as numbers;
    # then empty rows down to the end of the print range.
    iconv -f SHIFT_JIS -t UTF-8 nolt.csv | tr -d '\r' | awk -F, -v end="$range_end" '
        function row_start() { printf "    <table:table-row table:style-name=\"ro\">" }
        {
            row_start()
            for (i = 1; i <= 7; i++) {
                v = i <= NF ? $i : ""
                if (v ~ /^[0-9]+$/)
                    printf "<table:table-cell office:value-type=\"float\" office:value=\"%s\"><text:p>%s</text:p></table:table-cell>", v, v
                else if (v != "")
                    printf "<table:table-cell office:value-type=\"string\"><text:p>%s</text:p></table:table-cell>", v
                else
                    printf "<table:table-cell/>"
            }
            print "</table:table-row>"
        }
        END {
            for (r = NR + 1; r <= end; r++) {
                row_start()
                print "<table:table-cell table:number-columns-repeated=\"7\"/></table:table-row>"
            }
        }'
    cat <<'TAIL'
   </table:table>
  </office:spreadsheet>
 </office:body>
</office:document>
TAIL
} > print.fods

soffice --headless -env:UserInstallation="file://$work/profile" --convert-to pdf print.fods >/dev/null
pages=$(pdfinfo print.pdf | awk '/^Pages:/ { print $2 }')
[ "$pages" = 1 ] || { echo "the print takes $pages pages, not one" >&2; exit 1; }
if [ -n "$out" ]; then
    cp print.pdf "$out"
    exit 0
fi
# The whole page, as it comes out of the printer.
pdftoppm -png -r 60 -singlefile print.pdf page
cp page.png "$root/doc/april-2003-print.png"
echo "wrote $root/doc/april-2003-print.png"
