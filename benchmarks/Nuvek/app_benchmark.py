#!/usr/bin/env python3
"""Measures the running application beside two panels a Linux user would otherwise keep running.

Runs inside a private X display and D-Bus session with an unlocked Secret Service (see
app_benchmark.sh). Each program runs alone in turn under the same window manager, several rounds
in alternating order (forward in even rounds, backward in odd ones), and every figure is printed
as the median and range over the rounds:

- start: the time from process start to its first window being mapped;
- wake-ups (voluntary context switches) per second, context switches per second and CPU time
  (from /proc/*/task/*/schedstat, in nanoseconds) over every thread of the process tree, while
  idle and while the pointer moves elsewhere at 100 Hz and at 1000 Hz;
- memory at the end of the idle states: resident (RSS), proportional (PSS) and private (USS).

The application is also measured with music playing (an MPRIS player, mpv with mpv-mpris, plays
a silent looping tagged track), and in a second start with a work session running (the store
holds an open session from before, which the application takes up): first expanded on the timer
page with the pointer resting on the card, then closed again.

The peers run on their own default configuration (tint2's, copied into a fresh home by tint2
itself; polybar's "example" bar from /etc/polybar/config.ini).
"""
import argparse
import json
import os
import random
import select
import shutil
import sqlite3
import statistics
import struct
import subprocess
import sys
import tempfile
import time
import uuid

from Xlib import X, display
from Xlib.ext import xtest


# --- process figures -----------------------------------------------------------------------------

def proc_tree(pid):
    """The process and its descendants (the application starts helper processes)."""
    pids, frontier = [pid], [pid]
    while frontier:
        nxt = []
        for p in frontier:
            try:
                for task in os.listdir(f"/proc/{p}/task"):
                    with open(f"/proc/{p}/task/{task}/children") as f:
                        nxt += [int(c) for c in f.read().split()]
            except OSError:
                pass
        pids += nxt
        frontier = nxt
    return pids


def read(path):
    with open(path) as f:
        return f.read()


def sample(pid):
    """Per thread of the process tree: (name, CPU ns, voluntary, involuntary switches)."""
    threads = {}
    for p in proc_tree(pid):
        try:
            process = read(f"/proc/{p}/comm").strip()
            tasks = os.listdir(f"/proc/{p}/task")
        except OSError:
            continue
        for t in tasks:
            try:
                name = read(f"/proc/{p}/task/{t}/comm").strip()
                cpu_ns = int(read(f"/proc/{p}/task/{t}/schedstat").split()[0])
                vol = invol = 0
                for line in read(f"/proc/{p}/task/{t}/status").splitlines():
                    if line.startswith("voluntary_ctxt_switches"):
                        vol = int(line.split()[1])
                    elif line.startswith("nonvoluntary_ctxt_switches"):
                        invol = int(line.split()[1])
            except OSError:
                continue
            threads[int(t)] = (f"{process}:{name}", cpu_ns, vol, invol)
    return threads


def difference(before, after, elapsed):
    """Rates over the window; a thread that started during it counts from zero, one that ended
    during it is lost (its last counts cannot be read)."""
    cpu = vol = invol = 0
    by_thread = {}
    for tid, (name, c, v, i) in after.items():
        _, c0, v0, i0 = before.get(tid, (name, 0, 0, 0))
        cpu += c - c0
        vol += v - v0
        invol += i - i0
        by_thread[name] = by_thread.get(name, 0) + (v - v0) / elapsed
    return {
        "cpu_pct": 100.0 * cpu / 1e9 / elapsed,
        "ctxsw_per_s": (vol + invol) / elapsed,
        "wakeups_per_s": vol / elapsed,
        "threads": len(after),
        "wakeups_by_thread": by_thread,
    }


def memory(pid, samples=3):
    """RSS, PSS and USS (private clean + private dirty) of the process tree, in MB: of the
    sample with the most private memory, since while the application forks a helper its pages
    count as shared with the child for a moment."""
    taken = []
    for i in range(samples):
        if i:
            time.sleep(0.3)
        taken.append(memory_once(pid))
    return max(taken, key=lambda m: m["uss_mb"])


def memory_once(pid):
    rss = pss = uss = 0
    for p in proc_tree(pid):
        try:
            for line in read(f"/proc/{p}/smaps_rollup").splitlines():
                key, _, rest = line.partition(":")
                if key == "Rss":
                    rss += int(rest.split()[0])
                elif key == "Pss":
                    pss += int(rest.split()[0])
                elif key in ("Private_Clean", "Private_Dirty"):
                    uss += int(rest.split()[0])
        except OSError:
            pass
    return {"rss_mb": rss / 1024, "pss_mb": pss / 1024, "uss_mb": uss / 1024}


def load():
    return float(read("/proc/loadavg").split()[0])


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

    def wait_for_map(self, proc, wm_class, timeout=30):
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
                raise RuntimeError(f"{wm_class} exited with {proc.returncode}")
            select.select([self.d], [], [], 0.05)
        raise RuntimeError(f"no window of {wm_class} was mapped within {timeout} s")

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


def measure(pid, seconds, mover=None, rate=100.0):
    start = sample(pid)
    t0 = time.monotonic()
    n = 0
    while True:
        now = time.monotonic()
        if now - t0 >= seconds:
            break
        if mover:
            mover(n)
            n += 1
            time.sleep(max(0.0, t0 + n / rate - time.monotonic()))
        else:
            time.sleep(min(1.0, seconds - (now - t0)))
    end = sample(pid)
    elapsed = time.monotonic() - t0
    figures = difference(start, end, elapsed)
    figures["load"] = load()
    if mover:
        figures["pointer_hz"] = n / elapsed
    return figures


def pointer_mover(scr, seed=7):
    rnd = random.Random(seed)
    band = (scr.height * 0.3, scr.height * 0.7)  # away from top and bottom panels
    return lambda n: scr.move(rnd.uniform(scr.width * 0.2, scr.width * 0.8), rnd.uniform(*band))


class Running:
    """One started program: its process, first window and start-up time."""

    def __init__(self, scr, argv, env, wm_class):
        # The clock starts before the process exists, as a user's launcher would.
        scr.root.change_attributes(event_mask=X.SubstructureNotifyMask)
        scr.d.sync()
        while scr.d.pending_events():
            scr.d.next_event()
        self.load = load()
        t0 = time.monotonic()
        self.proc = subprocess.Popen(argv, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            mapped_at, self.window = scr.wait_for_map(self.proc, wm_class)
        except RuntimeError:
            self.stop()
            raise
        finally:
            scr.root.change_attributes(event_mask=0)
            scr.d.sync()
        self.start_ms = (mapped_at - t0) * 1000

    def stop(self):
        self.proc.terminate()
        try:
            self.proc.wait(10)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()


SETTLE = 4  # seconds for start-up work (first paints, timers armed at start) to settle


def idle_states(scr, run, seconds, rows):
    time.sleep(SETTLE)
    scr.rest()
    time.sleep(1)
    rows["idle"] = measure(run.proc.pid, seconds)
    rows["pointer_100hz"] = measure(run.proc.pid, seconds, pointer_mover(scr), 100.0)
    rows["pointer_1000hz"] = measure(run.proc.pid, seconds, pointer_mover(scr), 1000.0)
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


def make_home(scratch, name):
    home = os.path.join(scratch, name)
    env = dict(os.environ)
    for k, sub in (("HOME", "home"), ("XDG_CONFIG_HOME", "config"), ("XDG_DATA_HOME", "data"),
                   ("XDG_CACHE_HOME", "cache")):
        env[k] = os.path.join(home, sub)
        os.makedirs(env[k], exist_ok=True)
    return env


class Nuvek:
    name = "nuvek"
    wm_class = "nuvek"

    def __init__(self, binary, scratch, seconds):
        self.binary = binary
        self.scratch = scratch
        self.seconds = seconds
        self.env = make_home(scratch, "nuvek")
        defaults = os.path.join(self.env["XDG_CONFIG_HOME"], "Nuvek", "defaults.json")
        os.makedirs(os.path.dirname(defaults), exist_ok=True)
        with open(defaults, "w") as f:
            # Onboarding done, and the card opens on the timer page.
            json.dump({"onboarding.done": {"bool": True}, "shell.lastSection": {"string": "timer"}}, f)
        self.store = os.path.join(self.env["XDG_DATA_HOME"], "Nuvek", "store.sqlite")

    def start(self, scr):
        return Running(scr, [self.binary], self.env, self.wm_class)

    def warm_up(self, scr):
        """A first start makes the store and fills the page cache; nothing is measured."""
        run = self.start(scr)
        time.sleep(SETTLE)
        run.stop()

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
        rows = {}
        self.set_session(False)
        run = self.start(scr)
        try:
            rows["start_ms"] = run.start_ms
            rows["start_load"] = run.load
            idle_states(scr, run, self.seconds, rows)
            if "music" in states:
                player = start_player(self.scratch)
                try:
                    time.sleep(SETTLE)  # the adapter reports the player, the wings come in
                    rows["music"] = measure(run.proc.pid, self.seconds)
                finally:
                    stop_player(player)
        finally:
            run.stop()
        if "session" in states:
            self.set_session(True)
            run = self.start(scr)
            try:
                time.sleep(SETTLE)
                x, y, w, h = scr.geometry(run.window)
                # Onto the notch (it grows), a click (it opens), and the pointer rests on the card.
                scr.move(x + w / 2, y + 4)
                time.sleep(0.5)
                scr.move(x + w / 2 + 1, y + 5)
                time.sleep(0.5)
                scr.click()
                time.sleep(1.5)
                scr.move(x + w / 2, y + 60)
                time.sleep(SETTLE)  # the card's transition and its paint threads are over
                rows["expanded_timer"] = measure(run.proc.pid, self.seconds)
                # Away from the card: it closes; the session's ring and time stay in the wings.
                scr.rest()
                time.sleep(SETTLE)
                rows["session"] = measure(run.proc.pid, self.seconds)
                rows["session_memory"] = memory(run.proc.pid)
            finally:
                run.stop()
                self.set_session(False)
        return rows


class Peer:
    def __init__(self, name, argv, env, seconds):
        self.name = name
        self.wm_class = name
        self.argv = argv
        self.env = env
        self.seconds = seconds

    def warm_up(self, scr):
        run = Running(scr, self.argv, self.env, self.wm_class)
        time.sleep(SETTLE)
        run.stop()

    def run(self, scr, states):
        rows = {}
        run = Running(scr, self.argv, self.env, self.wm_class)
        try:
            rows["start_ms"] = run.start_ms
            rows["start_load"] = run.load
            idle_states(scr, run, self.seconds, rows)
        finally:
            run.stop()
        return rows


# --- the table -----------------------------------------------------------------------------------

FIGURES = [
    ("start to first window (ms)", lambda r: r["start_ms"], ".0f"),
    ("  load average at start", lambda r: r["start_load"], ".0f"),
]
for state, label in (("idle", "closed, idle"), ("pointer_100hz", "pointer elsewhere 100 Hz"),
                     ("pointer_1000hz", "pointer elsewhere 1000 Hz"), ("music", "closed, music playing"),
                     ("session", "closed, session running"),
                     ("expanded_timer", "expanded on timer page, session")):
    FIGURES += [
        (f"{label}: wake-ups/s", lambda r, s=state: r[s]["wakeups_per_s"], ".2f"),
        (f"{label}: context switches/s", lambda r, s=state: r[s]["ctxsw_per_s"], ".2f"),
        (f"{label}: CPU %", lambda r, s=state: r[s]["cpu_pct"], ".3f"),
        (f"{label}: threads", lambda r, s=state: r[s]["threads"], ".0f"),
        (f"{label}: load average", lambda r, s=state: r[s]["load"], ".0f"),
    ]
FIGURES += [
    ("pointer rate reached at 1000 Hz", lambda r: r["pointer_1000hz"]["pointer_hz"], ".0f"),
    ("RSS, closed idle (MB)", lambda r: r["memory"]["rss_mb"], ".1f"),
    ("PSS, closed idle (MB)", lambda r: r["memory"]["pss_mb"], ".1f"),
    ("USS, closed idle (MB)", lambda r: r["memory"]["uss_mb"], ".1f"),
    ("RSS, closed with session (MB)", lambda r: r["session_memory"]["rss_mb"], ".1f"),
    ("USS, closed with session (MB)", lambda r: r["session_memory"]["uss_mb"], ".1f"),
]


def summary(values, fmt):
    if not values:
        return "—"
    med = statistics.median(values)
    if len(values) == 1:
        return format(med, fmt)
    return f"{format(med, fmt)} [{format(min(values), fmt)}–{format(max(values), fmt)}]"


def print_table(results, threads):
    cols = list(results)
    label_width = max(len(label) for label, _, _ in FIGURES) + 2
    cells = {}
    for c in cols:
        for label, get, fmt in FIGURES:
            values = []
            for r in results[c]:
                try:
                    values.append(get(r))
                except (KeyError, TypeError):
                    pass
            cells[(c, label)] = summary(values, fmt)
    width = max([len(v) for v in cells.values()] + [len(c) for c in cols]) + 2
    print(f"{'figure (median [min–max] over rounds)':{label_width}}" + "".join(f"{c:>{width}}" for c in cols))
    for label, _, _ in FIGURES:
        row = [cells[(c, label)] for c in cols]
        if all(v == "—" for v in row):
            continue
        print(f"{label:{label_width}}" + "".join(f"{v:>{width}}" for v in row))
    if not threads:
        return
    for c in cols:
        print(f"\n{c}: wake-ups/s by thread (median over rounds)")
        for state in ("idle", "pointer_1000hz", "music", "session", "expanded_timer"):
            names = sorted({n for r in results[c] if state in r for n in r[state]["wakeups_by_thread"]})
            parts = []
            for n in names:
                med = statistics.median(r[state]["wakeups_by_thread"].get(n, 0) for r in results[c] if state in r)
                if med >= 0.01:
                    parts.append(f"{n} {med:.2f}")
            if parts:
                print(f"  {state}: " + ", ".join(parts))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--nuvek", required=True)
    ap.add_argument("--seconds", type=float, default=20.0, help="length of each measured state")
    ap.add_argument("--rounds", type=int, default=5)
    ap.add_argument("--json", help="also write every round's figures here")
    ap.add_argument("--only-nuvek", action="store_true", help="leave the other panels out")
    ap.add_argument("--states", default="music,session",
                    help="states beyond start, idle, pointer and memory (comma-separated: music, session)")
    ap.add_argument("--threads", action="store_true", help="also print wake-ups by thread")
    args = ap.parse_args()
    states = {s for s in args.states.split(",") if s}

    scratch = tempfile.mkdtemp(prefix="nuvek-bench-")
    scr = Screen()
    programs = [Nuvek(args.nuvek, scratch, args.seconds)]
    if not args.only_nuvek:
        if shutil.which("tint2"):
            programs.append(Peer("tint2", ["tint2"], make_home(scratch, "tint2"), args.seconds))
        if shutil.which("polybar") and os.path.exists("/etc/polybar/config.ini"):
            programs.append(Peer("polybar", ["polybar", "-c", "/etc/polybar/config.ini", "-q", "example"],
                                 make_home(scratch, "polybar"), args.seconds))
    results = {p.name: [] for p in programs}
    errors = []
    try:
        for p in programs:
            p.warm_up(scr)
        for r in range(args.rounds):
            order = programs if r % 2 == 0 else list(reversed(programs))
            for p in order:
                try:
                    results[p.name].append(p.run(scr, states))
                except RuntimeError as e:
                    errors.append(f"round {r + 1}, {p.name}: {e}")
                time.sleep(1)
            print(f"round {r + 1} of {args.rounds} done (load {load():.0f})", file=sys.stderr, flush=True)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)

    print_table(results, args.threads)
    for e in errors:
        print(e, file=sys.stderr)
    if args.json:
        with open(args.json, "w") as f:
            json.dump(results, f, indent=2)


if __name__ == "__main__":
    main()
