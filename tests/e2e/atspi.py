#!/usr/bin/python3
"""Reads the running program's accessibility tree from outside, over AT-SPI, as a screen reader
does. Usage (on the session bus the program runs on):

  atspi.py check SCREEN     every control a person can act on has a role and a Russian name,
                            and every message of the feed is read as author, text, time (and
                            state for the cashier's own); prints what is wrong and exits 1
  atspi.py focused          the role and name of the object that holds the keyboard focus
  atspi.py dump             every object shown: depth, role, name, states
  atspi.py listen SECONDS   "listening" once registered, then what the program announces
                            within SECONDS (name changes, alerts appearing), one a line
"""
import re
import sys

import pyatspi
from gi.repository import GLib

PROGRAM = "kestrava_help"
# What a person acts on: pressed, typed into, chosen or moved to with the keyboard.
ACTIONABLE = {
    pyatspi.ROLE_PUSH_BUTTON,
    pyatspi.ROLE_TOGGLE_BUTTON,
    pyatspi.ROLE_CHECK_BOX,
    pyatspi.ROLE_RADIO_BUTTON,
    pyatspi.ROLE_MENU_ITEM,
    pyatspi.ROLE_LIST_ITEM,
    pyatspi.ROLE_LINK,
    pyatspi.ROLE_ENTRY,
    pyatspi.ROLE_PAGE_TAB,
    pyatspi.ROLE_COMBO_BOX,
    pyatspi.ROLE_SPIN_BUTTON,
}
CYRILLIC = re.compile("[А-Яа-яЁё]")
# "{author}: {text}. HH:MM" and, for the cashier's own ("Вы"), ", {state}".
MESSAGE = re.compile(r"^(?P<author>[^:]+): (?P<text>.+)[.!?…] (?P<time>\d\d:\d\d)( · изменено)?"
                     r"(?:, (?P<state>ждёт отправки|отправлено|прочитано|не отправлено))?$")


def application():
    desktop = pyatspi.Registry.getDesktop(0)
    for app in desktop:
        if app is not None and app.name == PROGRAM:
            return app
    return None


def walk(node, depth=0):
    """Every object below `node` that is shown on screen, with its depth."""
    try:
        states = node.getState()
    except Exception:
        return
    if depth > 0 and not states.contains(pyatspi.STATE_SHOWING):
        return
    yield depth, node, states
    try:
        children = list(node)
    except Exception:
        return
    for child in children:
        if child is not None:
            yield from walk(child, depth + 1)


def describe(node):
    return f"{node.getRoleName()} «{node.name}»"


def actionable(node, states):
    role = node.getRole()
    # Qt marks every text as focusable; a text is read, not acted on. Scroll bars are for the
    # pointer: the keyboard scrolls the list itself.
    if role in (pyatspi.ROLE_SCROLL_BAR, pyatspi.ROLE_LABEL, pyatspi.ROLE_STATIC):
        return False
    return role in ACTIONABLE or states.contains(pyatspi.STATE_FOCUSABLE)


def check(screen):
    app = application()
    if app is None:
        print(f"{screen}: {PROGRAM} is not on the accessibility bus")
        return 1
    problems = []
    controls = 0
    messages = 0
    for _, node, states in walk(app):
        if node.getRole() == pyatspi.ROLE_LIST_ITEM and node.parent is not None \
                and node.parent.name == "Переписка":
            messages += 1
            match = MESSAGE.match(node.name or "")
            if not match:
                problems.append(f"message not read as author, text and time: {describe(node)}")
            elif match["author"] == "Вы" and not match["state"]:
                problems.append(f"own message without its state: {describe(node)}")
        if not actionable(node, states):
            continue
        controls += 1
        name = (node.name or "").strip()
        if not name:
            problems.append(f"{node.getRoleName()} without a name (parent {describe(node.parent)})")
        elif not CYRILLIC.search(name):
            problems.append(f"name not in Russian: {describe(node)}")
    if controls == 0:
        problems.append("no control found at all")
    for problem in problems:
        print(f"{screen}: {problem}")
    print(f"{screen}: {controls} controls, {messages} messages checked, {len(problems)} problems")
    return 1 if problems else 0


def focused():
    app = application()
    if app is None:
        return 1
    for _, node, states in walk(app):
        if states.contains(pyatspi.STATE_FOCUSED) and node.getRole() != pyatspi.ROLE_FRAME:
            last = node
    try:
        print(describe(last))
    except NameError:
        print("nothing")
    return 0


def dump():
    app = application()
    if app is None:
        return 1
    for depth, node, states in walk(app):
        marks = [pyatspi.stateToString(s) for s in states.getStates()
                 if s in (pyatspi.STATE_FOCUSED, pyatspi.STATE_FOCUSABLE)]
        print("  " * depth + describe(node) + (" [" + ",".join(marks) + "]" if marks else ""))
    return 0


def listen(seconds):
    def changed(event):
        source = event.source
        if source is not None and source.getApplication() is not None \
                and source.getApplication().name == PROGRAM:
            print(f"{source.getRoleName()} «{source.name}»", flush=True)

    def shown(event):
        if event.detail1 and event.source is not None \
                and event.source.getRole() == pyatspi.ROLE_ALERT:
            changed(event)

    pyatspi.Registry.registerEventListener(changed, "object:property-change:accessible-name")
    pyatspi.Registry.registerEventListener(shown, "object:state-changed:showing")
    # The registry knows of the listener from here on: whoever waits for it may go ahead.
    print("listening", flush=True)
    GLib.timeout_add(int(seconds * 1000), lambda: pyatspi.Registry.stop() or False)
    pyatspi.Registry.start()
    return 0


def main(argv):
    if len(argv) >= 3 and argv[1] == "check":
        return check(argv[2])
    if len(argv) == 2 and argv[1] == "focused":
        return focused()
    if len(argv) == 2 and argv[1] == "dump":
        return dump()
    if len(argv) == 3 and argv[1] == "listen":
        return listen(float(argv[2]))
    print(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
