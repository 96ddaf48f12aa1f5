#!/usr/bin/python3
"""Runs one outside program on the exports of the fixture statements and compares what it reads
back with the statement: account, currency, number of transactions, amounts and balances.

    check.py CLIENT GENERATOR FOLDER

GENERATOR writes the exports and manifest.json into FOLDER. A missing program is a failure.
"""

import csv
import io
import json
import os
import shutil
import subprocess
import sys
import xml.etree.ElementTree
from decimal import Decimal
from pathlib import Path

HERE = Path(__file__).resolve().parent


class Failure(Exception):
    pass


def expect(condition, message):
    if not condition:
        raise Failure(message)


def expect_equal(actual, expected, what):
    expect(actual == expected, f"{what}: read {actual!r}, expected {expected!r}")


def run(command, **kwargs):
    program = command[0]
    if shutil.which(program) is None:
        raise Failure(f"{program} is not installed")
    result = subprocess.run(command, capture_output=True, **kwargs)
    return result


def run_ok(command, **kwargs):
    result = run(command, **kwargs)
    expect(result.returncode == 0,
           f"{' '.join(map(str, command))} exited {result.returncode}:\n"
           f"{result.stdout.decode(errors='replace')}{result.stderr.decode(errors='replace')}")
    return result


def amounts(statement):
    return [Decimal(line["amount"]) for line in statement["transactions"]]


def name_field(statement, line):
    text = line["description"]
    return text[:32] if text else "(no description)"


def fits_windows1252(text):
    try:
        text.encode("cp1252")
        return True
    except UnicodeEncodeError:
        return False


# --- OFX ---------------------------------------------------------------------------------------

OFX_FORMATS = ["ofx", "ofx1", "qfx", "qbo"]


def check_ofxdump(statement, folder):
    for fmt in OFX_FORMATS:
        path = folder / statement["files"][fmt]
        result = run_ok(["ofxdump", str(path)])
        out = result.stdout.decode("utf-8", errors="replace")
        err = result.stderr.decode("utf-8", errors="replace")
        where = f"{path.name}"
        expect("LibOFX ERROR" not in out + err, f"{where}: libofx reported an error:\n{err}")
        ids = [l.split(":", 1)[1].strip() for l in out.splitlines() if l.strip().startswith("Account #:")]
        expect_equal(ids, [statement["accountID"]], f"{where} account")
        currencies = {l.split(":", 1)[1].strip() for l in out.splitlines() if "Default Currency:" in l}
        expect_equal(currencies, {statement["currency"]}, f"{where} currency")
        kind = [l.split(":", 1)[1].strip() for l in out.splitlines() if l.strip().startswith("Account type:")]
        expected_kind = {"checking": "CHECKING", "savings": "SAVINGS", "creditCard": "CREDITCARD"}
        expect_equal(kind, [expected_kind[statement["accountKind"]]], f"{where} account type")
        # ofxdump prints money with two decimals whatever the currency.
        read = [Decimal(l.split(":", 1)[1].strip()) for l in out.splitlines() if "Total money amount:" in l]
        expect_equal(len(read), len(statement["transactions"]), f"{where} transactions")
        for value, expected in zip(read, amounts(statement)):
            expect(abs(value - expected) <= Decimal("0.005"), f"{where} amount: read {value}, expected {expected}")
        balance = [Decimal(l.split(":", 1)[1].strip()) for l in out.splitlines() if "Ledger balance:" in l]
        expect_equal(len(balance), 1, f"{where} ledger balances")
        expect(abs(balance[0] - Decimal(statement["closing"])) <= Decimal("0.005"),
               f"{where} ledger balance: read {balance[0]}, expected {statement['closing']}")
        names = [l.split(":", 1)[1].strip() for l in out.splitlines() if "Name of payee" in l]
        expect_equal(len(names), len(statement["transactions"]), f"{where} names")
        for name, line in zip(names, statement["transactions"]):
            expected = name_field(statement, line)
            if fmt == "ofx" or fits_windows1252(expected):
                expect_equal(name, expected.strip(), f"{where} name")


def check_xmllint(statement, folder):
    path = folder / statement["files"]["ofx"]
    result = run_ok(["xmllint", "--noout", str(path)])
    expect(result.stderr == b"", f"{path.name}: {result.stderr.decode(errors='replace')}")

    def xpath(expression):
        return run_ok(["xmllint", "--xpath", expression, str(path)]).stdout.decode("utf-8").removesuffix("\n")

    expect_equal(xpath("string(//ACCTID)"), statement["accountID"], f"{path.name} ACCTID")
    expect_equal(xpath("string(//CURDEF)"), statement["currency"], f"{path.name} CURDEF")
    count = len(statement["transactions"])
    expect_equal(xpath("count(//BANKTRANLIST/STMTTRN)"), str(count), f"{path.name} transactions")
    for index, line in enumerate(statement["transactions"], start=1):
        expect_equal(Decimal(xpath(f"string(//STMTTRN[{index}]/TRNAMT)")), Decimal(line["amount"]),
                     f"{path.name} TRNAMT {index}")
        expect_equal(xpath(f"string(//STMTTRN[{index}]/NAME)"), name_field(statement, line),
                     f"{path.name} NAME {index}")
    expect_equal(Decimal(xpath("string(//LEDGERBAL/BALAMT)")), Decimal(statement["closing"]),
                 f"{path.name} BALAMT")


def check_ofxparse(statement, folder):
    import ofxparse

    for fmt in ("ofx1", "qfx", "qbo"):
        path = folder / statement["files"][fmt]
        where = path.name
        with open(path, "rb") as stream:
            document = ofxparse.OfxParser.parse(stream)
        account = document.account
        expect_equal(account.account_id, statement["accountID"], f"{where} account")
        kind = {"checking": ofxparse.AccountType.Bank, "savings": ofxparse.AccountType.Bank,
                "creditCard": ofxparse.AccountType.CreditCard}
        expect_equal(account.type, kind[statement["accountKind"]], f"{where} account type")
        stmt = account.statement
        expect_equal(stmt.currency.upper(), statement["currency"], f"{where} currency")
        expect_equal([t.amount for t in stmt.transactions], amounts(statement), f"{where} amounts")
        expect_equal(stmt.balance, Decimal(statement["closing"]), f"{where} balance")
        for transaction, line in zip(stmt.transactions, statement["transactions"]):
            expect_equal(transaction.date.date().isoformat(), line["date"], f"{where} date")
            expected = name_field(statement, line)
            # ofxparse does not undo the XML entities of the SGML forms.
            payee = transaction.payee.replace("&amp;", "&").replace("&lt;", "<").replace("&gt;", ">")
            if fits_windows1252(expected):
                expect_equal(payee, expected, f"{where} payee")
        ids = [t.id for t in stmt.transactions]
        expect_equal(len(set(ids)), len(ids), f"{where} distinct FITIDs")
        if fmt == "qfx" or fmt == "qbo":
            expect_equal((folder / statement["files"]["qfx"]).read_bytes(),
                         (folder / statement["files"]["qbo"]).read_bytes(), "qfx and qbo bytes")


# --- QIF ---------------------------------------------------------------------------------------

def check_qif(statement, folder):
    path = folder / statement["files"]["qif"]
    result = run_ok(["perl", str(HERE / "read-qif.pl"), str(path)])
    records = json.loads(result.stdout)
    expected_type = "Type:CCard" if statement["accountKind"] == "creditCard" else "Type:Bank"
    expect_equal({r["header"] for r in records} or {expected_type}, {expected_type}, f"{path.name} type")
    expect_equal(len(records), len(statement["transactions"]), f"{path.name} records")
    for record, line in zip(records, statement["transactions"]):
        year, month, day = line["date"].split("-")
        expect_equal(record.get("date"), f"{month}/{day}/{year}", f"{path.name} date")
        expect_equal(Decimal(record.get("transaction")), Decimal(line["amount"]), f"{path.name} amount")
        expect_equal(record.get("payee", ""), line["description"], f"{path.name} payee")
        if line["reference"]:
            expect_equal(record.get("number"), line["reference"], f"{path.name} number")


# --- Beancount ---------------------------------------------------------------------------------

def closing_expected(statement, total="journalTotal"):
    return statement["hasClosing"] and Decimal(statement[total]) == Decimal(statement["closing"])


def check_beancount(statement, folder):
    from beancount import loader
    from beancount.core import data

    path = folder / statement["files"]["beancount"]
    result = run_ok(["bean-check", str(path)])
    expect(result.stdout == b"" and result.stderr == b"",
           f"{path.name}: {result.stdout.decode(errors='replace')}{result.stderr.decode(errors='replace')}")
    entries, errors, options = loader.load_file(str(path))
    expect_equal(errors, [], f"{path.name} errors")
    expect_equal(options["operating_currency"], [statement["beancountCurrency"]], f"{path.name} currency")
    account = statement["beancountAccount"]
    lines = [e for e in entries if isinstance(e, data.Transaction) and e.flag == "*"]
    expect_equal(len(lines), len(statement["transactions"]), f"{path.name} transactions")
    read = sorted((str(e.date), p.units.number) for e in lines for p in e.postings if p.account == account)
    expect_equal(read, expected_postings(statement), f"{path.name} postings")
    for posting in (p for e in lines for p in e.postings):
        expect_equal(posting.units.currency, statement["beancountCurrency"], f"{path.name} posting currency")
    total = sum((p.units.number for e in entries if isinstance(e, data.Transaction)
                 for p in e.postings if p.account == account), Decimal(0))
    expect_equal(total, Decimal(statement["journalTotal"]), f"{path.name} account total")
    balances = [e for e in entries if isinstance(e, data.Balance)]
    expected_balances = ([Decimal(statement["opening"])] if "opening" in statement else []) + \
        ([Decimal(statement["closing"])] if closing_expected(statement) else [])
    expect_equal([b.amount.number for b in balances], expected_balances, f"{path.name} balance assertions")
    opens = [e.account for e in entries if isinstance(e, data.Open)]
    expect_equal(len(opens), len(set(opens)), f"{path.name} accounts opened once")


def expected_postings(statement):
    """The statement account's postings: each line, and its negation too when the counter account
    is the statement account itself."""
    postings = [(line["date"], Decimal(line["amount"])) for line in statement["transactions"]]
    if statement["counterIsAccount"]:
        postings += [(date, -amount) for date, amount in postings]
    return sorted(postings)


# --- Ledger and hledger ------------------------------------------------------------------------

def journal_rows(rows, account):
    return [r for r in rows if r["account"] == account and r["payee"] not in ("Opening balance", "Closing balance")]


def check_journal_rows(statement, rows, where):
    account = statement["ledgerAccount"]
    # Ledger leaves postings of zero out of its reports.
    mine = [r for r in journal_rows(rows, account) if r["amount"] != 0]
    expected = [p for p in expected_postings(statement) if p[1] != 0]
    expect_equal(sorted((r["date"], r["amount"]) for r in mine), expected, f"{where} postings")
    for row in rows:
        expect_equal(row["commodity"], statement["currency"], f"{where} commodity")
    total = sum((r["amount"] for r in rows if r["account"] == account), Decimal(0))
    expect_equal(total, Decimal(statement["ledgerTotal"]), f"{where} account total")


def check_ledger(statement, folder):
    path = folder / statement["files"]["ledger"]
    result = run_ok(["ledger", "-f", str(path), "bal"])
    expect(result.stderr == b"", f"{path.name}: {result.stderr.decode(errors='replace')}")
    text = path.read_text(encoding="utf-8")
    expect_equal(" * Closing balance" in text, closing_expected(statement, "ledgerTotal"),
                 f"{path.name} closing assertion")
    out = run_ok(["ledger", "-f", str(path), "csv"]).stdout.decode("utf-8")
    rows = [{"date": r[0].replace("/", "-"), "payee": r[2], "account": r[3], "commodity": r[4].strip('"'),
             "amount": Decimal(r[5])}
            for r in csv.reader(io.StringIO(out), escapechar="\\", doublequote=False)]
    check_journal_rows(statement, rows, path.name)
    descriptions = {r["payee"] for r in journal_rows(rows, statement["ledgerAccount"])}
    expected = {l["description"] or "(no description)" for l in statement["transactions"] if Decimal(l["amount"])}
    expect_equal(descriptions, expected, f"{path.name} payees")


def check_hledger(statement, folder):
    path = folder / statement["files"]["ledger"]
    result = run_ok(["hledger", "-f", str(path), "check"])
    expect(result.stderr == b"", f"{path.name}: {result.stderr.decode(errors='replace')}")
    out = run_ok(["hledger", "-f", str(path), "print", "-O", "csv"]).stdout.decode("utf-8")
    rows = [{"date": r["date"], "payee": r["description"], "account": r["account"], "commodity": r["commodity"],
             "amount": Decimal(r["amount"])} for r in csv.DictReader(io.StringIO(out))]
    check_journal_rows(statement, rows, path.name)


# --- Delimited text through hledger's CSV rules ------------------------------------------------

def check_hledger_csv(statement, folder):
    currency = statement["currency"]
    for fmt in ("csv", "ynab"):
        path = folder / statement["files"][fmt]
        with open(path, encoding="utf-8-sig", newline="") as stream:
            header = next(csv.reader(stream))
        conditions = []
        if fmt == "csv":
            names = {"Date": "date", "Description": "description", "Amount": "amount",
                     "Balance": "balance", "Reference": "code"}
            fields = ", ".join(names[h] for h in header)
        else:
            expect_equal(header, ["Date", "Payee", "Memo", "Outflow", "Inflow"], f"{path.name} header")
            fields = "date, description, code, amount-out, amount-in"
            # A line of zero leaves both money columns empty, which hledger reads only when told.
            conditions = ["if %amount-out ^$", "& %amount-in ^$", "  amount-in 0"]
        rules = path.with_suffix(".rules")
        quoted = f'"{currency}"' if not currency.isalpha() else currency
        rules.write_text("\n".join([
            "skip 1",
            f"fields {fields}",
            "date-format %Y-%m-%d",
            f"currency {quoted}",
            "account1 assets:bank",
            "account2 expenses:unknown",
            *conditions,
            "",
        ]), encoding="utf-8")
        out = run_ok(["hledger", "-f", str(path), "--rules-file", str(rules), "print", "-O", "csv"])
        expect(out.stderr == b"", f"{path.name}: {out.stderr.decode(errors='replace')}")
        rows = [r for r in csv.DictReader(io.StringIO(out.stdout.decode("utf-8"))) if r["account"] == "assets:bank"]
        expect_equal(len(rows), len(statement["transactions"]), f"{path.name} transactions")
        read = sorted((r["date"], Decimal(r["amount"]), r["description"]) for r in rows)
        expected = sorted((l["date"], Decimal(l["amount"]), safe_text(l["description"]))
                          for l in statement["transactions"])
        expect_equal(read, expected, f"{path.name} lines")
        for row in rows:
            expect_equal(row["commodity"], currency, f"{path.name} commodity")


def check_python_csv(statement, folder):
    """Python's csv module reads the CSV export back exactly with each choice of separators."""
    for variant in statement["csvVariants"]:
        path = folder / variant["file"]
        with open(path, encoding="utf-8-sig", newline="") as stream:
            rows = list(csv.reader(stream, delimiter=variant["delimiter"], strict=True))
        header, lines = rows[0], rows[1:]
        expect_equal(header[:3], ["Date", "Description", "Amount"], f"{path.name} header")
        read = [(r[0], r[1], Decimal(r[2].replace(variant["decimal"], "."))) for r in lines]
        expected = [(l["date"], safe_text(l["description"]), Decimal(l["amount"])) for l in statement["transactions"]]
        expect_equal(read, expected, f"{path.name} lines")


def safe_text(text):
    return "'" + text if text[:1] in ("=", "+", "-", "@") else text


CHECKS = {
    "ofxdump": check_ofxdump,
    "xmllint": check_xmllint,
    "ofxparse": check_ofxparse,
    "qif": check_qif,
    "beancount": check_beancount,
    "ledger": check_ledger,
    "hledger": check_hledger,
    "hledger-csv": check_hledger_csv,
    "python-csv": check_python_csv,
}


def main():
    if len(sys.argv) != 4 or sys.argv[1] not in CHECKS:
        print(f"usage: check.py {{{','.join(CHECKS)}}} GENERATOR FOLDER", file=sys.stderr)
        return 2
    client, generator, folder = sys.argv[1], sys.argv[2], Path(sys.argv[3])
    shutil.rmtree(folder, ignore_errors=True)
    subprocess.run([generator, str(folder)], check=True)
    statements = json.loads((folder / "manifest.json").read_text(encoding="utf-8"))
    failed = 0
    for statement in statements:
        if client not in statement.get("clients", [client]):
            continue
        try:
            CHECKS[client](statement, folder)
            print(f"ok: {client} reads {statement['name']}")
        except Failure as failure:
            failed += 1
            print(f"FAILED: {client} on {statement['name']}: {failure}")
    print(f"{len(statements) - failed} passed, {failed} failed")
    return 1 if failed or not statements else 0


if __name__ == "__main__":
    sys.exit(main())
