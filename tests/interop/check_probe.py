"""Runs mirovan-probe on a statement written here and checks what it prints.

usage: check_probe.py PROBE FOLDER
`convert` must print the result as JSON that adds up, go on past files it cannot convert and
exit 1 for them, start once (strace counts its execve calls) also when it reads a scan, and load
Tesseract only for a scan and no picture or recognition library for a text PDF;
`export --format ofx` must print a file that libofx's ofxdump reads without an error, with the
export sheet's start options when none are given.
"""
import json
import os
import shutil
import subprocess
import sys
from decimal import Decimal
from pathlib import Path

STATEMENT = (
    "Opening balance 1000.00\n"
    "Closing balance 2177.31\n"
    "Date,Description,Amount,Balance\n"
    "02.03.2024,Salary March,2500.00,3500.00\n"
    "05.03.2024,Grocery Store,-45.20,3454.80\n"
    "09.03.2024,Rent Apartment,-1200.00,2254.80\n"
    "15.03.2024,Refund Online Shop,12.50,2267.30\n"
    "20.03.2024,Electricity Bill,-89.99,2177.31\n"
)
EXPECTED = [
    ("2024-03-02", "Salary March", Decimal("2500.00")),
    ("2024-03-05", "Grocery Store", Decimal("-45.20")),
    ("2024-03-09", "Rent Apartment", Decimal("-1200.00")),
    ("2024-03-15", "Refund Online Shop", Decimal("12.50")),
    ("2024-03-20", "Electricity Bill", Decimal("-89.99")),
]


def fail(message):
    print(message, file=sys.stderr)
    sys.exit(1)


def run_ok(command):
    result = subprocess.run(command, capture_output=True, timeout=300)
    if result.returncode != 0:
        fail(f"{' '.join(map(str, command))} exited {result.returncode}:\n"
             f"{result.stdout.decode(errors='replace')}{result.stderr.decode(errors='replace')}")
    return result


def find(node, key):
    """The first value under `key` anywhere in the JSON, depth first."""
    if isinstance(node, dict):
        if key in node:
            return node[key]
        children = node.values()
    elif isinstance(node, list):
        children = node
    else:
        return None
    for child in children:
        found = find(child, key)
        if found is not None:
            return found
    return None


def check_convert(probe, path):
    out = run_ok([probe, "convert", str(path)]).stdout.decode("utf-8")
    try:
        result = json.loads(out, parse_float=Decimal)
    except json.JSONDecodeError as error:
        fail(f"convert printed no JSON ({error}):\n{out}")
    status = json.dumps(result["reconciliation"]["status"])
    if "balanced" not in status or "unbalanced" in status:
        fail(f"convert: status {status}, issues {result.get('issues')}")
    read = []
    for transaction in result["transactions"]:
        date = transaction["date"]
        if isinstance(date, dict):
            date = f"{date['year']:04d}-{date['month']:02d}-{date['day']:02d}"
        read.append((date, transaction["description"], Decimal(str(transaction["amount"]))))
    if read != EXPECTED:
        fail(f"convert: transactions {read}, expected {EXPECTED}")


def check_ofx(probe, path, folder):
    exported = folder / "march.ofx"
    with open(exported, "wb") as out:
        result = subprocess.run([probe, "export", str(path), "--format", "ofx"], stdout=out,
                                stderr=subprocess.PIPE, timeout=300)
    if result.returncode != 0:
        fail(f"export exited {result.returncode}: {result.stderr.decode(errors='replace')}")
    dump = run_ok(["ofxdump", str(exported)])
    text = dump.stdout.decode("utf-8", errors="replace") + dump.stderr.decode("utf-8", errors="replace")
    if "LibOFX ERROR" in text:
        fail(f"ofxdump reported an error:\n{text}")
    amounts = [Decimal(l.split(":", 1)[1].strip()) for l in text.splitlines() if "Total money amount:" in l]
    if amounts != [amount for _, _, amount in EXPECTED]:
        fail(f"ofxdump read the amounts {amounts}")


def one_page_pdf(content):
    """A PDF of one page drawn by `content` with the non-embedded Helvetica as /F1."""
    objects = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
        b"/Resources << /Font << /F1 5 0 R >> >> >>",
        b"<< /Length %d >>\nstream\n" % len(content) + content + b"\nendstream",
        b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    ]
    pdf = b"%PDF-1.4\n"
    offsets = []
    for number, body in enumerate(objects, start=1):
        offsets.append(len(pdf))
        pdf += b"%d 0 obj\n" % number + body + b"\nendobj\n"
    table = len(pdf)
    pdf += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    pdf += b"".join(b"%010d 00000 n \n" % offset for offset in offsets)
    pdf += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, table)
    return pdf


def scanned_pdf():
    """One page whose few words make it read as a scan, so it is rendered through fontconfig for
    recognition."""
    return one_page_pdf(b"BT /F1 12 Tf 72 700 Td (Hi) Tj ET")


def text_pdf():
    """The statement's lines as the text of one page: enough to be read without recognition."""
    lines = b"".join(b"(%s) Tj 0 -16 Td " % line.replace(",", "   ").encode("ascii")
                     for line in STATEMENT.splitlines())
    return one_page_pdf(b"BT /F1 10 Tf 72 700 Td " + lines + b"ET")


def check_several_files(probe, path, folder):
    scanned = folder / "scan.pdf"
    scanned.write_bytes(scanned_pdf())
    missing = folder / "missing.csv"
    result = subprocess.run([probe, "convert", str(path), str(scanned), str(missing)], capture_output=True,
                            timeout=300)
    err = result.stderr.decode(errors="replace")
    if result.returncode != 1 or "Sanitizer" in err:
        fail(f"convert of three files exited {result.returncode}:\n{err}")
    lines = [json.loads(line) for line in result.stdout.decode("utf-8").splitlines()]
    if len(lines) != 3 or "transactions" not in lines[0]:
        fail(f"convert of three files printed {lines}")
    if lines[2] != {"error": {"case": "unreadableFile", "detail": "missing.csv",
                              "description": lines[2]["error"]["description"]}, "file": str(missing)}:
        fail(f"convert of a missing file printed {lines[2]}")


def traced_convert(probe, files, folder):
    """The lines strace writes for the execve and openat calls of one `convert`."""
    trace = folder / "strace.log"
    environment = {name: value for name, value in os.environ.items() if name != "OMP_THREAD_LIMIT"}
    # A sanitizer build's leak checker cannot run under ptrace; the other tests run it.
    environment["ASAN_OPTIONS"] = ":".join(filter(None, [environment.get("ASAN_OPTIONS"), "detect_leaks=0"]))
    result = subprocess.run(["strace", "-f", "-qq", "-e", "trace=execve,openat", "-o", str(trace),
                             probe, "convert", *map(str, files)],
                            capture_output=True, timeout=300, env=environment)
    if result.returncode not in (0, 1) or b"Sanitizer" in result.stderr:
        fail(f"convert under strace exited {result.returncode}:\n{result.stderr.decode(errors='replace')}")
    if len(result.stdout.decode("utf-8").splitlines()) != len(files):
        fail(f"convert under strace printed {result.stdout.decode(errors='replace')}")
    return trace.read_text().splitlines()


def check_one_start(probe, path, folder):
    """The text recognition's thread limit is set inside the process, never by starting it again,
    and its library is loaded only when a scan is read."""
    scanned = folder / "scan.pdf"
    scanned.write_bytes(scanned_pdf())
    calls = traced_convert(probe, [path, scanned], folder)
    starts = [line for line in calls if "execve(" in line]
    if len(starts) != 1:
        fail("convert started {} times:\n{}".format(len(starts), "\n".join(starts)))
    if not any("libtesseract" in line and "= -1" not in line for line in calls):
        fail("convert read a scan without opening Tesseract's library")
    if any("libtesseract" in line for line in traced_convert(probe, [path], folder)):
        fail("convert of a CSV statement opened Tesseract's library")


def check_text_pdf_libraries(probe, folder):
    """A text PDF is read without the libraries of pictures and recognition, which are loaded only
    when a scan or picture needs them."""
    text = folder / "text.pdf"
    text.write_bytes(text_pdf())
    printed = json.loads(run_ok([probe, "convert", str(text)]).stdout.decode("utf-8"))
    pages = printed["document"]["pages"]
    if printed["document"]["kind"] != "pdf" or pages[0]["scanned"] or not pages[0]["items"]:
        fail(f"the text PDF was not read as text: {printed['document']}")
    opened = [line for line in traced_convert(probe, [text], folder) if "= -1" not in line]
    for library in ("liblept", "libtesseract", "libgomp", "libheif"):
        if any(library in line for line in opened):
            fail(f"convert of a text PDF opened {library}")


def check_start_options(probe, path, folder):
    result = run_ok([probe, "export", str(path), "--format", "ledger"])
    if b"    Assets:Bank:Checking    " not in result.stdout or b"Expenses:Uncategorized" not in result.stdout:
        fail(f"export without options did not use the start options:\n{result.stdout.decode(errors='replace')}")


def main():
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    probe, folder = sys.argv[1], Path(sys.argv[2])
    shutil.rmtree(folder, ignore_errors=True)
    folder.mkdir(parents=True)
    path = folder / "march.csv"
    path.write_text(STATEMENT, encoding="utf-8")
    check_convert(probe, path)
    check_ofx(probe, path, folder)
    check_several_files(probe, path, folder)
    check_one_start(probe, path, folder)
    check_text_pdf_libraries(probe, folder)
    check_start_options(probe, path, folder)
    return 0


if __name__ == "__main__":
    sys.exit(main())
