"""Runs pelliton-probe and reads what it prints with Python's json module.

usage: check_pelliton_probe.py PROBE
Every verb must print one JSON object with sorted keys; failures print {"error": …} and exit 1,
bad usage exits 2.
"""
import json
import os
import plistlib
import sqlite3
import subprocess
import sys
import tempfile

FAILURES = []


def run(probe, arguments, stdin=b"", env=None):
    result = subprocess.run([probe, *arguments], input=stdin, capture_output=True, timeout=120,
                            env=env)
    return result.returncode, result.stdout.decode("utf-8"), result.stderr.decode("utf-8", "replace")


def parsed(name, out):
    lines = out.splitlines()
    if len(lines) != 1:
        FAILURES.append(f"{name}: expected one line of JSON, got {out!r}")
        return {}
    value = json.loads(lines[0])
    if json.dumps(value, sort_keys=True, separators=(",", ":"), ensure_ascii=False) != lines[0]:
        FAILURES.append(f"{name}: keys not sorted or not compact: {lines[0]}")
    return value


def expect(name, actual, expected):
    if actual != expected:
        FAILURES.append(f"{name}: {actual!r} != {expected!r}")


def check_redaction(probe):
    code, out, _ = run(probe, ["record", "Redaction"], b'{"messageID":"m","ranges":[[-4,3]]}')
    expect("redaction exit", code, 0)
    record = parsed("redaction", out)["record"]
    expect("redaction ranges", record["ranges"], [[0, 3]])
    expect("redaction members", sorted(record),
           ["messageID", "ranges", "redactAttachments", "redactText", "terms", "wordsOnly"])
    code, out, _ = run(probe, ["record", "Redaction"], b'{"messageID":"m","ranges":[[5,2]]}')
    expect("bad range exit", code, 1)
    error = parsed("bad range", out)["error"]
    expect("bad range path", error["path"], "ranges[0]")
    expect("bad range type", (error["type"], error["case"]), ("DecodingError", "dataCorrupted"))


def check_message(probe, folder):
    message = {
        "id": "mac:5", "guid": "G", "date": 730000000.5, "sender": {"handle": "+12025550123", "isMe": False},
        "isFromMe": False, "service": "iMessage", "text": "caf\u00e9 \U0001F600", "attachments": [
            {"id": "a", "filename": "a b.jpg", "isAvailable": True, "localURL": "file:///tmp/a%20b.jpg",
             "byteCount": 9007199254740993}],
        "isEdited": False, "isUnsent": False, "reactions": [], "source": "macMessages", "evidenceID": "guid:G",
        "previousVersions": [{"text": "old"}], "bodyUndecodable": False, "mergedIDs": ["mac:5"],
        "reactionEvents": [{"actorHandle": "", "isFromMe": True, "kind": 2000, "part": 1, "isRemoval": False,
                            "date": 1}],
        "recoveredTextSources": [], "unknownKey": [1, 2]}
    path = os.path.join(folder, "message.json")
    with open(path, "w", encoding="utf-8") as file:
        json.dump(message, file)
    code, out, _ = run(probe, ["record", "Message", path])
    expect("message exit", code, 0)
    report = parsed("message", out)
    del message["unknownKey"]
    expect("message record", report["record"], message)
    expect("message derived", report["derived"],
           {"evidenceKey": "guid:G", "reactionTexts": ["Loved (item 2) by Me"]})
    del message["mergedIDs"]
    code, out, _ = run(probe, ["record", "Message"], json.dumps(message).encode())
    expect("message without mergedIDs", (code, parsed("no mergedIDs", out)["error"]["path"]), (1, "mergedIDs"))


def check_participant_and_event(probe):
    _, out, _ = run(probe, ["record", "Participant"], b'{"handle":" +1 202 555 0123 ","isMe":true}')
    expect("owner label", parsed("participant", out)["derived"], {"label": "Me (+1 202 555 0123)",
                                                                  "shortLabel": "Me"})
    _, out, _ = run(probe, ["record", "ConversationEvent"],
                    '{"id":"e","date":1,"kind":"renamed","newTitle":" X ","source":"iPhoneBackup",'
                    '"actor":{"handle":"a","displayName":"Alice","isMe":false}}'.encode())
    expect("event sentence", parsed("event", out)["derived"]["description"],
           "Alice named the conversation \u201c X \u201d")


def check_reactions(probe, folder):
    path = os.path.join(folder, "reactions.json")
    with open(path, "w", encoding="utf-8") as file:
        json.dump({"events": [
            {"actorHandle": "+1 (202) 555-0123", "isFromMe": False, "kind": 2000, "part": 0, "isRemoval": False,
             "date": 1},
            {"actorHandle": "+12025550123", "isFromMe": False, "kind": 2001, "part": 0, "isRemoval": False,
             "date": 2}], "names": {"+12025550123": "Bob"}}, file)
    code, out, _ = run(probe, ["reactions", path])
    expect("reactions", (code, parsed("reactions", out)),
           (0, {"reactionTexts": ["Liked by +12025550123"], "activeSummary": ["Liked by Bob"]}))


def check_handle(probe):
    _, out, _ = run(probe, ["handle", "  TEL:+1 (202) 555\u20110123 "])
    report = parsed("handle", out)
    expect("canonical", report["canonical"], "+12025550123")
    expect("phone number", (report["isPhoneNumber"], report["internationalCallingCode"]), (True, "1"))
    expect("no second handle", "sameHandle" in report, False)
    _, out, _ = run(probe, ["handle", "+447700900123", "07700900123"])
    expect("same handle", parsed("same", out)["sameHandle"], True)
    _, out, _ = run(probe, ["handle", "mailto:Ann@Example.ORG", "--region", "GB"])
    report = parsed("address", out)
    expect("address", (report["canonical"], report["candidateKeys"], report["defaultCallingCode"]),
           ("ann@example.org", [], "44"))
    environment = {key: value for key, value in os.environ.items() if not key.startswith("LC_")}
    environment["LANG"] = "C"
    _, out, _ = run(probe, ["handle", "07700900123"], env=environment)
    expect("C locale", "defaultCallingCode" in parsed("C locale", out), False)


def check_database_and_backup(probe, folder):
    code, out, _ = run(probe, ["timestamp", "6e17"])
    expect("timestamp", (code, parsed("timestamp", out)), (0, {"date": 6e8, "utc": "2020-01-06T10:40:00Z"}))
    code, out, _ = run(probe, ["backup-path", "~/Library/SMS/a b.jpg"])
    report = parsed("backup-path", out)
    expect("backup-path", (code, report["domain"], report["relativePath"]),
           (0, "MediaDomain", "Library/SMS/a b.jpg"))
    database = os.path.join(folder, "chat.db")
    connection = sqlite3.connect(database)
    connection.executescript("CREATE TABLE message (text TEXT); INSERT INTO message VALUES ('a');")
    connection.close()
    code, out, _ = run(probe, ["sqlite", database, "--count", "message"])
    report = parsed("sqlite", out)
    expect("sqlite", (code, report["tables"], report["rows"], report["attachRefused"]),
           (0, ["message"], {"message": 1}, True))
    code, out, _ = run(probe, ["sqlite", os.path.join(folder, "missing.db")])
    error = parsed("missing database", out)["error"]
    expect("missing database", (code, error["type"], error["case"]), (1, "SQLiteReaderError", "fileNotFound"))
    # Summary info written by Python's own property-list writer, binary and XML.
    summary = {"ec": {"10": [{"t": "ten", "d": 1.0}], "x": [{"t": "ex"}],
                      "2": [{"t": "first", "d": 700000000.0}, {"t": "now", "d": 7.0e17}]}}
    for form in (plistlib.FMT_BINARY, plistlib.FMT_XML):
        path = os.path.join(folder, "summary.plist")
        with open(path, "wb") as file:
            file.write(plistlib.dumps(summary, fmt=form))
        code, out, _ = run(probe, ["summary-info", path, "--text", "now"])
        expect(f"summary-info {form}", (code, parsed("summary-info", out)),
               (0, {"versions": [{"date": 700000000.0, "text": "first"}, {"date": 1.0, "text": "ten"},
                                 {"text": "ex"}]}))
    code, out, _ = run(probe, ["body", os.path.join(folder, "missing")])
    expect("missing body", (code, sorted(parsed("missing body", out)["error"])), (1, ["message", "type"]))


def check_source(probe, folder):
    database = os.path.join(folder, "messages.db")
    connection = sqlite3.connect(database)
    connection.executescript("""
        CREATE TABLE message (ROWID INTEGER PRIMARY KEY, guid TEXT, text TEXT, date INTEGER, handle_id INTEGER,
                              is_from_me INTEGER, destination_caller_id TEXT, item_type INTEGER);
        CREATE TABLE chat (ROWID INTEGER PRIMARY KEY, guid TEXT, chat_identifier TEXT, display_name TEXT);
        CREATE TABLE chat_message_join (chat_id INTEGER, message_id INTEGER);
        CREATE TABLE handle (ROWID INTEGER PRIMARY KEY, id TEXT);
        CREATE TABLE chat_handle_join (chat_id INTEGER, handle_id INTEGER);
        INSERT INTO handle VALUES (1, '+12025550101');
        INSERT INTO chat VALUES (1, 'G1', 'id1', NULL);
        INSERT INTO chat_handle_join VALUES (1, 1);
        INSERT INTO message VALUES (1, 'M1', 'café', 700000000, 1, 0, NULL, 0),
                                   (2, 'M2', 'mine', 700000100, 0, 1, 'me@example.org', 0),
                                   (3, 'M3', 'late', 800000000, 1, 0, NULL, 0);
        INSERT INTO chat_message_join VALUES (1, 1), (1, 2), (1, 3);
    """)
    connection.commit()
    connection.close()
    code, out, _ = run(probe, ["conversations", database, "--home", folder])
    report = parsed("conversations", out)
    expect("conversations", (code, report["ownHandle"], report["readIssues"], report["walIssue"]),
           (0, "me@example.org", [], None))
    conversation = report["conversations"][0]
    expect("conversation", (conversation["id"], conversation["title"], conversation["messageCount"]),
           ("G1", "+12025550101", 3))
    code, out, _ = run(probe, ["chat", database, "G1", "--to", "2024-01-01T00:00:00Z", "--in-place"])
    report = parsed("chat", out)
    expect("chat", (code, [message["text"] for message in report["messages"]], report["undated"]),
           (0, ["café", "mine"], 0))
    expect("chat sender", report["messages"][1]["sender"], {"handle": "me@example.org", "isMe": True})
    code, out, _ = run(probe, ["conversations", os.path.join(folder, "summary.plist")])
    error = parsed("not a database", out)["error"]
    expect("not a database", (code, error["type"]), (1, "SQLiteReaderError"))


def check_render(probe, folder):
    code, out, _ = run(probe, ["typeset", "--width", "50", "--mode", "cluster", "m" * 40])
    expect("typeset exit", code, 0)
    lines = parsed("typeset", out).get("lines", [])
    expect("typeset tiles", sum(line["length"] for line in lines), 40)
    if not lines or any(line["width"] > 50.5 or line["length"] < 1 for line in lines):
        FAILURES.append(f"typeset: lines out of bounds: {lines}")
    code, out, _ = run(probe, ["image-size", os.path.join(folder, "missing.png")])
    expect("image-size missing", (code, parsed("image-size", out)), (0, {}))

    # Cairo with link tags writes in-use entries at offset 0; qpdf warns until they are free.
    body = b"%PDF-1.4\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"
    offset_two = len(body)
    body += b"2 0 obj\n<< /Type /Pages /Kids [] /Count 0 >>\nendobj\n"
    xref = len(body)
    body += (b"xref\n0 4\n0000000000 65535 f\r\n" + b"%010d 00000 n\r\n" % 9 +
             b"%010d 00000 n\r\n" % offset_two + b"0000000000 00000 n\r\n" +
             b"trailer\n<< /Size 4 /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % xref)
    pdf = os.path.join(folder, "offset-zero.pdf")
    with open(pdf, "wb") as stream:
        stream.write(body)
    before = subprocess.run(["qpdf", "--check", pdf], capture_output=True, text=True)
    code, out, _ = run(probe, ["repair-xref", pdf])
    expect("repair-xref", (code, parsed("repair-xref", out)), (0, {"rewritten": 1}))
    with open(pdf, "rb") as stream:
        expect("repair-xref length", len(stream.read()), len(body))
    after = subprocess.run(["qpdf", "--check", pdf], capture_output=True, text=True)
    if "offset 0" not in before.stdout + before.stderr:
        FAILURES.append(f"qpdf saw no offset 0 before the repair: {before.stdout}{before.stderr}")
    if after.returncode != 0 or "offset 0" in after.stdout + after.stderr:
        FAILURES.append(f"qpdf after the repair: {after.returncode} {after.stdout}{after.stderr}")


def check_usage(probe):
    for arguments in (["record", "Nothing"], ["handle"], ["nothing"], [], ["reactions"], ["timestamp", "soon"],
                      ["sqlite"], ["body"], ["decrypt", "a", "b", "c", "d"],
                      ["chat", "x"], ["chat", "x", "y", "--from", "yesterday"]):
        code, out, err = run(probe, arguments)
        expect(f"usage {arguments}", (code, out), (2, ""))
        if "usage:" not in err:
            FAILURES.append(f"usage {arguments}: no usage on standard error")


def main():
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    probe = sys.argv[1]
    with tempfile.TemporaryDirectory() as folder:
        check_redaction(probe)
        check_message(probe, folder)
        check_participant_and_event(probe)
        check_reactions(probe, folder)
        check_handle(probe)
        check_database_and_backup(probe, folder)
        check_source(probe, folder)
        check_render(probe, folder)
        check_usage(probe)
    for failure in FAILURES:
        print(failure, file=sys.stderr)
    return 1 if FAILURES else 0


if __name__ == "__main__":
    sys.exit(main())
