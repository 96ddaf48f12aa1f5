"""Run inside xvfb-run: with fresh XDG folders mirovan shows the first-run sheet, Return
finishes it and a second start shows none; with two saved layouts, Ctrl+, and a click on
the "Layouts" tab list them by key, and a confirmed "Forget All" empties the list and the
layouts file."""

import json
import os
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "scripts"))
import screenshots  # noqa: E402


def sheet_texts(dump):
    found = screenshots.window(dump, "onboarding.sheet")
    return [] if found is None else [entry["text"] for entry in found["widgets"]]


def first_run(mirovan, home, problems):
    session = screenshots.start(mirovan, home)
    try:
        dump = session.wait_for(lambda dump: "Welcome to Mirovan" in sheet_texts(dump))
        if dump is None:
            problems.append("the first start shows no onboarding.sheet with \"Welcome to Mirovan\"")
            return
        # A click gives the sheet the keyboard (Xvfb has no window manager to give it).
        session.click(screenshots.widget(dump, "onboarding.sheet", "onboarding.subtitle")["geometry"])
        time.sleep(0.5)
        session.key("Return")
        if session.wait_for(lambda dump: screenshots.window(dump, "onboarding.sheet") is None) is None:
            problems.append("Return leaves the first-run sheet open")
    finally:
        session.stop()

    session = screenshots.start(mirovan, home)
    try:
        if session.wait_for(screenshots.main_window_shown) is None:
            problems.append("the second start shows no main window")
            return
        time.sleep(1)
        session.settle()
        if screenshots.window(session.dump(), "onboarding.sheet") is not None:
            problems.append("the second start shows the first-run sheet again")
    finally:
        session.stop()


def forget_all(mirovan, home, problems):
    layouts_file = screenshots.write_layouts(home, screenshots.TWO_LAYOUTS)
    session = screenshots.start(mirovan, home)
    try:
        screenshots.open_settings_tab("Layouts")(session)
        expected = ["Balance \u00b7 Date \u00b7 Amount", "Date \u00b7 Description \u00b7 Amount"]
        dump = session.wait_for(lambda dump: screenshots.layout_rows(dump) == expected)
        if dump is None or screenshots.settings_text(dump, "settings.layoutCount") != "2 saved layouts":
            problems.append("the Layouts tab does not list the two layouts by key under \"2 saved layouts\"")
            return
        session.click(screenshots.widget(dump, "settings", "settings.forgetAll")["geometry"])
        dump = session.wait_for(lambda dump: screenshots.widget(
            dump, "settings.confirmForgetAll", "settings.confirmForgetAll.forget") is not None)
        if dump is None:
            problems.append("\"Forget All\" asks nothing")
            return
        session.click(screenshots.widget(dump, "settings.confirmForgetAll",
                                         "settings.confirmForgetAll.forget")["geometry"])
        if session.wait_for(lambda dump: screenshots.settings_text(dump, "settings.layoutCount")
                            == "0 saved layouts") is None:
            problems.append("the confirmed \"Forget All\" leaves layouts listed")
    finally:
        session.stop()
    with open(layouts_file, encoding="utf-8") as stream:
        if json.load(stream)["layouts"] != {}:
            problems.append("the layouts file still holds layouts")


def main():
    mirovan = sys.argv[1]
    problems = []
    with tempfile.TemporaryDirectory(prefix="mirovan-settings.") as home:
        screenshots.make_home(home)
        first_run(mirovan, home, problems)
        if not problems:
            forget_all(mirovan, home, problems)
    return screenshots.report(problems, "settings test: ")


if __name__ == "__main__":
    sys.exit(main())
