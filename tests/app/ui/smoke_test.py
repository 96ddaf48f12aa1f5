"""Run inside xvfb-run: starts mirovan with the UI dump switch, waits for its main window,
closes the window the way a window manager does and expects a clean exit (in the
sanitizer build a leak report makes the exit status non-zero)."""

import ctypes
import os
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "scripts"))
import screenshots  # noqa: E402


class XClientMessageEvent(ctypes.Structure):
    _fields_ = [
        ("type", ctypes.c_int),
        ("serial", ctypes.c_ulong),
        ("send_event", ctypes.c_int),
        ("display", ctypes.c_void_p),
        ("window", ctypes.c_ulong),
        ("message_type", ctypes.c_ulong),
        ("format", ctypes.c_int),
        ("data", ctypes.c_long * 5),
    ]


class XEvent(ctypes.Union):
    _fields_ = [("xclient", XClientMessageEvent), ("pad", ctypes.c_long * 24)]


def close_window(window_id):
    """Sends WM_DELETE_WINDOW, as a window manager's close button does."""
    xlib = ctypes.CDLL("libX11.so.6")
    xlib.XOpenDisplay.restype = ctypes.c_void_p
    xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
    xlib.XInternAtom.restype = ctypes.c_ulong
    xlib.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    xlib.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                                ctypes.POINTER(XEvent)]
    xlib.XFlush.argtypes = [ctypes.c_void_p]
    xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]
    display = xlib.XOpenDisplay(None)
    if not display:
        raise RuntimeError("cannot open the X display")
    event = XEvent()
    event.xclient.type = 33  # ClientMessage
    event.xclient.window = window_id
    event.xclient.message_type = xlib.XInternAtom(display, b"WM_PROTOCOLS", False)
    event.xclient.format = 32
    event.xclient.data[0] = xlib.XInternAtom(display, b"WM_DELETE_WINDOW", False)
    event.xclient.data[1] = 0  # CurrentTime
    xlib.XSendEvent(display, window_id, False, 0, ctypes.byref(event))
    xlib.XFlush(display)
    xlib.XCloseDisplay(display)


def main():
    mirovan = sys.argv[1]
    with tempfile.TemporaryDirectory() as home:
        # The first-run sheet is finished, so nothing modal stands between the window and its close.
        screenshots.make_home(home, screenshots.ONBOARDED)
        session = screenshots.start(mirovan, home)
        process = session.process
        try:
            dump = session.wait_for(screenshots.main_window_shown)
            window = None if dump is None else screenshots.window(dump, "main")
            problems = []
            if window is None:
                problems.append(f"no window \"main\" in the dump within {screenshots.WAIT_SECONDS} s")
            else:
                expected = {"title": "Mirovan", "minimumSize": [880, 560]}
                for key, value in expected.items():
                    if window[key] != value:
                        problems.append(f"{key} is {window[key]!r}, expected {value!r}")
                if window["geometry"][2:] != [1100, 740]:
                    problems.append(f"size is {window['geometry'][2:]}, expected [1100, 740]")
                close_window(window["winId"])
                status = process.wait(timeout=screenshots.WAIT_SECONDS)
                if status != 0:
                    problems.append(f"mirovan exited with status {status}")
        finally:
            if process.poll() is None:
                process.kill()
                process.wait()
        return screenshots.report(problems, "smoke test: ")


if __name__ == "__main__":
    sys.exit(main())
