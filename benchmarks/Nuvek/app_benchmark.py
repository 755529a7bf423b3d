#!/usr/bin/env python3
"""Measures the running application beside two panels a Linux user would otherwise keep running.

Runs inside a private X display and D-Bus session (see app_benchmark.sh). Each program runs alone
in turn under the same window manager: the time from process start to its first window being
mapped, then CPU time, context switches and wake-ups per second over a fixed window while idle,
while the pointer moves elsewhere at 100 Hz, and while the pointer rests on the program's window,
and at the end its resident (RSS) and proportional (PSS) memory. Prints one table.

With --music, an MPRIS player (mpv with mpv-mpris, silent output) plays a looping tagged track
for the whole run, so the figures are those of the notch closed with music in its wings.
"""
import argparse
import json
import os
import random
import select
import shutil
import struct
import subprocess
import sys
import tempfile
import time

from Xlib import X, display
from Xlib.ext import xtest

TICKS = os.sysconf("SC_CLK_TCK")


def proc_tree(pid):
    """The process and its descendants (the application may start helper processes)."""
    pids, frontier = [pid], [pid]
    while frontier:
        nxt = []
        for p in frontier:
            try:
                with open(f"/proc/{p}/task/{p}/children") as f:
                    nxt += [int(c) for c in f.read().split()]
            except OSError:
                pass
        pids += nxt
        frontier = nxt
    return pids


def sample(pid):
    """CPU seconds and context switches of every thread of the process tree."""
    cpu = vol = invol = 0
    for p in proc_tree(pid):
        try:
            with open(f"/proc/{p}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
            cpu += (int(fields[11]) + int(fields[12])) / TICKS
            for task in os.listdir(f"/proc/{p}/task"):
                with open(f"/proc/{p}/task/{task}/status") as f:
                    for line in f:
                        if line.startswith("voluntary_ctxt_switches"):
                            vol += int(line.split()[1])
                        elif line.startswith("nonvoluntary_ctxt_switches"):
                            invol += int(line.split()[1])
        except OSError:
            pass
    return cpu, vol, invol


def memory(pid):
    rss = pss = 0
    for p in proc_tree(pid):
        try:
            with open(f"/proc/{p}/smaps_rollup") as f:
                for line in f:
                    if line.startswith("Rss:"):
                        rss += int(line.split()[1])
                    elif line.startswith("Pss:"):
                        pss += int(line.split()[1])
        except OSError:
            pass
    return rss / 1024, pss / 1024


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

    def owned_by(self, w, pid, wm_class):
        for win in [w] + self.children(w):
            if self.window_pid(win) == pid or (wm_class and self.window_class(win) == wm_class):
                return win
        return None

    def children(self, w):
        try:
            return list(w.query_tree().children)
        except Exception:
            return []

    def wait_for_map(self, proc, wm_class, timeout=30):
        """Seconds from now until a window of the process is mapped (events, no polling)."""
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
            target = t0 + n / rate
            time.sleep(max(0.0, target - time.monotonic()))
        else:
            time.sleep(min(1.0, seconds - (now - t0)))
    end = sample(pid)
    elapsed = time.monotonic() - t0
    return {
        "cpu_pct": 100.0 * (end[0] - start[0]) / elapsed,
        "ctxsw_per_s": (end[1] - start[1] + end[2] - start[2]) / elapsed,
        "wakeups_per_s": (end[1] - start[1]) / elapsed,
    }


def run_program(scr, name, argv, env, wm_class, seconds):
    # Start the clock before the process exists, as a user's launcher would.
    scr.root.change_attributes(event_mask=X.SubstructureNotifyMask)
    scr.d.sync()
    while scr.d.pending_events():
        scr.d.next_event()
    t0 = time.monotonic()
    proc = subprocess.Popen(argv, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        mapped_at, win = scr.wait_for_map(proc, wm_class)
        start_ms = (mapped_at - t0) * 1000
        scr.root.change_attributes(event_mask=0)
        time.sleep(3)  # let start-up work (fonts, first paints, timers armed at start) settle
        x, y, w, h = scr.geometry(win)
        # A resting pointer far from every panel before the idle phase.
        scr.move(scr.width / 2, scr.height / 2)
        time.sleep(1)
        rows = {"start_ms": start_ms}
        rows["idle"] = measure(proc.pid, seconds)
        rnd = random.Random(7)
        band = (scr.height * 0.3, scr.height * 0.7)  # away from top and bottom panels
        rows["pointer_elsewhere_100hz"] = measure(
            proc.pid, seconds,
            mover=lambda n: scr.move(rnd.uniform(scr.width * 0.2, scr.width * 0.8), rnd.uniform(*band)))
        cx, cy = x + w / 2, y + min(h / 2, 5)
        scr.move(cx, cy)
        time.sleep(1)
        rows["hovering"] = measure(proc.pid, seconds)
        scr.move(scr.width / 2, scr.height / 2)
        rows["rss_mb"], rows["pss_mb"] = memory(proc.pid)
        return rows
    finally:
        proc.terminate()
        try:
            proc.wait(5)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()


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


def start_player(scratch):
    """mpv playing a looping track, once its MPRIS name is on the bus."""
    track = os.path.join(scratch, "track.wav")
    write_wav(track, "Benchmark Song", "Some Artist", 60)
    player = subprocess.Popen(["mpv", "--no-config", "--ao=null", "--vo=null", "--no-terminal",
                               "--loop-file=inf", f"--script={MPRIS_PLUGIN}", track],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    for _ in range(100):
        names = subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus", "/",
                                "org.freedesktop.DBus.ListNames"], capture_output=True, text=True).stdout
        if "org.mpris.MediaPlayer2.mpv" in names:
            return player
        time.sleep(0.1)
    player.kill()
    raise RuntimeError("mpv did not appear on the bus (is mpv-mpris installed?)")


POLYBAR_CONFIG = """
[bar/bench]
width = 100%
height = 24
modules-left = date
font-0 = Inter:size=10
[module/date]
type = internal/date
interval = 1
date = %H:%M:%S
label = %date%
"""


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--nuvek", required=True)
    ap.add_argument("--seconds", type=float, default=20.0)
    ap.add_argument("--json", help="also write the figures here")
    ap.add_argument("--music", action="store_true", help="play a track in an MPRIS player during the run")
    ap.add_argument("--only-nuvek", action="store_true", help="leave the other panels out")
    args = ap.parse_args()

    scratch = tempfile.mkdtemp(prefix="nuvek-bench-")
    scr = Screen()
    results = {}
    programs = []

    def env_for(name):
        home = os.path.join(scratch, name)
        env = dict(os.environ)
        for k, sub in (("HOME", "home"), ("XDG_CONFIG_HOME", "config"), ("XDG_DATA_HOME", "data"),
                       ("XDG_CACHE_HOME", "cache")):
            env[k] = os.path.join(home, sub)
            os.makedirs(env[k], exist_ok=True)
        return env

    env = env_for("nuvek")
    os.makedirs(os.path.join(env["XDG_CONFIG_HOME"], "Nuvek"), exist_ok=True)
    with open(os.path.join(env["XDG_CONFIG_HOME"], "Nuvek", "defaults.json"), "w") as f:
        json.dump({"onboarding.done": {"bool": True}}, f)
    programs.append(("nuvek", [args.nuvek], env, "nuvek"))

    player = start_player(scratch) if args.music else None

    if shutil.which("tint2") and not args.only_nuvek:
        programs.append(("tint2", ["tint2"], env_for("tint2"), "tint2"))
    if shutil.which("polybar") and not args.only_nuvek:
        env = env_for("polybar")
        conf = os.path.join(env["HOME"], "polybar.ini")
        with open(conf, "w") as f:
            f.write(POLYBAR_CONFIG)
        programs.append(("polybar", ["polybar", "-c", conf, "-q", "bench"], env, "polybar"))

    for name, argv, env, wm_class in programs:
        try:
            results[name] = run_program(scr, name, argv, env, wm_class, args.seconds)
        except RuntimeError as e:
            results[name] = {"error": str(e)}
        time.sleep(1)
    if player:
        player.terminate()
        player.wait()

    cols = list(results)
    print(f"{'figure':46}" + "".join(f"{c:>14}" for c in cols))

    def row(label, get, fmt):
        cells = []
        for c in cols:
            r = results[c]
            try:
                cells.append(format(get(r), fmt))
            except (KeyError, TypeError):
                cells.append("—")
        print(f"{label:46}" + "".join(f"{v:>14}" for v in cells))

    row("start to first window (ms)", lambda r: r["start_ms"], ".0f")
    for phase, label in (("idle", "idle"), ("pointer_elsewhere_100hz", "pointer elsewhere 100 Hz"),
                         ("hovering", "pointer resting on it")):
        row(f"{label}: CPU %", lambda r, p=phase: r[p]["cpu_pct"], ".3f")
        row(f"{label}: context switches/s", lambda r, p=phase: r[p]["ctxsw_per_s"], ".1f")
        row(f"{label}: wake-ups/s", lambda r, p=phase: r[p]["wakeups_per_s"], ".1f")
    row("RSS (MB)", lambda r: r["rss_mb"], ".1f")
    row("PSS (MB)", lambda r: r["pss_mb"], ".1f")
    for c in cols:
        if "error" in results[c]:
            print(f"{c}: {results[c]['error']}", file=sys.stderr)
    if args.json:
        with open(args.json, "w") as f:
            json.dump(results, f, indent=2)
    shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    main()
