"""Run inside xvfb-run: starts mirovan with a statement of eight columns, selects it and makes the
window as small as it goes, so the column cards do not fit their row. With the pointer resting on the
cards, the upright wheel scrolls the review pane and leaves the cards where they are, turn after turn
(issue 58: the cards took the wheel and kept it); Shift with the wheel, and the sideways wheel, move
the cards instead."""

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


def main():
    mirovan = sys.argv[1]
    problems = []
    with tempfile.TemporaryDirectory(prefix="mirovan-wheel.") as work:
        screenshots.write_statements(work)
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
