"""Figures of a running process tree, read from /proc (reading /proc wakes none of its tasks).

Used by app_benchmark.py: CPU time and context switches per thread, the threads and processes
that start or end during a measured window, when the launch work is over, and memory.
"""
import os
import time


def read(path):
    with open(path) as f:
        return f.read()


def load():
    return float(read("/proc/loadavg").split()[0])


def tree_tasks(pid):
    """{thread id: process id} over every thread of the process and its descendants (the
    application starts helper processes)."""
    tasks, frontier = {}, [pid]
    while frontier:
        nxt = []
        for p in frontier:
            try:
                for t in os.listdir(f"/proc/{p}/task"):
                    tasks[int(t)] = p
                    nxt += [int(c) for c in read(f"/proc/{p}/task/{t}/children").split()]
            except OSError:
                pass
        frontier = nxt
    return tasks


def counters(p, t, process=None):
    """(name, CPU ns, voluntary, involuntary switches) of one thread; None once it has ended."""
    try:
        process = process or read(f"/proc/{p}/comm").strip()
        name = read(f"/proc/{p}/task/{t}/comm").strip()
        cpu_ns = int(read(f"/proc/{p}/task/{t}/schedstat").split()[0])
        vol = invol = 0
        for line in read(f"/proc/{p}/task/{t}/status").splitlines():
            if line.startswith("voluntary_ctxt_switches"):
                vol = int(line.split()[1])
            elif line.startswith("nonvoluntary_ctxt_switches"):
                invol = int(line.split()[1])
    except OSError:
        return None
    return f"{process}:{name}", cpu_ns, vol, invol


def sample(pid):
    """{thread id: (process id, counters)} over the process tree."""
    threads, names = {}, {}
    for t, p in tree_tasks(pid).items():
        if p not in names:
            try:
                names[p] = read(f"/proc/{p}/comm").strip()
            except OSError:
                continue
        c = counters(p, t, names[p])
        if c:
            threads[t] = (p, c)
    return threads


class TaskWatch:
    """The threads and processes of a tree that start or end during a window, from a listing of
    /proc every `interval` seconds. A thread born in the window has its counters read at every
    listing, so its work counts even once it has ended; one that lives less than an interval can
    be missed."""

    def __init__(self, pid, interval):
        self.pid = pid
        self.interval = interval
        self.before = sample(pid)
        self.seen = {t: p for t, (p, _) in self.before.items()}
        self.born = {}  # thread id: its counters as last read
        self.next_listing = time.monotonic() + interval

    def poll(self):
        if time.monotonic() < self.next_listing:
            return
        for t, p in tree_tasks(self.pid).items():
            self.seen.setdefault(t, p)
            if t not in self.before:
                c = counters(p, t)
                if c:
                    self.born[t] = c
        self.next_listing = time.monotonic() + self.interval

    def wait(self, until):
        """Sleeps until `until` (monotonic), listing the tree meanwhile."""
        while True:
            self.poll()
            now = time.monotonic()
            if now >= until:
                return
            time.sleep(max(0.0, min(until, self.next_listing) - now))

    def figures(self, elapsed):
        after = sample(self.pid)
        for t, (p, _) in after.items():
            self.seen.setdefault(t, p)
        cpu = vol = invol = 0
        by_thread = {}
        # A thread that ended during the window counts up to its last listing if it was born in
        # the window; one that was there before is lost (its last counts cannot be read).
        ended_born = {t: (None, c) for t, c in self.born.items() if t not in after}
        for t, (_, (name, c, v, i)) in list(after.items()) + list(ended_born.items()):
            _, (_, c0, v0, i0) = self.before.get(t, (None, (name, 0, 0, 0)))
            cpu += c - c0
            vol += v - v0
            invol += i - i0
            by_thread[name] = by_thread.get(name, 0) + (v - v0) / elapsed
        started = set(self.seen) - set(self.before)
        ended = set(self.seen) - set(after)
        names = {t: c[0] for t, (_, c) in self.before.items()} | {t: c[0] for t, c in self.born.items()}
        churned = sorted(names.get(t, "?") for t in started | ended)
        pids_before = {p for p, _ in self.before.values()}
        pids_after = {p for p, _ in after.values()}
        pids_seen = set(self.seen.values())
        return {
            "cpu_pct": 100.0 * cpu / 1e9 / elapsed,
            "ctxsw_per_s": (vol + invol) / elapsed,
            "wakeups_per_s": vol / elapsed,
            "threads": len(after),
            "threads_started": len(started),
            "threads_ended": len(ended),
            "threads_churned": len(started | ended),
            "churned_names": churned,
            "processes_churned": len((pids_seen - pids_before) | (pids_seen - pids_after)),
            "wakeups_by_thread": by_thread,
        }


# When the launch work (or a step's) counts as over; see settle().
QUIET_S, CPU_PCT, LONGEST_S = 2.0, 1.0, 30.0


def settle(pid, since, at_least, quiet=QUIET_S, cpu_pct=CPU_PCT, longest=LONGEST_S, step=0.25):
    """Waits until the tree's launch work is over: at least `at_least` seconds after `since`
    (monotonic), and then until, for `quiet` seconds, its threads used under `cpu_pct` % of one
    core together and none of its threads or processes started or ended. Returns the seconds
    from `since`, and whether it settled within `longest` seconds."""
    history = []  # (time, CPU ns of the threads, their ids)
    while True:
        now = time.monotonic()
        threads = sample(pid)
        history.append((now, sum(c[1] for _, c in threads.values()), frozenset(threads)))
        older = [h for h in history if now - h[0] >= quiet]
        if now - since >= at_least and older:
            t0, cpu0, ids0 = older[-1]
            steady = all(ids == ids0 for t, _, ids in history if t >= t0)
            if steady and 100.0 * (history[-1][1] - cpu0) / 1e9 / (now - t0) < cpu_pct:
                return now - since, True
        if now - since >= longest:
            return now - since, False
        time.sleep(step)


# --- memory --------------------------------------------------------------------------------------

def rollup(p):
    """RSS, PSS and USS (private clean + private dirty) of one process in kB; zeros once it has
    ended."""
    figures = {"rss": 0, "pss": 0, "uss": 0}
    try:
        for line in read(f"/proc/{p}/smaps_rollup").splitlines():
            key, _, rest = line.partition(":")
            if key == "Rss":
                figures["rss"] += int(rest.split()[0])
            elif key == "Pss":
                figures["pss"] += int(rest.split()[0])
            elif key in ("Private_Clean", "Private_Dirty"):
                figures["uss"] += int(rest.split()[0])
    except OSError:
        pass
    return figures


def qt_core_file(pid):
    """(device, inode) of the Qt Core library the process maps, or None."""
    try:
        for line in read(f"/proc/{pid}/maps").splitlines():
            fields = line.split()
            if len(fields) >= 6 and os.path.basename(fields[5]).startswith("libQt6Core.so"):
                return fields[3], fields[4]
    except OSError:
        pass
    return None


def mapping_processes(file, leave_out):
    """Names of the processes (other than those in `leave_out`) that map the file (device,
    inode)."""
    names = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit() or int(entry) in leave_out:
            continue
        try:
            for line in read(f"/proc/{entry}/maps").splitlines():
                fields = line.split()
                if len(fields) >= 6 and (fields[3], fields[4]) == file:
                    names.append(read(f"/proc/{entry}/comm").strip())
                    break
        except OSError:
            pass
    return sorted(names)


def memory_once(pid):
    pids = set(tree_tasks(pid).values()) | {pid}
    tree = {"rss": 0, "pss": 0, "uss": 0}
    for p in pids:
        for k, v in rollup(p).items():
            tree[k] += v
    alone = rollup(pid)
    qt = qt_core_file(pid)
    figures = {f"{k}_mb": v / 1024 for k, v in tree.items()}
    figures |= {f"alone_{k}_mb": v / 1024 for k, v in alone.items()}
    # Pages of a library that another process maps too are shared, not private: a Qt program's
    # USS is lower while another Qt program runs.
    figures["other_qt"] = mapping_processes(qt, {pid}) if qt else None
    return figures


def memory(pid, samples=3, tries=10):
    """Memory of the process tree and of the program alone, in MB. Of `samples` reads 0.3 s
    apart (more, up to `tries`, until one finds no other Qt process running), the one with the
    fewest other Qt processes and, among those, the most private memory: while the application
    forks a helper its pages count as shared with the child for a moment."""
    taken = []
    for i in range(tries):
        if i >= samples and any(not m["other_qt"] for m in taken):
            break
        if i:
            time.sleep(0.3)
        taken.append(memory_once(pid))
    return min(taken, key=lambda m: (len(m["other_qt"] or ()), -m["uss_mb"]))
