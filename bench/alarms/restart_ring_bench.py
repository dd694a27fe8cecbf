#!/usr/bin/env python3
"""How soon an alarm nobody answered rings when Velmora starts again within the 90 s a late alarm still rings: the
real `velmora` under Xvfb on a private session bus and temporary XDG folders (nothing of the machine's own session is
used). One alarm is added for the next whole minute at least 20 s ahead and rings; the run then ends (SIGTERM, as a
log-out does) with the alarm unanswered, and Velmora starts again 5, 20, 40, 60 and 80 s after the alarm's instant,
each start ended the same way once its panel shows. Each row is the time from the launch to the alarm panel on the
screen (mapped, as xwininfo sees it).

  bench_alarms_restart_ring [--velmora PATH] [--rounds N] [--silent NAME]...

--silent NAME puts a service on the private bus for the restarts that owns NAME and never answers a call, as a
desktop service that hangs does (org.kde.StatusNotifierWatcher: the tray's host; org.freedesktop.Notifications):
the rows then tell whether the start or the ring waits for it.

The program measured is VELMORA_BUILD_DIR/src/shell/velmora (the report's build), else the one beside this program's
build, else --velmora. Needs Xvfb, dbus-daemon and xwininfo (scripts/install-deps).
"""
import argparse
import os
import shutil
import signal
import socket
import statistics
import struct
import subprocess
import sys
import tempfile
import time

DELAYS = [5, 20, 40, 60, 80]
ZONE = "Europe/Moscow"


def fail(why):
    print(f"bench_alarms_restart_ring: {why}", file=sys.stderr, flush=True)
    sys.exit(1)


def own_silently(name):
    """Owns `name` on DBUS_SESSION_BUS_ADDRESS (the D-Bus wire protocol spoken by hand: Hello, RequestName) and
    then reads nothing more: every call to the name waits for its caller's time-out. Runs until killed."""

    def pad(data, size):
        return data + b"\0" * (-len(data) % size)

    def text(data, value, signature=False):
        raw = value.encode()
        if signature:
            return data + struct.pack("<B", len(raw)) + raw + b"\0"
        return pad(data, 4) + struct.pack("<I", len(raw)) + raw + b"\0"

    def call(serial, member, signature="", body=b""):
        fields = b""
        wanted = [(1, "o", "/org/freedesktop/DBus"), (2, "s", "org.freedesktop.DBus"), (3, "s", member),
                  (6, "s", "org.freedesktop.DBus")]
        if signature:
            wanted.append((8, "g", signature))
        for code, kind, value in wanted:
            fields = text(pad(fields, 8) + struct.pack("<B", code), kind, signature=True)
            fields = text(fields, value, signature=kind == "g")
        head = struct.pack("<cBBBIII", b"l", 1, 0, 1, len(body), serial, len(fields))
        return pad(head + fields, 8) + body

    address = os.environ["DBUS_SESSION_BUS_ADDRESS"]
    keys = dict(part.split("=", 1) for part in address.split(":", 1)[1].split(","))
    bus = socket.socket(socket.AF_UNIX)
    bus.connect("\0" + keys["abstract"] if "abstract" in keys else keys["path"])
    bus.sendall(b"\0AUTH EXTERNAL " + str(os.getuid()).encode().hex().encode() + b"\r\n")
    if not bus.recv(4096).startswith(b"OK"):
        fail("the silent service was refused by the bus")
    bus.sendall(b"BEGIN\r\n" + call(1, "Hello") +
                call(2, "RequestName", "su", pad(text(b"", name), 4) + struct.pack("<I", 4)))
    time.sleep(0.5)
    print("owned", flush=True)
    while True:
        time.sleep(3600)


def default_velmora():
    build = os.environ.get("VELMORA_BUILD_DIR")
    if build:
        return os.path.join(build, "src/shell/velmora")
    return os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../src/shell/velmora")


class Desktop:
    """A display, a session bus and a home of their own."""

    def __init__(self, velmora):
        self.velmora = velmora
        self.root = tempfile.mkdtemp(prefix="bench-restart-ring-")
        for folder in ("home", "config/velmora", "data/velmora", "runtime", "cache", "state"):
            os.makedirs(os.path.join(self.root, folder), exist_ok=True)
        os.chmod(os.path.join(self.root, "runtime"), 0o700)
        with open(os.path.join(self.root, "config/velmora/defaults.conf"), "w") as f:
            f.write("[General]\ntavlin.notifications.decision=allowed\n")
        with open(os.path.join(self.root, "data/velmora/velmora.conf"), "w") as f:
            f.write("[General]\nTavlinServerURL=http://127.0.0.1:9/\n")
        read, write = os.pipe()
        self.xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1280x800x24",
                                      "-nolisten", "tcp", "-noreset"], pass_fds=(write,),
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write)
        with os.fdopen(read) as numbers:
            self.display = ":" + numbers.readline().strip()
        self.bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                                    stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        address = self.bus.stdout.readline().strip()
        self.env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": os.path.join(self.root, "home"),
            "XDG_CONFIG_HOME": os.path.join(self.root, "config"),
            "XDG_DATA_HOME": os.path.join(self.root, "data"),
            "XDG_CACHE_HOME": os.path.join(self.root, "cache"),
            "XDG_STATE_HOME": os.path.join(self.root, "state"),
            "XDG_RUNTIME_DIR": os.path.join(self.root, "runtime"),
            "DBUS_SESSION_BUS_ADDRESS": address,
            "DBUS_SYSTEM_BUS_ADDRESS": address,
            "DISPLAY": self.display,
            "QT_QPA_PLATFORM": "xcb",
            "TZ": ZONE,
            "LANG": "ru_RU.UTF-8",
        }
        self.log = open(os.path.join(self.root, "velmora.log"), "a")
        self.process = None
        self.silent = []

    def launch(self):
        at = time.monotonic()
        self.process = subprocess.Popen([self.velmora], env=self.env, stdout=self.log, stderr=self.log)
        return at

    def command(self, *arguments):
        return subprocess.run([self.velmora, *arguments], env=self.env, stdout=self.log, stderr=self.log,
                              timeout=90).returncode

    def end(self):
        if not self.process:
            return
        self.process.send_signal(signal.SIGTERM)
        try:
            self.process.wait(60)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        self.process = None

    def panel_shown(self):
        """Whether the alarm panel ("Будильник") is mapped on the display."""
        # In a UTF-8 locale xwininfo prints the title as it is, else with octal escapes.
        env = dict(self.env, LC_ALL="C.UTF-8")
        tree = subprocess.run(["xwininfo", "-root", "-tree"], env=env, capture_output=True, text=True,
                              errors="replace").stdout
        for line in tree.splitlines():
            if "Будильник" in line or "\\320\\221\\321\\203\\320\\264" in line:
                info = subprocess.run(["xwininfo", "-id", line.split()[0]], env=env, capture_output=True,
                                      text=True, errors="replace").stdout
                if "IsViewable" in info:
                    return True
        return False

    def wait_for_panel(self, bound):
        """Seconds from now until the panel shows; None when it did not within `bound` seconds."""
        start = time.monotonic()
        while time.monotonic() - start < bound:
            if self.panel_shown():
                return time.monotonic()
            if self.process and self.process.poll() is not None:
                return None
            time.sleep(0.01)
        return None

    def silence(self, names):
        """Services that own these names and never answer, until the desktop goes."""
        for name in names:
            owner = subprocess.Popen([sys.executable, os.path.abspath(__file__), "--own-silently", name],
                                     env=self.env, stdout=subprocess.PIPE, text=True)
            if owner.stdout.readline().strip() != "owned":
                fail(f"no silent service took {name}")
            self.silent.append(owner)

    def close(self, keep=False):
        self.end()
        for process in (*self.silent, self.bus, self.xvfb):
            process.terminate()
            process.wait()
        self.log.close()
        if not keep:
            shutil.rmtree(self.root, ignore_errors=True)


def round_of(velmora, silent):
    """One alarm, then one restart per delay (beside the silent services): {delay: seconds from the launch to the
    panel}."""
    desktop = Desktop(velmora)
    try:
        desktop.launch()
        time.sleep(3)
        instant = (int(time.time()) + 20 + 59) // 60 * 60
        os.environ["TZ"] = ZONE
        time.tzset()
        wall = time.strftime("%H:%M", time.localtime(instant))
        if desktop.command("add", f"важно проверить сигнал сегодня в {wall}") != 0:
            fail(f"the alarm was not added (log in {desktop.root})")
        if desktop.wait_for_panel(instant - time.time() + 90) is None:
            fail(f"the alarm never rang (log in {desktop.root})")
        desktop.end()
        desktop.silence(silent)
        found = {}
        for delay in DELAYS:
            while time.time() < instant + delay:
                time.sleep(0.01)
            launched = desktop.launch()
            shown = desktop.wait_for_panel(instant + 90 - time.time() + 10)
            found[delay] = None if shown is None else shown - launched
            desktop.end()
    except BaseException:
        desktop.close(keep=True)  # its log tells why
        raise
    desktop.close()
    return found


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--velmora", default=default_velmora())
    parser.add_argument("--rounds", type=int, default=1)
    parser.add_argument("--silent", action="append", default=[], metavar="NAME")
    parser.add_argument("--own-silently", help=argparse.SUPPRESS)
    arguments = parser.parse_args()
    if arguments.own_silently:
        own_silently(arguments.own_silently)
    velmora = os.path.realpath(arguments.velmora)
    if not os.access(velmora, os.X_OK):
        fail(f"no velmora at {velmora} (give --velmora PATH)")
    for tool in ("Xvfb", "dbus-daemon", "xwininfo"):
        if not shutil.which(tool):
            fail(f"{tool} missing (scripts/install-deps)")
    print(f"velmora {velmora}, load average {os.getloadavg()[0]:.2f}")
    beside = "".join(f", beside a silent {name}" for name in arguments.silent)
    print(f"{'round':<6}" + "".join(f"{f'+{d} s':>10}" for d in DELAYS) + "   (launch to panel, ms)")
    results = {delay: [] for delay in DELAYS}
    for number in range(arguments.rounds):
        found = round_of(velmora, arguments.silent)
        print(f"{number + 1:<6}" + "".join(
            f"{'lost' if found[d] is None else f'{found[d] * 1000:.0f}':>10}" for d in DELAYS), flush=True)
        for delay in DELAYS:
            results[delay].append(found[delay])
    for delay in DELAYS:
        values = results[delay]
        lost = sum(1 for value in values if value is None)
        if lost:
            # An alarm lost counts as never shown: above any goal.
            print(f"row: restart {delay} s after an unanswered alarm's instant{beside}, launch to alarm panel "
                  f"(lost in {lost} of {len(values)}) | 999999 | - | ms | < 1000")
        else:
            print(f"row: restart {delay} s after an unanswered alarm's instant{beside}, launch to alarm panel "
                  f"(median of {len(values)}) | {statistics.median(values) * 1000:.0f} | - | ms | < 1000")


if __name__ == "__main__":
    main()
