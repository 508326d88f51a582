#!/usr/bin/env python3
"""Power cuts during a copy onto a memory card.

The card is an image behind a loop device; the image lives on a btrfs file
system of its own, so `cp --reflink=always` clones at once exactly what the
loop device has been sent, never what is still cached above it: what a card
pulled or a power cut at that instant would keep. While the copy runs, its
process group is stopped at a random moment, the card is cloned and the state
folder (on the computer's own disk, which survives) copied, and the run goes
on. Each clone is then checked: fsck; every picture name on it must hold its
picture's bytes (an absent name is fine); and the same copy run again from the
saved state must leave every picture intact.

Needs root, loop devices and btrfs; exits 77 (skipped) where it cannot mount.
Exit status 1 on any damaged name, fsck failure or failed rerun.
"""
import argparse
import os
import random
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
from dataclasses import dataclass, field

SKIP = 77
FOLDER = "bilder"  # the pictures go into a folder on the card, as from a camera's list
EXFAT_PLACEHOLDERS = "empty names on FAT and exFAT through FUSE are the program's placeholders"


class Skip(Exception):
    pass


def log(*words):
    print(*words, flush=True)


def run(*args, check=True, quiet=True, **kw):
    out = subprocess.DEVNULL if quiet else None
    result = subprocess.run(args, stdout=kw.pop("stdout", out), stderr=kw.pop("stderr", out), **kw)
    if check and result.returncode != 0:
        raise RuntimeError(f"{' '.join(map(str, args))} failed ({result.returncode})")
    return result


def output(*args):
    return subprocess.run(args, check=True, capture_output=True, text=True).stdout.strip()


# ---- mounts and loop devices, each undone on every way out ----------------


class Scratch:
    """A scratch folder with a btrfs image mounted inside it. Everything
    attached or mounted is recorded so that close() (and a later run, after
    a kill -9) can take it down."""

    def __init__(self, parent, btrfs_bytes):
        os.makedirs(parent, exist_ok=True)
        clear_stale(parent)
        self.root = tempfile.mkdtemp(prefix="fennotra-power-cut.", dir=parent)
        with open(os.path.join(self.root, "pid"), "w") as f:
            f.write(str(os.getpid()))
        self.ready = False  # set up: from then on a failing mount is a fault, no skip
        self.mounts = []  # mount points, newest last
        self.loops = []
        try:
            self._mount_btrfs(btrfs_bytes)
        except BaseException:
            self.close()
            raise

    def _mount_btrfs(self, btrfs_bytes):
        image = self.path("btrfs.img")
        with open(image, "wb") as f:
            f.truncate(btrfs_bytes)
        if run("mkfs.btrfs", "-q", image, check=False).returncode != 0:
            raise Skip("mkfs.btrfs (btrfs-progs) failed or is missing")
        self.b = self.path("b")
        os.mkdir(self.b)
        loop = self.attach(image)
        if run("mount", "-t", "btrfs", loop, self.b, check=False).returncode != 0:
            raise Skip("cannot mount btrfs here")
        self.mounts.append(self.b)

    def path(self, *parts):
        return os.path.join(self.root, *parts)

    def attach(self, image, read_only=False):
        return attach_loop(image, self.loops, ["--read-only"] if read_only else [],
                           RuntimeError if self.ready else Skip)

    def detach(self, loop):
        detach_loop(loop, self.loops)

    def mount(self, kind, loop, at, read_only=False):
        os.makedirs(at, exist_ok=True)
        if kind == "ext4":
            args = ["mount", "-t", "ext4"] + (["-o", "ro"] if read_only else []) + [loop, at]
        elif kind == "fat":
            args = ["fusefat", "-o", "ro" if read_only else "rw+", loop, at]
        else:
            args = ["mount.exfat-fuse"] + (["-o", "ro"] if read_only else []) + [loop, at]
        if run(*args, check=False).returncode != 0 or not os.path.ismount(at):
            self.cannot(f"cannot mount {kind} from {loop}")
        self.mounts.append(at)

    def unmount(self, at):
        if run("umount", at, check=False).returncode != 0:
            run("umount", "-l", at, check=False)
        self.mounts.remove(at)

    def cannot(self, why):
        raise (RuntimeError if self.ready else Skip)(why)

    def close(self):
        for at in reversed(self.mounts[:]):
            self.unmount(at)
        for loop in self.loops[:]:
            self.detach(loop)
        shutil.rmtree(self.root, ignore_errors=True)


def attach_loop(image, loops, options=(), fail=RuntimeError):
    """A loop device on `image`, noted in `loops`; `fail` raised with why
    where none can be had."""
    result = subprocess.run(["losetup", "--find", "--show", *options, image],
                            capture_output=True, text=True)
    if result.returncode != 0:
        raise fail("no loop device: " + result.stderr.strip())
    loop = result.stdout.strip()
    loops.append(loop)
    return loop


def detach_loop(loop, loops):
    run("losetup", "-d", loop, check=False)
    wait_detached(loop)
    loops.remove(loop)


def wait_detached(loop, seconds=30):
    # A FUSE daemon lets go of its device a moment after the unmount; until
    # then the loop device only has auto-clear set, and its image is in use.
    backing = f"/sys/block/{os.path.basename(loop)}/loop/backing_file"
    deadline = time.monotonic() + seconds
    while os.path.exists(backing) and time.monotonic() < deadline:
        time.sleep(0.02)


def clear_stale(parent):
    """Takes down what a run killed outright left under `parent`."""
    for name in os.listdir(parent):
        folder = os.path.join(parent, name)
        if not name.startswith("fennotra-power-cut."):
            continue
        try:
            with open(os.path.join(folder, "pid")) as f:
                os.kill(int(f.read()), 0)
            continue  # another run, still going
        except (OSError, ValueError):
            pass
        kill_stale_copy(folder)
        # The loops first: once the btrfs is gone, its images' paths are not.
        loops = []
        for line in output("losetup", "-l", "-n", "-O", "NAME,BACK-FILE").splitlines():
            loop, _, back = line.strip().partition(" ")
            if back.strip().startswith(folder + "/"):
                loops.append((len(back.strip()), loop))
        with open("/proc/self/mountinfo") as f:
            points = [line.split()[4] for line in f]
        for at in sorted((p for p in points if p.startswith(folder + "/")), reverse=True):
            if run("umount", at, check=False).returncode != 0:
                run("umount", "-l", at, check=False)
        for _, loop in sorted(loops, reverse=True):  # the cards inside the btrfs first
            run("losetup", "-d", loop, check=False)
            wait_detached(loop, seconds=5)
        shutil.rmtree(folder, ignore_errors=True)


def kill_stale_copy(folder):
    # A copy left stopped would hold its card forever.
    try:
        with open(os.path.join(folder, "copy.pid")) as f:
            pid = int(f.read())
        with open(f"/proc/{pid}/cmdline", "rb") as f:
            if folder.encode() not in f.read():
                return
        for sig in (signal.SIGKILL, signal.SIGCONT):
            os.killpg(pid, sig)
    except (OSError, ValueError):
        pass


# ---- cards ------------------------------------------------------------------


def make_blank(scratch, kind, size):
    image = os.path.join(scratch.b, f"blank-{kind}.img")
    with open(image, "wb") as f:
        f.truncate(size)
    mkfs = {
        "ext4": ["mkfs.ext4", "-q", "-F", image],
        "fat": ["mkfs.vfat", "-F", "32", image],
        "exfat": ["mkfs.exfat", image],
    }[kind]
    if run(*mkfs, check=False).returncode != 0:
        raise Skip(f"{mkfs[0]} failed or is missing")
    with Card(scratch, kind, image, scratch.path("card")) as card:
        os.mkdir(os.path.join(card.at, FOLDER))
    return image


def clone(source, target):
    run("cp", "--reflink=always", source, target)


class Card:
    """A card image attached and mounted at `at`; unmounted and detached
    on leaving."""

    def __init__(self, scratch, kind, image, at, read_only=False):
        self.scratch, self.kind, self.image, self.at = scratch, kind, image, at
        self.loop = scratch.attach(image)
        scratch.mount(kind, self.loop, at, read_only)

    def folder(self):
        return os.path.join(self.at, FOLDER)

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.scratch.unmount(self.at)
        self.scratch.detach(self.loop)


def fsck(kind, image):
    """Replays an ext4 journal first, as the next mount would; the file
    system's check afterwards must find nothing. Returns its complaint."""
    if kind == "ext4":
        # e2fsck -n skips a journal it may not replay, and would then judge
        # the file system without it.
        run("e2fsck", "-E", "journal_only", "-p", image, check=False)
        args = ["e2fsck", "-fn", image]
    elif kind == "fat":
        args = ["fsck.vfat", "-n", image]
    else:
        args = ["fsck.exfat", "-n", image]
    result = subprocess.run(args, capture_output=True, text=True)
    said = (result.stdout + result.stderr).strip()
    if result.returncode == 0 or (kind == "fat" and not fat_complaints(said)):
        return None
    if kind == "exfat" and only_temporaries_cut_short(said):
        log(f"  (fsck: only a temporary cut mid-write: {said.splitlines()[1]})")
        return None
    return said


def only_temporaries_cut_short(said):
    # A copy still being written when the card is cut has more clusters than
    # its recorded size; when all fsck finds is that, on the program's own
    # hidden temporaries (which the next run removes), the card is sound.
    errors = [line for line in said.splitlines() if line.startswith("ERROR:")]
    return bool(errors) and all(
        re.match(r"ERROR: \S*/\.[^/]*\.fennotra-[a-z0-9]{8}: more clusters are allocated", e)
        for e in errors)


def fat_complaints(said):
    # A FAT file system is marked dirty for as long as it is mounted; a cut
    # always finds the mark, which says nothing of the files.
    benign = ("fsck.fat ", "Automatically removing dirty bit", "Leaving filesystem unchanged",
              "Dirty bit is set",
              "There are differences between boot sector and its backup")
    lines = (line.strip() for line in said.splitlines())
    return [line for line in lines if line and not line.startswith(benign) and " clusters" not in line]


# ---- pictures ---------------------------------------------------------------


def make_pictures(folder, count, smallest, largest, rng):
    os.makedirs(folder)
    paths = []
    for i in range(count):
        path = os.path.join(folder, f"IMG_{i:04d}.JPG")
        with open(path, "wb") as f:
            f.write(rng.randbytes(rng.randint(smallest, largest)))
        paths.append(path)
    return paths


@dataclass
class Look:
    intact: int = 0
    absent: int = 0
    empty: int = 0
    damaged: list = field(default_factory=list)
    others: list = field(default_factory=list)  # names that are no picture's


def look(folder, pictures):
    """Each picture name in `folder` against its picture's bytes."""
    found = Look()
    names = set()
    for source in pictures:
        name = os.path.basename(source)
        names.add(name)
        target = os.path.join(folder, name)
        if not os.path.lexists(target):
            found.absent += 1
        elif same_bytes(source, target):
            found.intact += 1
        elif os.path.isfile(target) and os.path.getsize(target) == 0:
            found.empty += 1
        else:
            found.damaged.append(f"{name} ({describe(source, target)})")
    if os.path.isdir(folder):
        found.others = sorted(set(os.listdir(folder)) - names)
    return found


def same_bytes(a, b):
    try:
        with open(a, "rb") as x, open(b, "rb") as y:
            while True:
                one, two = x.read(1 << 20), y.read(1 << 20)
                if one != two:
                    return False
                if not one:
                    return True
    except OSError:
        return False


def describe(source, target):
    try:
        size = os.path.getsize(target)
        with open(target, "rb") as f:
            zeros = not f.read(1 << 16).strip(b"\0")
    except OSError as e:
        return f"unreadable: {e.strerror}"
    want = os.path.getsize(source)
    how = "zeros" if zeros else "other bytes"
    return f"{size} of {want} bytes, {how}" if size != want else f"full length, {how}"


# ---- the copy being cut -----------------------------------------------------


class Copy:
    """A copy run in a process group of its own, its result lines timed."""

    def __init__(self, command, state, pid_file):
        env = dict(os.environ, XDG_STATE_HOME=state)
        self.start = time.monotonic()
        self.process = subprocess.Popen(command, stdout=subprocess.PIPE,
                                        stderr=subprocess.DEVNULL, env=env,
                                        start_new_session=True)
        with open(pid_file, "w") as f:
            f.write(str(self.process.pid))
        self.lines = []  # when each result line came
        self.wanted = None
        self.reached = threading.Event()
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        for _ in self.process.stdout:
            self.lines.append(time.monotonic() - self.start)
            if self.wanted is not None and len(self.lines) >= self.wanted:
                self.reached.set()
        self.reached.set()

    def wait_for_line(self, n):
        self.wanted = n
        if len(self.lines) >= n:
            self.reached.set()
        self.reached.wait()

    def stop(self):
        try:
            os.killpg(self.process.pid, signal.SIGSTOP)
        except ProcessLookupError:
            pass

    def wait_stopped(self, seconds=60):
        # A thread inside a system call (a flush) stops on its way out of it.
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            states = []
            for task in os.listdir(f"/proc/{self.process.pid}/task"):
                try:
                    with open(f"/proc/{self.process.pid}/task/{task}/stat") as f:
                        states.append(f.read().rpartition(")")[2].split()[0])
                except OSError:
                    pass
            if all(s in "TtZX" for s in states):
                return
            time.sleep(0.002)
        log("  warning: the copy did not stop within", seconds, "s")

    def resume(self):
        try:
            os.killpg(self.process.pid, signal.SIGCONT)
        except ProcessLookupError:
            pass

    def finish(self):
        self.process.wait()
        self.reader.join()
        return self.process.returncode, time.monotonic() - self.start

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.kill()

    def kill(self):
        if self.process.poll() is None:
            for sig in (signal.SIGKILL, signal.SIGCONT):
                try:
                    os.killpg(self.process.pid, sig)
                except ProcessLookupError:
                    pass
            self.process.wait()


@dataclass
class Program:
    name: str
    command: list  # FOLDER stands for the card's folder
    journal: bool  # keeps a state folder whose records the rerun goes by

    def on(self, folder):
        return [folder if word == "FOLDER" else word for word in self.command]


@dataclass
class Point:
    at: float = None  # seconds after the start
    line: int = None  # or this many result lines
    after: float = 0.0  # then this much longer

    def __str__(self):
        if self.line is None:
            return f"{self.at:.3f} s"
        return f"line {self.line} + {self.after * 1000:.0f} ms"


@dataclass
class Tally:
    points: int = 0
    damaged: int = 0
    points_damaged: int = 0
    empty: int = 0
    fsck_failures: int = 0
    fsck_bad: int = 0  # the fsck failures that count against the program
    unreadable: int = 0
    failed_reruns: int = 0
    leftovers: int = 0
    failures: list = field(default_factory=list)


def timed_run(scratch, program, kind, blank):
    """One uncut run: how long the copy takes and when its lines come."""
    card_image = os.path.join(scratch.b, "card.img")
    clone(blank, card_image)
    state = fresh_folder(scratch.path("state"))
    with Card(scratch, kind, card_image, scratch.path("card")) as card:
        with Copy(program.on(card.folder()), state, scratch.path("copy.pid")) as copy:
            status, seconds = copy.finish()
    os.remove(card_image)
    return status, seconds, copy.lines


def plan(count, seconds, lines, rng):
    """Moments spread over the whole run, and a third of them from its last
    result line on, where the final flush is."""
    points = []
    if lines:
        tail = max(seconds - lines[-1], 0.001)
        points.append(Point(line=len(lines)))
        after = count // 3 - 1
        for i in range(after):
            points.append(Point(line=len(lines), after=tail * 1.1 * (i + rng.random()) / after))
    spread = count - len(points)
    for i in range(spread):
        points.append(Point(at=seconds * 1.1 * (i + rng.random()) / spread))
    return points


def cut(scratch, program, kind, blank, point, pictures):
    """One crash point: run, stop, clone, go on; then judge the clone."""
    card_image = os.path.join(scratch.b, "card.img")
    snapshot = os.path.join(scratch.b, "snapshot.img")
    clone(blank, card_image)
    state = fresh_folder(scratch.path("state"))
    saved_state = scratch.path("saved-state")
    shutil.rmtree(saved_state, ignore_errors=True)
    with Card(scratch, kind, card_image, scratch.path("card")) as card:
        with Copy(program.on(card.folder()), state, scratch.path("copy.pid")) as copy:
            if point.line is None:
                time.sleep(max(0.0, copy.start + point.at - time.monotonic()))
            else:
                copy.wait_for_line(point.line)
                time.sleep(point.after)
            copy.stop()
            clone(card_image, snapshot)
            copy.wait_stopped()
            shutil.copytree(state, saved_state, symlinks=True)
            copy.resume()
            status, _ = copy.finish()
    os.remove(card_image)
    if status != 0:
        log(f"  note: the cut run ended with status {status}")
    try:
        return judge(scratch, program, kind, snapshot, saved_state, pictures)
    finally:
        os.remove(snapshot)


def judge(scratch, program, kind, snapshot, saved_state, pictures):
    verdict = {"fsck": [], "rerun": None}
    work = os.path.join(scratch.b, "work.img")
    clone(snapshot, work)
    try:
        complaint = fsck(kind, work)
        if complaint:
            verdict["fsck"].append("after the cut: " + last_lines(complaint))
        # A writable mount where an ext4 journal is left to replay.
        with Card(scratch, kind, work, scratch.path("card"), read_only=(kind != "ext4")) as card:
            try:
                verdict["cut"] = look(card.folder(), pictures)
            except OSError as e:
                # FAT and exFAT keep no journal: a cut in the middle of a flush
                # (anyone's, cp's too) may leave a folder that cannot be read
                # until the card is repaired.
                verdict["cut"] = Look()
                verdict["unreadable"] = f"{FOLDER} unreadable ({e.strerror})"
        if complaint and kind != "ext4":
            # As a user does when the system reports the card damaged.
            repair(kind, work)
        # The card back in, at the same place, the same run from the saved state.
        with Card(scratch, kind, work, scratch.path("card")) as card:
            with Copy(program.on(card.folder()), saved_state, scratch.path("copy.pid")) as copy:
                copy.finish()
            verdict["rerun"] = look(card.folder(), pictures)
        complaint = fsck(kind, work)
        if complaint:
            verdict["fsck"].append("after the rerun: " + last_lines(complaint))
    finally:
        os.remove(work)
    return verdict


def repair(kind, image):
    args = ["fsck.vfat", "-a", image] if kind == "fat" else ["fsck.exfat", "-y", image]
    run(*args, check=False)


def last_lines(text, n=4):
    return " | ".join(text.splitlines()[-n:])


def fresh_folder(path):
    shutil.rmtree(path, ignore_errors=True)
    os.makedirs(path)
    return path


def record(tally, program, kind, number, point, verdict, pictures):
    cut_look, rerun = verdict["cut"], verdict["rerun"]
    # Only a journal lets a rerun tell a placeholder from a picture.
    empty_damaged = cut_look.empty if not (program.journal and kind in ("exfat", "fat")) else 0
    damaged = cut_look.damaged + ([f"{empty_damaged} empty"] if empty_damaged else [])
    rerun_ok = rerun.intact == pictures
    tally.points += 1
    tally.damaged += len(cut_look.damaged) + empty_damaged
    tally.points_damaged += bool(damaged)
    tally.empty += cut_look.empty
    tally.fsck_failures += bool(verdict["fsck"])
    tally.unreadable += "unreadable" in verdict
    tally.failed_reruns += not rerun_ok
    tally.leftovers += len(rerun.others)
    words = [f"  {kind} {program.name} #{number} at {point}:",
             f"{cut_look.intact} intact, {cut_look.absent} absent, {cut_look.empty} empty"]
    if damaged:
        more = f" and {len(damaged) - 6} more" if len(damaged) > 6 else ""
        words.append("DAMAGED " + ", ".join(damaged[:6]) + more)
    words += ["FSCK " + complaint for complaint in verdict["fsck"]]
    if "unreadable" in verdict:
        words.append(verdict["unreadable"].upper() + " until repaired")
    if not rerun_ok:
        words.append(f"RERUN left {rerun.absent} absent, {rerun.empty} empty, "
                     f"{len(rerun.damaged)} damaged")
    if rerun.others:
        words.append("rerun left " + ", ".join(rerun.others[:5]))
    log(" ".join(words))
    # FAT and exFAT keep no journal, so a cut in the middle of a flush may
    # need a repair whoever flushed; a card with a journal must need none, and
    # none may after a rerun.
    fsck_bad = any(c.startswith("after the rerun") for c in verdict["fsck"]) or (
        kind == "ext4" and bool(verdict["fsck"]))
    tally.fsck_bad += fsck_bad
    if damaged or fsck_bad or not rerun_ok:
        tally.failures.append(" ".join(words))


# ---- the method itself ------------------------------------------------------


def check_method(scratch, kind, blank, rng):
    """A snapshot must miss 1 MiB written without a flush and hold it after
    one; otherwise the clones would not show what a power cut leaves."""
    card_image = os.path.join(scratch.b, "card.img")
    clone(blank, card_image)
    data = rng.randbytes(1 << 20)
    source = scratch.path("probe")
    with open(source, "wb") as f:
        f.write(data)
    before, after = (os.path.join(scratch.b, n) for n in ("before.img", "after.img"))
    with Card(scratch, kind, card_image, scratch.path("card")) as card:
        probe = os.path.join(card.folder(), "probe")
        with open(probe, "wb") as f:
            f.write(data)
            f.flush()
            clone(card_image, before)
            os.fsync(f.fileno())
        run("sync", "-f", card.folder())
        if kind == "fat":
            run("sync")  # fusefat's own flushes reach nothing; a sync of everything does
        clone(card_image, after)
    os.remove(card_image)
    seen = {}
    for name, image in (("before", before), ("after", after)):
        with Card(scratch, kind, image, scratch.path("card"), read_only=(kind != "ext4")) as card:
            seen[name] = look(card.folder(), [source]).intact == 1
        os.remove(image)
    if seen["before"] or not seen["after"]:
        raise RuntimeError(f"the snapshots of an {kind} card do not show what reached it: "
                           f"unflushed data {'present' if seen['before'] else 'absent'}, "
                           f"flushed data {'present' if seen['after'] else 'absent'}")
    log(f"{kind}: a snapshot misses 1 MiB written without a flush and holds it after one")


# ---- the campaign -----------------------------------------------------------


def campaign(args):
    rng = random.Random(args.seed)
    pictures_bytes = args.files * args.largest
    card_size = max(64 << 20, 2 * pictures_bytes + (32 << 20))
    scratch = Scratch(args.scratch, btrfs_bytes=max(1 << 30, 8 * card_size))
    try:
        pictures = make_pictures(scratch.path("pictures"), args.files, args.smallest,
                                 args.largest, rng)
        list_file = scratch.path("list.txt")
        with open(list_file, "w") as f:
            f.write("".join(p + "\n" for p in pictures))
        programs = [Program("fennotra-batch", [args.program, "copy", "-q", list_file, "FOLDER"],
                            journal=True)]
        if args.reference:
            programs.append(Program(
                "cp -n + sync -f",
                ["sh", "-c", 'xargs -d "\\n" cp -n -t "$1" < "$2" && sync -f "$1"', "sh",
                 "FOLDER", list_file], journal=False))
        tallies = {}
        blanks = {kind: make_blank(scratch, kind, card_size) for kind in args.kinds}
        scratch.ready = True
        for kind, blank in blanks.items():
            check_method(scratch, kind, blank, rng)
            for program in programs:
                status, seconds, lines = timed_run(scratch, program, kind, blank)
                log(f"{kind}, {program.name}: an uncut run took {seconds:.3f} s "
                    f"(status {status}), last result line at "
                    f"{lines[-1] if lines else float('nan'):.3f} s")
                tally = tallies[(kind, program.name)] = Tally()
                for number, point in enumerate(plan(args.points, seconds, lines, rng), 1):
                    verdict = cut(scratch, program, kind, blank, point, pictures)
                    record(tally, program, kind, number, point, verdict, len(pictures))
            os.remove(blank)
        return tallies
    finally:
        scratch.close()


def table(tallies, args):
    log(f"\n{args.files} pictures of {args.smallest >> 10}-{args.largest >> 10} KiB, "
        f"seed {args.seed}")
    log("| card | program | crash points | damaged names (points with damage) "
        "| empty names | fsck failures | folder unreadable until repaired "
        "| failed reruns | leftovers after rerun |")
    log("|---|---|---:|---:|---:|---:|---:|---:|---:|")
    for (kind, name), t in tallies.items():
        log(f"| {kind} | {name} | {t.points} | {t.damaged} ({t.points_damaged}) | {t.empty} "
            f"| {t.fsck_failures} | {t.unreadable} | {t.failed_reruns} | {t.leftovers} |")
    if any(k in ("exfat", "fat") for k, _ in tallies):
        log(f"({EXFAT_PLACEHOLDERS}; the rerun must replace them)")


def sizes(text):
    low, _, high = text.partition(":")
    return int(float(low) * 1024), int(float(high) * 1024)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--program", required=True, help="fennotra-batch")
    parser.add_argument("--scratch", default="/var/tmp",
                        help="folder for the scratch folder (its btrfs image is sparse)")
    parser.add_argument("--long", action="store_true",
                        help="150 pictures, 40 crash points a card, and cp -n beside it")
    parser.add_argument("--files", type=int)
    parser.add_argument("--points", type=int, help="crash points per card and program")
    parser.add_argument("--sizes", type=sizes, help="smallest:largest picture in KiB")
    parser.add_argument("--kinds", default="ext4,exfat")
    parser.add_argument("--reference", action="store_true", help="cp -n + sync -f as well")
    parser.add_argument("--seed", type=int, default=random.randrange(1 << 30))
    args = parser.parse_args()
    args.kinds = args.kinds.split(",")
    args.files = args.files or (150 if args.long else 40)
    args.points = args.points or (40 if args.long else 12)
    args.smallest, args.largest = args.sizes or ((512 << 10, 3 << 20) if args.long
                                                 else (64 << 10, 1536 << 10))
    args.reference = args.reference or args.long

    if os.geteuid() != 0:
        log("skipped: mounting the cards needs root")
        return SKIP
    # A kill by ctest's timeout or a terminal still unmounts everything.
    for sig in (signal.SIGTERM, signal.SIGHUP, signal.SIGINT):
        signal.signal(sig, lambda s, _: sys.exit(128 + s))
    started = time.monotonic()
    try:
        tallies = campaign(args)
    except Skip as why:
        log(f"skipped: {why}")
        return SKIP
    table(tallies, args)
    log(f"took {time.monotonic() - started:.0f} s")
    ours = [t for (_, name), t in tallies.items() if name == "fennotra-batch"]
    bad = sum(t.damaged + t.fsck_bad + t.failed_reruns for t in ours)
    if bad:
        log("\nFAILED:")
        for t in ours:
            for failure in t.failures:
                log(failure)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
