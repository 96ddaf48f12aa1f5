"""Run inside xvfb-run: starts mirovan with a card statement and a current account of
scripts/screenshots.py, the sheet opening on OFX 2, and has libofx's ofxdump read the account
type of what it exports (issue 47):
- the sheet opened and cancelled on the card, then the current account exported: a bank account;
- the card exported after switching the format to CSV and back: a credit card;
- Export All of both: one of each.
The first panel starts in the statements' folder, the later ones in the last export folder."""

import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "scripts"))
import screenshots  # noqa: E402

CARD = screenshots.CARD_STATEMENT
CURRENT = "balanced.csv"
STATUSES = [f"{CARD}, can't check totals", f"{CURRENT}, balanced"]


def sheet_text(dump, object_name):
    found = screenshots.widget(dump, "export.sheet", object_name)
    return None if found is None else found["text"]


def account_types(path):
    """The account types ofxdump reads in the OFX file at `path`."""
    result = subprocess.run(["ofxdump", path], capture_output=True, text=True, check=False)
    return [line.split(":", 1)[1].strip() for line in result.stdout.splitlines()
            if line.strip().startswith("Account type:")]


def open_sheet(session, name, keys="ctrl+e"):
    """Selects the statement `name` (None: none) and presses `keys`; the sheet's dump, None when it
    did not open."""
    if name is not None:
        screenshots.click_sidebar_row(session, name)
    else:
        # A click makes the window take the keyboard (Xvfb has no window manager to give it).
        session.click(screenshots.widget(session.dump(), "main", "footer.privacy")["geometry"])
    time.sleep(0.5)
    session.key(keys)
    return session.wait_for(lambda dump: sheet_text(dump, "export.accountType") is not None)


def close_sheet(session):
    return session.wait_for(lambda dump: screenshots.window(dump, "export.sheet") is None) is not None


def save_as(session, path, starts_in, problems, panel="export.savePanel"):
    """Confirms the sheet, types `path` into the panel and waits for the finished view; closes it.
    The panel must show the folder `starts_in`."""
    session.key("Return")
    dump = session.wait_for(lambda dump: screenshots.widget(dump, panel, "lookInCombo") is not None)
    if dump is None:
        return False
    shown = screenshots.widget(dump, panel, "lookInCombo")["text"]
    if os.path.realpath(shown) != os.path.realpath(starts_in):
        problems.append(f"the panel for {os.path.basename(path)} starts in {shown}, not in {starts_in}")
    time.sleep(1)
    session.key("ctrl+a")
    session.type(path)
    time.sleep(0.5)
    session.key("Return")
    dump = session.wait_for(lambda dump: sheet_text(dump, "export.doneMessage"))
    if dump is None:
        return False
    session.click(screenshots.widget(dump, "export.sheet", "export.done")["geometry"])
    return close_sheet(session)


def main():
    mirovan = sys.argv[1]
    problems = []
    with tempfile.TemporaryDirectory(prefix="mirovan-card.") as work:
        screenshots.write_statements(work)
        source = os.path.join(work, "statements")
        out = os.path.join(work, "OUT")
        everything = os.path.join(work, "ALL")
        os.mkdir(out)
        os.mkdir(everything)
        home = os.path.join(work, "home")
        screenshots.make_home(home, screenshots.ONBOARDED + "defaults.exportFormat=ofx\n")
        session = screenshots.start(mirovan, home, [os.path.join(source, name) for name in (CARD, CURRENT)])
        try:
            if session.wait_for(screenshots.statuses_shown(STATUSES)) is None:
                return screenshots.report(["the two statements were not read as " + repr(STATUSES)])

            # 1. Opened and cancelled on the card, then the current account.
            dump = open_sheet(session, CARD)
            if dump is None or sheet_text(dump, "export.accountType") != "Credit card":
                problems.append("the card statement's sheet does not show a credit card")
            session.key("Escape")
            close_sheet(session)
            dump = open_sheet(session, CURRENT)
            if dump is None or sheet_text(dump, "export.accountType") != "Checking":
                problems.append("after the card, the current account's sheet does not show Checking")
            current = os.path.join(out, "current.ofx")
            if not save_as(session, current, source, problems):
                problems.append("the current account was not exported")
            elif account_types(current) != ["CHECKING"]:
                problems.append(f"ofxdump reads the current account as {account_types(current)}")

            # 2. The card, after switching to CSV and back to OFX 2.
            dump = open_sheet(session, CARD)
            for name in ("CSV", "OFX 2 (XML)"):
                if dump is None or not screenshots.pick_format(session, name):
                    problems.append(f"could not switch the card's sheet to {name}")
            dump = session.dump()
            if sheet_text(dump, "export.accountType") != "Credit card":
                problems.append("after switching formats the card's sheet does not show a credit card")
            card = os.path.join(out, "card.ofx")
            if not save_as(session, card, out, problems):
                problems.append("the card was not exported")
            elif account_types(card) != ["CREDITCARD"]:
                problems.append(f"ofxdump reads the card as {account_types(card)}")

            # 3. Export All of both.
            if open_sheet(session, None, "ctrl+shift+e") is None:
                problems.append("Export All did not open")
            elif not save_as(session, everything, out, problems, panel="export.folderPanel"):
                problems.append("Export All wrote nothing")
            else:
                found = sorted(kind for name in os.listdir(everything)
                               for kind in account_types(os.path.join(everything, name)))
                if found != ["CHECKING", "CREDITCARD"]:
                    problems.append(f"ofxdump reads the files of Export All as {found}")
        finally:
            session.stop(timeout=10)
    return screenshots.report(problems)


if __name__ == "__main__":
    sys.exit(main())
