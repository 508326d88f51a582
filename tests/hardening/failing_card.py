#!/usr/bin/env python3
"""A copy onto a card whose writes fail at write-back.

The card is a 512 MiB sparse image on a 48 MiB tmpfs behind a buffered loop
device: the copies land in the cache at once, and whatever does not fit fails
only later, when the loop device writes it out. Meanwhile other programs flush
the same card (syncfs in a loop, and an editor saving and fsync'ing its own
file), so a write-back error may be told to them before the copy asks. After
each run the image is attached again read-only and checked: every file named
in an OK line holds its picture's bytes, no picture name holds other bytes,
and the run exits non-zero whenever some picture is not intact on the card.

Needs root, loop devices, tmpfs, mkfs.ext4 and exfat-fuse; exits 77 (skipped)
where it cannot mount. Exit status 1 when a case fails.
"""
import argparse
import os
import random
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
from dataclasses import dataclass, field

sys.dont_write_bytecode = True  # no cache left in the checkout
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from power_cut import (attach_loop, describe, detach_loop, log, output, run,  # noqa: E402
                       same_bytes, wait_detached)

SKIP = 77
PREFIX = "fennotra-failing-card."
FOLDER = "bilder"
PICTURES = 40
PICTURE_BYTES = 3 << 20
CARD_BYTES = 512 << 20
MEDIUM = "48m"  # what the card can really hold: well under the 120 MiB copied
COPY_SECONDS = 300


class Skip(Exception):
    pass


@dataclass
class Case:
    name: str
    kind: str  # ext4 or exfat
    mount_options: list = field(default_factory=list)
    as_nobody: bool = False
    others_flush: bool = True  # other programs flush the card meanwhile
    # Every OK line's picture intact. Where the card loses what the file
    # system writes of its own after a flush (ext4 converting a file's
    # extents as its data lands; the FUSE daemon's tables), the kernel may
    # drop the error, and only reading the copies back would tell: there the
    # run must still never end in success with a picture lost.
    every_ok_intact: bool = True


CASES = [
    # No journal: nothing else writes the data out for the copy, and a
    # write-back error is the only trace of a lost page.
    Case("ext4 without journal, root", "ext4", every_ok_intact=False),
    Case("exFAT through FUSE, root", "exfat", every_ok_intact=False),
    # Folders that may be written but not read, and a user who cannot open
    # the card's device: the flushes go through the daemon and sync(). The
    # daemon tells an error once, to whoever flushes first; without the
    # device, only reading the copies back would hear one another program
    # took, so no other program flushes here.
    Case("exFAT through FUSE, dmask=0444, nobody", "exfat",
         ["-o", "allow_other,dmask=0444"], as_nobody=True, others_flush=False),
]


# ---- mounts and loop devices, each undone on every way out ----------------


class Scratch:
    """A scratch folder that nobody may reach (the copy run as nobody reads
    its list and pictures there). Whatever is mounted or attached inside is
    recorded so that close(), or the next run after a kill -9, takes it down."""

    def __init__(self, parent):
        os.makedirs(parent, exist_ok=True)
        clear_stale(parent)
        self.root = tempfile.mkdtemp(prefix=PREFIX, dir=parent)
        os.chmod(self.root, 0o755)
        with open(self.path("pid"), "w") as f:
            f.write(str(os.getpid()))
        self.mounts = []
        self.loops = []

    def path(self, *parts):
        return os.path.join(self.root, *parts)

    def mount(self, args, at):
        os.makedirs(at, exist_ok=True)
        result = run(*args, at, check=False, quiet=False, stdout=subprocess.PIPE,
                     stderr=subprocess.STDOUT)
        if result.returncode != 0 or not os.path.ismount(at):
            raise Skip(f"{' '.join(args)} {at} failed: {result.stdout.decode().strip()}")
        self.mounts.append(at)

    def unmount(self, at):
        if run("umount", at, check=False).returncode != 0:
            run("umount", "-l", at, check=False)
        self.mounts.remove(at)

    def attach(self, image, read_only=False):
        # Buffered on purpose: the card's cache takes the writes, the medium
        # refuses them later.
        options = ["--direct-io=off"] + (["--read-only"] if read_only else [])
        return attach_loop(image, self.loops, options, Skip)

    def detach(self, loop):
        detach_loop(loop, self.loops)

    def close(self):
        for at in reversed(self.mounts[:]):
            if at == self.path("medium"):
                for loop in self.loops[:]:  # the images inside it first
                    self.detach(loop)
            self.unmount(at)
        for loop in self.loops[:]:
            self.detach(loop)
        shutil.rmtree(self.root, ignore_errors=True)


def clear_stale(parent):
    """Takes down what a run killed outright left under `parent`."""
    for name in os.listdir(parent):
        folder = os.path.join(parent, name)
        if not name.startswith(PREFIX):
            continue
        try:
            with open(os.path.join(folder, "pid")) as f:
                os.kill(int(f.read()), 0)
            continue  # another run, still going
        except (OSError, ValueError):
            pass
        try:
            with open(os.path.join(folder, "copy.pid")) as f:
                os.killpg(int(f.read()), signal.SIGKILL)
        except (OSError, ValueError):
            pass
        with open("/proc/self/mountinfo") as f:
            points = [line.split()[4] for line in f]
        cards = sorted((p for p in points if p.startswith(folder + "/")
                        and p != os.path.join(folder, "medium")), reverse=True)
        for at in cards:
            if run("umount", at, check=False).returncode != 0:
                run("umount", "-l", at, check=False)
        for line in output("losetup", "-l", "-n", "-O", "NAME,BACK-FILE").splitlines():
            loop, _, back = line.strip().partition(" ")
            if back.strip().startswith(folder + "/"):
                run("losetup", "-d", loop, check=False)
                wait_detached(loop, seconds=5)
        if os.path.ismount(os.path.join(folder, "medium")):
            run("umount", os.path.join(folder, "medium"), check=False)
        shutil.rmtree(folder, ignore_errors=True)


def reachable_by_all(path):
    while True:
        if not os.stat(path).st_mode & 0o001:
            return False
        parent = os.path.dirname(path)
        if parent == path:
            return True
        path = parent


# ---- the card -----------------------------------------------------------------


class Card:
    """A fresh card image on a tmpfs that holds far less than the image says."""

    def __init__(self, scratch, case):
        self.scratch, self.case = scratch, case
        self.medium = scratch.path("medium")
        self.at = scratch.path("card")
        self.loop = None
        scratch.mount(["mount", "-t", "tmpfs", "-o", f"size={MEDIUM},mode=0755", "tmpfs"],
                      self.medium)
        self.image = os.path.join(self.medium, "card.img")
        try:
            with open(self.image, "wb") as f:
                f.truncate(CARD_BYTES)
            mkfs = (["mkfs.ext4", "-q", "-F", "-O", "^has_journal", self.image]
                    if case.kind == "ext4" else ["mkfs.exfat", self.image])
            if run(*mkfs, check=False).returncode != 0:
                raise Skip(f"{mkfs[0]} failed or is missing")
        except BaseException:
            self.close()
            raise

    def mount(self, read_only=False):
        loop = self.scratch.attach(self.image, read_only)
        if self.case.kind == "ext4":
            # noinit_itable: no background zeroing that would fill the medium.
            options = "ro" if read_only else "noinit_itable"
            args = ["mount", "-t", "ext4", "-o", options, loop]
        elif read_only:
            args = ["mount.exfat-fuse", "-o", "ro", loop]
        else:
            args = ["mount.exfat-fuse"] + self.case.mount_options + [loop]
        try:
            self.scratch.mount(args, self.at)
        except BaseException:
            self.scratch.detach(loop)
            raise
        self.loop = loop

    def unmount(self):
        self.scratch.unmount(self.at)
        self.scratch.detach(self.loop)
        self.loop = None

    def folder(self):
        return os.path.join(self.at, FOLDER)

    def close(self):
        if self.loop:
            self.unmount()
        self.scratch.unmount(self.medium)


class Flushers:
    """Other programs flushing the card: syncfs in a loop, and an editor
    saving its own small file and fsync'ing it every 5 ms. Both see the
    card's write-back errors before the copy may."""

    def __init__(self, card_root, running=True):
        self.root = card_root
        self.stopping = threading.Event()
        self.syncs = self.sync_errors = self.saves = self.save_errors = 0
        self.threads = [threading.Thread(target=self._syncfs, daemon=True),
                        threading.Thread(target=self._editor, daemon=True)] if running else []
        for thread in self.threads:
            thread.start()

    def _syncfs(self):
        while not self.stopping.is_set():
            self.syncs += 1
            self.sync_errors += run("sync", "-f", self.root, check=False).returncode != 0
            self.stopping.wait(0.003)

    def _editor(self):
        path = os.path.join(self.root, "notes.txt")
        text = b"shopping list\n" * 64
        while not self.stopping.is_set():
            self.saves += 1
            try:
                fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
                try:
                    os.write(fd, text)
                    os.fsync(fd)
                finally:
                    os.close(fd)
            except OSError:
                self.save_errors += 1
            self.stopping.wait(0.005)

    def stop(self):
        self.stopping.set()
        for thread in self.threads:
            thread.join(60)

    def __str__(self):
        return (f"{self.syncs} syncfs ({self.sync_errors} failed), "
                f"{self.saves} saves ({self.save_errors} failed)")


# ---- one case -------------------------------------------------------------------


@dataclass
class Outcome:
    status: int = None
    ok: list = field(default_factory=list)  # (source, destination)
    errors: list = field(default_factory=list)
    stderr: str = ""
    intact: int = 0
    absent: int = 0
    empty: list = field(default_factory=list)
    damaged: list = field(default_factory=list)  # under any picture's name
    ok_bad: list = field(default_factory=list)  # named in an OK line, not its picture
    faults: list = field(default_factory=list)


def copy_run(scratch, program, list_file, folder, case):
    env = dict(os.environ, XDG_STATE_HOME=scratch.path("state-nobody" if case.as_nobody
                                                       else "state"))
    command = [program, "copy", "-q", list_file, folder]
    if case.as_nobody:
        command = ["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"] + command
    process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                               env=env, cwd=scratch.root, start_new_session=True)
    with open(scratch.path("copy.pid"), "w") as f:
        f.write(str(process.pid))
    try:
        out, err = process.communicate(timeout=COPY_SECONDS)
    except BaseException:
        os.killpg(process.pid, signal.SIGKILL)
        process.wait()
        raise
    return process.returncode, out.decode(errors="replace"), err.decode(errors="replace")


def parse(stdout, pictures, outcome):
    by_prefix = {f"OK - file: {p} copied to ": p for p in pictures}
    for line in stdout.splitlines():
        if line.startswith("OK - file: "):
            source = next((p for prefix, p in by_prefix.items() if line.startswith(prefix)), None)
            if source is None:
                outcome.faults.append(f"an OK line for no picture: {line}")
                continue
            outcome.ok.append((source, line[len(f"OK - file: {source} copied to "):]))
        else:
            outcome.errors.append(line)


def check_card(card, pictures, outcome):
    try:
        card.mount(read_only=True)
    except Skip as e:  # only here, after a run on it, a fault
        outcome.faults.append(f"the card does not mount again: {e}")
        if outcome.ok:
            outcome.faults.append(f"{len(outcome.ok)} pictures reported copied are not there")
        return
    try:
        for source in pictures:
            target = os.path.join(card.folder(), os.path.basename(source))
            if not os.path.lexists(target):
                outcome.absent += 1
            elif same_bytes(source, target):
                outcome.intact += 1
            elif os.path.isfile(target) and os.path.getsize(target) == 0:
                outcome.empty.append(os.path.basename(source))
            else:
                outcome.damaged.append(f"{os.path.basename(source)} ({describe(source, target)})")
        for source, destination in outcome.ok:
            name = os.path.basename(destination)
            target = os.path.join(card.folder(), name)
            if os.path.dirname(destination) != card.folder():
                outcome.ok_bad.append(f"{name} (reported in another folder)")
            elif not os.path.lexists(target):
                outcome.ok_bad.append(f"{name} (absent)")
            elif not same_bytes(source, target):
                outcome.ok_bad.append(f"{name} ({describe(source, target)})")
    finally:
        card.unmount()


def judge(case, outcome, count):
    if outcome.ok_bad and (case.every_ok_intact or outcome.status == 0):
        outcome.faults.append(f"reported copied but not intact: {', '.join(outcome.ok_bad)}")
    if outcome.damaged and (case.every_ok_intact or outcome.status == 0):
        outcome.faults.append(f"damaged under a picture's name: {len(outcome.damaged)}")
    if outcome.intact < count and outcome.status == 0:
        outcome.faults.append(f"exit status 0 with {count - outcome.intact} pictures not intact")
    if outcome.status is not None and outcome.status not in (0, 1):
        outcome.faults.append(f"exit status {outcome.status}: the run did not end in order")


def run_case(scratch, program, case, pictures, list_file):
    outcome = Outcome()
    card = Card(scratch, case)
    try:
        card.mount()
        os.mkdir(card.folder())
        # The folder was there before, as on a camera's card: only the copy's
        # own writes meet the full medium.
        run("sync", "-f", card.folder())
        flushers = Flushers(card.at, case.others_flush)
        try:
            outcome.status, stdout, outcome.stderr = copy_run(
                scratch, program, list_file, card.folder(), case)
        finally:
            flushers.stop()
        parse(stdout, pictures, outcome)
        card.unmount()
        check_card(card, pictures, outcome)
    finally:
        card.close()
    judge(case, outcome, len(pictures))
    report(case, outcome, flushers)
    return outcome


def report(case, outcome, flushers):
    log(f"{case.name}: {len(outcome.ok)} OK, {len(outcome.errors)} ERROR, "
        f"exit status {outcome.status}; on the card {outcome.intact} intact, "
        f"{outcome.absent} absent, {len(outcome.empty)} empty, "
        f"{len(outcome.damaged)} damaged; meanwhile {flushers}")
    for line in outcome.errors[:3]:
        log(f"    {line}")
    if len(outcome.errors) > 3:
        log(f"    ... and {len(outcome.errors) - 3} more ERROR lines")
    for line in outcome.stderr.strip().splitlines()[:3]:
        log(f"    stderr: {line}")
    if outcome.damaged:
        more = f" and {len(outcome.damaged) - 5} more" if len(outcome.damaged) > 5 else ""
        log(f"    damaged: {', '.join(outcome.damaged[:5])}{more}")
    for fault in outcome.faults:
        log(f"    FAULT: {fault}")


# ---- the whole ----------------------------------------------------------------


def make_pictures(folder, rng):
    os.makedirs(folder, mode=0o755)
    paths = []
    for i in range(PICTURES):
        path = os.path.join(folder, f"IMG_{i:04d}.JPG")
        with open(path, "wb") as f:
            f.write(rng.randbytes(PICTURE_BYTES))
        os.chmod(path, 0o644)
        paths.append(path)
    return paths


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--program", required=True, help="fennotra-batch")
    parser.add_argument("--scratch", default="/var/tmp",
                        help="folder for the scratch folder; /var/tmp where nobody cannot reach it")
    parser.add_argument("--cases", help="numbers of the cases to run, e.g. 1,3 (all by default)")
    parser.add_argument("--seed", type=int, default=random.randrange(1 << 30))
    args = parser.parse_args()
    cases = [CASES[int(n) - 1] for n in args.cases.split(",")] if args.cases else CASES

    if os.geteuid() != 0:
        log("skipped: mounting the cards needs root")
        return SKIP
    # A kill by ctest's timeout or a terminal still unmounts everything.
    for sig in (signal.SIGTERM, signal.SIGHUP, signal.SIGINT):
        signal.signal(sig, lambda s, _: sys.exit(128 + s))
    os.makedirs(args.scratch, exist_ok=True)
    parent = args.scratch if reachable_by_all(os.path.abspath(args.scratch)) else "/var/tmp"
    started = time.monotonic()
    scratch = Scratch(parent)
    failed, skipped = [], []
    try:
        # The user nobody runs a copy too: the program, its list, the
        # pictures and a state folder of its own must be reachable.
        program = scratch.path("fennotra-batch")
        shutil.copy2(args.program, program)
        os.chmod(program, 0o755)
        pictures = make_pictures(scratch.path("pictures"), random.Random(args.seed))
        list_file = scratch.path("list.txt")
        with open(list_file, "w") as f:
            f.write("".join(p + "\n" for p in pictures))
        os.chmod(list_file, 0o644)
        os.makedirs(scratch.path("state"))
        os.makedirs(scratch.path("state-nobody"))
        os.chown(scratch.path("state-nobody"), 65534, 65534)
        for case in cases:
            try:
                outcome = run_case(scratch, program, case, pictures, list_file)
            except Skip as why:
                log(f"{case.name}: skipped: {why}")
                skipped.append(case.name)
                continue
            if outcome.faults:
                failed.append(case.name)
    finally:
        scratch.close()
    log(f"{PICTURES} pictures of {PICTURE_BYTES >> 20} MiB, seed {args.seed}, "
        f"took {time.monotonic() - started:.0f} s")
    if failed:
        log("FAILED: " + "; ".join(failed))
        return 1
    return SKIP if skipped else 0


if __name__ == "__main__":
    sys.exit(main())
