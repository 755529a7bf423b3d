#!/usr/bin/env python3
"""Measures the running application beside two panels a Linux user would otherwise keep running
and beside the smallest Qt Widgets program with a window like the closed notch ("bare Qt"), also
with the notch panel's translucent 1000 × 460 frame ("bare Qt panel").

Runs inside a private X display and D-Bus session with an unlocked Secret Service (see
app_benchmark.sh). Each program runs alone in turn under the same window manager, several rounds
in alternating order (forward in even rounds, backward in odd ones), and every figure is printed
as the median and range over the rounds:

- start: the time from process start to its first window being mapped;
- when the launch work was over: the measured states begin only once the process tree has been
  quiet for a while (see settle in process_figures.py); the table gives how long after the first
  window that was;
- wake-ups (voluntary context switches) per second, context switches per second and CPU time
  (from /proc/*/task/*/schedstat, in nanoseconds) over every thread of the process tree, and
  the threads and processes that started or ended during the state, while idle and while the
  pointer moves elsewhere at 100 Hz and at 1000 Hz;
- memory at the end of the idle states: resident (RSS), proportional (PSS) and private (USS), of
  the process tree and of the program alone, with the other processes that mapped the same Qt
  Core library at that moment (none of the measured programs runs beside another).

The application is also measured with music playing (an MPRIS player, mpv with mpv-mpris, plays
a silent looping tagged track), and in a second start with a work session running (the store
holds an open session from before, which the application takes up): first expanded on the timer
page with the pointer resting on the card, then closed again.

Every program has a home of its own (HOME and the XDG folders), made once and kept across all its
launches; a first launch that is not measured writes what a first run writes (tint2 copies its
default configuration there), so each measured launch is a normal one. The peers run on their
own default configuration (tint2's; polybar's "example" bar from /etc/polybar/config.ini); the
application's home says onboarding is done.
"""
import argparse
import json
import os
import random
import select
import shutil
import sqlite3
import struct
import subprocess
import sys
import tempfile
import time
import uuid

from Xlib import X, display
from Xlib.ext import xtest

from app_table import print_conditions, print_table
from process_figures import TaskWatch, load, memory, settle


# --- the X display -------------------------------------------------------------------------------

class Screen:
    def __init__(self):
        self.d = display.Display()
        self.root = self.d.screen().root
        self.width = self.d.screen().width_in_pixels
        self.height = self.d.screen().height_in_pixels
        self.NET_WM_PID = self.d.intern_atom("_NET_WM_PID")

    def window_pid(self, w):
        try:
            prop = w.get_full_property(self.NET_WM_PID, X.AnyPropertyType)
            return prop.value[0] if prop else None
        except Exception:
            return None

    def window_class(self, w):
        try:
            cls = w.get_wm_class()
            return cls[1] if cls else None
        except Exception:
            return None

    def children(self, w):
        try:
            return list(w.query_tree().children)
        except Exception:
            return []

    def owned_by(self, w, pid, wm_class):
        for win in [w] + self.children(w):
            if self.window_pid(win) == pid or (wm_class and self.window_class(win) == wm_class):
                return win
        return None

    def wait_for_map(self, proc, name, wm_class, timeout=30):
        """The moment a window of the process is mapped (events, no polling)."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            while self.d.pending_events():
                ev = self.d.next_event()
                if ev.type == X.MapNotify:
                    win = self.owned_by(ev.window, proc.pid, wm_class)
                    if win is not None:
                        return time.monotonic(), win
            if proc.poll() is not None:
                raise RuntimeError(f"{name} exited with {proc.returncode}")
            select.select([self.d], [], [], 0.05)
        raise RuntimeError(f"no window of {name} was mapped within {timeout} s")

    def geometry(self, win):
        g = win.get_geometry()
        pos = win.translate_coords(self.root, 0, 0)
        return -pos.x, -pos.y, g.width, g.height

    def move(self, x, y):
        xtest.fake_input(self.d, X.MotionNotify, x=int(x), y=int(y))
        self.d.flush()

    def click(self):
        xtest.fake_input(self.d, X.ButtonPress, 1)
        self.d.flush()
        time.sleep(0.05)
        xtest.fake_input(self.d, X.ButtonRelease, 1)
        self.d.flush()

    def rest(self):
        """The pointer in the middle of the screen, far from every panel."""
        self.move(self.width / 2, self.height / 2)


def measure(pid, seconds, scan, mover=None, rate=100.0):
    watch = TaskWatch(pid, scan)
    t0 = time.monotonic()
    n = 0
    while True:
        now = time.monotonic()
        if now - t0 >= seconds:
            break
        if mover:
            mover(n)
            n += 1
            watch.poll()
            time.sleep(max(0.0, t0 + n / rate - time.monotonic()))
        else:
            watch.wait(t0 + seconds)
    elapsed = time.monotonic() - t0
    figures = watch.figures(elapsed)
    figures["load"] = load()
    if mover:
        figures["pointer_hz"] = n / elapsed
    return figures


def pointer_mover(scr, seed=7):
    rnd = random.Random(seed)
    band = (scr.height * 0.3, scr.height * 0.7)  # away from top and bottom panels
    return lambda n: scr.move(rnd.uniform(scr.width * 0.2, scr.width * 0.8), rnd.uniform(*band))


def files_under(root):
    return {os.path.relpath(os.path.join(d, f), root) for d, _, names in os.walk(root) for f in names}


class Running:
    """One started program: its process, first window and start-up time, and the files it left
    in its home (what a first run writes; a normal launch leaves none)."""

    def __init__(self, scr, program):
        self.program = program
        self.home_before = files_under(program.home)
        # The clock starts before the process exists, as a user's launcher would.
        scr.rest()
        scr.root.change_attributes(event_mask=X.SubstructureNotifyMask)
        scr.d.sync()
        while scr.d.pending_events():
            scr.d.next_event()
        self.load = load()
        t0 = time.monotonic()
        self.proc = subprocess.Popen(program.argv, env=program.env, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL)
        try:
            self.mapped_at, self.window = scr.wait_for_map(self.proc, program.name, program.wm_class)
        except RuntimeError:
            self.stop()
            raise
        finally:
            scr.root.change_attributes(event_mask=0)
            scr.d.sync()
        self.start_ms = (self.mapped_at - t0) * 1000

    def settle(self, since=None):
        """Waits until the work begun at `since` (default: the first window) is over; returns
        the seconds it took and whether it ended within the bound."""
        return settle(self.proc.pid, since or self.mapped_at, SETTLE)

    def launch_rows(self):
        """Start, and the end of the launch work."""
        settled_s, settled = self.settle()
        return {"start_ms": self.start_ms, "start_load": self.load, "settle_s": settled_s, "settled": settled}

    def stop(self):
        self.proc.terminate()
        try:
            self.proc.wait(10)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
        self.left_in_home = sorted(files_under(self.program.home) - self.home_before)


SETTLE = 4  # seconds at least for start-up work (first paints, timers armed at start) to settle


def idle_states(scr, run, opts, rows):
    rows["idle"] = measure(run.proc.pid, opts.seconds, opts.scan)
    rows["pointer_100hz"] = measure(run.proc.pid, opts.seconds, opts.scan, pointer_mover(scr), 100.0)
    rows["pointer_1000hz"] = measure(run.proc.pid, opts.seconds, opts.scan, pointer_mover(scr), 1000.0)
    scr.rest()
    rows["memory"] = memory(run.proc.pid)


# --- the programs --------------------------------------------------------------------------------

MPRIS_PLUGIN = "/usr/lib/mpv-mpris/mpris.so"


def write_wav(path, title, artist, seconds):
    """A silent 8 kHz mono WAV with title and artist tags (a LIST INFO chunk)."""
    def chunk(tag, body):
        if len(body) % 2:
            body += b"\0"
        return tag + struct.pack("<I", len(body)) + body
    rate = 8000
    fmt = struct.pack("<HHIIHH", 1, 1, rate, rate, 1, 8)
    info = b"INFO" + chunk(b"INAM", title.encode() + b"\0") + chunk(b"IART", artist.encode() + b"\0")
    body = b"WAVE" + chunk(b"fmt ", fmt) + chunk(b"LIST", info) + chunk(b"data", bytes([128]) * rate * seconds)
    with open(path, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", len(body)) + body)


def bus_has(name):
    names = subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus", "/",
                            "org.freedesktop.DBus.ListNames"], capture_output=True, text=True).stdout
    return name in names


def start_player(scratch):
    """mpv playing a looping track, once its MPRIS name is on the bus."""
    track = os.path.join(scratch, "track.wav")
    if not os.path.exists(track):
        write_wav(track, "Benchmark Song", "Some Artist", 60)
    player = subprocess.Popen(["mpv", "--no-config", "--ao=null", "--vo=null", "--no-terminal",
                               "--loop-file=inf", f"--script={MPRIS_PLUGIN}", track],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    for _ in range(100):
        if bus_has("org.mpris.MediaPlayer2.mpv"):
            return player
        time.sleep(0.1)
    player.kill()
    raise RuntimeError("mpv did not appear on the bus (is mpv-mpris installed?)")


def stop_player(player):
    player.terminate()
    player.wait()
    for _ in range(50):  # gone from the bus before the next state starts
        if not bus_has("org.mpris.MediaPlayer2.mpv"):
            return
        time.sleep(0.1)


def make_home(root, name):
    """The program's home folder under `root` (made if missing) and its environment."""
    home = os.path.join(root, name)
    env = dict(os.environ)
    for k, sub in (("HOME", "home"), ("XDG_CONFIG_HOME", "config"), ("XDG_DATA_HOME", "data"),
                   ("XDG_CACHE_HOME", "cache")):
        env[k] = os.path.join(home, sub)
        os.makedirs(env[k], exist_ok=True)
    return home, env


class Program:
    """A program measured on its own: started, settled, idle, under the pointer, memory."""

    def __init__(self, name, argv, homes, opts, wm_class=None):
        self.name = name
        self.argv = argv
        self.wm_class = wm_class
        self.home, self.env = make_home(homes, name.replace(" ", "-"))
        self.opts = opts

    def warm_up(self, scr):
        """A first launch writes what a first run writes and fills the page cache; nothing is
        measured."""
        run = Running(scr, self)
        try:
            run.settle()
        finally:
            run.stop()
        self.first_run_files = run.left_in_home

    def run(self, scr, states):
        run = Running(scr, self)
        try:
            rows = run.launch_rows()
            idle_states(scr, run, self.opts, rows)
        finally:
            run.stop()
        rows["left_in_home"] = run.left_in_home
        return rows


class Nuvek(Program):
    def __init__(self, binary, homes, scratch, opts):
        super().__init__("nuvek", [binary], homes, opts, "nuvek")
        self.scratch = scratch
        defaults = os.path.join(self.env["XDG_CONFIG_HOME"], "Nuvek", "defaults.json")
        os.makedirs(os.path.dirname(defaults), exist_ok=True)
        with open(defaults, "w") as f:
            # Onboarding done, and the card opens on the timer page.
            json.dump({"onboarding.done": {"bool": True}, "shell.lastSection": {"string": "timer"}}, f)
        self.store = os.path.join(self.env["XDG_DATA_HOME"], "Nuvek", "store.sqlite")

    def set_session(self, running):
        """Opens a work session (started a minute ago, no plan) or ends every open one."""
        now_ms = int(time.time() * 1000)
        db = sqlite3.connect(self.store)
        try:
            if running:
                db.execute('INSERT INTO "SessionEntity" ("id", "name", "start", "pausedTotal") VALUES (?, ?, ?, 0)',
                           (str(uuid.uuid4()), "Benchmark", now_ms - 60_000))
            else:
                db.execute('UPDATE "SessionEntity" SET "end" = ?, "pausedAt" = NULL WHERE "end" IS NULL', (now_ms,))
            db.commit()
        finally:
            db.close()

    def run(self, scr, states):
        opts = self.opts
        self.set_session(False)
        run = Running(scr, self)
        try:
            rows = run.launch_rows()
            idle_states(scr, run, opts, rows)
            if "music" in states:
                player = start_player(self.scratch)
                try:
                    # The adapter reports the player, the wings come in.
                    rows["music_settle_s"], rows["music_settled"] = run.settle(time.monotonic())
                    rows["music"] = measure(run.proc.pid, opts.seconds, opts.scan)
                finally:
                    stop_player(player)
        finally:
            run.stop()
        rows["left_in_home"] = run.left_in_home
        if "session" in states:
            self.set_session(True)
            run = Running(scr, self)
            try:
                rows["session_launch_settle_s"], rows["session_launch_settled"] = run.settle()
                x, y, w, h = scr.geometry(run.window)
                # Onto the notch (it grows), a click (it opens), and the pointer rests on the card.
                scr.move(x + w / 2, y + 4)
                time.sleep(0.5)
                scr.move(x + w / 2 + 1, y + 5)
                time.sleep(0.5)
                scr.click()
                time.sleep(1.5)
                scr.move(x + w / 2, y + 60)
                # The card's transition and its paint threads are over.
                rows["expanded_settle_s"], rows["expanded_settled"] = run.settle(time.monotonic())
                rows["expanded_timer"] = measure(run.proc.pid, opts.seconds, opts.scan)
                # Away from the card: it closes; the session's ring and time stay in the wings.
                scr.rest()
                rows["session_settle_s"], rows["session_settled"] = run.settle(time.monotonic())
                rows["session"] = measure(run.proc.pid, opts.seconds, opts.scan)
                rows["session_memory"] = memory(run.proc.pid)
            finally:
                run.stop()
                self.set_session(False)
        return rows


def programs_to_measure(args, homes, scratch):
    programs = [Nuvek(args.nuvek, homes, scratch, args)]
    if args.only_nuvek:
        return programs
    if args.bare and os.access(args.bare, os.X_OK):
        programs.append(Program("bare Qt", [args.bare], homes, args))
        programs.append(Program("bare Qt panel", [args.bare, "--panel"], homes, args))
    else:
        print(f"app_benchmark: no bare Qt window at {args.bare}; measured without it", file=sys.stderr)
    if shutil.which("tint2"):
        programs.append(Program("tint2", ["tint2"], homes, args, "tint2"))
    if shutil.which("polybar") and os.path.exists("/etc/polybar/config.ini"):
        programs.append(Program("polybar", ["polybar", "-c", "/etc/polybar/config.ini", "-q", "example"],
                                homes, args, "polybar"))
    return programs


def start_network_manager():
    """python3-dbusmock's NetworkManager on the session bus, which every program started later
    takes for the system bus."""
    nm = subprocess.Popen([sys.executable, "-m", "dbusmock", "--session", "--template", "networkmanager"],
                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    for _ in range(100):
        owner = subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus", "/",
                                "org.freedesktop.DBus.NameHasOwner", "string:org.freedesktop.NetworkManager"],
                               capture_output=True, text=True).stdout
        if "boolean true" in owner:
            os.environ["DBUS_SYSTEM_BUS_ADDRESS"] = os.environ["DBUS_SESSION_BUS_ADDRESS"]
            return nm
        time.sleep(0.1)
    nm.terminate()
    raise SystemExit("app_benchmark: python3-dbusmock's NetworkManager did not start")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--nuvek", required=True)
    ap.add_argument("--bare", help="the bare Qt window program (BareQtWindow)")
    ap.add_argument("--seconds", type=float, default=20.0, help="length of each measured state")
    ap.add_argument("--rounds", type=int, default=5)
    ap.add_argument("--json", help="also write every round's figures here")
    ap.add_argument("--only-nuvek", action="store_true", help="leave the other programs out")
    ap.add_argument("--states", default="music,session",
                    help="states beyond start, idle, pointer and memory (comma-separated: music, session)")
    ap.add_argument("--threads", action="store_true",
                    help="also print wake-ups by thread and the threads that started or ended")
    ap.add_argument("--homes", help="keep the programs' homes in this folder, for later runs too "
                                    "(default: a temporary folder, removed at the end)")
    ap.add_argument("--network-manager", action="store_true",
                    help="run python3-dbusmock's NetworkManager, on the session bus standing in for the system "
                         "bus, as most desktops have one (without it the application falls back to Qt's "
                         "network backends)")
    ap.add_argument("--scan-ms", type=float, default=20.0,
                    help="how often the threads of a measured program are listed, in ms")
    args = ap.parse_args()
    args.scan = args.scan_ms / 1000
    states = {s for s in args.states.split(",") if s}

    network_manager = start_network_manager() if args.network_manager else None
    scratch = tempfile.mkdtemp(prefix="nuvek-bench-")
    homes = os.path.abspath(args.homes) if args.homes else os.path.join(scratch, "homes")
    scr = Screen()
    programs = programs_to_measure(args, homes, scratch)
    results = {p.name: [] for p in programs}
    errors = []
    try:
        for p in programs:
            p.warm_up(scr)
        for r in range(args.rounds):
            order = programs if r % 2 == 0 else list(reversed(programs))
            for p in order:
                try:
                    rows = p.run(scr, states)
                    rows["round"] = r + 1
                    results[p.name].append(rows)
                except RuntimeError as e:
                    errors.append(f"round {r + 1}, {p.name}: {e}")
                time.sleep(1)
            print(f"round {r + 1} of {args.rounds} done (load {load():.2f})", file=sys.stderr, flush=True)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
        if network_manager:
            network_manager.terminate()
            network_manager.wait()

    print_table(results, args.threads)
    first_runs = {p.name: p.first_run_files for p in programs}
    print_conditions(results, args, homes if args.homes else None, first_runs, SETTLE)
    for e in errors:
        print(e, file=sys.stderr)
    if args.json:
        with open(args.json, "w") as f:
            json.dump(results, f, indent=2)


if __name__ == "__main__":
    main()
