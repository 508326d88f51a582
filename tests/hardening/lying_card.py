#!/usr/bin/env python3
"""A memory card that lies about its size, as counterfeit cards do.

The card says it holds SIZE (1 GiB) but keeps only REAL (64 MiB): its image is
one file served through FUSE (python3-pyfuse3) and backed by a file of REAL
bytes on the computer's own disk, and every write past REAL lands at its
offset modulo REAL, onto what was written there before; reads wrap alike.
The served file bypasses the page cache (direct_io), so the loop device on
it sees what the medium holds. The card is formatted ext4 (kernel) or exFAT
(exfat-fuse) at its stated size, with the offsets that would wrap onto the
file system's own tables kept out of use (bad blocks on ext4, hidden reserve
files on exFAT): the copies past REAL then wrap onto earlier copies' data
only, and the card still mounts and lists its names, as a fake card does
until its first tables are hit.

    with LyingCard("exfat", parent=scratch) as card:  # card.folder() to copy into
        ...
        card.remount()  # reads from the medium again, past every cache

Run as a script (root, Debian's python3 with python3-pyfuse3):

    lying_card.py --program build/release/app/batch/fennotra-batch --demo [--cp]

copies about 200 MiB of random pictures of 1-8 MiB onto an ext4 and an exFAT
lying card, with and without --no-verify, reads every copy back after a
remount with the caches dropped, and prints per card the exit status, the OK
lines, the OK lines whose copy differs from its picture and the ERROR lines;
--cp runs `cp -n` + `sync -f` the same way beside it. Without --demo the
same runs are a test (in ctest): without reading back, some OK line must
name a damaged copy (the card does lie); with it, no OK line names a damaged
copy, every picture has its line, no damaged copy stays under a picture's
name, the status is not 0, and the ERROR lines' pictures, copied again onto
a good card, all come out OK and intact.

Needs root, loop devices and /dev/fuse; exits 77 (skipped) where it cannot
serve or mount the card.
"""
import argparse
import contextlib
import json
import os
import random
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True  # no cache left in the checkout
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from failing_card import Outcome, parse  # noqa: E402
from power_cut import (FOLDER, SKIP, Program, attach_loop, describe, detach_loop,  # noqa: E402
                       fsck, log, make_pictures, output, run, same_bytes, wait_detached)

PREFIX = "fennotra-lying-card."
RUN_PREFIX = "fennotra-lying-run."  # the pictures and state folders beside the cards
IMAGE = "card.img"
MiB = 1 << 20
# What each file system keeps at the start of the card: its tables, root
# and picture folder. Whatever would wrap onto it is kept out of use.
HEAD = {"ext4": 8 * MiB, "exfat": 4 * MiB}
EXT4_BLOCK = 4096


class Skip(Exception):
    pass


# ---- the medium, served through FUSE -----------------------------------------


def serve(backing, size, real, mountpoint, factory, stats):
    """The card's image as one file. At the factory (the card being
    formatted) writes past `real` go nowhere and reads there give zeros;
    after, both wrap onto the start."""
    import errno
    import stat

    import pyfuse3
    import trio

    FILE = pyfuse3.ROOT_INODE + 1
    fd = os.open(backing, os.O_RDWR)
    counts = {"wrapped": 0}

    def pieces(off, length):
        # (offset on the medium or None, length), never across the medium's end
        while length:
            n = min(length, real - off % real)
            yield (None if factory and off >= real else off % real), n
            off, length = off + n, length - n

    def attributes(inode):
        a = pyfuse3.EntryAttributes()
        a.st_ino = inode
        if inode == FILE:
            a.st_mode, a.st_nlink, a.st_size = stat.S_IFREG | 0o600, 1, size
        else:
            a.st_mode, a.st_nlink = stat.S_IFDIR | 0o755, 2
        a.st_blksize = 4096
        a.st_blocks = a.st_size // 512
        a.attr_timeout = a.entry_timeout = 3600
        return a

    class Card(pyfuse3.Operations):
        async def lookup(self, parent, name, ctx=None):
            if parent != pyfuse3.ROOT_INODE or name != IMAGE.encode():
                raise pyfuse3.FUSEError(errno.ENOENT)
            return attributes(FILE)

        async def getattr(self, inode, ctx=None):
            return attributes(inode)

        async def setattr(self, inode, attr, fields, fh, ctx):
            if fields.update_size and attr.st_size != size:
                raise pyfuse3.FUSEError(errno.EPERM)  # a card's size is what it says
            return attributes(inode)

        async def open(self, inode, flags, ctx):
            return pyfuse3.FileInfo(fh=inode, direct_io=True, keep_cache=False)

        async def read(self, fh, off, length):
            length = max(0, min(length, size - off))
            parts = []
            for at, n in pieces(off, length):
                parts.append(bytes(n) if at is None else os.pread(fd, n, at))
            return b"".join(parts)

        async def write(self, fh, off, buf):
            if off + len(buf) > size:
                raise pyfuse3.FUSEError(errno.ENOSPC)
            view, done = memoryview(buf), 0
            for at, n in pieces(off, len(buf)):
                if at is not None:
                    os.pwrite(fd, view[done:done + n], at)
                done += n
            counts["wrapped"] += max(0, off + len(buf) - max(off, real))
            return len(buf)

        async def fsync(self, fh, datasync):
            os.fdatasync(fd)

        async def flush(self, fh):
            pass

        async def release(self, fh):
            pass

        async def opendir(self, inode, ctx):
            return inode

        async def readdir(self, fh, start, token):
            if start == 0:
                pyfuse3.readdir_reply(token, IMAGE.encode(), attributes(FILE), 1)

        async def releasedir(self, fh):
            pass

        async def statfs(self, ctx):
            s = pyfuse3.StatvfsData()
            s.f_bsize = s.f_frsize = 4096
            s.f_blocks, s.f_files, s.f_namemax = size // 4096, 2, 255
            return s

    options = set(pyfuse3.default_options) | {"fsname=lying-card"}
    pyfuse3.init(Card(), mountpoint, options)
    try:
        trio.run(pyfuse3.main)  # until unmounted
    finally:
        pyfuse3.close(unmount=False)
        os.fsync(fd)
        os.close(fd)
        with open(stats, "w") as f:
            json.dump(counts, f)


def fuse_python():
    """An interpreter with pyfuse3: this one, or Debian's where this one is
    another (pyenv's, a venv)."""
    for python in (sys.executable, "/usr/bin/python3"):
        if python and run(python, "-c", "import pyfuse3", check=False).returncode == 0:
            return python
    raise Skip("no python3 with pyfuse3 (Debian's python3-pyfuse3)")


# ---- the card ---------------------------------------------------------------


class LyingCard:
    """A card of `size` bytes that keeps only `real`, formatted `kind` and
    mounted at `at` with an empty folder FOLDER. Everything it attaches or
    mounts is undone by close(), or by the next card made under the same
    parent after a kill -9. With real == size it is a good card."""

    def __init__(self, kind="ext4", size=1 << 30, real=64 * MiB, parent="/var/tmp"):
        if kind not in HEAD or size % real or real % MiB or real <= HEAD[kind]:
            raise ValueError(f"no {kind} card of {size} bytes keeping {real}")
        self.kind, self.size, self.real = kind, size, real
        self.head = min(HEAD[kind], real)
        self.python = fuse_python()
        os.makedirs(parent, exist_ok=True)
        clear_stale(parent)
        self.root = tempfile.mkdtemp(prefix=PREFIX, dir=parent)
        with open(self.path("pid"), "w") as f:
            f.write(str(os.getpid()))
        self.mounts, self.loops, self.daemon = [], [], None
        self.served = self.path("served")
        self.at = self.path("card")
        self.wrapped = 0  # bytes written past `real` since the factory
        try:
            with open(self.path("medium"), "wb") as f:
                f.truncate(real)
            self._factory()
            self._serve(factory=False)
            self.loop = self.attach()
            self.mount()
        except BaseException:
            self.close()
            raise

    def path(self, *parts):
        return os.path.join(self.root, *parts)

    def folder(self):
        return os.path.join(self.at, FOLDER)

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.close()

    # -- serving and attaching --

    def _serve(self, factory):
        os.makedirs(self.served, exist_ok=True)
        command = [self.python, os.path.abspath(__file__), "--serve", self.path("medium"),
                   str(self.size), str(self.real), self.served, self.path("stats")]
        with open(self.path("daemon.log"), "wb") as said:
            self.daemon = subprocess.Popen(command + (["--factory"] if factory else []),
                                           start_new_session=True, stderr=said)
        with open(self.path("daemon.pid"), "w") as f:
            f.write(str(self.daemon.pid))
        deadline = time.monotonic() + 20
        while not os.path.exists(os.path.join(self.served, IMAGE)):
            if self.daemon.poll() is not None or time.monotonic() > deadline:
                self._stop_daemon()
                with open(self.path("daemon.log"), errors="replace") as f:
                    said = f.read().strip()
                raise Skip(f"cannot serve the card through FUSE: {said[-500:]}")
            time.sleep(0.02)
        self.mounts.append(self.served)

    def _unserve(self):
        self.unmount(self.served)
        self._stop_daemon()
        with contextlib.suppress(OSError, ValueError):
            with open(self.path("stats")) as f:
                self.wrapped += json.load(f)["wrapped"]
            os.remove(self.path("stats"))

    def _stop_daemon(self):
        try:
            self.daemon.wait(30)
        except subprocess.TimeoutExpired:
            os.killpg(self.daemon.pid, signal.SIGKILL)
            self.daemon.wait()
        self.daemon = None

    def attach(self):
        return attach_loop(os.path.join(self.served, IMAGE), self.loops, fail=Skip)

    def detach(self, loop):
        detach_loop(loop, self.loops)

    # -- mounting --

    def mount(self, read_only=False):
        os.makedirs(self.at, exist_ok=True)
        if self.kind == "ext4":
            args = ["mount", "-t", "ext4", "-o", "ro" if read_only else "rw", self.loop]
        else:
            args = ["mount.exfat-fuse"] + (["-o", "ro"] if read_only else []) + [self.loop]
        result = run(*args, self.at, check=False, stdout=subprocess.PIPE,
                     stderr=subprocess.STDOUT)
        if result.returncode != 0 or not os.path.ismount(self.at):
            raise RuntimeError(f"the {self.kind} card does not mount: "
                               f"{result.stdout.decode(errors='replace').strip()}")
        self.mounts.append(self.at)

    def unmount(self, at):
        if run("umount", at, check=False).returncode != 0:
            run("umount", "-l", at, check=False)
        self.mounts.remove(at)

    def remount(self, read_only=False):
        """What the medium holds: the file system unmounted (so the FUSE
        daemon of exFAT forgets too) and every clean cache dropped."""
        self.unmount(self.at)
        drop_caches()
        self.mount(read_only)

    def _take_down(self):
        for at in reversed(self.mounts[:]):
            if at != self.served:
                self.unmount(at)
        for loop in self.loops[:]:
            self.detach(loop)
        if self.served in self.mounts:
            self._unserve()
        if self.daemon:
            self._stop_daemon()

    def close(self):
        self._take_down()
        shutil.rmtree(self.root, ignore_errors=True)

    # -- the factory --

    def _factory(self):
        """Formats the card at its stated size while writes past `real` go
        nowhere, and keeps every offset that would wrap onto the file
        system's tables out of use."""
        self._serve(factory=True)
        try:
            self.loop = self.attach()
            if self.kind == "ext4":
                self._mkfs_ext4()
            elif run("mkfs.exfat", self.loop, check=False).returncode != 0:
                raise Skip("mkfs.exfat failed or is missing")
            self.mount()
            os.mkdir(self.folder())
            if self.kind == "exfat":
                os.mkdir(os.path.join(self.at, ".reserved"))
                self.unmount(self.at)
                self.mount()
                self._reserve_exfat(exfat_layout(self.loop))
            self.unmount(self.at)
            check_layout(self.kind, self.loop, self.real, self.head)
        finally:
            self._take_down()
        self.wrapped = 0

    def windows(self, unit):
        """Each stretch past `real` that would wrap onto the head, in units."""
        return [(start // unit, (start + self.head) // unit)
                for start in range(self.real, self.size, self.real)]

    def _mkfs_ext4(self):
        bad = self.path("bad-blocks")
        with open(bad, "w") as f:
            for first, end in self.windows(EXT4_BLOCK):
                f.write("".join(f"{b}\n" for b in range(first, end)))
        # The journal at the start, not the middle; no backup superblocks
        # (they would sit in the windows) and few inodes, so the tables fit
        # the head. No lazy zeroing behind the copies' backs.
        mkfs = ["mkfs.ext4", "-q", "-F", "-b", str(EXT4_BLOCK), "-N", "2048",
                "-J", "size=4,location=0", "-O", "^resize_inode,sparse_super2",
                "-E", "num_backup_sb=0,nodiscard,lazy_itable_init=0,lazy_journal_init=0",
                "-l", bad, self.loop]
        if run(*mkfs, check=False).returncode != 0:
            raise Skip("mkfs.ext4 failed or is missing")
        # mke2fs miscounts the free blocks of a group whose first block is bad.
        if run("e2fsck", "-fy", self.loop, check=False).returncode not in (0, 1):
            raise RuntimeError("the fresh ext4 card does not pass e2fsck")

    def _reserve_exfat(self, layout):
        # exfat-fuse gives a new file the first free clusters, one after the
        # other: a filler up to each window, a reserve file over the window,
        # and at the end the fillers go. check_layout() sees that it held.
        at = layout["first_free"]
        fillers = []
        for number, (first, end) in enumerate(self.windows(1), 1):
            end = min(end, layout["end"])
            if first >= end:
                break
            fillers.append(os.path.join(self.at, f".filler-{number}"))
            new_file(fillers[-1], first - at)
            new_file(os.path.join(self.at, ".reserved", f"{number:03d}"), end - first)
            at = end
        for filler in fillers:
            os.remove(filler)


def new_file(path, size):
    fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o600)
    try:
        os.ftruncate(fd, size)
    finally:
        os.close(fd)


def drop_caches():
    os.sync()
    with open("/proc/sys/vm/drop_caches", "w") as f:
        f.write("3\n")


# ---- what each file system has in use ---------------------------------------


def exfat_layout(device):
    with open(device, "rb") as f:
        boot = f.read(512)
        if boot[3:11] != b"EXFAT   ":
            raise RuntimeError(f"no exFAT on {device}")
        number = lambda at, n=4: int.from_bytes(boot[at:at + n], "little")  # noqa: E731
        sector = 1 << boot[108]
        cluster = sector << boot[109]
        heap, count, root = number(88) * sector, number(92), number(96)
        offset = lambda c: heap + (c - 2) * cluster  # noqa: E731
        f.seek(offset(root))
        entries = f.read(cluster)
        bitmap = next(entries[i:i + 32] for i in range(0, cluster, 32) if entries[i] == 0x81)
        f.seek(offset(int.from_bytes(bitmap[20:24], "little")))
        bits = f.read(int.from_bytes(bitmap[24:32], "little"))
    free = [(offset(c + 2), offset(c + 3)) for c in range(count)
            if not bits[c // 8] >> (c % 8) & 1]
    return {"free": merge(free), "first_free": free[0][0], "end": offset(count + 2)}


def ext4_layout(device):
    free, groups, blocks = [], False, 0
    for line in output("dumpe2fs", device).splitlines():
        line = line.strip()
        if line.startswith("Block count:"):
            blocks = int(line.split()[-1])
        groups = groups or line.startswith("Group ")
        if groups and line.startswith("Free blocks:"):
            for part in line[len("Free blocks:"):].replace(" ", "").split(","):
                if part:
                    first, _, last = part.partition("-")
                    free.append((int(first) * EXT4_BLOCK,
                                 (int(last or first) + 1) * EXT4_BLOCK))
    return {"free": merge(free), "end": blocks * EXT4_BLOCK}


def merge(ranges):
    merged = []
    for first, end in sorted(ranges):
        if merged and merged[-1][1] >= first:
            merged[-1] = (merged[-1][0], max(merged[-1][1], end))
        else:
            merged.append((first, end))
    return merged


def check_layout(kind, device, real, head):
    """Nothing the file system may still hand out lies in the head or wraps
    onto it, and the file system keeps all it has in use on the medium below
    the head: later copies can damage only copies."""
    layout = exfat_layout(device) if kind == "exfat" else ext4_layout(device)
    for first, end in layout["free"]:
        for start in range(max(real, first - first % real), end, real):
            if max(first, start) < min(end, start + head):
                raise RuntimeError(f"{kind}: free space at {max(first, start)} wraps onto the "
                                   f"first {head >> 20} MiB, where its tables are")
    top = min(real, layout["end"])
    kept = [(max(first, head), min(end, top)) for first, end in layout["free"]
            if first < top and end > head]
    if kept != [(head, top)]:
        raise RuntimeError(f"{kind}: its own blocks reach past the first {head >> 20} MiB "
                           f"(free below {real >> 20} MiB: {kept})")


# ---- a copy onto a lying card -----------------------------------------------


def copy_run(program, card, list_file, state):
    command = program.on(card.folder())
    env = dict(os.environ, XDG_STATE_HOME=state)
    result = subprocess.run(command, capture_output=True, env=env, timeout=1800)
    return result.returncode, result.stdout.decode(errors="replace")


def read_back(card, pictures, outcome):
    """Every copy as the medium has it: the OK lines' and every picture
    name's, each against its picture."""
    card.remount(read_only=True)
    outcome.damaged, outcome.ok_bad = [], []
    for source, destination in outcome.ok:
        if not same_bytes(source, destination):
            outcome.ok_bad.append(f"{os.path.basename(destination)} "
                                  f"({describe(source, destination)})")
    for source in pictures:
        target = os.path.join(card.folder(), os.path.basename(source))
        if not os.path.lexists(target):
            outcome.absent += 1
        elif same_bytes(source, target):
            outcome.intact += 1
        else:
            outcome.damaged.append(source)


def errored(outcome, pictures):
    return [p for p in pictures if any(f": {p} to " in line or line.endswith(f": {p}")
                                       for line in outcome.errors)]


def one_card(args, kind, program, pictures, list_file, real):
    state = tempfile.mkdtemp(prefix="state.", dir=args.work)
    outcome = Outcome()
    try:
        with LyingCard(kind, args.size, real, args.scratch) as card:
            started = time.monotonic()
            outcome.status, stdout = copy_run(program, card, list_file, state)
            seconds = time.monotonic() - started
            if program.journal:
                parse(stdout, pictures, outcome)
            elif outcome.status == 0:
                # cp reports nothing: a status of 0 claims every picture.
                outcome.ok = [(p, os.path.join(card.folder(), os.path.basename(p)))
                              for p in pictures]
            read_back(card, pictures, outcome)
            # Only copies may be damaged: the card itself must stay sound.
            card.unmount(card.at)
            complaint = fsck(kind, card.loop)
            card.close()  # the daemon's counts
            wrapped = card.wrapped
    finally:
        shutil.rmtree(state, ignore_errors=True)
    return outcome, seconds, wrapped, complaint


def report(kind, program, outcome, seconds, wrapped, complaint, count):
    name = program.name
    log(f"{kind}, {name}: exit status {outcome.status} after {seconds:.1f} s; "
        f"{len(outcome.ok)} {'OK lines' if program.journal else 'claimed'}, "
        f"{len(outcome.ok_bad)} of them damaged on the card; "
        f"{len(outcome.errors)} ERROR lines; of {count} pictures {outcome.intact} intact, "
        f"{len(outcome.damaged)} damaged, {outcome.absent} absent; "
        f"{wrapped / MiB:.0f} MiB written past the real capacity; "
        f"fsck {'FAILED' if complaint else 'clean'}")
    if complaint:
        log("    " + " | ".join(complaint.splitlines()[-4:]))
    for line in outcome.ok_bad[:3]:
        log(f"    damaged: {line}")
    if len(outcome.ok_bad) > 3:
        log(f"    ... and {len(outcome.ok_bad) - 3} more")
    for line in outcome.errors[:3] + outcome.faults:
        log(f"    {line}")


def judge_unverified(outcome):
    """Without reading back, the card must be seen to lie: else the test
    below proves nothing."""
    if not outcome.ok_bad:
        return ["no OK line names a damaged copy: the card did not lie"]
    return []


def judge(args, kind, program, outcome, pictures):
    """What copies read back before they are reported must give."""
    faults = []
    if outcome.ok_bad:
        faults.append(f"{len(outcome.ok_bad)} OK lines name a damaged copy")
    told = set(errored(outcome, pictures))
    untold = [p for p in outcome.damaged if p not in told]
    if untold:
        faults.append(f"{len(untold)} damaged copies have no ERROR line")
    if outcome.damaged:
        faults.append(f"{len(outcome.damaged)} damaged copies stay under a picture's name")
    if len(outcome.ok) + len(told) != len(pictures):
        faults.append(f"{len(outcome.ok)} OK and {len(told)} ERROR lines "
                      f"for {len(pictures)} pictures")
    if outcome.status == 0 and (outcome.damaged or outcome.absent):
        faults.append("exit status 0 with pictures not intact")
    if told:
        # The failed ones again, onto a good card: every one copies.
        again = os.path.join(args.work, "again.txt")
        with open(again, "w") as f:
            f.write("".join(p + "\n" for p in sorted(told)))
        good = Program(program.name, [word if word != args.list else again
                                      for word in program.command], program.journal)
        rerun, *_ = one_card(args, kind, good, sorted(told), again, args.size)
        if rerun.status != 0 or len(rerun.ok) != len(told) or rerun.ok_bad:
            faults.append(f"the ERROR lines' {len(told)} pictures onto a good card: "
                          f"status {rerun.status}, {len(rerun.ok)} OK, "
                          f"{len(rerun.ok_bad)} damaged")
    return faults


# ---- stale runs --------------------------------------------------------------


def clear_stale(parent):
    """Takes down what a card or run killed outright left under `parent`."""
    for name in os.listdir(parent):
        folder = os.path.join(parent, name)
        if not name.startswith((PREFIX, RUN_PREFIX)):
            continue
        try:
            with open(os.path.join(folder, "pid")) as f:
                os.kill(int(f.read()), 0)
            continue  # still in use
        except (OSError, ValueError):
            pass
        if name.startswith(RUN_PREFIX):
            shutil.rmtree(folder, ignore_errors=True)
            continue
        with open("/proc/self/mountinfo") as f:
            points = [line.split()[4] for line in f]
        served = os.path.join(folder, "served")
        for at in sorted((p for p in points if p.startswith(folder + "/") and p != served),
                         reverse=True):
            if run("umount", at, check=False).returncode != 0:
                run("umount", "-l", at, check=False)
        for line in output("losetup", "-l", "-n", "-O", "NAME,BACK-FILE").splitlines():
            loop, _, back = line.strip().partition(" ")
            if back.strip().startswith(served + "/"):
                run("losetup", "-d", loop, check=False)
                wait_detached(loop, seconds=5)
        if served in points and run("umount", served, check=False).returncode != 0:
            run("umount", "-l", served, check=False)
        with contextlib.suppress(OSError, ValueError):
            with open(os.path.join(folder, "daemon.pid")) as f:
                os.killpg(int(f.read()), signal.SIGKILL)
        shutil.rmtree(folder, ignore_errors=True)


# ---- the whole ---------------------------------------------------------------


def main():
    if sys.argv[1:2] == ["--serve"]:
        backing, size, real, mountpoint, stats = sys.argv[2:7]
        serve(backing, int(size), int(real), mountpoint, "--factory" in sys.argv, stats)
        return 0
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--program", required=True, help="fennotra-batch")
    parser.add_argument("--demo", action="store_true",
                        help="print what the copies come to, fail on nothing")
    parser.add_argument("--cp", action="store_true", help="cp -n + sync -f beside it")
    parser.add_argument("--kinds", default="ext4,exfat")
    parser.add_argument("--total", type=int, default=200, help="MiB of pictures")
    parser.add_argument("--size", type=int, default=1024, help="the card's stated MiB")
    parser.add_argument("--real", type=int, default=64, help="the MiB the card keeps")
    parser.add_argument("--scratch", default="/var/tmp")
    parser.add_argument("--seed", type=int, default=random.randrange(1 << 30))
    args = parser.parse_args()
    args.size, args.real = args.size * MiB, args.real * MiB

    if os.geteuid() != 0:
        log("skipped: serving and mounting the card needs root")
        return SKIP
    for sig in (signal.SIGTERM, signal.SIGHUP, signal.SIGINT):
        signal.signal(sig, lambda s, _: sys.exit(128 + s))
    os.makedirs(args.scratch, exist_ok=True)
    clear_stale(args.scratch)
    args.work = tempfile.mkdtemp(prefix=RUN_PREFIX, dir=args.scratch)
    with open(os.path.join(args.work, "pid"), "w") as f:
        f.write(str(os.getpid()))
    faults = []
    try:
        rng = random.Random(args.seed)
        smallest, largest = 1 * MiB, 8 * MiB
        count = round(args.total * MiB / ((smallest + largest) / 2))
        pictures = make_pictures(os.path.join(args.work, "pictures"), count, smallest,
                                 largest, rng)
        args.list = os.path.join(args.work, "list.txt")
        with open(args.list, "w") as f:
            f.write("".join(p + "\n" for p in pictures))
        total = sum(os.path.getsize(p) for p in pictures)
        log(f"{count} pictures, {total / MiB:.0f} MiB, onto a card of "
            f"{args.size >> 20} MiB that keeps {args.real >> 20} MiB; seed {args.seed}")
        unverified = Program("fennotra-batch --no-verify",
                             [args.program, "copy", "-q", "--no-verify", args.list, "FOLDER"],
                             journal=True)
        programs = [unverified, Program("fennotra-batch", [args.program, "copy", "-q",
                                                           args.list, "FOLDER"], journal=True)]
        if args.cp:
            programs.append(Program(
                "cp -n + sync -f",
                ["sh", "-c", 'xargs -d "\\n" cp -n -t "$1" < "$2" && sync -f "$1"', "sh",
                 "FOLDER", args.list], journal=False))
        for kind in args.kinds.split(","):
            for program in programs:
                outcome, seconds, wrapped, complaint = one_card(args, kind, program, pictures,
                                                                args.list, args.real)
                report(kind, program, outcome, seconds, wrapped, complaint, len(pictures))
                if complaint:
                    faults.append(f"{kind}, {program.name}: the card itself was damaged")
                if program is unverified and not args.demo:
                    faults += [f"{kind}, {program.name}: {f}"
                               for f in judge_unverified(outcome)]
                elif program.journal and not args.demo:
                    faults += [f"{kind}: {f}" for f in judge(args, kind, program, outcome,
                                                             pictures)]
    except Skip as why:
        log(f"skipped: {why}")
        return SKIP
    finally:
        shutil.rmtree(args.work, ignore_errors=True)
    if faults:
        log("FAILED:\n  " + "\n  ".join(faults))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
