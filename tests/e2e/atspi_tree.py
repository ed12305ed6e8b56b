#!/usr/bin/python3
"""Reads Quillet's windows through the accessibility bus, as a screen reader does.

  atspi_tree.py check TITLE TABLE   every control of the window captioned TITLE (a regular
                                    expression) that a screen reader can land on must have a
                                    name; appends "window | role | name | description" lines
                                    to TABLE; status 1 when one has none
  atspi_tree.py focus-on TITLE NAME gives the focus to the control NAME (a click through the
                                    bus would wait for the modal dialog it opens to close)
  atspi_tree.py focus               prints the role and name of the control with the focus

Run with Debian's /usr/bin/python3, which has pyatspi."""

import re
import sys
import time

import pyatspi

# Roles a user can operate or land on; each needs a name to be told apart.
OPERABLE = {
    pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_TOGGLE_BUTTON, pyatspi.ROLE_CHECK_BOX,
    pyatspi.ROLE_RADIO_BUTTON, pyatspi.ROLE_MENU_ITEM, pyatspi.ROLE_CHECK_MENU_ITEM,
    pyatspi.ROLE_RADIO_MENU_ITEM, pyatspi.ROLE_MENU, pyatspi.ROLE_PAGE_TAB, pyatspi.ROLE_TABLE,
    pyatspi.ROLE_TABLE_CELL, pyatspi.ROLE_LIST, pyatspi.ROLE_LIST_ITEM, pyatspi.ROLE_TEXT,
    pyatspi.ROLE_ENTRY, pyatspi.ROLE_PASSWORD_TEXT, pyatspi.ROLE_COMBO_BOX,
    pyatspi.ROLE_SPIN_BUTTON, pyatspi.ROLE_SLIDER, pyatspi.ROLE_LINK,
}
WINDOWS = {pyatspi.ROLE_FRAME, pyatspi.ROLE_DIALOG, pyatspi.ROLE_WINDOW}


def application():
    desktop = pyatspi.Registry.getDesktop(0)
    for app in desktop:
        if app is not None and app.name == "Quillet":
            return app
    return None


def window(title, timeout=20.0):
    """The showing top-level window of Quillet whose caption matches `title`."""
    deadline = time.time() + timeout
    pattern = re.compile(title)
    while time.time() < deadline:
        app = application()
        if app is not None:
            for i in range(app.childCount):
                w = app.getChildAtIndex(i)
                try:
                    if (w is not None and w.getRole() in WINDOWS and pattern.fullmatch(w.name)
                            and w.getState().contains(pyatspi.STATE_SHOWING)):
                        return w
                except Exception:
                    pass  # a window that closed while it was read
        time.sleep(0.1)
    sys.exit(f"no showing window captioned {title!r}")


def walk(node):
    yield node
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is not None:
            yield from walk(child)


def needs_name(node):
    if node.getRole() in OPERABLE:
        return True
    return node.getState().contains(pyatspi.STATE_FOCUSABLE)


def check(title, table):
    w = window(title)
    missing = []
    with open(table, "a", encoding="utf-8") as out:
        for node in walk(w):
            if not needs_name(node):
                continue
            role, name, description = node.getRoleName(), node.name, node.description
            out.write(f"{w.name} | {role} | {name} | {description}\n")
            if not name.strip():
                path = []
                parent = node
                while parent is not None and parent != w:
                    path.append(parent.getRoleName())
                    parent = parent.parent
                missing.append(" < ".join(path))
    for m in missing:
        print(f"{w.name}: no name: {m}", file=sys.stderr)
    return 1 if missing else 0


def focus_on(title, name):
    w = window(title)
    for node in walk(w):
        if node.name == name and node.getRole() in OPERABLE:
            node.queryComponent().grabFocus()
            return 0
    sys.exit(f"{title}: no control named {name!r}")


def focus():
    app = application()
    if app is None:
        sys.exit("Quillet is not on the accessibility bus")
    # In the active window only, for a hidden dialog keeps the state of its last focus. An
    # edit's viewport shares its focus, and a focused table has its current cell focused: the
    # outermost object, or the cell.
    found = None
    for i in range(app.childCount):
        w = app.getChildAtIndex(i)
        try:
            if w is None or not w.getState().contains(pyatspi.STATE_ACTIVE):
                continue
            for node in walk(w):
                state = node.getState()
                if not (state.contains(pyatspi.STATE_FOCUSED) and
                        state.contains(pyatspi.STATE_SHOWING)):
                    continue
                if node.getRole() == pyatspi.ROLE_TABLE_CELL:
                    # Qt marks a table's current cell focused even while the table is not.
                    if node.parent.getState().contains(pyatspi.STATE_FOCUSED):
                        found = node
                        break
                elif found is None:
                    found = node
        except Exception:
            pass  # a window that closed while it was read
    if found is None:
        return 1
    print(f"{found.getRoleName()} | {found.name}")
    return 0


def main():
    command, args = sys.argv[1], sys.argv[2:]
    if command == "check":
        return check(*args)
    if command == "focus-on":
        return focus_on(*args)
    if command == "focus":
        return focus()
    sys.exit(__doc__)


if __name__ == "__main__":
    sys.exit(main())
