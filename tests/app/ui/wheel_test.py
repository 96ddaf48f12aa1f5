"""Run inside xvfb-run: starts mirovan with a statement of eight columns, selects it and makes the
window as small as it goes, so the column cards do not fit their row. With the pointer resting on the
cards, the upright wheel scrolls the review pane and leaves the cards where they are, turn after turn
(issue 58: the cards took the wheel and kept it); Shift with the wheel, and the sideways wheel, move
the cards instead.

Then, in a new start with a German bank's export in the smallest window, the wheel turned down and up
over each picker of the pane (Date order, Decimal separator, Sort) scrolls the pane and changes
neither the picker nor a line (issue 70: one turn over Date order read the statement months first,
and at the end of a picker's list the wheel stopped scrolling); a picker clicked first, and so
focused, still answers the wheel."""

import os
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "scripts"))
import screenshots  # noqa: E402

NAME = screenshots.EIGHT_COLUMNS


def place(dump, object_name):
    """The screen position (x, y) of the widget's top left corner; None when it is not shown."""
    entry = screenshots.widget(dump, "main", object_name)
    return None if entry is None else tuple(entry["geometry"][:2])


def point_at_cards(dump):
    x, y, width, height = screenshots.widget(dump, "main", "detail.columns.cards")["geometry"]
    screenshots.xdotool("mousemove", str(x + width // 2), str(y + height // 2))
    time.sleep(0.3)


def turn(session, button, modifier=None):
    """One click of the wheel `button` (4 up, 5 down, 6 left, 7 right) where the pointer is; the dump once
    it has taken the turn in."""
    before = session.dump()
    if modifier:
        screenshots.xdotool("keydown", modifier, "click", button, "keyup", modifier)
    else:
        screenshots.xdotool("click", button)
    session.wait_for(lambda dump: dump != before)
    session.settle()
    return session.dump()


# Each picker of the pane, the text it shows for the German export, and the turn that changes it once
# it has the focus with the text it then shows.
PICKERS = (
    ("detail.dateOrder", "Day/Month", "5", "Month/Day"),
    ("detail.decimal", "1.234,56 (comma)", "4", "1,234.56 (point)"),
    ("detail.sort", "Statement order", "5", "Date, oldest first"),
)


def picker_text(dump, object_name):
    return (screenshots.widget(dump, "main", object_name) or {}).get("text")


def lines(dump):
    """The transactions as a screen reader reads them: dates, descriptions, amounts and balances."""
    return [item["accessibleText"] for item in screenshots.transaction_rows(dump)]


def turn_over_picker(session, object_name, button):
    """One click of the wheel `button` with the pointer on the picker; the dumps before and after."""
    before = session.dump()
    x, y, width, height = screenshots.widget(before, "main", object_name)["geometry"]
    screenshots.wheel_at(x + width // 2, y + height // 2, button)
    session.wait_for(lambda dump: screenshots.pane_offset(dump) != screenshots.pane_offset(before)
                     or picker_text(dump, object_name) != picker_text(before, object_name))
    session.settle()
    return before, session.dump()


def popup_open(dump):
    return any(entry["class"] == "QComboBoxPrivateContainer" for entry in dump["windows"])


def idle(dump):
    """No statement is waiting to be read or being read."""
    return all(entry["phase"] not in ("queued", "running") for entry in (dump.get("model") or {}).get("files", []))


def focus_by_click(session, object_name):
    """Clicks the picker, which opens its list, and closes the list with Escape; True once the picker
    has the focus."""
    if screenshots.scroll_into_view(session, object_name) is None:
        return False
    # On a busy machine the pane may still be laying out, and a list just shown may not have the
    # keyboard yet: wait for both to be still before clicking and before Escape, and try a second
    # time when a click or the Escape went to the pane before it was ready.
    for _ in range(2):
        # A picker just changed may have the statement read again, and the pane laid out anew.
        session.wait_for(idle)
        session.settle()
        if popup_open(session.dump()):
            session.key("Escape")
            session.wait_for(lambda dump: not popup_open(dump))
            session.settle()
        session.click(screenshots.widget(session.dump(), "main", object_name)["geometry"])
        if session.wait_for(popup_open) is None:
            continue
        session.settle()
        session.key("Escape")
        if session.wait_for(lambda dump: not popup_open(dump) and dump.get("focus") == object_name) is not None:
            return True
    return False


def check_pickers(mirovan, work, problems):
    """The wheel over each picker of the pane scrolls the pane until the user focuses the picker."""
    name = screenshots.GERMAN_STATEMENT
    home = os.path.join(work, "pickers-home")
    screenshots.make_home(home, screenshots.ONBOARDED)
    session = screenshots.start(mirovan, home, [os.path.join(work, "statements", name)])
    try:
        screenshots.at_smallest_size(name)(session)
        if session.wait_for(screenshots.smallest_review_of(name)) is None:
            problems.append("the German export did not show in the smallest window")
            return
        for object_name, shown, _, _ in PICKERS:
            if screenshots.scroll_into_view(session, object_name) is None:
                problems.append(f"{object_name} could not be scrolled into the pane")
                continue
            for button, direction in (("5", "down"), ("4", "up")):
                before, after = turn_over_picker(session, object_name, button)
                moved = screenshots.pane_offset(after) - screenshots.pane_offset(before)
                if (moved > 0) != (direction == "down") or moved == 0:
                    problems.append(f"the wheel {direction} over {object_name} did not scroll the pane ({moved} px)")
                if picker_text(after, object_name) != shown:
                    problems.append(f"the wheel {direction} over {object_name} changed it to "
                                    f"{picker_text(after, object_name)!r}")
                if lines(after) != lines(before):
                    problems.append(f"the wheel {direction} over {object_name} changed the lines: {lines(after)}")

        for object_name, _, button, changed in PICKERS:
            if not focus_by_click(session, object_name):
                problems.append(f"a click and Escape did not leave the focus on {object_name} (it is on "
                                f"{session.dump().get('focus')!r})")
                continue
            x, y, width, height = screenshots.widget(session.dump(), "main", object_name)["geometry"]
            screenshots.wheel_at(x + width // 2, y + height // 2, button)
            if session.wait_for(lambda dump: picker_text(dump, object_name) == changed) is None:
                problems.append(f"the focused {object_name} did not answer the wheel: "
                                f"{picker_text(session.dump(), object_name)!r}")
    finally:
        session.stop()


def main():
    mirovan = sys.argv[1]
    problems = []
    with tempfile.TemporaryDirectory(prefix="mirovan-wheel.") as work:
        screenshots.write_statements(work)
        check_pickers(mirovan, work, problems)
        home = os.path.join(work, "home")
        screenshots.make_home(home, screenshots.ONBOARDED)
        session = screenshots.start(mirovan, home, [os.path.join(work, "statements", NAME)])
        try:
            screenshots.at_smallest_size(NAME)(session)
            dump = session.wait_for(lambda dump: screenshots.smallest_review_of(NAME)(dump)
                                    and screenshots.widget(dump, "main", "detail.columns.moreRight"))
            if dump is None:
                problems.append("the eight columns did not show in the smallest window with more to the right")
                return screenshots.report(problems)
            session.settle()
            dump = session.dump()

            # Down, turn after turn, with the pointer on the cards: the pane moves, the cards stay in their row.
            first = place(dump, "detail.column.0")
            for step in range(1, 4):
                point_at_cards(session.dump())
                dump = turn(session, "5")
                now = place(dump, "detail.column.0")
                if now is None or now[0] != first[0]:
                    problems.append(f"down turn {step}: the first card moved sideways: {first} -> {now}")
                    break
                if now[1] >= first[1]:
                    problems.append(f"down turn {step}: the pane did not scroll under the cards: {first} -> {now}")
                    break
                first = now

            # Shift with the wheel, and the sideways wheel, move the cards along their row.
            for name, button, modifier in (("Shift and wheel down", "5", "shift"), ("the wheel to the right", "7", None)):
                point_at_cards(session.dump())
                before = place(session.dump(), "detail.column.0")
                dump = turn(session, button, modifier)
                now = place(dump, "detail.column.0")
                if now is None or now[0] >= before[0] or now[1] != before[1]:
                    problems.append(f"{name} did not move the cards to the left: {before} -> {now}")
        finally:
            session.stop()
    return screenshots.report(problems, "wheel test: ")


if __name__ == "__main__":
    sys.exit(main())
