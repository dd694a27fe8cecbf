#!/usr/bin/env python3
"""The memory of a windowed start of `velmora` with no one signed in, once it has settled: a start as a person's
desktop makes it (offscreen, or on an X display), on a private session bus and temporary XDG folders (nothing of
the machine's own session is used), read from /proc/<pid>/smaps_rollup after SETTLE seconds:
  RSS       resident memory
  PSS       resident memory with every shared page divided among the processes that map it
  private   resident pages no other process maps (USS)
  libcurl   the starts that had libcurl mapped by then
Measured quiet and beside one busy loop (`yes > /dev/null`) per core, stopped afterwards.

  bench_shell_settled_memory [--velmora PATH] [--before PATH] [--runs N] [--settle S] [--display :N]

--before runs a second build's `velmora` alternately with the first (before, after, after, before, ...), so the
two are compared on the same machine at the same moment. Needs dbus-daemon (scripts/install-deps).
"""
import argparse
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time


def load_average():
    with open("/proc/loadavg") as f:
        return float(f.read().split()[0])


class PrivateBus:
    """A dbus-daemon of this program's own, without service activation."""

    def __init__(self, folder):
        config = os.path.join(folder, "bus.conf")
        with open(config, "w") as f:
            f.write('<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"\n'
                    ' "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">\n'
                    f'<busconfig><type>session</type><listen>unix:dir={folder}</listen><auth>EXTERNAL</auth>'
                    '<policy context="default"><allow send_destination="*" eavesdrop="true"/>'
                    '<allow eavesdrop="true"/><allow own="*"/></policy></busconfig>\n')
        self.process = subprocess.Popen(["dbus-daemon", "--config-file=" + config, "--nofork", "--nopidfile",
                                         "--print-address=1"], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                        text=True)
        self.address = self.process.stdout.readline().strip()

    def stop(self):
        self.process.terminate()
        self.process.wait(10)


def rollup(pid):
    """RSS, PSS and private resident memory of `pid` in MiB."""
    fields = {}
    with open(f"/proc/{pid}/smaps_rollup") as f:
        for line in f:
            parts = line.split()
            if len(parts) >= 2 and parts[0].endswith(":") and parts[1].isdigit():
                fields[parts[0][:-1]] = int(parts[1])
    return (fields["Rss"] / 1024, fields["Pss"] / 1024,
            (fields["Private_Clean"] + fields["Private_Dirty"]) / 1024)


def start(velmora, settle, display):
    """One start with no account: (RSS, PSS, private, libcurl mapped) after `settle` seconds."""
    root = tempfile.mkdtemp(prefix="velmora-settled-")
    try:
        for folder in ("home", "config/velmora", "data/velmora", "runtime", "cache", "state", "bus"):
            os.makedirs(os.path.join(root, folder), exist_ok=True)
        os.chmod(os.path.join(root, "runtime"), 0o700)
        with open(os.path.join(root, "config/velmora/defaults.conf"), "w") as f:
            f.write("[General]\ntavlin.notifications.decision=allowed\n")
        with open(os.path.join(root, "data/velmora/velmora.conf"), "w") as f:
            f.write("[General]\nTavlinServerURL=http://127.0.0.1:9/\n")
        bus = PrivateBus(os.path.join(root, "bus"))
        environment = {key: value for key, value in os.environ.items()
                       if key not in ("DISPLAY", "WAYLAND_DISPLAY", "XDG_CURRENT_DESKTOP", "XDG_SESSION_ID",
                                      "SESSION_MANAGER", "QT_QPA_PLATFORMTHEME", "QT_STYLE_OVERRIDE", "LD_PRELOAD")}
        environment.update(HOME=root + "/home", XDG_CONFIG_HOME=root + "/config", XDG_DATA_HOME=root + "/data",
                           XDG_CACHE_HOME=root + "/cache", XDG_STATE_HOME=root + "/state",
                           XDG_RUNTIME_DIR=root + "/runtime", DBUS_SESSION_BUS_ADDRESS=bus.address,
                           DBUS_SYSTEM_BUS_ADDRESS=bus.address, TZ="Europe/Moscow", LANGUAGE="en",
                           LANG="en_US.UTF-8", QT_QPA_PLATFORM="xcb" if display else "offscreen")
        if display:
            environment["DISPLAY"] = display
        with open(os.path.join(root, "velmora.log"), "w") as log:
            program = subprocess.Popen([velmora], env=environment, stdout=log, stderr=log,
                                       stdin=subprocess.DEVNULL)
        try:
            time.sleep(settle)
            if program.poll() is not None:
                raise RuntimeError(f"{velmora} ended during its start (log in {root})")
            rss, pss, private = rollup(program.pid)
            with open(f"/proc/{program.pid}/maps") as f:
                curl = "libcurl" in f.read()
        finally:
            program.terminate()
            try:
                program.wait(20)
            except subprocess.TimeoutExpired:
                program.kill()
                program.wait(10)
            bus.stop()
        return rss, pss, private, curl
    finally:
        shutil.rmtree(root, ignore_errors=True)


class BusyLoops:
    """One `yes > /dev/null` per core, stopped by their process ids."""

    def __init__(self):
        self.loops = [subprocess.Popen(["yes"], stdout=subprocess.DEVNULL) for _ in range(os.cpu_count() or 1)]

    def stop(self):
        for loop in self.loops:
            loop.send_signal(signal.SIGTERM)
        for loop in self.loops:
            loop.wait(10)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    build = os.environ.get("VELMORA_BUILD_DIR")
    default = os.path.join(build, "src/shell/velmora") if build else os.path.join(
        os.path.dirname(os.path.abspath(sys.argv[0])), "../../src/shell/velmora")
    parser.add_argument("--velmora", default=default)
    parser.add_argument("--before")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--settle", type=float, default=10.0)
    parser.add_argument("--display")
    args = parser.parse_args()
    sides = [("after", os.path.realpath(args.velmora))]
    if args.before:
        sides.append(("before", os.path.realpath(args.before)))
    for _, path in sides:
        if not os.access(path, os.X_OK):
            print(f"bench_shell_settled_memory: no velmora at {path}", file=sys.stderr)
            return 1
    if not shutil.which("dbus-daemon"):
        print("bench_shell_settled_memory: dbus-daemon missing (scripts/install-deps)", file=sys.stderr)
        return 1

    print(f"velmora {sides[0][1]}" + (f", before {sides[1][1]}" if args.before else "") +
          f", {args.runs} starts a side, settled {args.settle:g} s, "
          + (f"on X display {args.display}" if args.display else "offscreen"))
    figures = {}
    loads = {}
    for condition in ("quiet", "busy"):
        loops = BusyLoops() if condition == "busy" else None
        try:
            if loops:
                time.sleep(2)
            loads[condition] = [load_average()]
            print(f"\n{condition}: load average {loads[condition][0]:.2f}")
            print(f"{'run':>3} {'side':<7} {'RSS MiB':>8} {'PSS MiB':>8} {'private MiB':>11} {'libcurl':>8}")
            for run in range(args.runs):
                order = sides if run % 2 == 0 else list(reversed(sides))
                for name, path in order:
                    rss, pss, private, curl = start(path, args.settle, args.display)
                    figures.setdefault((condition, name), []).append((rss, pss, private, curl))
                    print(f"{run + 1:>3} {name:<7} {rss:8.1f} {pss:8.1f} {private:11.1f} "
                          f"{'mapped' if curl else '-':>8}", flush=True)
            loads[condition].append(load_average())
        finally:
            if loops:
                loops.stop()

    print(f"\nmedians of {args.runs} starts")
    print(f"{'load':<6} {'side':<7} {'RSS MiB':>8} {'PSS MiB':>8} {'private MiB':>11} {'libcurl':>8} "
          f"{'load average':>14}")
    for condition in ("quiet", "busy"):
        for name, _ in sides:
            runs = figures[(condition, name)]
            median = [statistics.median(run[k] for run in runs) for k in range(3)]
            mapped = sum(1 for run in runs if run[3])
            print(f"{condition:<6} {name:<7} {median[0]:8.1f} {median[1]:8.1f} {median[2]:11.1f} "
                  f"{mapped:>5} of {len(runs)} {loads[condition][0]:6.2f}-{loads[condition][1]:.2f}")
    print()
    # What the rows measured: an empty store (no entries, no account), windows offscreen or on the display given.
    where = f"on X display {args.display}" if args.display else "offscreen"
    for condition, beside in (("quiet", ""), ("busy", ", beside a busy loop per core")):
        after = figures[(condition, "after")]
        before = figures.get((condition, "before"))
        for k, what in enumerate(("RSS", "PSS", "private")):
            ours = statistics.median(run[k] for run in after)
            anchor = f"{statistics.median(run[k] for run in before):.1f}" if before else "-"
            print(f"row: settled {what} of a start with no account, empty store, {where}{beside} (median of "
                  f"{args.runs}; anchor: before) | {ours:.1f} | {anchor} | MiB | -")
        print(f"row: starts with no account that mapped libcurl, empty store, {where}{beside} | "
              f"{sum(1 for run in after if run[3])} | - | of {len(after)} | < 1")
    return 0


if __name__ == "__main__":
    sys.exit(main())
