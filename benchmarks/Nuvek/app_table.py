"""The table app_benchmark.py prints: one column per program, every figure as the median and
range over the rounds, then the conditions the figures were taken under."""
import collections
import statistics

from process_figures import CPU_PCT, LONGEST_S, QUIET_S

STATES = (("idle", "closed, idle"), ("pointer_100hz", "pointer elsewhere 100 Hz"),
          ("pointer_1000hz", "pointer elsewhere 1000 Hz"), ("music", "closed, music playing"),
          ("session", "closed, session running"), ("expanded_timer", "expanded on timer page, session"))


def other_qt(memory_key):
    """The number of other processes mapping the program's Qt Core at the memory read; none for
    a program without Qt."""
    return lambda r: len(r[memory_key]["other_qt"])


FIGURES = [
    ("start to first window (ms)", lambda r: r["start_ms"], ".0f"),
    ("  load average at start", lambda r: r["start_load"], ".2f"),
    ("launch work over, s after first window", lambda r: r["settle_s"], ".1f"),
    ("files a launch left in its home", lambda r: len(r["left_in_home"]), ".0f"),
]
for state, label in STATES:
    FIGURES += [
        (f"{label}: wake-ups/s", lambda r, s=state: r[s]["wakeups_per_s"], ".2f"),
        (f"{label}: context switches/s", lambda r, s=state: r[s]["ctxsw_per_s"], ".2f"),
        (f"{label}: CPU %", lambda r, s=state: r[s]["cpu_pct"], ".3f"),
        (f"{label}: threads", lambda r, s=state: r[s]["threads"], ".0f"),
        (f"{label}: threads started or ended", lambda r, s=state: r[s]["threads_churned"], ".0f"),
        (f"{label}: processes started or ended", lambda r, s=state: r[s]["processes_churned"], ".0f"),
        (f"{label}: load average", lambda r, s=state: r[s]["load"], ".2f"),
    ]
FIGURES += [
    ("pointer rate reached at 1000 Hz", lambda r: r["pointer_1000hz"]["pointer_hz"], ".0f"),
    ("RSS, closed idle (MB)", lambda r: r["memory"]["rss_mb"], ".1f"),
    ("PSS, closed idle (MB)", lambda r: r["memory"]["pss_mb"], ".1f"),
    ("USS, closed idle (MB)", lambda r: r["memory"]["uss_mb"], ".1f"),
    ("  program alone: RSS (MB)", lambda r: r["memory"]["alone_rss_mb"], ".1f"),
    ("  program alone: USS (MB)", lambda r: r["memory"]["alone_uss_mb"], ".1f"),
    ("  other Qt processes at the read", other_qt("memory"), ".0f"),
    ("RSS, closed with session (MB)", lambda r: r["session_memory"]["rss_mb"], ".1f"),
    ("USS, closed with session (MB)", lambda r: r["session_memory"]["uss_mb"], ".1f"),
    ("  program alone: RSS (MB)", lambda r: r["session_memory"]["alone_rss_mb"], ".1f"),
    ("  program alone: USS (MB)", lambda r: r["session_memory"]["alone_uss_mb"], ".1f"),
    ("  other Qt processes at the read", other_qt("session_memory"), ".0f"),
]


def summary(values, fmt):
    if not values:
        return "—"
    med = statistics.median(values)
    if len(values) == 1:
        return format(med, fmt)
    return f"{format(med, fmt)} [{format(min(values), fmt)}–{format(max(values), fmt)}]"


def values_of(rounds, get):
    values = []
    for r in rounds:
        try:
            values.append(get(r))
        except (KeyError, TypeError):
            pass
    return values


def print_table(results, threads):
    cols = list(results)
    label_width = max(len(label) for label, _, _ in FIGURES) + 2
    rows = [(label, [summary(values_of(results[c], get), fmt) for c in cols]) for label, get, fmt in FIGURES]
    width = max([len(v) for _, row in rows for v in row] + [len(c) for c in cols]) + 2
    print(f"{'figure (median [min–max] over rounds)':{label_width}}" + "".join(f"{c:>{width}}" for c in cols))
    for label, row in rows:
        if any(v != "—" for v in row):
            print(f"{label:{label_width}}" + "".join(f"{v:>{width}}" for v in row))
    print_start_ratios(results)
    if threads:
        for c in cols:
            print_threads(c, results[c])


def print_start_ratios(results):
    """The application's start over each peer's, taken round by round (alternating order puts
    them side by side in time)."""
    if "nuvek" not in results:
        return
    nuvek = {r["round"]: r["start_ms"] for r in results["nuvek"]}
    parts = []
    for c in results:
        ratios = [nuvek[r["round"]] / r["start_ms"] for r in results[c] if c != "nuvek" and r["round"] in nuvek]
        if ratios:
            parts.append(f"{c} {summary(ratios, '.2f')}")
    if parts:
        print("\nstart, nuvek over: " + "; ".join(parts))


def print_threads(name, rounds):
    print(f"\n{name}: wake-ups/s by thread (median over rounds)")
    for state, _ in STATES:
        names = sorted({n for r in rounds if state in r for n in r[state]["wakeups_by_thread"]})
        parts = []
        for n in names:
            med = statistics.median(r[state]["wakeups_by_thread"].get(n, 0) for r in rounds if state in r)
            if med >= 0.01:
                parts.append(f"{n} {med:.2f}")
        if parts:
            print(f"  {state}: " + ", ".join(parts))
    for state, _ in STATES:
        churned = collections.Counter(n for r in rounds if state in r for n in r[state]["churned_names"])
        if churned:
            listed = ", ".join(f"{n} ×{k}" for n, k in sorted(churned.items()))
            print(f"  {state}, threads started or ended (over {len(rounds)} rounds): {listed}")


def listed(files, at_most=3):
    if not files:
        return "nothing"
    return ", ".join(files[:at_most]) + (f" and {len(files) - at_most} more" if len(files) > at_most else "")


def print_conditions(results, opts, kept_homes, first_runs, at_least):
    print("\nconditions:")
    kept = f" (in {kept_homes}, kept for later runs)" if kept_homes else ""
    print(f"- each program ran alone, the others stopped, and kept one home across all its launches{kept};"
          " a first launch, not measured, left there: "
          + "; ".join(f"{c} {listed(files)}" for c, files in first_runs.items()))
    print(f"- each state was measured for {opts.seconds:g} s once the launch work was over: at least {at_least} s"
          " after the first window (or after the step into the state), and once the process tree had used"
          f" under {CPU_PCT:g} % of a core and started or ended no thread or process for {QUIET_S:g} s"
          f" (waiting at most {LONGEST_S:g} s)")
    unsettled = [f"{c} in {n} rounds" for c, rounds in results.items()
                 if (n := sum(1 for r in rounds if not all(v for k, v in r.items() if k.endswith("settled"))))]
    if unsettled:
        print(f"  the work was not over within {LONGEST_S:g} s for: " + ", ".join(unsettled))
    print("- NetworkManager: " + ("python3-dbusmock's, on the session bus standing in for the system bus"
                                  if opts.network_manager else "none (no system bus)"))
    print(f"- threads and processes started or ended: the process tree listed every {opts.scan_ms:g} ms;"
          " one that lived less than that can be missed")
    for c, rounds in results.items():
        for key, label in (("memory", "closed idle"), ("session_memory", "closed with session")):
            reads = [r[key] for r in rounds if key in r and r[key]["other_qt"] is not None]
            if not reads:
                continue
            alone = sum(1 for m in reads if not m["other_qt"])
            others = sorted({n for m in reads for n in m["other_qt"]})
            beside = f"; in the other rounds it ran beside {', '.join(others)}" if others else ""
            print(f"- {c}, memory {label}: no other Qt process ran at the read in {alone} of {len(reads)} rounds"
                  + beside)
