"""Runs pelliton-probe's calls, contacts and participants verbs on databases written here with
Python's sqlite3 module (invented names and numbers only) and reads the JSON they print.

usage: check_pelliton_contact_verbs.py PROBE
"""
import json
import math
import os
import sqlite3
import subprocess
import sys
import tempfile

FAILURES = []


def run(probe, arguments, stdin=b""):
    result = subprocess.run([probe, *arguments], input=stdin, capture_output=True, timeout=120)
    lines = result.stdout.decode("utf-8").splitlines()
    return result.returncode, json.loads(lines[0]) if len(lines) == 1 else None


def expect(name, actual, expected):
    if actual != expected:
        FAILURES.append(f"{name}: {actual!r} != {expected!r}")


def write_call_history(path):
    rows = [
        (1, "zero", 0, None, 0, 0, "+447700900123", None, None),
        (2, "null", None, None, 0, 0, None, None, None),
        (3, "text", "text", None, 0, 0, None, None, None),
        (4, "far", 5e9, None, 0, 0, None, None, None),
        (5, "bound", 2678400, 2678400, 1, 0, "+447700900123", 8, None),
        (6, "over", 2678401, 2678400.5, 0, 1, " \x00 ", 16, None),
        (7, "negative", 2678402, -1, 0, 0, None, 1, None),
        (8, "infinite", 2678403, math.inf, 0, 0, None, None, "com.apple.FaceTime"),
        (9, "text duration", 2678404, "x", 0, 0, None, None, "x.y"),
        (42, None, 2678405, None, 0, 0, None, None, None),
        (11, "", 2678405, None, 0, 0, None, None, ""),
    ]
    with sqlite3.connect(path) as db:
        db.execute("CREATE TABLE ZCALLRECORD (Z_PK INTEGER PRIMARY KEY, ZUNIQUE_ID, ZDATE, ZDURATION,"
                   " ZORIGINATED, ZANSWERED, ZADDRESS, ZCALLTYPE, ZSERVICE_PROVIDER)")
        db.executemany("INSERT INTO ZCALLRECORD VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)", rows)
    db.close()


def check_calls(probe, folder):
    path = os.path.join(folder, "CallHistory.storedata")
    write_call_history(path)
    code, report = run(probe, ["calls", path])
    expect("calls exit", code, 0)
    expect("counts", (report["skippedRecords"], report["invalidDurations"]), (4, 4))
    calls = report["calls"]
    expect("ids", [call["id"] for call in calls],
           ["call:bound", "call:over", "call:negative", "call:infinite", "call:text duration", "call:",
            "call:42"])
    expect("durations", [call["duration"] for call in calls], [2678400, 0, 0, 0, 0, 0, 0])
    expect("directions", [call["direction"] for call in calls][:3], ["outgoing", "incoming", "missed"])
    expect("services", [call["service"] for call in calls],
           ["FaceTime Video", "FaceTime Audio", "Phone", "FaceTime", "x.y", "Phone", "Phone"])
    expect("unknown", calls[1]["participant"]["handle"], "Unknown")
    _, report = run(probe, ["calls", path, "--from", "2678401", "--to", "2678402", "--in-place"])
    expect("range", [call["id"] for call in report["calls"]], ["call:over", "call:negative"])
    without_date = os.path.join(folder, "NoDate.storedata")
    with sqlite3.connect(without_date) as db:
        db.execute("CREATE TABLE ZCALLRECORD (Z_PK INTEGER PRIMARY KEY, ZADDRESS)")
    db.close()
    code, report = run(probe, ["calls", without_date])
    expect("no date", (code, report["error"]["message"]), (1, "Not a readable call history: no ZDATE column"))


def write_address_book(path, cards, phones, emails):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with sqlite3.connect(path) as db:
        db.execute("CREATE TABLE ZABCDRECORD (Z_PK INTEGER PRIMARY KEY, ZFIRSTNAME, ZLASTNAME, ZORGANIZATION)")
        db.execute("CREATE TABLE ZABCDPHONENUMBER (Z_PK INTEGER PRIMARY KEY, ZOWNER, ZFULLNUMBER)")
        db.execute("CREATE TABLE ZABCDEMAILADDRESS (Z_PK INTEGER PRIMARY KEY, ZOWNER, ZADDRESS)")
        db.executemany("INSERT INTO ZABCDRECORD VALUES (?, ?, ?, ?)", cards)
        db.executemany("INSERT INTO ZABCDPHONENUMBER VALUES (?, ?, ?)", phones)
        db.executemany("INSERT INTO ZABCDEMAILADDRESS VALUES (?, ?, ?)", emails)
    db.close()


def check_contacts(probe, folder):
    book = os.path.join(folder, "AddressBook")
    name = "AddressBook-v22.abcddb"
    write_address_book(os.path.join(book, name), [(1, " Ann ", "Lee", None)], [(1, 1, "07700 900123")], [])
    write_address_book(os.path.join(book, "Sources", "a", name), [(1, None, None, " Example Org ")], [],
                       [(1, 1, "info@example.org")])
    write_address_book(os.path.join(book, "Sources", "B", name), [(1, "Bob\n", None, None)],
                       [(1, 1, "+447700900123")], [])
    code, report = run(probe, ["contacts", book, "--code", "44", "--handle", "+447700900123",
                               "--handle", "INFO@example.org"])
    expect("contacts exit", code, 0)
    expect("databases", [os.path.relpath(path, book) for path in report["databases"]],
           [name, os.path.join("Sources", "B", name), os.path.join("Sources", "a", name)])
    expect("names", report["names"],
           {"07700900123": "Ann Lee", "+447700900123": "Bob\n", "info@example.org": " Example Org "})
    expect("shared number", report["lookups"]["+447700900123"], {"names": ["Bob\n", "Ann Lee"]})
    expect("address", report["lookups"]["INFO@example.org"],
           {"names": [" Example Org "], "name": " Example Org "})


def check_participants(probe):
    person = lambda handle, is_me=False: {"handle": handle, "isMe": is_me}
    conversation = {"id": "c", "title": "", "participants": [person("+447700900123"), person("07700900123")],
                    "isGroup": False, "messageCount": 0, "source": "macMessages", "events": [],
                    "earlierEvents": []}
    sources = [{"kind": "macMessages", "label": "Mac", "path": "/tmp/chat.db", "ownerHandle": "a@example.com"}]
    code, report = run(probe, ["participants"],
                       json.dumps({"conversation": conversation, "sources": sources}).encode())
    expect("participants exit", code, 0)
    expect("participants", report, {"others": [person("+447700900123")], "ownHandles": ["a@example.com"]})


def main():
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    with tempfile.TemporaryDirectory() as folder:
        check_calls(sys.argv[1], folder)
        check_contacts(sys.argv[1], folder)
        check_participants(sys.argv[1])
    for failure in FAILURES:
        print(failure, file=sys.stderr)
    return 1 if FAILURES else 0


if __name__ == "__main__":
    sys.exit(main())
