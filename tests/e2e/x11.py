#!/usr/bin/python3
"""A small X11 helper for the real-window tests.

    x11.py wait TITLE [SECONDS]     waits until a window with this title is mapped; prints its id and geometry
    x11.py gone TITLE [SECONDS]     waits until no window with this title is left
    x11.py close TITLE              asks the windows of that title to close, once, as a window manager does
    x11.py maximizable TITLE        prints whether the window offers the window manager a maximize button and action
    x11.py front TITLE...           prints the one of these titles whose window stands highest, in front of the others
    x11.py focused                  prints the title of the window in view that holds the keyboard focus, or None
    x11.py manager [SECONDS]        waits until a window manager runs on the display
    x11.py cover                    maps a window titled Cover over the screen, as another program's, activates it
                                    and keeps it until killed
"""
import sys
import time

from Xlib import X, display, protocol, xobject


def every_window(top):
    found = []
    stack = [top]
    while stack:
        window = stack.pop()
        try:
            stack.extend(window.query_tree().children)
        except Exception:
            continue  # gone meanwhile
        found.append(window)
    return found


def listed_on_root(dpy, name):
    """The windows this property of the root lists, or None without it."""
    listed = dpy.screen().root.get_full_property(dpy.intern_atom(name), X.AnyPropertyType)
    return None if listed is None else [dpy.create_resource_object("window", id) for id in listed.value]


def in_view_as(window, title):
    try:
        return window.get_wm_name() == title and window.get_attributes().map_state == X.IsViewable
    except Exception:
        return False


def titled(dpy, title):
    # A window manager's clients, each once: far fewer than its frames hold.
    windows = listed_on_root(dpy, "_NET_CLIENT_LIST") or every_window(dpy.screen().root)
    return [window for window in windows if in_view_as(window, title)]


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


def stacked(dpy):
    """Bottom first: a window manager's clients, or without one each child of the root with all it holds."""
    clients = listed_on_root(dpy, "_NET_CLIENT_LIST_STACKING")
    if clients is not None:
        return [[client] for client in clients]
    return [every_window(child) for child in dpy.screen().root.query_tree().children]


def front(dpy, titles):
    highest = None
    for group in stacked(dpy):
        highest = next((title for title in titles if any(in_view_as(window, title) for window in group)), highest)
    return highest


def focused(dpy):
    window = dpy.get_input_focus().focus
    root = dpy.screen().root
    # The focus may rest on a child of the toplevel, or on a toplevel that is no longer in view.
    while isinstance(window, xobject.drawable.Window) and window != root:
        try:
            if window.get_attributes().map_state != X.IsViewable:
                return None
            name = window.get_wm_name()
            if name:
                return name
            window = window.query_tree().parent
        except Exception:
            return None
    return None


def cover(dpy):
    screen = dpy.screen()
    window = screen.root.create_window(0, 0, screen.width_in_pixels, screen.height_in_pixels, 0, screen.root_depth,
                                       background_pixel=screen.black_pixel, event_mask=X.StructureNotifyMask)
    window.set_wm_name("Cover")
    window.map()
    while dpy.next_event().type != X.MapNotify:
        pass
    # As a pager or a click asks: the window manager raises it and gives it the keyboard focus.
    active = protocol.event.ClientMessage(window=window, client_type=dpy.intern_atom("_NET_ACTIVE_WINDOW"),
                                          data=(32, [2, X.CurrentTime, 0, 0, 0]))
    screen.root.send_event(active, event_mask=X.SubstructureRedirectMask | X.SubstructureNotifyMask)
    dpy.flush()
    while True:
        dpy.next_event()  # ends with the display


def main():
    if sys.argv[1] == "front":
        print(front(display.Display(), sys.argv[2:]))
        return
    if sys.argv[1] == "focused":
        print(focused(display.Display()))
        return
    if sys.argv[1] == "cover":
        cover(display.Display())
        return
    if sys.argv[1] == "manager":
        dpy = display.Display()
        if not wait_for(lambda: listed_on_root(dpy, "_NET_SUPPORTING_WM_CHECK"), float(sys.argv[2]) if len(sys.argv) > 2 else 10):
            sys.exit("no window manager came up")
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
