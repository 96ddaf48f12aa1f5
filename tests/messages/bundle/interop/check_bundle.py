"""Hands a written exhibit bundle to real outside readers.

Run by CTest with Debian's /usr/bin/python3 and warnings as errors: sha256sum, openpyxl,
unicodedata, pdfinfo and pdftotext must all be installed (scripts/install-deps).
"""

import datetime
import os
import pathlib
import re
import shutil
import stat
import subprocess
import sys
import tempfile
import unicodedata

import openpyxl

TERM = "secret"


def require(program):
    path = shutil.which(program)
    if path is None:
        sys.exit(f"{program} is not installed; run scripts/install-deps")
    return path


def run(arguments, **options):
    return subprocess.run(arguments, check=True, capture_output=True, **options)


def check(condition, what):
    if not condition:
        raise AssertionError(what)


def check_equal(actual, expected, what):
    if actual != expected:
        raise AssertionError(f"{what}: expected {expected!r}, got {actual!r}")


def check_plain_text(data, name):
    check(not data.startswith(b"\xef\xbb\xbf"), f"{name}: byte-order mark")
    check(b"\r" not in data, f"{name}: carriage return")
    check(data.endswith(b"\n"), f"{name}: no final line feed")


def check_folder(folder, base):
    check_equal(folder.name, base, "folder name")
    sums = (folder / "SHA256SUMS.txt").read_bytes()
    check_plain_text(sums, "SHA256SUMS.txt")
    run([require("sha256sum"), "--strict", "-c", "SHA256SUMS.txt"], cwd=folder)
    listed = [line.split("  ", 1)[1] for line in sums.decode().splitlines()]
    on_disk = sorted(str(path.relative_to(folder)) for path in folder.rglob("*") if path.is_file())
    on_disk.remove("SHA256SUMS.txt")
    check_equal(sorted(listed), on_disk, "every file listed once")
    check_equal(len(set(listed)), len(listed), "no file listed twice")
    run(["sort", "-c"], input="\n".join(listed).encode() + b"\n", env={**os.environ, "LC_ALL": "C"})
    for path in [folder, *folder.rglob("*")]:
        check(unicodedata.is_normalized("NFC", path.name), f"{path.name!r} is not NFC")
        check(TERM not in path.name.lower(), f"term in file name {path.name!r}")
        mode = stat.S_IMODE(path.lstat().st_mode)
        if path.is_dir():
            check_equal(mode, 0o755, f"mode of {path.name}")
        elif path.parent.name == "Attachments":
            check_equal(mode, 0o644, f"mode of {path.name}")
    names = sorted(path.name for path in (folder / "Attachments").iterdir())
    check_equal(names, ["2024-03-02 130000 Café menu.jpg", "2024-03-02 130000 photo (2).jpg",
                        "2024-03-02 130000 photo.jpg"], "attachment copies")
    return listed


def page_texts(pdf):
    info = run([require("pdfinfo"), str(pdf)]).stdout.decode()
    pages = int(re.search(r"^Pages:\s+(\d+)$", info, re.M).group(1))
    texts = []
    for page in range(1, pages + 1):
        texts.append(run([require("pdftotext"), "-f", str(page), "-l", str(page), str(pdf), "-"]).stdout.decode())
    return texts


def check_workbook(path, pages):
    book = openpyxl.load_workbook(path)
    check_equal(book.sheetnames, ["Summary", "Messages", "Calls", "Attachments"], "sheets")
    check_equal(book.properties.title, "EX-1: Family", "title")
    check(re.fullmatch(r"Pelliton \S+ \(\S+\)", book.properties.creator or ""), book.properties.creator)
    messages = book["Messages"]
    header = [cell.value for cell in messages[1]]
    check_equal(len(header), 19, "message columns")
    check_equal(messages.column_dimensions["H"].width, 70, "Text width")
    check(messages["H2"].alignment.wrap_text, "Text column wraps")
    rows = list(messages.iter_rows(min_row=2, values_only=True))
    check_equal(len(rows), 4, "messages plus events")
    column = {title: index for index, title in enumerate(header)}
    for row in rows:
        check(row[column["Type"]] in ("Message", "Group event"), row)
        check(row[column["Direction"]] in ("Sent", "Received", "Event"), row)
        check(isinstance(row[column["Date"]], datetime.datetime), row)
        check(re.fullmatch(r"ABC\d{6}", row[column["Bates"]]), row)
        page = row[column["PDF page"]]
        check(isinstance(page, int), row)
        date, time = row[column["Date"]], row[column["Time"]]
        stamp = f"{date:%Y-%m-%d} {time:%H:%M:%S}"
        check(stamp in pages[page - 1], f"{stamp} not on page {page}")
    check_equal(rows[0][column["Sender"]], "[Redacted] Santa", "scrubbed contact name")
    check_equal(rows[1][column["Text"]], "[Message text could not be decoded from the source database]",
                "undecodable body")
    summary = {row[0]: row[1] for row in book["Summary"].iter_rows(min_row=2, values_only=True)}
    check_equal(summary["Checksums"],
                "SHA256SUMS.txt in the export folder lists the SHA-256 of every exported file.", "Checksums")
    attachments = list(book["Attachments"].iter_rows(min_row=2, values_only=True))
    check_equal(attachments[-1][7], "Missing (file not available in the source)", "link attachment")
    for sheet in book.worksheets:
        for row in sheet.iter_rows():
            for cell in row:
                check(cell.data_type != "f", f"formula in {sheet.title}!{cell.coordinate}")
                if isinstance(cell.value, str):
                    check(TERM not in cell.value.lower(), f"term in {sheet.title}!{cell.coordinate}")


def check_text_copy(path):
    data = path.read_bytes()
    check_plain_text(data, path.name)
    text = data.decode()
    check(not re.search(r"[\x00-\x08\x0b-\x1f\x7f-\x9f]", text), "control character in text copy")
    headings = [line for line in text.splitlines() if line.startswith("[2")]
    check(headings, "no headings")
    for line in headings:
        check(re.match(r"^\[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d [^]]+\] ", line), line)
    check("  Hello\n  there\n  friend\n" in text, "line breaks become indented lines")
    check("  [Message text could not be decoded from the source database]\n" in text, "undecodable")
    check(TERM not in text.lower(), "term in text copy")


def main():
    fixture = sys.argv[1]
    with tempfile.TemporaryDirectory() as scratch:
        folder = pathlib.Path(run([fixture, scratch]).stdout.decode().strip())
        base = "EX-1 - Family - 2024-03-02 to 2024-03-03"
        check_folder(folder, base)
        pages = page_texts(folder / f"{base}.pdf")
        for page in pages:
            check(TERM not in page.lower(), "term in PDF text")
        check_workbook(folder / f"{base}.xlsx", pages)
        check_text_copy(folder / "Messages as text.txt")
    print("bundle read by every outside client")


if __name__ == "__main__":
    main()
