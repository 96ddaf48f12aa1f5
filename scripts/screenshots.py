"""The states of scripts/screenshots. Each state starts mirovan afresh under its own Xvfb
(1280x900) with the UI dump switch, fresh XDG folders and its file arguments, runs its
driver (xdotool keys and clicks at geometries taken from the dump), waits for the state
in the dump, then saves DIR/NN-state.png of the whole screen with the dump beside it.

A later issue adds a state by writing its driver and appending a row to STATES."""

import dataclasses
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
from typing import Callable

# What the program shows is waited for this long: the tests run it with sanitizers beside the
# recognition tests, and on a loaded two-core machine a step may take tens of seconds.
WAIT_SECONDS = 60
SCREEN = "1280x900x24"

# Small statements the states may open, written fresh for every run.
STATEMENTS = {
    "Checking March 2024.csv": (
        "Date,Description,Amount,Balance\n"
        "2024-03-01,Opening balance,,1000.00\n"
        "2024-03-04,Coffee Corner,-4.50,995.50\n"
        "2024-03-15,Salary ACME Ltd,2500.00,3495.50\n"
        "2024-03-28,Rent March,-1200.00,2295.50\n"
    ),
    "Card April 2024.csv": (
        "Date,Description,Amount\n"
        "2024-04-02,Bookshop,-23.90\n"
        "2024-04-09,Train ticket,-61.00\n"
        "2024-04-20,Refund Bookshop,23.90\n"
    ),
    # Not a statement: adding it ends in a notice.
    "notes.docx": "Meeting notes\n",
    # Not a statement either, named in Hebrew: the English notice around its name keeps its direction.
    "\u05d3\u05d5\u05d7 notes.docx": "Meeting notes\n",
    "balanced.csv": (
        "Date,Description,Amount,Balance\n"
        "2024-03-01,Salary ACME Ltd,1000.00,1000.00\n"
        "2024-03-02,Coffee Corner,-4.50,995.50\n"
        "2024-03-03,Bookshop,-3.00,992.50\n"
    ),
    "broken.csv": (
        "Date,Description,Amount,Balance\n"
        "2024-03-01,Salary ACME Ltd,1000.00,1000.00\n"
        "2024-03-02,Coffee Corner,-4.50,995.50\n"
        "2024-03-03,Bookshop,-3.00,997.50\n"
    ),
    # Read as an empty document: the detail pane's error state.
    "empty.csv": "",
    # Balances and no transaction: Export All leaves it out and says so.
    "quiet.csv": (
        "Date,Description,Amount,Balance\n"
        "2024-03-01,Opening balance,,1000.00\n"
        "2024-03-31,Closing balance,,1000.00\n"
    ),
    "nobalance.csv": (
        "Date,Description,Amount\n"
        "2024-03-01,Salary ACME Ltd,1000.00\n"
        "2024-03-02,Coffee Corner,-4.50\n"
    ),
}

# A card statement: purchases printed positive, read with the sign flip.
CARD_STATEMENT = "Visa May 2024.csv"
STATEMENTS[CARD_STATEMENT] = (
    "Credit card statement\n"
    "Card number: **** **** **** 4242\n"
    "Date,Description,Amount\n"
    "2024-05-02,Bookshop,23.90\n"
    "2024-05-09,Train ticket,61.00\n"
    "2024-05-20,Payment thank you,-50.00\n"
)
# Eight columns: the widest columns bar, shown in the smallest window.
EIGHT_COLUMNS = "Current account June 2024.csv"
STATEMENTS[EIGHT_COLUMNS] = (
    "Date,Value date,Description,Reference,Money out,Money in,Balance,Branch\n"
    "2024-06-03,2024-06-03,Coffee Corner,REF-1001,4.50,,995.50,Leeds\n"
    "2024-06-14,2024-06-15,Salary ACME Ltd,REF-1002,,2500.00,3495.50,Leeds\n"
    "2024-06-27,2024-06-27,Rent June,REF-1003,1200.00,,2295.50,York\n"
)

# A German bank's export: days before months and decimal commas. One turn of the wheel over "Date
# order" once read it months first, leaving lines out and moving the others' dates.
GERMAN_STATEMENT = "Girokonto Dezember 2018.csv"
STATEMENTS[GERMAN_STATEMENT] = (
    "Buchungstag;Verwendungszweck;Betrag;Saldo\n"
    "01.12.2018;Gehalt ACME GmbH;2.500,00;3.500,00\n"
    "03.12.2018;Miete Dezember;-1.200,00;2.300,00\n"
    "05.12.2018;REWE Markt;-54,30;2.245,70\n"
    "09.12.2018;Stadtwerke Strom;-82,00;2.163,70\n"
    "12.12.2018;Buchhandlung;-23,90;2.139,80\n"
    "15.12.2018;Erstattung;23,90;2.163,70\n"
    "18.12.2018;Tankstelle;-61,00;2.102,70\n"
    "21.12.2018;Apotheke;-12,45;2.090,25\n"
    "27.12.2018;Versicherung;-95,00;1.995,25\n"
)

# A running balance with a line left out for want of a date: the line still counts against the check.
LEFT_OUT_STATEMENT = "Savings March 2024.csv"
STATEMENTS[LEFT_OUT_STATEMENT] = (
    "Date,Description,Amount,Balance\n"
    "2024-03-01,Salary ACME Ltd,1000.00,1000.00\n"
    ",Coffee Corner,-4.50,995.50\n"
    "2024-03-03,Bookshop,-3.00,992.50\n"
)
# One line with its running balance: the balances come from that line alone.
ONE_LINE_STATEMENT = "Savings April 2024.csv"
STATEMENTS[ONE_LINE_STATEMENT] = (
    "Date,Description,Amount,Balance\n"
    "2024-04-01,Salary ACME Ltd,1000.00,1000.00\n"
)

# A statement whose name, column title, lines and issues look like markup; it is shown as written.
MARKUP_STATEMENT = "<i>March.csv"
STATEMENTS[MARKUP_STATEMENT] = (
    "Date,<i>Description</i>,Amount,Balance\n"
    "2024-03-01,Opening balance,,1000.00\n"
    "2024-03-04,<b>Coffee</b> Corner,-4.50,995.50\n"
    "2024-03-05,CARD PAYMENT <u>SHOP</u>,<b>4.50</b>,991.00\n"
    "2024-03-15,Salary <i>ACME</i> Ltd,2500.00,3491.00\n"
)


# Issue 81: amounts to the third decimal, in a currency that has three.
DINAR_STATEMENT = "Dinar March 2024.csv"
STATEMENTS[DINAR_STATEMENT] = (
    "Date,Description,Amount (KWD),Balance (KWD)\n"
    "2024-03-01,Coffee,-4.125,995.875\n"
    "2024-03-02,Taxi,-2.805,993.070\n"
    "2024-03-05,Salary,350.005,1343.075\n"
    "2024-03-09,Grocer,-61.995,1281.080\n"
)
# Six lines between printed balances; one is edited so the statement no longer adds up.
CLIENTS_STATEMENT = "Clients May 2024.csv"
STATEMENTS[CLIENTS_STATEMENT] = (
    "Date,Description,Amount\n"
    "2024-05-01,Opening balance,1000.00\n"
    "2024-05-03,Client Adler,2000.00\n"
    "2024-05-06,Rent,-400.00\n"
    "2024-05-09,Groceries,-45.20\n"
    "2024-05-14,Phone,-12.59\n"
    "2024-05-20,Fuel,-61.50\n"
    "2024-05-27,Bank fee,0.00\n"
    "2024-05-31,Closing balance,2480.71\n"
)
# Millions and running balances that do not follow: wide figures, and issues enough to push the
# transactions below a short pane.
BUSINESS_STATEMENT = "Business June 2024.csv"
STATEMENTS[BUSINESS_STATEMENT] = "Date,Description,Amount,Balance\n" + "".join(
    f"2024-06-{day:02d},Supplier payment {day},-1812378.33,-{(181237833 * day + day % 2 * 500) // 100}."
    f"{(181237833 * day + day % 2 * 500) % 100:02d}\n" for day in range(1, 13))


class Session:
    """One running mirovan under its own X server, seen through its UI dump."""

    def __init__(self, process, dump_path, environment=None):
        self.process = process
        self.dump_path = dump_path
        self.environment = environment

    def launch_again(self, *arguments):
        """Runs a later launch of the same program in the same home, which hands `arguments` over."""
        subprocess.run([self.process.args[0], *arguments], env=self.environment, check=True, timeout=WAIT_SECONDS)

    def dump(self):
        try:
            with open(self.dump_path, encoding="utf-8") as stream:
                return json.load(stream)
        except (FileNotFoundError, json.JSONDecodeError):
            return None

    def wait_for(self, reached: Callable[[dict], bool]):
        """The first dump for which `reached` holds, or None after WAIT_SECONDS."""
        deadline = time.monotonic() + WAIT_SECONDS
        while time.monotonic() < deadline and self.process.poll() is None:
            dump = self.dump()
            if dump is not None and reached(dump):
                return dump
            time.sleep(0.1)
        return None

    def settle(self):
        """Waits until the dump has not changed for half a second, so painting is done."""
        deadline = time.monotonic() + WAIT_SECONDS
        last = None
        while time.monotonic() < deadline:
            current = os.stat(self.dump_path).st_mtime_ns
            if current == last:
                return
            last = current
            time.sleep(0.5)

    def click(self, geometry):
        x, y, width, height = geometry
        xdotool("mousemove", str(x + width // 2), str(y + height // 2), "click", "1")

    def key(self, *keys):
        xdotool("key", "--clearmodifiers", *keys)

    def type(self, text):
        xdotool("type", "--delay", "20", text)

    def stop(self, timeout=30):
        """Terminates the program; a program that does not end within `timeout` raises."""
        self.process.terminate()
        self.process.wait(timeout=timeout)


# The settings file of a home whose first-run sheet was finished before.
ONBOARDED = "[General]\nonboarding.done=true\n"


def make_home(home, settings=None):
    """Fresh XDG folders below `home` (made when missing) for `start`; `settings` is the text of the
    settings file (None: no file, as on a first run)."""
    os.makedirs(os.path.join(home, "runtime"), 0o700)
    if settings is not None:
        os.makedirs(os.path.join(home, "config", "Mirovan"))
        with open(os.path.join(home, "config", "Mirovan", "Mirovan.conf"), "w", encoding="utf-8") as stream:
            stream.write(settings)


def report(problems, prefix=""):
    """Prints each problem after `prefix` to the error stream; the exit status: 1 when there are any."""
    for problem in problems:
        print(prefix + problem, file=sys.stderr)
    return 1 if problems else 0


def write_layouts(home, layouts):
    """Saved layouts in the layouts file of the home's data folder."""
    layouts_file = os.path.join(home, "data", "Mirovan", "layouts.json")
    os.makedirs(os.path.dirname(layouts_file), exist_ok=True)
    with open(layouts_file, "w", encoding="utf-8") as stream:
        json.dump({"layouts": layouts, "version": 1}, stream)
    return layouts_file


def start(mirovan, home, files=(), look=""):
    """Starts mirovan on the current display with the UI dump switch and the XDG folders of
    `home` (see make_home), with `files` as its arguments; a `look` is the kdeglobals of a KDE desktop."""
    dump_path = os.path.join(home, "dump.json")
    # A later start in the same home must not be seen through the last one's dump.
    if os.path.exists(dump_path):
        os.remove(dump_path)
    environment = dict(os.environ, MIROVAN_UI_DUMP=dump_path, HOME=home,
                       XDG_RUNTIME_DIR=os.path.join(home, "runtime"),
                       XDG_CONFIG_HOME=os.path.join(home, "config"),
                       XDG_DATA_HOME=os.path.join(home, "data"),
                       XDG_CACHE_HOME=os.path.join(home, "cache"))
    if look:
        os.makedirs(environment["XDG_CONFIG_HOME"], exist_ok=True)
        with open(os.path.join(environment["XDG_CONFIG_HOME"], "kdeglobals"), "w", encoding="utf-8") as stream:
            stream.write(look)
        environment.update(XDG_CURRENT_DESKTOP="KDE", KDE_SESSION_VERSION="5")
    return Session(subprocess.Popen([mirovan, *files], env=environment), dump_path, environment)


def xdotool(*arguments):
    subprocess.run(["xdotool", *arguments], check=True)


def window(dump, object_name):
    return next((entry for entry in dump["windows"] if entry["objectName"] == object_name), None)


def widget(dump, window_name, object_name):
    found = window(dump, window_name)
    if found is None:
        return None
    return next((entry for entry in found["widgets"] if entry["objectName"] == object_name), None)


@dataclasses.dataclass(frozen=True)
class State:
    name: str  # the picture is DIR/<name>.png
    files: tuple[str, ...]  # names from STATEMENTS given on the command line
    drive: Callable[[Session], None]  # keys and clicks once the main window shows
    reached: Callable[[dict], bool]  # true once the dump shows the state
    onboarded: bool = True  # the first-run sheet was finished before
    layouts: dict | None = None  # saved layouts written to layouts.json before the start
    settings: str = ""  # more lines of the settings file's [General] group
    screen: str = SCREEN  # the X server's screen, as Xvfb takes it
    look: str = ""  # the desktop's look through Qt's KDE theme: "", LARGE_FONT or DARK


# Looks of a desktop, as Qt's KDE platform theme reads them from kdeglobals: a 15-point system font,
# and a dark colour scheme that leaves the placeholder colour as the light one's.
LARGE_FONT = "[General]\nfont=DejaVu Sans,15,-1,5,50,0,0,0,0,0\n"
DARK = """[Colors:Window]
BackgroundNormal=49,54,59
ForegroundNormal=239,240,241
[Colors:View]
BackgroundNormal=35,38,41
BackgroundAlternate=42,46,50
ForegroundNormal=239,240,241
[Colors:Button]
BackgroundNormal=49,54,59
ForegroundNormal=239,240,241
[Colors:Selection]
BackgroundNormal=61,174,233
ForegroundNormal=252,252,252
[Colors:Tooltip]
BackgroundNormal=49,54,59
ForegroundNormal=239,240,241
"""
SMALL_SCREEN = "1024x600x24"


def main_window_shown(dump):
    return window(dump, "main") is not None


def nothing_to_do(session):
    pass


def window_shown(object_name):
    return lambda dump: window(dump, object_name) is not None


def notice_shown(dump):
    return window(dump, "notice") is not None and (dump.get("model") or {}).get("notice") is not None


def files_listed(count):
    return lambda dump: len((dump.get("model") or {}).get("files", [])) >= count


def click_remove_all(session):
    dump = session.wait_for(lambda dump: files_listed(2)(dump) and widget(dump, "main", "sidebar.clearAll"))
    session.click(widget(dump, "main", "sidebar.clearAll")["geometry"])


def open_about(session):
    # A click makes the window take the keyboard (Xvfb has no window manager to give it).
    session.click(widget(session.wait_for(main_window_shown), "main", "footer.privacy")["geometry"])
    time.sleep(0.5)
    # Help menu, then up past "Check for Updates…" and "Acknowledgements" to "About Mirovan".
    session.key("alt+h")
    time.sleep(0.5)
    session.key("Up", "Up", "Up", "Return")


def open_acknowledgements(session):
    session.click(widget(session.wait_for(main_window_shown), "main", "footer.privacy")["geometry"])
    time.sleep(0.5)
    # Help menu, then up past "Check for Updates…" to "Acknowledgements".
    session.key("alt+h")
    time.sleep(0.5)
    session.key("Up", "Up", "Return")


# A scanned statement of several pages, drawn by the test fixtures' generator, which
# write_statements runs from the build beside mirovan (build/.../tests/write_scanned_statement).
SCANNED_STATEMENT = "Savings scan 2024.pdf"


def reading_progress_shown(dump):
    """The scanned statement's row is being read and shows a progress report."""
    files = (dump.get("model") or {}).get("files", [])
    running = any(entry["name"] == SCANNED_STATEMENT and entry["phase"] == "running" for entry in files)
    progress = widget(dump, "main", "sidebar.progress")
    return running and progress is not None and progress.get("text") not in (None, "", "Reading…", "Waiting…")


def three_statuses_shown(dump):
    rows = [entry["accessibleName"] for entry in window(dump, "main")["widgets"]
            if entry["objectName"] == "sidebar.row"]
    return rows == ["balanced.csv, balanced", "broken.csv, doesn't add up", "nobalance.csv, can't check totals"]


def select_statement(name):
    """Clicks the sidebar row of the statement `name` once all three statuses show."""
    def drive(session):
        dump = session.wait_for(three_statuses_shown)
        row = next(entry for entry in window(dump, "main")["widgets"]
                   if entry["objectName"] == "sidebar.row" and entry["accessibleName"].startswith(name + ","))
        session.click(row["geometry"])
    return drive


def review_shows(object_name, text):
    return lambda dump: any(entry["objectName"] == object_name and entry["text"] == text
                            for entry in window(dump, "main")["widgets"])


def first_run_sheet_focused(dump):
    """The first-run sheet shows and its title has taken the focus."""
    return window(dump, "onboarding.sheet") is not None and dump.get("focus") == "onboarding.title"


def saved_layout(roles, date_order="dmy", separator=".", flip=False, key=""):
    return {"roles": roles, "dateOrder": date_order, "numberStyle": {"decimalSeparator": separator},
            "invertSign": flip, "fingerprint": key}


# Two saved layouts whose keys sort the other way round from their first roles.
TWO_LAYOUTS = {
    "date|description|amount#3": saved_layout(["date", "description", "amount"],
                                              key="date|description|amount#3"),
    "balance|date|amount#3": saved_layout(["balance", "date", "amount"], "mdy", ",", True,
                                          key="balance|date|amount#3"),
}


def tab_bar(dump):
    found = window(dump, "settings")
    if found is None:
        return None
    return next((entry for entry in found["widgets"] if entry["class"] == "QTabBar"), None)


def open_settings(session):
    """Ctrl+, from the main window: the settings window shows."""
    session.click(widget(session.wait_for(main_window_shown), "main", "footer.privacy")["geometry"])
    time.sleep(0.5)
    session.key("ctrl+comma")


def open_settings_tab(title):
    """Opens the settings window and clicks the tab `title` at its place in the dump's tab items."""
    def drive(session):
        open_settings(session)
        if title == "General":
            return
        dump = session.wait_for(lambda dump: tab_bar(dump) is not None)
        item = next(entry for entry in tab_bar(dump)["items"] if entry["text"] == title)
        session.click(item["geometry"])
    return drive


def settings_tab_shown(title):
    def reached(dump):
        bar = tab_bar(dump)
        return bar is not None and any(entry["text"] == title and entry["selected"] for entry in bar["items"])
    return reached


def layout_rows(dump):
    """The first lines of the saved-layout rows, top to bottom."""
    found = window(dump, "settings")
    rows = [entry for entry in (found or {"widgets": []})["widgets"]
            if entry["objectName"] == "settings.layout.roles"]
    return [entry["text"] for entry in sorted(rows, key=lambda entry: entry["geometry"][1])]


def settings_text(dump, object_name):
    entry = widget(dump, "settings", object_name)
    return None if entry is None else entry["text"]


def click_forget_all(session):
    open_settings_tab("Layouts")(session)
    dump = session.wait_for(lambda dump: settings_text(dump, "settings.layoutCount") == "2 saved layouts")
    session.click(widget(dump, "settings", "settings.forgetAll")["geometry"])


def check_from_settings(session):
    open_settings(session)
    dump = session.wait_for(lambda dump: widget(dump, "settings", "settings.checkForUpdates") is not None)
    session.click(widget(dump, "settings", "settings.checkForUpdates")["geometry"])


def type_defaults(session):
    """Types an account name with spaces around it into the Defaults tab."""
    open_settings_tab("Defaults")(session)
    dump = session.wait_for(lambda dump: widget(dump, "settings", "settings.accountName.savings") is not None)
    session.click(widget(dump, "settings", "settings.accountName.savings")["geometry"])
    time.sleep(0.3)
    session.type("  Assets:Bank:Holiday  ")
def sidebar_row(dump, name):
    main = window(dump, "main")
    if main is None:
        return None
    return next((entry for entry in main["widgets"]
                 if entry["objectName"] == "sidebar.row" and entry["accessibleName"].startswith(name + ",")), None)


def click_sidebar_row(session, name):
    session.click(sidebar_row(session.wait_for(lambda dump: sidebar_row(dump, name) is not None), name)["geometry"])


def transaction_rows(dump):
    list_entry = widget(dump, "main", "detail.transactions")
    return [] if list_entry is None else list_entry.get("items", [])


def click_row_in_view(session, position):
    """Clicks the list's row at `position`, wheeling the results down until it is inside them."""
    for _ in range(20):
        session.wait_for(lambda dump: transaction_rows(dump) and widget(dump, "main", "detail.results"))
        session.settle()
        dump = session.dump()
        row = transaction_rows(dump)[position]
        results = widget(dump, "main", "detail.results")["geometry"]
        x, y, width, height = row["geometry"]
        if y + height <= results[1] + results[3] - 4:
            session.click(row["geometry"])
            return
        xdotool("mousemove", str(results[0] + results[2] // 2), str(results[1] + results[3] // 2), "click", "5")
        time.sleep(0.4)


def edit_last_row(session):
    select_statement("broken.csv")(session)
    session.wait_for(transaction_rows)
    click_row_in_view(session, -1)
    time.sleep(0.3)
    session.key("Return")


def save_edited_amount(session):
    edit_last_row(session)
    session.wait_for(lambda dump: widget(dump, "main", "edit.amount") is not None)
    session.key("Tab", "Tab", "ctrl+a")
    session.type("2.00")
    session.key("Return")


def widget_shown(object_name):
    return lambda dump: widget(dump, "main", object_name) is not None


def edited_and_balanced(dump):
    rows = transaction_rows(dump)
    return (review_shows("detail.balancedBadge", "Balanced")(dump) and rows
            and rows[-1]["accessibleText"].endswith(", edited"))


def open_scan(session):
    click_sidebar_row(session, SCANNED_STATEMENT)


def scan_pane_reading(dump):
    files = (dump.get("model") or {}).get("files", [])
    running = any(entry["name"] == SCANNED_STATEMENT and entry["phase"] == "running" for entry in files)
    return running and widget(dump, "main", "sidebar.cancelFile.detail") is not None and any(
        (entry.get("text") or "").startswith(("Page ", "Scanned page ")) for entry in window(dump, "main")["widgets"])


def search_nothing(session):
    select_statement("balanced.csv")(session)
    session.click(widget(session.wait_for(widget_shown("detail.search")), "main", "detail.search")["geometry"])
    session.type("zzz")


def sort_newest_first(session):
    select_statement("balanced.csv")(session)
    dump = session.wait_for(lambda dump: any(entry["accessibleName"] == "Sort by date"
                                             for entry in window(dump, "main")["widgets"]))
    heading = next(entry for entry in window(dump, "main")["widgets"] if entry["accessibleName"] == "Sort by date")
    session.click(heading["geometry"])
    time.sleep(0.4)
    session.click(heading["geometry"])


def cancel_scan(session):
    open_scan(session)
    cancel = widget(session.wait_for(widget_shown("sidebar.cancelFile.detail")), "main", "sidebar.cancelFile.detail")
    session.click(cancel["geometry"])


def open_empty(session):
    click_sidebar_row(session, "empty.csv")


def statuses_shown(expected):
    return lambda dump: [entry["accessibleName"] for entry in window(dump, "main")["widgets"]
                         if entry["objectName"] == "sidebar.row"] == expected


TWO_STATUSES = ["balanced.csv, balanced", "broken.csv, doesn't add up"]


def export_one(session):
    """Selects balanced.csv and presses Ctrl+E."""
    select_statement("balanced.csv")(session)
    time.sleep(0.5)
    session.key("ctrl+e")


def export_all(session):
    """Once both statements are read, Ctrl+Shift+E (a click first gives the window the keyboard)."""
    dump = session.wait_for(statuses_shown(TWO_STATUSES))
    session.click(widget(dump, "main", "footer.privacy")["geometry"])
    time.sleep(0.5)
    session.key("ctrl+shift+e")


def sheet_shows(object_name, text=None):
    def reached(dump):
        found = widget(dump, "export.sheet", object_name)
        return found is not None and found.get("visible", True) and (text is None or found.get("text") == text)
    return reached


def export_all_into(make_folder):
    """Export All, "Export Anyway", then the folder `make_folder()` typed into the folder panel."""
    def drive(session):
        export_all(session)
        session.wait_for(sheet_shows("export.confirm", "Export Anyway\u2026"))
        time.sleep(0.5)
        session.key("Return")
        session.wait_for(window_shown("export.unbalancedAlert"))
        time.sleep(0.5)
        session.key("Return")
        session.wait_for(window_shown("export.folderPanel"))
        time.sleep(1)
        session.key("ctrl+a")
        session.type(make_folder())
        time.sleep(0.5)
        session.key("Return")
    return drive


def empty_folder():
    folder = os.path.join(tempfile.mkdtemp(prefix="export."), "Exports")
    os.mkdir(folder)
    return folder


def folder_with_taken_names():
    """A folder where each export's name is already a folder, so every write fails."""
    folder = empty_folder()
    for name in ("balanced.csv", "broken.csv"):
        os.mkdir(os.path.join(folder, name))
    return folder


def pick_format(session, name):
    """Opens the export sheet's format picker and clicks the entry `name`; True once it shows."""
    picker = widget(session.dump(), "export.sheet", "export.format")
    if picker is None:
        return False
    session.click(picker["geometry"])
    dump = session.wait_for(lambda dump: any(item["geometry"] for item in
                                             (widget(dump, "export.sheet", "export.format") or {}).get("items", [])))
    if dump is None:
        return False
    entry = next((item for item in widget(dump, "export.sheet", "export.format")["items"] if item["text"] == name), None)
    if entry is None or entry["geometry"] is None:
        return False
    session.click(entry["geometry"])
    return session.wait_for(lambda dump: (widget(dump, "export.sheet", "export.format") or {}).get("text") == name) \
        is not None


def export_card(session):
    """Selects the card statement and presses Ctrl+E."""
    dump = session.wait_for(lambda dump: (sidebar_row(dump, CARD_STATEMENT) or {}).get("accessibleName", "")
                            .endswith("can't check totals"))
    session.click(sidebar_row(dump, CARD_STATEMENT)["geometry"])
    time.sleep(0.5)
    session.key("ctrl+e")


def export_all_with_card(session):
    """Export All of the card statement and balanced.csv once both are read."""
    dump = session.wait_for(statuses_shown([f"{CARD_STATEMENT}, can't check totals", "balanced.csv, balanced"]))
    session.click(widget(dump, "main", "footer.privacy")["geometry"])
    time.sleep(0.5)
    session.key("ctrl+shift+e")


def missing_notice_shown(dump):
    notice = (dump.get("model") or {}).get("notice") or ""
    return notice_shown(dump) and notice == "\u2068gone.pdf\u2069 can't be found, so it was skipped."


def at_smallest_size(name, scrolled=False):
    """Once the statement `name` is read, selects it and makes the main window as small as it goes;
    `scrolled`: then turns the wheel over the pane until its options row shows."""
    def drive(session):
        read = ("balanced", "doesn't add up", "can't check totals")
        dump = session.wait_for(lambda dump: (sidebar_row(dump, name) or {}).get("accessibleName", "").endswith(read))
        session.click(sidebar_row(dump, name)["geometry"])
        time.sleep(0.5)
        xdotool("search", "--onlyvisible", "--name", "^Mirovan$", "windowsize", "%@", "880", "560")
        if scrolled:
            results = widget(session.wait_for(lambda dump: window(dump, "main")["geometry"][2:] == [880, 560]),
                             "main", "detail.results")
            x, y, width, _ = results["geometry"]
            xdotool("mousemove", str(x + width // 2), str(y + 30), "click", "--repeat", "3", "5")
    return drive


def pane_offset(dump):
    """How far down the review pane is scrolled, in pixels."""
    return widget(dump, "main", "detail.results")["geometry"][1] - \
        widget(dump, "main", "detail.resultsContent")["geometry"][1]


def wheel_at(x, y, button):
    """One click of the wheel `button` (4 up, 5 down) with the pointer at (x, y), as a mouse sends it
    to the widget under the pointer."""
    xdotool("mousemove", str(x), str(y), "click", button)


def scroll_into_view(session, object_name):
    """Turns the wheel over the review pane's left margin, where no control is, until the widget
    `object_name` lies in the middle half of the pane; the dump then, or None."""
    def shown(dump):
        return widget(dump, "main", object_name) and widget(dump, "main", "detail.resultsContent")

    for _ in range(20):
        dump = session.wait_for(shown)
        if dump is None:
            return None
        x, y, width, height = widget(dump, "main", "detail.results")["geometry"]
        _, top, _, tall = widget(dump, "main", object_name)["geometry"]
        centre = top + tall // 2
        if y + height // 4 <= centre <= y + height * 3 // 4:
            return dump
        before = pane_offset(dump)
        wheel_at(x + 8, y + height // 2, "5" if centre > y + height // 2 else "4")
        if session.wait_for(lambda dump: shown(dump) and pane_offset(dump) != before) is None:
            return None
    return None


def smallest_review_of(title):
    """The main window at 880x560 showing the review of the statement titled `title`."""
    def reached(dump):
        main = window(dump, "main")
        return (main is not None and main["geometry"][2:] == [880, 560]
                and review_shows("", title)(dump) and widget(dump, "main", "detail.cardStatement") is not None)
    return reached


def select_markup_statement(session):
    dump = session.wait_for(lambda dump: (sidebar_row(dump, MARKUP_STATEMENT) or {}).get("accessibleName", "")
                            .endswith("doesn't add up"))
    session.click(sidebar_row(dump, MARKUP_STATEMENT)["geometry"])


def select_once_read(name, status):
    """Clicks the sidebar row of `name` once it shows `status`."""
    def drive(session):
        dump = session.wait_for(lambda dump: (sidebar_row(dump, name) or {}).get("accessibleName", "")
                                .endswith(status))
        session.click(sidebar_row(dump, name)["geometry"])
    return drive


def markup_drawn_as_text(dump):
    """The review of the markup statement: its title, column and issue drawn as plain text."""
    labels = [entry for entry in window(dump, "main")["widgets"] if "textFormat" in entry]
    shown = {entry["text"] for entry in labels}
    return (MARKUP_STATEMENT in shown and "<i>Description</i>" in shown
            and all(entry["textFormat"] == "plain" for entry in labels))


def open_panel_with_folder(session):
    """Ctrl+O, then the path of the statements' folder typed into the open panel's name field."""
    folder = os.path.dirname(session.process.args[1])
    session.click(widget(session.wait_for(main_window_shown), "main", "footer.privacy")["geometry"])
    time.sleep(0.5)
    session.key("ctrl+o")
    session.wait_for(window_shown("openPanel"))
    time.sleep(1)
    session.type(folder)


def folder_typed(dump):
    name = widget(dump, "openPanel", "fileNameEdit")
    accept = [entry for entry in (window(dump, "openPanel") or {"widgets": []})["widgets"]
              if entry["class"] == "QPushButton" and entry["text"] == "Add"]
    return name is not None and name["text"].endswith("statements") and accept and accept[0]["enabled"]


def open_confirmation(session):
    export_all(session)
    session.wait_for(sheet_shows("export.confirm", "Export Anyway\u2026"))
    time.sleep(0.5)
    session.key("Return")


HEBREW_NOTES = "\u05d3\u05d5\u05d7 notes.docx"


def hebrew_notice_shown(dump):
    notice = (dump.get("model") or {}).get("notice") or ""
    return notice_shown(dump) and notice.startswith("\u2068" + HEBREW_NOTES + "\u2069 isn't a PDF")


THREE_WITH_QUIET = ["balanced.csv, balanced", "broken.csv, doesn't add up", "quiet.csv, balanced"]


def export_all_with_quiet(session):
    """Export All of three statements, one without transactions."""
    dump = session.wait_for(statuses_shown(THREE_WITH_QUIET))
    session.click(widget(dump, "main", "footer.privacy")["geometry"])
    time.sleep(0.5)
    session.key("ctrl+shift+e")


def confirm_with_quiet(session):
    export_all_with_quiet(session)
    session.wait_for(sheet_shows("export.leftOut"))
    time.sleep(0.5)
    session.key("Return")


def many_duplicates(session):
    """A later launch hands in a folder of 45 copies of the listed statement: more lines than fit."""
    dump = session.wait_for(lambda dump: (sidebar_row(dump, "balanced.csv") or {}).get("accessibleName", "")
                            .endswith("balanced"))
    source = os.path.join(os.path.dirname(session.process.args[1]), "balanced.csv")
    folder = tempfile.mkdtemp(prefix="copies.")
    for copy in range(45):
        shutil.copyfile(source, os.path.join(folder, f"copy {copy}.csv"))
    if dump is not None:
        session.launch_again(folder)


def many_duplicates_shown(dump):
    notice = (dump.get("model") or {}).get("notice") or ""
    return notice_shown(dump) and notice.count("\n") == 44


def select_two_then_add(session):
    """Ctrl-clicks two rows, then a later launch adds another statement: it is highlighted alone."""
    for name in ("balanced.csv", "broken.csv"):
        dump = session.wait_for(lambda dump: sidebar_row(dump, name) is not None)
        row = sidebar_row(dump, name)["geometry"]
        x, y, width, height = row
        if name == "balanced.csv":
            xdotool("mousemove", str(x + width // 2), str(y + height // 2), "click", "1")
        else:
            xdotool("mousemove", str(x + width // 2), str(y + height // 2), "keydown", "ctrl", "click", "1",
                    "keyup", "ctrl")
        time.sleep(0.5)
    session.launch_again(os.path.join(os.path.dirname(session.process.args[1]), "nobalance.csv"))


def only_added_highlighted(dump):
    files = (dump.get("model") or {}).get("files", [])
    rows = [entry for entry in (window(dump, "main") or {"widgets": []})["widgets"] if entry["objectName"] == "sidebar.files"]
    selected = [item["accessibleText"] for row in rows for item in row.get("items", []) if item.get("selected")]
    return len(files) == 3 and selected in (["nobalance.csv, reading"], ["nobalance.csv, can't check totals"])


def open_panel_folder_selected(session):
    """Ctrl+O, a folder holding a "Statements" folder typed with a final "/", then "Statements" clicked
    until the list shows it selected."""
    folder = tempfile.mkdtemp(prefix="choose.")
    os.mkdir(os.path.join(folder, "Statements"))
    shutil.copy(session.process.args[1], os.path.join(folder, "Statements"))
    session.click(widget(session.wait_for(main_window_shown), "main", "footer.privacy")["geometry"])
    time.sleep(0.5)
    session.key("ctrl+o")
    session.wait_for(window_shown("openPanel"))
    time.sleep(1)
    session.type(folder + "/")
    time.sleep(0.5)
    session.key("Return")
    for _ in range(3):
        dump = session.wait_for(lambda dump: panel_entry(dump, "Statements") is not None)
        if dump is None:
            return
        session.click(panel_entry(dump, "Statements")["geometry"])
        time.sleep(1)
        if (panel_entry(session.dump(), "Statements") or {}).get("selected"):
            return


def panel_entry(dump, name):
    items = [item for view in ("listView", "treeView")
             for item in (widget(dump, "openPanel", view) or {}).get("items", [])]
    return next((item for item in items if item["text"].split("\t")[0] == name and item["geometry"]), None)


def folder_selected_with_add(dump):
    entry = panel_entry(dump, "Statements")
    accept = [item for item in (window(dump, "openPanel") or {"widgets": []})["widgets"]
              if item["class"] == "QPushButton" and item["text"] in ("Add", "Open")]
    return entry is not None and entry.get("selected") and [item["text"] for item in accept] == ["Add"]


def folder_entered(session):
    """The folder "Statements" selected in the open panel, then Return, which goes into it."""
    open_panel_folder_selected(session)
    session.key("Return")


def browsed_folder_with_add(dump):
    """The open panel inside "Statements" with nothing selected, and "Add" enabled for the folder."""
    entry = panel_entry(dump, "balanced.csv")
    accept = [item for item in (window(dump, "openPanel") or {"widgets": []})["widgets"]
              if item["class"] == "QPushButton" and item["text"] == "Add"]
    return entry is not None and not entry.get("selected") and accept and accept[0]["enabled"]


def date_order_wheeled(session):
    """The German export in the smallest window, then the wheel turned down over "Date order"."""
    at_smallest_size(GERMAN_STATEMENT)(session)
    session.wait_for(smallest_review_of(GERMAN_STATEMENT))
    dump = scroll_into_view(session, "detail.dateOrder")
    if dump is None:
        return
    before = pane_offset(dump)
    x, y, width, height = widget(dump, "main", "detail.dateOrder")["geometry"]
    wheel_at(x + width // 2, y + height // 2, "5")
    session.wait_for(lambda dump: pane_offset(dump) != before)


def cards_scrolled(session):
    """The eight columns in the smallest window, then Shift and the wheel over the cards, twice."""
    at_smallest_size(EIGHT_COLUMNS)(session)
    dump = session.wait_for(lambda dump: smallest_review_of(EIGHT_COLUMNS)(dump)
                            and widget(dump, "main", "detail.columns.cards"))
    session.settle()
    x, y, width, height = widget(session.dump(), "main", "detail.columns.cards")["geometry"]
    xdotool("mousemove", str(x + width // 2), str(y + height // 2))
    time.sleep(0.3)
    xdotool("keydown", "shift", "click", "5", "click", "5", "keyup", "shift")


def both_fades_shown(dump):
    return (smallest_review_of(EIGHT_COLUMNS)(dump) and widget(dump, "main", "detail.columns.moreLeft") is not None
            and widget(dump, "main", "detail.columns.moreRight") is not None)


def screen_size(state_screen):
    width, height, _ = state_screen.split("x")
    return int(width), int(height)


def within_screen(dump, window_name, size):
    """The window `window_name` shows, whole, on a screen of `size` (width, height)."""
    found = window(dump, window_name)
    if found is None:
        return False
    x, y, width, height = found["geometry"]
    return x >= 0 and y >= 0 and x + width <= size[0] and y + height <= size[1]


def shown_in(dump, window_name, object_name, area_name=None):
    """The widget lies whole inside the window, or inside the widget `area_name` of it."""
    entry = widget(dump, window_name, object_name)
    area = window(dump, window_name) if area_name is None else widget(dump, window_name, area_name)
    if entry is None or area is None or not entry.get("visible", True):
        return False
    x, y, width, height = entry["geometry"]
    ax, ay, aw, ah = area["geometry"]
    return ax <= x and ay <= y and x + width <= ax + aw and y + height <= ay + ah


def review_of(name, status):
    """The statement `name` shows `status` in the sidebar and its review is on screen."""
    return lambda dump: ((sidebar_row(dump, name) or {}).get("accessibleName", "").endswith(status)
                         and widget(dump, "main", "detail.totals") is not None)


def business_reviewed_small(dump):
    rows = transaction_rows(dump)
    return (review_of(BUSINESS_STATEMENT, "doesn't add up")(dump) and rows
            and within_screen(dump, "main", screen_size(SMALL_SCREEN)))


def search_from_keyboard(session):
    """The business statement in the small window, then Ctrl+F."""
    select_once_read(BUSINESS_STATEMENT, "doesn't add up")(session)
    session.wait_for(business_reviewed_small)
    session.settle()
    session.key("ctrl+f")


def search_field_shown(dump):
    return (dump.get("focus") == "detail.search"
            and shown_in(dump, "main", "detail.search", "detail.results"))


def export_selected(name, status):
    def drive(session):
        select_once_read(name, status)(session)
        session.wait_for(review_of(name, status))
        time.sleep(0.5)
        session.key("ctrl+e")
    return drive


def sheet_on_screen(size):
    return lambda dump: (sheet_shows("export.confirm")(dump) and within_screen(dump, "export.sheet", size)
                         and shown_in(dump, "export.sheet", "export.confirm")
                         and shown_in(dump, "export.sheet", "export.hint"))


def edit_client_adler(session):
    """Edits Client Adler's 2,000.00 to 200.00."""
    select_once_read(CLIENTS_STATEMENT, "balanced")(session)
    dump = session.wait_for(transaction_rows)
    position = next(index for index, row in enumerate(transaction_rows(dump))
                    if "Client Adler" in row["accessibleText"])
    click_row_in_view(session, position)
    time.sleep(0.3)
    session.key("Return")
    session.wait_for(widget_shown("edit.amount"))
    session.key("Tab", "Tab", "ctrl+a")
    session.type("200.00")
    session.key("Return")


STATES = [
    State("01-empty-window", (), nothing_to_do, main_window_shown),
    State("02-sidebar-reading", (SCANNED_STATEMENT,), nothing_to_do, reading_progress_shown),
    State("03-sidebar-statuses", ("balanced.csv", "broken.csv", "nobalance.csv"), nothing_to_do,
          three_statuses_shown),
    State("04-acknowledgements", (), open_acknowledgements, window_shown("acknowledgements")),
    State("05-empty-state", (), nothing_to_do, main_window_shown),
    State("06-notice", ("notes.docx",), nothing_to_do, notice_shown),
    State("07-remove-all", ("Checking March 2024.csv", "Card April 2024.csv"), click_remove_all,
          window_shown("confirm.removeAll")),
    State("08-about", (), open_about, window_shown("about")),
    State("09-first-run", (), nothing_to_do, first_run_sheet_focused, onboarded=False),
    State("10-review-balanced", ("balanced.csv", "broken.csv", "nobalance.csv"), select_statement("balanced.csv"),
          review_shows("detail.balancedBadge", "Balanced")),
    State("11-review-broken", ("balanced.csv", "broken.csv", "nobalance.csv"), select_statement("broken.csv"),
          review_shows("detail.difference", "Doesn't add up")),
    State("12-review-cant-check", ("balanced.csv", "broken.csv", "nobalance.csv"),
          select_statement("nobalance.csv"), review_shows("detail.cantCheckBadge", "Can't check")),
    State("13-review-editing", ("balanced.csv", "broken.csv", "nobalance.csv"), edit_last_row,
          widget_shown("edit.date")),
    State("14-review-edited", ("balanced.csv", "broken.csv", "nobalance.csv"), save_edited_amount,
          edited_and_balanced),
    State("15-review-reading", (SCANNED_STATEMENT,), open_scan, scan_pane_reading),
    State("16-review-search", ("balanced.csv", "broken.csv", "nobalance.csv"), search_nothing,
          review_shows("", "No transactions match \u201c\u2068zzz\u2069\u201d.")),
    State("17-review-sorted", ("balanced.csv", "broken.csv", "nobalance.csv"), sort_newest_first,
          review_shows("detail.sort", "Date, newest first")),
    State("18-detail-cancelled", (SCANNED_STATEMENT,), cancel_scan,
          review_shows("", f"Reading \u2068{SCANNED_STATEMENT}\u2069 was cancelled.")),
    State("19-detail-error", ("empty.csv",), open_empty, widget_shown("detail.error")),
    State("27-settings-general", (), open_settings_tab("General"), settings_tab_shown("General")),
    State("28-settings-defaults", (), type_defaults,
          lambda dump: settings_text(dump, "settings.accountName.savings") == "  Assets:Bank:Holiday  "),
    State("29-settings-layouts", (), open_settings_tab("Layouts"),
          lambda dump: layout_rows(dump) == ["Balance \u00b7 Date \u00b7 Amount", "Date \u00b7 Description \u00b7 Amount"]
          and settings_text(dump, "settings.layoutCount") == "2 saved layouts", layouts=TWO_LAYOUTS),
    State("30-settings-layouts-empty", (), open_settings_tab("Layouts"),
          lambda dump: settings_text(dump, "settings.layoutCount") == "0 saved layouts"),
    State("31-settings-forget-all", (), click_forget_all, window_shown("settings.confirmForgetAll"),
          layouts=TWO_LAYOUTS),
    State("32-settings-check-for-updates", (), check_from_settings, window_shown("updates.message")),
    # A stored format that is no entry leaves the picker empty; a stored name shows as stored.
    State("33-settings-unknown-format", (), open_settings_tab("Defaults"),
          lambda dump: settings_tab_shown("Defaults")(dump) and settings_text(dump, "settings.defaultFormat") == "",
          settings="defaults.exportFormat=pdf\ndefaults.accountName.card=Liabilities:Visa\n"),
    State("20-export-csv", ("balanced.csv", "broken.csv", "nobalance.csv"), export_one,
          sheet_shows("export.hint", "Saves as \u2068balanced.csv\u2069")),
    State("21-export-all", ("balanced.csv", "broken.csv"), export_all,
          sheet_shows("export.confirm", "Export Anyway\u2026")),
    State("22-export-qbo", ("balanced.csv", "broken.csv", "nobalance.csv"), export_one,
          sheet_shows("export.hint", "Saves as \u2068balanced.qbo\u2069"), settings="defaults.exportFormat=qbo\n"),
    State("23-export-beancount", ("balanced.csv", "broken.csv", "nobalance.csv"), export_one,
          sheet_shows("export.hint", "Saves as \u2068balanced.beancount\u2069"),
          settings="defaults.exportFormat=beancount\n"),
    State("24-export-confirm", ("balanced.csv", "broken.csv"), open_confirmation,
          window_shown("export.unbalancedAlert")),
    State("25-export-finished", ("balanced.csv", "broken.csv"), export_all_into(empty_folder),
          sheet_shows("export.doneTitle")),
    State("26-export-error", ("balanced.csv", "broken.csv"), export_all_into(folder_with_taken_names),
          sheet_shows("export.message")),
    State("34-export-card", (CARD_STATEMENT, "balanced.csv"), export_card,
          sheet_shows("export.accountType", "Credit card"), settings="defaults.exportFormat=ofx\n"),
    State("35-review-markup", (MARKUP_STATEMENT,), select_markup_statement, markup_drawn_as_text),
    State("36-open-folder", ("balanced.csv",), open_panel_with_folder, folder_typed),
    State("37-smallest-eight-columns", (EIGHT_COLUMNS,), at_smallest_size(EIGHT_COLUMNS),
          smallest_review_of(EIGHT_COLUMNS)),
    State("38-smallest-card", (CARD_STATEMENT,), at_smallest_size(CARD_STATEMENT, scrolled=True),
          smallest_review_of(CARD_STATEMENT)),
    State("39-notice-hebrew-name", (HEBREW_NOTES,), nothing_to_do, hebrew_notice_shown),
    State("40-notice-many-duplicates", ("balanced.csv",), many_duplicates, many_duplicates_shown),
    State("41-export-all-left-out", ("balanced.csv", "broken.csv", "quiet.csv"), export_all_with_quiet,
          sheet_shows("export.leftOut")),
    State("42-export-confirm-left-out", ("balanced.csv", "broken.csv", "quiet.csv"), confirm_with_quiet,
          window_shown("export.unbalancedAlert")),
    State("43-sidebar-added-alone", ("balanced.csv", "broken.csv"), select_two_then_add, only_added_highlighted),
    State("44-open-folder-selected", ("balanced.csv",), open_panel_folder_selected, folder_selected_with_add),
    State("45-columns-scrolled", (EIGHT_COLUMNS,), cards_scrolled, both_fades_shown),
    State("46-open-folder-entered", ("balanced.csv",), folder_entered, browsed_folder_with_add),
    State("47-date-order-wheeled", (GERMAN_STATEMENT,), date_order_wheeled,
          lambda dump: smallest_review_of(GERMAN_STATEMENT)(dump)
          and review_shows("detail.dateOrder", "Day/Month")(dump) and pane_offset(dump) > 0),
    State("48-review-line-left-out", (LEFT_OUT_STATEMENT,), select_once_read(LEFT_OUT_STATEMENT, "doesn't add up"),
          review_shows("detail.difference", "Off by -4.50")),
    State("49-review-one-line", (ONE_LINE_STATEMENT,), select_once_read(ONE_LINE_STATEMENT, "can't check totals"),
          review_shows("detail.cantCheckBadge", "Can't check")),
    # Issue 81: money to its last printed decimal, and the figures of the lines as shown.
    State("50-review-dinar", (DINAR_STATEMENT,), select_once_read(DINAR_STATEMENT, "balanced"),
          lambda dump: review_of(DINAR_STATEMENT, "balanced")(dump)
          and any(row["accessibleText"].endswith("amount -2.805, balance 993.070")
                  for row in transaction_rows(dump))),
    State("51-review-edited-unbalanced", (CLIENTS_STATEMENT,), edit_client_adler,
          review_shows("detail.difference", "Off by 1,800.00")),
    # Issue 81: a 1024 x 600 screen, a 15-point font, a dark colour scheme.
    State("52-small-large-font-review", (BUSINESS_STATEMENT,),
          select_once_read(BUSINESS_STATEMENT, "doesn't add up"), business_reviewed_small,
          screen=SMALL_SCREEN, look=LARGE_FONT),
    State("53-small-large-font-search", (BUSINESS_STATEMENT,), search_from_keyboard, search_field_shown,
          screen=SMALL_SCREEN, look=LARGE_FONT),
    State("54-small-large-font-export", ("broken.csv",), export_selected("broken.csv", "doesn't add up"),
          sheet_on_screen(screen_size(SMALL_SCREEN)), screen=SMALL_SCREEN, look=LARGE_FONT),
    State("55-small-large-font-settings", (), open_settings_tab("Defaults"),
          lambda dump: settings_tab_shown("Defaults")(dump)
          and within_screen(dump, "settings", screen_size(SMALL_SCREEN)),
          screen=SMALL_SCREEN, look=LARGE_FONT),
    State("56-dark-review", ("balanced.csv", "broken.csv", "nobalance.csv"), select_statement("broken.csv"),
          review_shows("detail.difference", "Doesn't add up"), look=DARK),
    State("57-dark-export", ("balanced.csv", "broken.csv", "nobalance.csv"), export_one,
          sheet_shows("export.hint", "Saves as \u2068balanced.csv\u2069"), look=DARK),
    State("58-dark-settings-defaults", (), open_settings_tab("Defaults"), settings_tab_shown("Defaults"),
          look=DARK),
    # Issue 78: Export All names its card statements; a file that is gone.
    State("59-export-all-card-note", (CARD_STATEMENT, "balanced.csv"), export_all_with_card,
          sheet_shows("export.cardNote")),
    State("60-notice-missing-file", ("gone.pdf",), nothing_to_do, missing_notice_shown),
]


def take(state, mirovan, directory, work):
    """Runs inside Xvfb: brings mirovan to the state and saves the screen; True when reached."""
    home = tempfile.mkdtemp(prefix=state.name + ".", dir=work)
    settings = None
    if state.onboarded or state.settings:
        settings = f"[General]\nonboarding.done={str(state.onboarded).lower()}\n{state.settings}"
    make_home(home, settings)
    if state.layouts is not None:
        write_layouts(home, state.layouts)
    session = start(mirovan, home, [os.path.join(work, "statements", name) for name in state.files], state.look)
    process = session.process
    try:
        if session.wait_for(main_window_shown) is None:
            print(f"{state.name}: the main window did not show", file=sys.stderr)
            return False
        state.drive(session)
        if session.wait_for(state.reached) is None:
            print(f"{state.name}: not reached within {WAIT_SECONDS} s", file=sys.stderr)
            return False
        session.settle()
        shutil.copyfile(session.dump_path, os.path.join(directory, state.name + ".json"))
        subprocess.run(["import", "-window", "root", os.path.join(directory, state.name + ".png")], check=True)
        return True
    finally:
        process.terminate()
        try:
            process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


def write_statements(work, mirovan=None):
    """Writes the CSV statements, and with the program's path also the scanned one (its generator
    is built beside the program)."""
    folder = os.path.join(work, "statements")
    os.mkdir(folder)
    for name, text in STATEMENTS.items():
        with open(os.path.join(folder, name), "w", encoding="utf-8") as stream:
            stream.write(text)
    if mirovan is None:
        return
    generator = os.path.join(os.path.dirname(os.path.dirname(mirovan)), "tests", "write_scanned_statement")
    subprocess.run([generator, os.path.join(folder, SCANNED_STATEMENT)], check=True)


def main():
    if len(sys.argv) == 6 and sys.argv[1] == "--inside":
        _, _, name, mirovan, directory, work = sys.argv
        state = next(state for state in STATES if state.name == name)
        return 0 if take(state, mirovan, directory, work) else 1

    mirovan, directory = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    os.makedirs(directory, exist_ok=True)
    failed = []
    with tempfile.TemporaryDirectory(prefix="mirovan-screenshots.") as work:
        write_statements(work, mirovan)
        for state in STATES:
            status = subprocess.run(["xvfb-run", "-a", "-s", f"-screen 0 {state.screen}", "/usr/bin/python3",
                                     os.path.abspath(__file__), "--inside", state.name, mirovan, directory,
                                     work]).returncode
            if status == 0:
                print(f"{state.name}.png")
            else:
                failed.append(state.name)
    if failed:
        print("states not reached: " + ", ".join(failed), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
