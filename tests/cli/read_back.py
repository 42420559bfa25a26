#!/usr/bin/env python3
"""Reads an export back with standard readers and compares every cell with the CSV of the same
records, read as GBK (errors="replace").

  read_back.py CSV xlsx FILE   the workbook through zipfile and an XML parser
  read_back.py CSV jsonl FILE  each line through the json module
  read_back.py CSV hex         prints the CSV's rows as hex UTF-8 cells, for readers in C++
  read_back.py CSV utf8 FILE   FILE is the CSV's text in UTF-8 (a byte-order mark allowed)
  read_back.py - sheets FILE   prints each sheet's name and row count, without parsing cells
Exits 0 when every cell is equal, 1 with the differences on standard output.
"""
import csv
import io
import json
import re
import sys
import zipfile
import xml.etree.ElementTree as ET

NS = {"m": "http://schemas.openxmlformats.org/spreadsheetml/2006/main"}


def read_csv(path):
    with open(path, "rb") as f:
        text = f.read().decode("gbk", errors="replace")
    return list(csv.reader(io.StringIO(text, newline="")))


def column_index(reference):
    letters = re.match(r"[A-Z]+", reference).group(0)
    index = 0
    for letter in letters:
        index = index * 26 + ord(letter) - ord("A") + 1
    return index - 1


def read_xlsx(path, width):
    with zipfile.ZipFile(path) as book:
        workbook = ET.fromstring(book.read("xl/workbook.xml"))
        names = [s.get("name") for s in workbook.find("m:sheets", NS)]
        rows = []
        for number, name in enumerate(names, start=1):
            sheet = ET.fromstring(book.read(f"xl/worksheets/sheet{number}.xml"))
            problem = check_sheet_form(sheet, width)
            if problem:
                return names, None, f"sheet {name}: {problem}"
            for row_number, row in enumerate(sheet.find("m:sheetData", NS)):
                cells = [""] * width
                for cell in row:
                    text = "".join(t.text or "" for t in cell.iter(f"{{{NS['m']}}}t"))
                    cells[column_index(cell.get("r"))] = text
                if row_number == 0:
                    if rows and cells != rows[0]:
                        return names, None, f"sheet {name}: other titles"
                    if not rows:
                        rows.append(cells)
                    continue
                rows.append(cells)
    return names, rows, None


def column_name(index):
    name = ""
    index += 1
    while index:
        index, rest = divmod(index - 1, 26)
        name = chr(ord("A") + rest) + name
    return name


def check_sheet_form(sheet, width):
    """The title row frozen, bold and filtered; each column as wide as its title."""
    pane = sheet.find("m:sheetViews/m:sheetView/m:pane", NS)
    if pane is None or pane.get("ySplit") != "1" or pane.get("state") != "frozen":
        return "the title row is not frozen"
    rows = sheet.find("m:sheetData", NS)
    last_row = len(rows)
    want_filter = f"A1:{column_name(width - 1)}{last_row}"
    autofilter = sheet.find("m:autoFilter", NS)
    if autofilter is None or autofilter.get("ref") != want_filter:
        return f"no autofilter over {want_filter}"
    titles = ["".join(t.text or "" for t in c.iter(f"{{{NS['m']}}}t")) for c in rows[0]]
    cols = sheet.findall("m:cols/m:col", NS)
    widths = [int(float(c.get("width"))) for c in cols]
    if widths != [min(max(len(t) + 2, 8), 60) for t in titles]:
        return f"column widths {widths} do not follow the titles"
    if any(c.get("s") is None for c in rows[0]) or any(
            c.get("s") is not None for row in rows[1:] for c in row):
        return "only the title row should carry a style (bold)"
    return None


def compare(expected, actual):
    problems = []
    if len(expected) != len(actual):
        problems.append(f"{len(actual)} rows, expected {len(expected)}")
    for r, (want, got) in enumerate(zip(expected, actual)):
        if want != got:
            problems.append(f"row {r}: {got!r} != {want!r}")
    return problems


def sheet_rows(path):
    with zipfile.ZipFile(path) as book:
        names = re.findall(rb'<sheet name="([^"]+)"', book.read("xl/workbook.xml"))
        for number, name in enumerate(names, start=1):
            data = book.read(f"xl/worksheets/sheet{number}.xml")
            print(name.decode(), data.count(b"<row "))
    return 0


def main():
    kind = sys.argv[2]
    if kind == "sheets":
        return sheet_rows(sys.argv[3])
    if kind == "utf8":
        with open(sys.argv[1], "rb") as f:
            want = f.read().decode("gbk", errors="replace")
        with open(sys.argv[3], "rb") as f:
            got = f.read().decode("utf-8-sig")
        if want != got:
            print("the UTF-8 text differs from the CSV read as GBK")
            return 1
        return 0
    expected = read_csv(sys.argv[1])
    if kind == "hex":
        for row in expected:
            print(" ".join(cell.encode("utf-8").hex() or "-" for cell in row))
        return 0
    path = sys.argv[3]
    if kind == "xlsx":
        names, actual, problem = read_xlsx(path, len(expected[0]))
        if problem:
            print(problem)
            return 1
        print("sheets:", "|".join(names))
    else:
        actual = [expected[0]]
        with open(path, encoding="utf-8") as f:
            for line in f:
                record = json.loads(line)
                actual.append([v for k, v in record.items() if k not in ("_file", "_record")])
    problems = compare(expected, actual)
    for problem in problems[:20]:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
