#!/usr/bin/python3
"""A small X11 helper for the real-window tests.

    x11.py wait TITLE [SECONDS]     waits until a window with this title is mapped; prints its id and geometry
    x11.py gone TITLE [SECONDS]     waits until no window with this title is left
    x11.py close TITLE              asks the windows of that title to close, once, as a window manager does
    x11.py maximizable TITLE        prints whether the window offers the window manager a maximize button and action
    x11.py front TITLE...           prints the one of these titles whose window stands highest, in front of the others
"""
import sys
import time

from Xlib import X, display, protocol


def titled(dpy, title, top=None):
    found = []
    stack = [top if top is not None else dpy.screen().root]
    while stack:
        window = stack.pop()
        try:
            name = window.get_wm_name()
            attributes = window.get_attributes()
            children = window.query_tree().children
        except Exception:
            continue
        if name == title and attributes.map_state == X.IsViewable:
            found.append(window)
        stack.extend(children)
    return found


def wait_for(predicate, seconds):
    deadline = time.time() + seconds
    while time.time() < deadline:
        result = predicate()
        if result:
            return result
        time.sleep(0.1)
    return None


def ask_to_close(dpy, windows):
    protocols = dpy.intern_atom("WM_PROTOCOLS")
    delete = dpy.intern_atom("WM_DELETE_WINDOW")
    # Every window of that title: a toolkit may map more than one with the same name.
    for window in windows:
        event = protocol.event.ClientMessage(window=window, client_type=protocols,
                                             data=(32, [delete, X.CurrentTime, 0, 0, 0]))
        window.send_event(event, onerror=lambda *_: None)  # it may be gone meanwhile
    # A round trip, not a flush: the X server drops the unread requests of a client that has hung up, and on a
    # loaded machine it may see this helper gone before it reads the request.
    dpy.sync()


MWM_HINTS_FUNCTIONS, MWM_HINTS_DECORATIONS = 1, 2
MWM_FUNC_ALL, MWM_FUNC_MAXIMIZE = 1, 16
MWM_DECOR_ALL, MWM_DECOR_MAXIMIZE = 1, 64


def offered(flags, present, mask, all_bit, bit):
    """Without the field everything is offered; with ALL set the listed bits are taken away instead of given."""
    if not flags & present:
        return True
    return bool(mask & all_bit) != bool(mask & bit)


def maximizable(dpy, window):
    atom = dpy.intern_atom("_MOTIF_WM_HINTS")
    hints = window.get_full_property(atom, X.AnyPropertyType)
    if hints is None or len(hints.value) < 3:
        return True
    flags, functions, decorations = hints.value[0], hints.value[1], hints.value[2]
    return (offered(flags, MWM_HINTS_FUNCTIONS, functions, MWM_FUNC_ALL, MWM_FUNC_MAXIMIZE)
            and offered(flags, MWM_HINTS_DECORATIONS, decorations, MWM_DECOR_ALL, MWM_DECOR_MAXIMIZE))


def front(dpy, titles):
    highest = None
    for child in dpy.screen().root.query_tree().children:  # bottom to top
        highest = next((title for title in titles if titled(dpy, title, child)), highest)
    return highest


def main():
    if sys.argv[1] == "front":
        print(front(display.Display(), sys.argv[2:]))
        return
    command, title = sys.argv[1], sys.argv[2]
    seconds = float(sys.argv[3]) if len(sys.argv) > 3 else 10
    dpy = display.Display()
    if command == "wait":
        windows = wait_for(lambda: titled(dpy, title), seconds)
        if not windows:
            sys.exit(f"no window titled {title!r}")
        geometry = windows[0].get_geometry()
        origin = windows[0].translate_coords(dpy.screen().root, 0, 0)
        print(windows[0].id, -origin.x, -origin.y, geometry.width, geometry.height)
    elif command == "gone":
        if not wait_for(lambda: not titled(dpy, title), seconds):
            sys.exit(f"a window titled {title!r} is still there")
    elif command == "close":
        windows = titled(dpy, title)
        if not windows:
            sys.exit(f"no window titled {title!r}")
        ask_to_close(dpy, windows)
    elif command == "maximizable":
        windows = titled(dpy, title)
        if not windows:
            sys.exit(f"no window titled {title!r}")
        print("yes" if any(maximizable(dpy, window) for window in windows) else "no")
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
