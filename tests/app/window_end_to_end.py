#!/usr/bin/python3
"""The real program under Xvfb, met the way a user meets it.

Checks the window's caption and client size at 100 and 150 per cent, loads a
list file through the real open dialog by entering its path (once a missing
one, which must bring up the failure box, then a real one), closes the window
with Alt+S, and starts the program with a list file named on its command line
(a real one, then a missing one). Keys and clicks go in through the X server (xdotool); what the
window then shows is read back through the accessibility bus (AT-SPI), the
same tree a screen reader reads, so no test hook is built into the program.

Usage: window_end_to_end.py PATH_TO_Fennotra
"""

import ctypes
import os
import signal
import subprocess
import sys
import tempfile
import time

TITLE = "Karvelund flytta bilder     version 1.0"
FAILURE_TITLE = "Fennotra"
WAIT = 90  # seconds; every wait below polls and gives up after this, long enough
#           for a loaded machine and the sanitizers


class Failed(Exception):
    pass


def wait_for(what, probe, timeout=WAIT, interval=0.05):
    """Polls probe() until it returns something truthy and returns that."""
    deadline = time.monotonic() + timeout
    while True:
        value = probe()
        if value:
            return value
        if time.monotonic() > deadline:
            raise Failed(f"timed out waiting for {what}")
        time.sleep(interval)


def run(*command):
    return subprocess.run(command, capture_output=True, text=True, check=False)


def xdotool(*args):
    result = run("xdotool", *args)
    if result.returncode != 0 and args[0] != "search":
        raise Failed(f"xdotool {' '.join(args)}: {result.stderr.strip()}")
    return result.stdout.split()


class Desktop:
    """A private X server and session bus with accessibility switched on."""

    def __enter__(self):
        self.children = []
        # Helpers the bus starts on demand outlive their parent when it ends;
        # adopting them lets us reap them instead of leaving zombies behind.
        PR_SET_CHILD_SUBREAPER = 36
        ctypes.CDLL(None, use_errno=True).prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0)
        self.runtime = tempfile.TemporaryDirectory()
        os.environ["XDG_RUNTIME_DIR"] = self.runtime.name
        read_end, write_end = os.pipe()
        # -noreset: by default the server resets when its last client leaves,
        # and drops whoever connects meanwhile. The accessibility bus launcher
        # connects only for a moment, as the program starts.
        xvfb = self.start(["Xvfb", "-displayfd", str(write_end), "-nolisten", "tcp", "-noreset",
                           "-screen", "0", "1600x1200x24"], pass_fds=(write_end,))
        os.close(write_end)
        with os.fdopen(read_end) as announced:
            number = announced.readline().strip()
        if not number:
            raise Failed(f"Xvfb did not start (exit code {xvfb.poll()})")
        os.environ["DISPLAY"] = ":" + number
        # The program gives up at once on a display it cannot reach.
        wait_for(f"the X server on :{number} to take connections",
                 lambda: xvfb.poll() is None and run("xdpyinfo").returncode == 0)

        bus = self.start(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                         stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        os.environ["DBUS_SESSION_BUS_ADDRESS"] = bus.stdout.readline().strip()
        # What a screen reader does on start: the toolkit then opens its tree.
        result = run("dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus",
                     "/org/a11y/bus", "org.freedesktop.DBus.Properties.Set",
                     "string:org.a11y.Status", "string:IsEnabled", "variant:boolean:true")
        if result.returncode != 0:
            raise Failed("cannot switch accessibility on: " + result.stderr.strip())
        for name in ("QT_QPA_PLATFORM", "WAYLAND_DISPLAY", "QT_SCALE_FACTOR"):
            os.environ.pop(name, None)
        return self

    def start(self, command, **options):
        # Own process groups, so that whatever the bus starts on demand ends too.
        child = subprocess.Popen(command, start_new_session=True, **options)
        self.children.append(child)
        return child

    def __exit__(self, *failure):
        for child in reversed(self.children):
            try:
                os.killpg(child.pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
            child.wait()
        deadline = time.monotonic() + WAIT
        while time.monotonic() < deadline:
            try:
                if os.waitpid(-1, os.WNOHANG) == (0, 0):
                    time.sleep(0.05)
            except ChildProcessError:
                break
        self.runtime.cleanup()


class Program:
    def __init__(self, path, desktop, environment=None, arguments=()):
        self.process = desktop.start([path, *arguments],
                                     env={**os.environ, **(environment or {})})
        self.window = wait_for("the window", self.find_window)

    def find_window(self):
        if self.process.poll() is not None:
            raise Failed(f"the program ended early with exit code {self.process.returncode}")
        windows = xdotool("search", "--onlyvisible", "--pid", str(self.process.pid),
                          "--name", "^" + TITLE.replace(".", r"\.") + "$")
        return windows[0] if windows else None

    def windows(self):
        return set(xdotool("search", "--onlyvisible", "--pid", str(self.process.pid)))

    def client_size(self):
        info = run("xwininfo", "-id", self.window).stdout
        fields = dict(line.strip().split(":", 1) for line in info.splitlines() if ":" in line)
        return int(fields["Width"]), int(fields["Height"])

    def wait_for_exit(self):
        try:
            return self.process.wait(timeout=WAIT)
        except subprocess.TimeoutExpired:
            raise Failed("the program did not end")


def check_caption_and_size(program, expected):
    name = run("xdotool", "getwindowname", program.window).stdout.rstrip("\n")
    if name != TITLE:
        raise Failed(f"caption {name!r}, expected {TITLE!r}")
    try:
        wait_for(f"a client size of {expected}", lambda: program.client_size() == expected,
                 timeout=WAIT)
    except Failed:
        raise Failed(f"client size {program.client_size()}, expected {expected}")


def close_with_alt_s(program):
    xdotool("windowfocus", "--sync", program.window)
    xdotool("key", "alt+s")
    code = program.wait_for_exit()
    if code != 0:
        raise Failed(f"exit code {code} after Alt+S")


# --- reading the window through the accessibility bus ------------------------

def accessible_program(pid):
    import pyatspi  # imported late: it binds to the session bus started above

    desktop = pyatspi.Registry.getDesktop(0)
    for index in range(desktop.childCount):
        application = desktop.getChildAtIndex(index)
        if application is not None and application.get_process_id() == pid:
            return application
    return None


def descendants(node):
    try:
        children = [node.getChildAtIndex(i) for i in range(node.childCount)]
    except Exception:  # a node can go away while we walk
        return
    for child in children:
        if child is not None:
            yield child
            yield from descendants(child)


def find_in(root, predicate):
    if root is None:
        return None
    for node in descendants(root):
        try:
            if predicate(node):
                return node
        except Exception:  # as above
            continue
    return None


def find(program, predicate):
    return find_in(accessible_program(program.process.pid), predicate)


def role(node):
    return node.getRoleName()


def enabled(node):
    import pyatspi

    return node.getState().contains(pyatspi.STATE_ENABLED)


# --- the open dialog ----------------------------------------------------------

def file_name_field(program, dialog_title):
    """The open dialog's file name field, found through the accessibility bus."""
    dialog = find(program, lambda n: role(n) in ("dialog", "file chooser")
                  and n.name == dialog_title)
    return find_in(dialog, lambda n: role(n) == "text" and editable(n)) if dialog else None


def editable(node):
    import pyatspi

    return node.getState().contains(pyatspi.STATE_EDITABLE)


def field_text(field):
    text = field.queryText()
    return text.getText(0, text.characterCount)


def open_list_file(program, path):
    """Clicks "Välj fil med bilder...", puts the path into the dialog, Enter.

    The dialog reads its folder while it comes up and then writes the
    pre-filled name into its field again, so the path goes in whole through
    the accessibility bus, is read back, and goes in again if that reading
    replaced it. Each step waits for what it needs, never for a fixed time.
    """
    before = program.windows()
    # The button sits at 8, 8 and is 129 x 25 (100 per cent).
    xdotool("mousemove", "--window", program.window, "72", "20", "click", "1")
    dialog = wait_for("the open dialog", lambda: next(iter(program.windows() - before), None))
    title = run("xdotool", "getwindowname", dialog).stdout.rstrip("\n")
    field = wait_for("the file name field", lambda: file_name_field(program, title))

    def path_in_field():
        if field_text(field) != path:
            field.queryEditableText().setTextContents(path)
        return field_text(field) == path

    wait_for("the path in the file name field", path_in_field)
    xdotool("windowfocus", "--sync", dialog)
    wait_for("the path to stay in the file name field", path_in_field)
    xdotool("key", "Return")
    wait_for("the dialog to close", lambda: dialog not in program.windows())


def check_failure_box(program, missing):
    box = wait_for("the failure box", lambda: find(
        program, lambda n: role(n) in ("alert", "dialog") and n.name == FAILURE_TITLE))
    text = wait_for("the failure text", lambda: find_in(
        box, lambda n: role(n) == "label" and n.name.startswith("Cannot open file")))
    expected_start = f'Cannot open file "{missing}". '
    if not text.name.startswith(expected_start) or not text.name.endswith("."):
        raise Failed(f"failure text {text.name!r}")
    xdotool("key", "Return")  # OK
    wait_for("the failure box to close", lambda: find(
        program, lambda n: role(n) in ("alert", "dialog") and n.name == FAILURE_TITLE) is None)


def check_loaded(program, lines):
    caption = f"{len(lines)} bilder i vald fil:"
    wait_for(f"the caption {caption!r}",
             lambda: find(program, lambda n: role(n) == "label" and n.name == caption))
    rows = [n.name for n in descendants(find(program, lambda n: role(n) == "list"))
            if role(n) == "list item"]
    if rows != lines:
        raise Failed(f"list rows {rows}, expected {lines}")


def check_buttons_enabled(program):
    captions = ["Välj fil med bilder...", "Kopiera bilderna till...", "Radera bilderna...",
                "Stäng"]
    for caption in captions:
        button = wait_for(f"the button {caption!r}", lambda: find(
            program, lambda n: role(n) == "push button" and n.name.replace("&", "") == caption))
        if not enabled(button):
            raise Failed(f"the button {caption!r} is still disabled")


def main():
    executable = os.path.abspath(sys.argv[1])
    with tempfile.TemporaryDirectory() as folder, Desktop() as desktop:
        lines = [os.path.join(folder, name) for name in ("bild 1.jpg", "Älg.png", "sista.jpeg")]
        # Error lines stand out by their look only; their names stay the lines.
        lines.append("ERROR - file not found: " + lines[0])
        list_file = os.path.join(folder, "lista.txt")
        with open(list_file, "w", encoding="utf-8") as out:
            out.write("\r\n".join(lines) + "\r\n")
        missing = os.path.join(folder, "saknas.txt")

        program = Program(executable, desktop)
        check_caption_and_size(program, (847, 529))
        open_list_file(program, missing)
        check_failure_box(program, missing)
        check_buttons_enabled(program)
        open_list_file(program, list_file)
        check_loaded(program, lines)
        close_with_alt_s(program)
        print("100 per cent: caption, 847 x 529, failure box, load and Alt+S: ok")

        program = Program(executable, desktop, {"QT_SCALE_FACTOR": "1.5"})
        check_caption_and_size(program, (1271, 794))
        close_with_alt_s(program)
        print("150 per cent: caption, 1271 x 794 and Alt+S: ok")

        # As the file manager starts it for a list file.
        program = Program(executable, desktop, arguments=[list_file])
        check_loaded(program, lines)
        close_with_alt_s(program)
        program = Program(executable, desktop, arguments=[missing])
        check_failure_box(program, missing)
        check_buttons_enabled(program)
        wait_for("the first caption", lambda: find(
            program, lambda n: role(n) == "label" and n.name == "Bilder i vald fil:"))
        close_with_alt_s(program)
        print("Fennotra PATH: loaded, or the failure box over a usable window: ok")


if __name__ == "__main__":
    try:
        main()
    except Failed as failure:
        print("FAILED:", failure, file=sys.stderr)
        sys.exit(1)
