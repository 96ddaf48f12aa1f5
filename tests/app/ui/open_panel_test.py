"""Run inside xvfb-run: starts mirovan without files, opens the open panel with Ctrl+O, types the
path of a folder of two statements and presses Return: the panel's button still reads "Add", and
the folder's statements are added in the file manager's order (issue 47). Then Ctrl+O again, the
parent folder typed with a final "/" to go there, a second folder selected in the list (the test
waits until the list shows it selected): the button reads "Add", and pressing it adds that folder
alone, not the folder being browsed, which holds a third folder of statements (issue 58). Last,
Ctrl+O again, that third folder selected in the list and Return: the panel goes into it and adds
nothing; with nothing selected there "Add" is enabled and adds the folder being browsed (issue 70:
it was greyed out).
"""

import os
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "scripts"))
import screenshots  # noqa: E402

NAMES = ["Statement 2.csv", "Statement 10.csv"]
CARDS = ["Visa April.csv", "Visa May.csv"]
LOANS = ["Loan 2024.csv"]  # beside Cards: listed only if the browsed folder were added


def listed(dump):
    return [entry["name"] for entry in (dump.get("model") or {}).get("files", [])]


def accept_button(dump):
    panel = screenshots.window(dump, "openPanel")
    if panel is None:
        return None
    return next((entry for entry in panel["widgets"]
                 if entry["class"] == "QPushButton" and entry["text"] in ("Add", "Open")), None)


def list_entry(dump, name):
    """The row of `name` in the panel's list (the detail view: its cells joined by tabs)."""
    items = [item for view in ("listView", "treeView")
             for item in (screenshots.widget(dump, "openPanel", view) or {}).get("items", [])]
    return next((item for item in items if item["text"].split("\t")[0] == name and item["geometry"]), None)


def select_entry(session, name):
    """Clicks the row of `name` until the list shows it selected (a first click may only close the
    name field's completion list); the dump then, or None."""
    for _ in range(3):
        dump = session.wait_for(lambda dump: list_entry(dump, name) is not None)
        if dump is None:
            return None
        session.click(list_entry(dump, name)["geometry"])
        deadline = time.monotonic() + 3
        while time.monotonic() < deadline:
            dump = session.dump()
            entry = list_entry(dump, name) if dump is not None else None
            if entry is not None and entry.get("selected"):
                return dump
            time.sleep(0.1)
    return None


def go_to_folder(session, folder):
    """Types `folder` with a final "/" into the name field and presses Return, which goes there."""
    session.key("ctrl+a")
    session.type(folder + "/")
    time.sleep(0.5)
    session.key("Return")


def write_folder(folder, names):
    os.mkdir(folder)
    for name in reversed(names):
        with open(os.path.join(folder, name), "w", encoding="utf-8") as stream:
            stream.write(f"Date,Description,Amount,Balance\n2024-03-01,{name},10.00,110.00\n")


def open_panel(session, problems):
    session.click(screenshots.widget(session.wait_for(screenshots.main_window_shown), "main",
                                     "footer.privacy")["geometry"])
    time.sleep(0.5)
    session.key("ctrl+o")
    if session.wait_for(screenshots.window_shown("openPanel")) is None:
        problems.append("Ctrl+O did not show the open panel")
        return False
    time.sleep(1)
    return True


def main():
    mirovan = sys.argv[1]
    problems = []
    with tempfile.TemporaryDirectory(prefix="mirovan-open.") as work:
        folder = os.path.join(work, "Bank")
        write_folder(folder, NAMES)
        write_folder(os.path.join(work, "Cards"), CARDS)
        write_folder(os.path.join(work, "Loans"), LOANS)
        home = os.path.join(work, "home")
        screenshots.make_home(home, screenshots.ONBOARDED)
        session = screenshots.start(mirovan, home)
        try:
            # 1. The folder's path typed into the name field, then Return.
            if open_panel(session, problems):
                session.type(folder)
                dump = session.wait_for(lambda dump: (accept_button(dump) or {}).get("enabled"))
                if dump is None:
                    problems.append("the panel's button is not enabled for a typed folder")
                elif accept_button(dump)["text"] != "Add":
                    problems.append(f"with a folder typed the button reads {accept_button(dump)['text']!r}")
                session.key("Return")
                dump = session.wait_for(lambda dump: len(listed(dump)) == len(NAMES))
                if dump is None:
                    problems.append("choosing the folder did not add its statements")
                elif listed(dump) != NAMES:
                    problems.append(f"the folder's statements were added as {listed(dump)}")

            # 2. A path with a final "/" goes there; a folder selected in the list and "Add" adds it.
            if open_panel(session, problems):
                go_to_folder(session, work)
                dump = select_entry(session, "Cards")
                if dump is None:
                    problems.append("the folder Cards could not be selected in the panel's list")
                else:
                    dump = session.wait_for(lambda dump: (accept_button(dump) or {}).get("enabled"))
                    if dump is None or accept_button(dump)["text"] != "Add":
                        problems.append("with a folder selected the panel's button reads "
                                        f"{None if dump is None else accept_button(dump)['text']!r}")
                    else:
                        session.click(accept_button(dump)["geometry"])
                        dump = session.wait_for(lambda dump: len(listed(dump)) >= len(NAMES + CARDS))
                        session.settle()
                        dump = session.dump()
                        if dump is None or listed(dump) != NAMES + CARDS:
                            problems.append("the folder selected in the list was not added alone: "
                                            f"{None if dump is None else listed(dump)}")

            # 3. Return on a folder selected in the list goes into it; there "Add" adds the browsed folder.
            if open_panel(session, problems):
                go_to_folder(session, work)
                if select_entry(session, "Loans") is None:
                    problems.append("the folder Loans could not be selected in the panel's list")
                else:
                    session.key("Return")
                    dump = session.wait_for(lambda dump: list_entry(dump, LOANS[0]) is not None)
                    if dump is None:
                        problems.append("Return on the selected folder Loans did not go into it")
                    elif screenshots.window(dump, "openPanel") is None or listed(dump) != NAMES + CARDS:
                        problems.append(f"Return on the selected folder Loans added it: {listed(dump)}")
                    dump = session.wait_for(lambda dump: (accept_button(dump) or {}).get("enabled")
                                            and not list_entry(dump, LOANS[0]).get("selected"))
                    if dump is None or accept_button(dump)["text"] != "Add":
                        problems.append("with nothing selected in Loans the panel's button is not an enabled Add")
                    else:
                        session.click(accept_button(dump)["geometry"])
                        dump = session.wait_for(lambda dump: len(listed(dump)) >= len(NAMES + CARDS + LOANS))
                        if dump is None or listed(dump) != NAMES + CARDS + LOANS:
                            problems.append("Add with nothing selected did not add the folder being browsed: "
                                            f"{None if dump is None else listed(dump)}")
        finally:
            session.stop(timeout=10)
    return screenshots.report(problems)


if __name__ == "__main__":
    sys.exit(main())
