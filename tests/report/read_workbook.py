"""Reads a report workbook back with openpyxl and prints what the tests check, as JSON."""
import json
import sys

import openpyxl
from openpyxl.utils import get_column_letter


def side(border_side):
    color = border_side.color
    return {
        "style": border_side.style,
        "auto": bool(color is not None and color.auto),
        "rgb": color.rgb if color is not None and color.type == "rgb" else None,
    }


def cell_info(cell):
    fill = cell.fill
    return {
        "value": cell.value,
        "type": cell.data_type,
        "font": {"name": cell.font.name, "size": cell.font.sz, "bold": bool(cell.font.b)},
        "align": {"h": cell.alignment.horizontal, "v": cell.alignment.vertical},
        "border": {name: side(getattr(cell.border, name))
                   for name in ("left", "right", "top", "bottom")},
        "fill": {"pattern": fill.fill_type,
                 "rgb": fill.fgColor.rgb if fill.fgColor is not None and fill.fgColor.type == "rgb" else None},
        "format": cell.number_format,
    }


def main(path):
    workbook = openpyxl.load_workbook(path)
    sheet = workbook.worksheets[0]
    # The full reader dresses merged cells up from the first one; the streaming reader
    # gives every cell as the file stores it.
    stored = openpyxl.load_workbook(path, read_only=True).worksheets[0]
    cells = {}
    for row in stored.iter_rows(min_row=1, max_row=sheet.max_row, max_col=max(3, sheet.max_column)):
        for cell in row:
            if hasattr(cell, "coordinate"):
                cells[cell.coordinate] = cell_info(cell)
    result = {
        "title": workbook.properties.title,
        "sheets": workbook.sheetnames,
        "widths": {get_column_letter(c): sheet.column_dimensions[get_column_letter(c)].width
                   for c in range(1, 4)},
        "title_row_height": sheet.row_dimensions[1].height,
        "margins": {name: getattr(sheet.page_margins, name)
                    for name in ("left", "right", "top", "bottom", "header", "footer")},
        "fit_to_page": bool(sheet.sheet_properties.pageSetUpPr is not None
                            and sheet.sheet_properties.pageSetUpPr.fitToPage),
        # Absent, each counts as 1 page (the file format's default).
        "fit_to_width": 1 if sheet.page_setup.fitToWidth is None else int(sheet.page_setup.fitToWidth),
        "fit_to_height": 1 if sheet.page_setup.fitToHeight is None else int(sheet.page_setup.fitToHeight),
        "merged": sorted(str(r) for r in sheet.merged_cells.ranges),
        "max_row": sheet.max_row,
        "max_column": sheet.max_column,
        "cells": cells,
    }
    json.dump(result, sys.stdout, ensure_ascii=False)


if __name__ == "__main__":
    main(sys.argv[1])
