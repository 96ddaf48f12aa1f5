"""Hands the fixture's archive and workbooks to real outside readers.

Run by CTest with Debian's /usr/bin/python3 and warnings as errors. Every reader must be
installed (scripts/install-deps); a missing one fails the test.
"""

import csv
import datetime
import pathlib
import shutil
import subprocess
import sys
import tempfile
import zipfile

import openpyxl


def require(program):
    path = shutil.which(program)
    if path is None:
        sys.exit(f"{program} is not installed; run scripts/install-deps")
    return path


def run(arguments, **options):
    return subprocess.run(arguments, check=True, capture_output=True, text=True, **options)


def check_equal(actual, expected, what):
    if actual != expected:
        raise AssertionError(f"{what}: expected {expected!r}, got {actual!r}")


def check_archive_with_zip_tools(path):
    output = run([require("unzip"), "-t", str(path)]).stdout
    if "No errors detected" not in output:
        raise AssertionError(f"unzip -t {path.name}:\n{output}")
    details = run([require("zipinfo"), "-v", str(path)]).stdout
    methods = [line.split(":", 1)[1].strip() for line in details.splitlines()
               if line.strip().startswith("compression method:")]
    with zipfile.ZipFile(path) as archive:
        names = archive.namelist()
        check_equal(archive.testzip(), None, f"{path.name}: first bad entry")
    check_equal(methods, ["deflated"] * len(names), f"{path.name}: compression methods")
    return names


def check_archive(path):
    names = check_archive_with_zip_tools(path)
    check_equal(names, ["hello.txt", "empty.txt", "Überweisungen/große Datei.txt"], "archive entries")
    with zipfile.ZipFile(path) as archive:
        check_equal(archive.read("hello.txt"), b"Hello, archive.\n", "hello.txt")
        check_equal(archive.read("empty.txt"), b"", "empty.txt")
        lines = archive.read("Überweisungen/große Datei.txt").decode().splitlines()
        check_equal(len(lines), 200_000, "lines of the large entry")
        check_equal(lines[199_999], f"line 199999 {199_999 * 7919 % 104_729}", "last line")
        info = archive.getinfo("hello.txt")
        # 09:26:53 UTC is 10:26:52 in Berlin (two-second MS-DOS resolution).
        check_equal(info.date_time, (2024, 3, 14, 10, 26, 52), "hello.txt time")
        check_equal(info.flag_bits & 0x0800, 0x0800, "UTF-8 name flag")


def check_xml_parts(path, scratch):
    xmllint = require("xmllint")
    with zipfile.ZipFile(path) as archive:
        for name in archive.namelist():
            target = scratch / "xml" / path.stem / name
            target.parent.mkdir(parents=True, exist_ok=True)
            target.write_bytes(archive.read(name))
            result = subprocess.run([xmllint, "--noout", str(target)], capture_output=True, text=True)
            if result.returncode != 0:
                raise AssertionError(f"{path.name}/{name} is not well formed:\n{result.stderr}")


def rows_of(sheet):
    return [[cell.value for cell in row] for row in sheet.iter_rows()]


def check_statement_with_openpyxl(path):
    book = openpyxl.load_workbook(path)
    check_equal(book.sheetnames, ["Transactions", "Summary"], "sheet names")
    check_equal(book.properties.title, "Bank statement", "title")
    check_equal(book.properties.creator, "Mirovan", "creator")
    check_equal(book.properties.modified, datetime.datetime(2024, 3, 14, 9, 26, 53), "modified")
    transactions = book["Transactions"]
    check_equal(transactions.freeze_panes, "A2", "Transactions frozen pane")
    check_equal(transactions.auto_filter.ref, "A1:E4", "Transactions auto filter")
    check_equal(rows_of(transactions), [
        ["Date", "Description", "Amount", "Balance", "Reference"],
        [datetime.datetime(2024, 2, 1), 'Coffee & Cake "Zum Löwen"', -12.5, 987.5, None],
        [datetime.datetime(2024, 2, 15), "Salary\nFebruary", 2500, 3487.5, "REF-001"],
        [datetime.datetime(2024, 2, 29), "  Rent <flat 3>", -199.9, None, "=SUM(A1)"],
    ], "Transactions rows")
    for row in range(2, 5):
        check_equal(transactions.cell(row, 1).number_format, "yyyy-mm-dd", f"date format in row {row}")
        check_equal(transactions.cell(row, 1).is_date, True, f"date cell in row {row}")
        check_equal(transactions.cell(row, 3).data_type, "n", f"amount type in row {row}")
        check_equal(transactions.cell(row, 2).alignment.wrap_text, True, f"wrapped description in row {row}")
    check_equal(transactions.cell(1, 1).font.b, True, "bold header")
    summary = book["Summary"]
    check_equal(summary.freeze_panes, "A2", "Summary frozen pane")
    check_equal(summary.auto_filter.ref, "A1:B11", "Summary auto filter")
    check_equal(rows_of(summary), [
        ["Item", "Value"],
        ["Bank", "Acme Bank"],
        ["Account (last 4)", "3000"],
        ["Currency", "EUR"],
        ["Period start", datetime.datetime(2024, 2, 1)],
        ["Period end", datetime.datetime(2024, 2, 29)],
        ["Opening balance", 1000],
        ["Total in", 2500],
        ["Total out", -212.4],
        ["Closing balance", 3287.6],
        ["Transactions", 3],
    ], "Summary rows")


def check_cells_with_openpyxl(path):
    book = openpyxl.load_workbook(path)
    check_equal(book.sheetnames,
                ["Data", "data (2)", "Q1-Q2- -plan--", "n" * 31, "Sheet5"], "sheet names")
    data = book["Data"]
    values = {row[0]: (row[1], cells[1].number_format)
              for row, cells in zip(rows_of(data), data.iter_rows())}
    check_equal(values["text"], ("a\tb\r\nc & <d> ", "General"), "text cell")
    check_equal(values["number"], (2.5, "General"), "number cell")
    check_equal(values["date"], (datetime.datetime(2024, 2, 29), "yyyy-mm-dd"), "date cell")
    check_equal(values["time"], (datetime.time(18, 30, 15), "hh:mm:ss"), "time cell")
    check_equal(values["dateTime"], (datetime.datetime(2024, 2, 29, 18, 30, 15), "yyyy-mm-dd hh:mm:ss"),
                "date and time cell")
    check_equal(values["duration"], (datetime.timedelta(hours=25), "[h]:mm:ss"), "duration cell")
    check_equal(values["empty"][0], None, "empty cell")
    check_equal(values["long"][0], "x" * 32_755 + " [truncated]", "long text cell")
    streamed = rows_of(book["data (2)"])
    check_equal(len(streamed), 1_501, "streamed rows")
    check_equal(streamed[1_500], ["row 1499", 1499], "last streamed row")
    check_equal(rows_of(book["Q1-Q2- -plan--"]), [], "sheet without columns")


def convert_with_libreoffice(paths, scratch):
    office = require("libreoffice")
    output = scratch / "csv"
    # Separator 44, quote 34, UTF-8 (76), all sheets (-1), each into its own file.
    filter_options = "44,34,76,1,,0,false,true,false,false,false,-1"
    run([office, "--headless", f"-env:UserInstallation=file://{scratch / 'office-profile'}",
         "--convert-to", f"csv:Text - txt - csv (StarCalc):{filter_options}",
         "--outdir", str(output), *map(str, paths)], timeout=300)
    return output


def read_csv(path):
    with open(path, newline="", encoding="utf-8") as file:
        return list(csv.reader(file))


def check_libreoffice_csv(folder):
    check_equal(read_csv(folder / "statement-Transactions.csv"), [
        ["Date", "Description", "Amount", "Balance", "Reference"],
        ["2024-02-01", 'Coffee & Cake "Zum Löwen"', "-12.5", "987.5", ""],
        ["2024-02-15", "Salary\nFebruary", "2500", "3487.5", "REF-001"],
        ["2024-02-29", "  Rent <flat 3>", "-199.9", "", "=SUM(A1)"],
    ], "LibreOffice Transactions")
    check_equal(read_csv(folder / "statement-Summary.csv"), [
        ["Item", "Value"],
        ["Bank", "Acme Bank"],
        ["Account (last 4)", "3000"],
        ["Currency", "EUR"],
        ["Period start", "2024-02-01"],
        ["Period end", "2024-02-29"],
        ["Opening balance", "1000"],
        ["Total in", "2500"],
        ["Total out", "-212.4"],
        ["Closing balance", "3287.6"],
        ["Transactions", "3"],
    ], "LibreOffice Summary")
    data = {row[0]: row[1] for row in read_csv(folder / "cells-Data.csv")}
    check_equal(data["date"], "2024-02-29", "LibreOffice date")
    check_equal(data["dateTime"], "2024-02-29 18:30:15", "LibreOffice date and time")
    check_equal(data["duration"], "25:00:00", "LibreOffice duration")
    check_equal(data["number"], "2.5", "LibreOffice number")
    streamed = read_csv(folder / "cells-data (2).csv")
    check_equal(len(streamed), 1_501, "LibreOffice streamed rows")
    check_equal(streamed[-1], ["row 1499", "1499"], "LibreOffice last streamed row")
    for name in ["cells-Q1-Q2- -plan--.csv", f"cells-{'n' * 31}.csv", "cells-Sheet5.csv"]:
        if not (folder / name).is_file():
            raise AssertionError(f"LibreOffice wrote no {name}")


def main():
    fixture = pathlib.Path(sys.argv[1])
    with tempfile.TemporaryDirectory(prefix="workbook-interop-") as temporary:
        scratch = pathlib.Path(temporary)
        run([str(fixture), str(scratch / "out")])
        archive = scratch / "out" / "archive.zip"
        statement = scratch / "out" / "statement.xlsx"
        cells = scratch / "out" / "cells.xlsx"
        check_archive(archive)
        for workbook in (statement, cells):
            check_archive_with_zip_tools(workbook)
            check_xml_parts(workbook, scratch)
        check_statement_with_openpyxl(statement)
        check_cells_with_openpyxl(cells)
        check_libreoffice_csv(convert_with_libreoffice([statement, cells], scratch))
    print("workbook interop: all readers agree")


if __name__ == "__main__":
    main()
