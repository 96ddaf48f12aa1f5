"""Run inside xvfb-run: starts mirovan with balanced.csv, broken.csv and quiet.csv (balances, no
transaction) of a folder S, exports them with Ctrl+Shift+E through the confirmation and the folder
panel, first into an empty folder OUT and then into S itself, and checks the sheet, the alert, the
finished view and the files written: quiet.csv is left out and named (issue 58), and the
statements in S must stay as they were."""

import os
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "scripts"))
import screenshots  # noqa: E402

FILES = ("balanced.csv", "broken.csv", "quiet.csv")
STATUSES = ["balanced.csv, balanced", "broken.csv, doesn't add up", "quiet.csv, balanced"]
LEFT_OUT = "\u2068quiet.csv\u2069 has no transactions, so it won't be exported."
ALERT_MESSAGE = ("\u2068broken.csv\u2069: a running balance doesn't follow\n\n"
                 "The exported file will contain the same difference. Export it only if you know why.\n\n"
                 + LEFT_OUT)


def texts(dump, window_name, object_name):
    found = screenshots.window(dump, window_name)
    if found is None:
        return []
    return [entry["text"] for entry in found["widgets"] if entry["objectName"] == object_name]


def export_into(session, folder, problems):
    """Ctrl+Shift+E, Return, Return, the folder's path and Return; the finished view's message."""
    session.click(screenshots.widget(session.dump(), "main", "footer.privacy")["geometry"])
    time.sleep(0.5)
    session.key("ctrl+shift+e")
    dump = session.wait_for(lambda dump: texts(dump, "export.sheet", "export.confirm") == ["Export Anyway\u2026"])
    if dump is None:
        problems.append("the sheet did not show with \"Export Anyway\u2026\"")
        return None
    if screenshots.window(dump, "export.sheet")["title"] != "Export All (2 files)":
        problems.append("the sheet is not titled \"Export All (2 files)\"")
    if texts(dump, "export.sheet", "export.bannerText") != [
            "\u2068broken.csv\u2069 doesn't add up. You can still export it after a confirmation."]:
        problems.append("the banner does not name broken.csv")
    if texts(dump, "export.sheet", "export.leftOut") != [LEFT_OUT]:
        problems.append(f"the sheet does not name quiet.csv: {texts(dump, 'export.sheet', 'export.leftOut')}")
    time.sleep(0.5)
    session.key("Return")
    dump = session.wait_for(screenshots.window_shown("export.unbalancedAlert"))
    if dump is None:
        problems.append("Return did not open the confirmation")
        return None
    if texts(dump, "export.unbalancedAlert", "qt_msgbox_label") != ["These numbers don't add up"]:
        problems.append("the alert does not ask \"These numbers don't add up\"")
    if texts(dump, "export.unbalancedAlert", "qt_msgbox_informativelabel") != [ALERT_MESSAGE]:
        problems.append("the alert's message differs")
    time.sleep(0.5)
    session.key("Return")
    if session.wait_for(screenshots.window_shown("export.folderPanel")) is None:
        problems.append("\"Export Anyway\" did not open the folder panel")
        return None
    time.sleep(1)
    session.key("ctrl+a")
    session.type(folder)
    time.sleep(0.5)
    session.key("Return")
    dump = session.wait_for(lambda dump: texts(dump, "export.sheet", "export.doneMessage"))
    if dump is None:
        problems.append(f"no finished view after exporting into {folder}")
        return None
    message = texts(dump, "export.sheet", "export.doneMessage")[0]
    session.click(screenshots.widget(dump, "export.sheet", "export.done")["geometry"])
    if session.wait_for(lambda dump: screenshots.window(dump, "export.sheet") is None) is None:
        problems.append("\"Done\" did not close the sheet")
    return message


def main():
    mirovan = sys.argv[1]
    problems = []
    with tempfile.TemporaryDirectory(prefix="mirovan-export.") as work:
        screenshots.write_statements(work)
        source = os.path.join(work, "statements")
        originals = {}
        for name in FILES:
            with open(os.path.join(source, name), "rb") as stream:
                originals[name] = stream.read()
        out = os.path.join(work, "OUT")
        os.mkdir(out)
        home = os.path.join(work, "home")
        screenshots.make_home(home, screenshots.ONBOARDED)
        session = screenshots.start(mirovan, home, [os.path.join(source, name) for name in FILES])
        try:
            if session.wait_for(screenshots.statuses_shown(STATUSES)) is None:
                problems.append("the three statements were not read")
            else:
                message = export_into(session, out, problems)
                if message is not None and message != "Saved 2 files to the folder \u201c\u2068OUT\u2069\u201d.":
                    problems.append(f"into OUT: {message!r}")
                if sorted(os.listdir(out)) != ["balanced.csv", "broken.csv"]:
                    problems.append(f"OUT holds {sorted(os.listdir(out))}")
                message = export_into(session, source, problems)
                if message is not None and message != "Saved 2 files to the folder \u201c\u2068statements\u2069\u201d.":
                    problems.append(f"into S: {message!r}")
                for name in ("balanced 2.csv", "broken 2.csv"):
                    if not os.path.exists(os.path.join(source, name)):
                        problems.append(f"S has no {name!r}")
                if os.path.exists(os.path.join(source, "quiet 2.csv")):
                    problems.append("quiet.csv was exported into S")
                for name, content in originals.items():
                    with open(os.path.join(source, name), "rb") as stream:
                        if stream.read() != content:
                            problems.append(f"the statement {name} was changed")
        finally:
            session.stop(timeout=10)
    return screenshots.report(problems)


if __name__ == "__main__":
    sys.exit(main())
