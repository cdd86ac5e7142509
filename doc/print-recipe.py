#!/usr/bin/env python3
"""Follows the README's printing recipe in LibreOffice Calc, as a user's
clicks do it, and exports what it prints as File > Export as PDF does.

The sheet is opened as start opens it (the import options of the sheet),
then, through Calc's own commands, the ones its menus dispatch:
  1. RANGE typed into the Name Box (.uno:GoToCell), which selects it;
  2. Format > Columns > Width and Format > Rows > Height for the selection;
  3. Format > Print Ranges > Define (the selection);
  4. Format > Page Style: the paper, portrait, no header, no footer, grid;
  5. File > Export as PDF with the dialog's choice as it comes up: the
     selection, where there is one;
  6. closed without saving.

Needs LibreOffice Calc and its Python bridge (Debian's python3-uno).
Usage: doc/print-recipe.py SHEET.csv RANGE WIDTH_CM HEIGHT_CM a4|letter OUT.pdf
"""
import os
import subprocess
import sys
import tempfile
import time

import uno
from com.sun.star.beans import PropertyValue

PAPERS = {"a4": (21000, 29700), "letter": (21590, 27940)}  # 1/100 mm


def prop(name, value):
    p = PropertyValue()
    p.Name = name
    p.Value = value
    return p


def main():
    sheet, cells, width_cm, height_cm, paper, out = sys.argv[1:7]
    sheet = os.path.abspath(sheet)
    out = os.path.abspath(out)
    profile = tempfile.mkdtemp(prefix="print-recipe-")
    pipe = "rururid-recipe-%d" % os.getpid()
    office = subprocess.Popen(
        ["soffice", "--headless", "--norestore", "--nologo",
         "-env:UserInstallation=file://" + profile, "--accept=pipe,name=%s;urp;" % pipe],
        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
        # LibreOffice's own temporary files go with the profile.
        env=dict(os.environ, TMPDIR=profile))
    try:
        local = uno.getComponentContext()
        resolver = local.ServiceManager.createInstanceWithContext(
            "com.sun.star.bridge.UnoUrlResolver", local)
        context = None
        for _ in range(600):
            try:
                context = resolver.resolve("uno:pipe,name=%s;urp;StarOffice.ComponentContext" % pipe)
                break
            except Exception:  # not listening yet
                time.sleep(0.1)
        if context is None:
            sys.exit("print-recipe: LibreOffice did not come up")
        manager = context.ServiceManager
        desktop = manager.createInstanceWithContext("com.sun.star.frame.Desktop", context)
        document = desktop.loadComponentFromURL(
            uno.systemPathToFileUrl(sheet), "_blank", 0,
            (prop("FilterName", "Text - txt - csv (StarCalc)"), prop("FilterOptions", "44,34,64,1"),
             prop("Hidden", True)))
        frame = document.getCurrentController().getFrame()
        dispatcher = manager.createInstanceWithContext("com.sun.star.frame.DispatchHelper", context)

        def dispatch(command, *arguments):
            dispatcher.executeDispatch(frame, command, "", 0, tuple(arguments))

        dispatch(".uno:GoToCell", prop("ToPoint", cells))
        dispatch(".uno:ColumnWidth", prop("ColumnWidth", round(float(width_cm) * 1000)))
        dispatch(".uno:RowHeight", prop("RowHeight", round(float(height_cm) * 1000)))
        dispatch(".uno:DefinePrintArea")
        first = document.Sheets.getByIndex(0)
        style = document.StyleFamilies.getByName("PageStyles").getByName(first.PageStyle)
        style.IsLandscape = False
        style.Width, style.Height = PAPERS[paper]
        style.HeaderIsOn = False
        style.FooterIsOn = False
        style.PrintGrid = True
        selection = document.getCurrentController().getSelection()
        document.storeToURL(
            uno.systemPathToFileUrl(out),
            (prop("FilterName", "calc_pdf_Export"),
             prop("FilterData", uno.Any("[]com.sun.star.beans.PropertyValue",
                                        (prop("Selection", selection),)))))
        document.close(True)
        try:
            desktop.terminate()
        except Exception:  # the bridge goes with the office
            pass
    finally:
        try:
            office.wait(timeout=60)
        except subprocess.TimeoutExpired:
            office.kill()
            office.wait()
        subprocess.run(["rm", "-rf", profile], check=False)


if __name__ == "__main__":
    main()
