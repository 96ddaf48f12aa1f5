"""Run inside xvfb-run: starts mirovan with the three statements of scripts/screenshots.py,
clicks each sidebar row at its dump geometry and expects the review blocks of that
statement in the dump: its totals status line, its issues header and its "Show" buttons.
Then it corrects the last line of broken.csv with the keyboard and expects the file to
balance with one edit, and Ctrl+F to put the focus into the search field."""

import os
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "scripts"))
import screenshots  # noqa: E402

FILES = ("balanced.csv", "broken.csv", "nobalance.csv")

# name, status line id, its text, issues header (None: not checked), "Show" buttons
CASES = [
    ("broken.csv", "detail.difference", "Doesn't add up", "Issues (1)", 1),
    ("balanced.csv", "detail.balancedBadge", "Balanced", "Issues (0)", 0),
    ("nobalance.csv", "detail.cantCheckBadge", "Can't check", None, 0),
]


def texts(dump, object_name=None, text=None):
    return [entry["text"] for entry in screenshots.window(dump, "main")["widgets"]
            if (object_name is None or entry["objectName"] == object_name)
            and (text is None or entry["text"] == text)]


def edit_broken_line(session):
    """The last line of broken.csv is 2.00 where it reads -3.00: typing it balances the file."""
    problems = []
    screenshots.save_edited_amount(session)
    dump = session.wait_for(lambda dump: screenshots.edited_and_balanced(dump) and
                            texts(dump, "detail.undoEdits") == ["Undo 1 edit"] and
                            texts(dump, text="Totals include your 1 edit.") and
                            screenshots.sidebar_row(dump, "broken.csv")["accessibleName"] == "broken.csv, balanced")
    if dump is None:
        return ["broken.csv: the edited line did not balance the file with one edit"]
    session.key("ctrl+f")
    if session.wait_for(lambda dump: dump.get("focus") == "detail.search") is None:
        problems.append("Ctrl+F did not put the focus into detail.search")
    session.key("BackSpace")
    session.settle()
    if screenshots.sidebar_row(session.dump(), "broken.csv") is None:
        problems.append("Backspace in the search field removed the file")
    return problems


def main():
    mirovan = sys.argv[1]
    problems = []
    with tempfile.TemporaryDirectory(prefix="mirovan-review.") as work:
        screenshots.write_statements(work)
        home = os.path.join(work, "home")
        screenshots.make_home(home, screenshots.ONBOARDED)
        session = screenshots.start(mirovan, home, [os.path.join(work, "statements", name) for name in FILES])
        try:
            if session.wait_for(screenshots.three_statuses_shown) is None:
                problems.append("the three statements did not show in the sidebar")
            for name, identifier, status, header, buttons in CASES if not problems else []:
                screenshots.select_statement(name)(session)
                dump = session.wait_for(lambda dump: texts(dump, identifier) == [status] and
                                        (header is None or texts(dump, text=header)))
                if dump is None:
                    problems.append(f"{name}: no {identifier} reading {status!r}")
                    continue
                if header is not None:
                    if len(texts(dump, text=header)) != 1:
                        problems.append(f"{name}: no single {header!r}")
                    if len(texts(dump, "detail.issue.show")) != buttons:
                        problems.append(f"{name}: expected {buttons} detail.issue.show")
            if not problems:
                problems += edit_broken_line(session)
        finally:
            session.stop()
    return screenshots.report(problems, "review test: ")


if __name__ == "__main__":
    sys.exit(main())
