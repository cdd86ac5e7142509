#!/bin/sh
# Renders April 2003 as the README's printing steps print it: columns A to
# G 2.4 cm wide, rows 0.9 cm high, grid lines, one portrait A4 page. A CSV
# file carries none of these, so the script lays the sheet out in a flat
# OpenDocument spreadsheet with them and has LibreOffice print that to PDF.
# Needs: libreoffice-calc-nogui (or libreoffice-calc) poppler-utils
#        fonts-noto-cjk
# Usage: doc/render-print.sh [path/to/rururid]   (default build/rururid)
set -eu
. "$(dirname "$0")/april-2003.sh"

{
    cat <<'HEAD'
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
   <style:table-row-properties style:row-height="0.9cm" style:use-optimal-row-height="false"/>
  </style:style>
  <style:style style:name="ta" style:family="table" style:master-page-name="page">
   <style:table-properties table:display="true"/>
  </style:style>
  <style:page-layout style:name="a4">
   <style:page-layout-properties fo:page-width="21cm" fo:page-height="29.7cm"
     style:print-orientation="portrait" fo:margin-top="2cm" fo:margin-bottom="2cm"
     fo:margin-left="2cm" fo:margin-right="2cm" style:print="grid charts drawings objects zero-values"/>
  </style:page-layout>
 </office:automatic-styles>
 <office:master-styles>
  <style:master-page style:name="page" style:page-layout-name="a4"/>
 </office:master-styles>
 <office:body>
  <office:spreadsheet>
   <table:table table:name="nolt" table:style-name="ta">
    <table:table-column table:style-name="co" table:number-columns-repeated="7"/>
HEAD
    # Every line of the sheet a row, every cell a cell; numbers as numbers.
    iconv -f SHIFT_JIS -t UTF-8 nolt.csv | tr -d '\r' | awk -F, '
        { printf "    <table:table-row table:style-name=\"ro\">" }
        {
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
# The whole page, as it comes out of the printer.
pdftoppm -png -r 60 -singlefile print.pdf page
cp page.png "$root/doc/april-2003-print.png"
echo "wrote $root/doc/april-2003-print.png"
