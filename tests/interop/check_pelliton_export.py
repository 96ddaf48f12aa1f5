"""Exports a conversation of the generated encrypted backup with pelliton-probe and has outside
programs read the bundle: sha256sum, openpyxl (warnings are errors) and unicodedata.

usage: check_pelliton_export.py PROBE SOURCE_FIXTURES_SCRIPT
Two runs with the same --export-date must write byte-identical workbooks and text copies.
"""
import datetime
import json
import os
import subprocess
import sys
import tempfile
import unicodedata
import urllib.parse

import openpyxl

FAILURES = []
TERM = "three"
EXPORT_DATE = "2024-03-04T10:00:00Z"


def expect(name, actual, expected):
    if actual != expected:
        FAILURES.append(f"{name}: {actual!r} != {expected!r}")


def probe_json(probe, arguments):
    result = subprocess.run([probe, *arguments], capture_output=True, timeout=300)
    output = result.stdout.decode("utf-8")
    if result.returncode != 0:
        raise RuntimeError(f"{arguments[0]} exited {result.returncode}: {output} {result.stderr!r}")
    return json.loads(output)


def path_of(url):
    if not url.startswith("file:///"):
        FAILURES.append(f"not a file URL: {url!r}")
    return urllib.parse.unquote(urllib.parse.urlparse(url).path)


def read_bytes(path):
    with open(path, "rb") as handle:
        return handle.read()


def check_checksums(folder):
    result = subprocess.run(["sha256sum", "--strict", "-c", "SHA256SUMS.txt"], cwd=folder,
                            capture_output=True, timeout=120)
    expect("sha256sum exit", result.returncode, 0)
    listed = [line.split("  ", 1)[1] for line in read_bytes(os.path.join(folder, "SHA256SUMS.txt"))
              .decode("utf-8").splitlines()]
    written = sorted(os.path.relpath(os.path.join(root, name), folder)
                     for root, _, names in os.walk(folder) for name in names)
    expect("checksummed files", sorted(listed), [name for name in written if name != "SHA256SUMS.txt"])
    expect("checksum order", listed, sorted(listed, key=lambda name: name.encode("utf-8")))
    for name in listed:
        if not unicodedata.is_normalized("NFC", name):
            FAILURES.append(f"not NFC: {name!r}")


def check_modes(folder):
    for root, folders, names in os.walk(folder):
        for path, mode in [(root, 0o755)] + [(os.path.join(root, name), 0o644) for name in names]:
            expect(f"mode of {os.path.relpath(path, folder)}", oct(os.stat(path).st_mode & 0o777), oct(mode))


def check_workbook(path, message_count):
    book = openpyxl.load_workbook(path)
    expect("sheets", book.sheetnames, ["Summary", "Messages", "Calls", "Attachments"])
    messages = book["Messages"]
    headers = [cell.value for cell in messages[1]]
    rows = list(messages.iter_rows(min_row=2, values_only=True))
    types = [row[headers.index("Type")] for row in rows]
    expect("message rows", types.count("Message"), message_count)
    for value in set(types) - {"Message", "Group event"}:
        FAILURES.append(f"unexpected Type {value!r}")
    for sheet in book.worksheets:
        for row in sheet.iter_rows():
            for cell in row:
                if cell.data_type == "f":
                    FAILURES.append(f"formula in {sheet.title}!{cell.coordinate}")
                if isinstance(cell.value, str) and TERM in cell.value.casefold():
                    FAILURES.append(f"redaction term in {sheet.title}!{cell.coordinate}")
    if not all(isinstance(row[headers.index("Date")], datetime.datetime) for row in rows):
        FAILURES.append("a Messages date that is not a date")


def export_once(probe, common, request, destination):
    os.makedirs(destination)
    summary = probe_json(probe, ["export", common["conversation"], "--to", destination, *common["location"],
                                 "--request", request, "--export-date", EXPORT_DATE])
    folder = path_of(summary["folderURL"])
    expect("folder inside destination", os.path.dirname(folder), destination)
    expect("pdf", os.path.dirname(path_of(summary["pdfURL"])), folder)
    workbook = path_of(summary["workbookURL"])
    check_checksums(folder)
    check_modes(folder)
    check_workbook(workbook, summary["messageCount"])
    text = read_bytes(os.path.join(folder, "Messages as text.txt"))
    if TERM in text.decode("utf-8").casefold():
        FAILURES.append("redaction term in the text copy")
    if b"\r" in text or text.startswith(b"\xef\xbb\xbf") or not text.endswith(b"\n"):
        FAILURES.append("text copy is not LF-only UTF-8 without BOM ending in LF")
    for root, _, names in os.walk(folder):
        for name in names:
            if TERM in name.casefold():
                FAILURES.append(f"redaction term in file name {name!r}")
    return summary, read_bytes(workbook), text


def main():
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    probe, generator = sys.argv[1], sys.argv[2]
    with tempfile.TemporaryDirectory() as scratch:
        fixtures = os.path.join(scratch, "fixtures")
        subprocess.run(["/usr/bin/python3", generator, fixtures], check=True, timeout=300)
        with open(os.path.join(fixtures, "expectations.json"), encoding="utf-8") as handle:
            password = json.load(handle)["password"]
        password_file = os.path.join(scratch, "password")
        with open(password_file, "w", encoding="utf-8") as handle:
            handle.write(password + "\n")
        home = os.path.join(scratch, "home")
        os.makedirs(home)
        location = ["--home", home, "--backups", os.path.join(scratch, "none"),
                    "--extra", os.path.join(fixtures, "sources", "encrypted"), "--region", "US"]
        found = probe_json(probe, ["discover", *location[:6]])
        entry = [source["entry"]["id"] for source in found["sources"]
                 if source["entry"]["kind"]["case"] == "iPhoneBackup"]
        expect("encrypted backups found", len(entry), 1)
        location += ["--password", f"{entry[0]}={password_file}"]
        listed = probe_json(probe, ["index", *location])["conversations"]
        expect("conversations", len(listed), 1)
        common = {"conversation": listed[0]["id"], "location": location}

        request = os.path.join(scratch, "request.json")
        with open(request, "w", encoding="utf-8") as handle:
            json.dump({"options": {"exhibitLabel": "EX-1", "batesPrefix": "ABC", "batesStart": 1,
                                   "includeCoverPage": False, "includeVerificationPage": False,
                                   "timeZone": {"identifier": "UTC"}},
                       "includeCalls": True, "includeTextAppendix": True, "paperSize": "a4",
                       "redactionTerms": [TERM]}, handle)
        first, first_workbook, first_text = export_once(probe, common, request, os.path.join(scratch, "one"))
        second, second_workbook, second_text = export_once(probe, common, request, os.path.join(scratch, "two"))
        expect("message count", first["messageCount"] > 0, True)
        expect("summaries", {**first, "folderURL": "", "pdfURL": "", "workbookURL": ""},
               {**second, "folderURL": "", "pdfURL": "", "workbookURL": ""})
        expect("identical workbooks", first_workbook == second_workbook, True)
        expect("identical text copies", first_text == second_text, True)
    for failure in FAILURES:
        print(failure, file=sys.stderr)
    return 1 if FAILURES else 0


if __name__ == "__main__":
    sys.exit(main())
