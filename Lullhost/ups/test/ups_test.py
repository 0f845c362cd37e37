#!/usr/bin/env python3
"""lullhost-ups end to end: Debian's NUT daemons (upsd on loopback, the dummy-ups driver reading a
file the test changes, upsmon and upssched with the shipped configuration lines) drive the
configured lullhost-ups, which runs the real Lullhost and plink against three simulated hosts
behind the loopback sshd (scripts/test-sshd.sh, CTest fixture loopback_sshd).

Needs root. Every daemon, account and file made here is removed again.
Environment: LULLHOST (the program), LULLHOST_UPS_BUILD (the configured integration files),
ESXI_SIM (tools/esxi-sim).
"""

import json
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import unittest

LULLHOST = os.environ.get("LULLHOST", "")
BUILD = os.environ.get("LULLHOST_UPS_BUILD", "")
SIM = os.environ.get("ESXI_SIM", "")
SSHD = "127.0.0.2"
PASSWORD = "esx-Sim-ups1"
ACCOUNTS = ["esxsimups1", "esxsimups2", "esxsimups3"]
NUT = "/lib/nut"


def await_true(condition, seconds, what):
    """Polls until condition() holds; fails the test after the given time."""
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if condition():
            return
        time.sleep(0.1)
    raise AssertionError("timed out after %d s waiting for %s" % (seconds, what))


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Host:
    """One simulated host: a simulator account's state behind the loopback sshd."""

    def __init__(self, user):
        self.user = user
        self.state = "/var/lib/esxi-sim/" + user

    def ctl(self, *args):
        return subprocess.run([SIM + "/esxi-sim", "--state", self.state, *args], check=True,
                              capture_output=True, text=True).stdout

    def status(self):
        """Maintenance mode and the VMs' states by id, read at once (the simulator replaces its
        state file whole)."""
        with open(os.path.join(self.state, "state.json"), encoding="utf-8") as f:
            state = json.load(f)
        return state["maintenance"], {vm["id"]: vm["state"] for vm in state["vms"]}

    def asleep(self, running=("1", "2")):
        """In maintenance mode, the VMs that ran suspended."""
        maintenance, vms = self.status()
        return maintenance and all(vms[i] == "Suspended" for i in running)

    def awake(self, running=("1", "2")):
        maintenance, vms = self.status()
        return not maintenance and all(vms[i] == "Powered on" for i in running)


def setUpModule():
    if os.geteuid() != 0 or not os.path.exists(NUT + "/upsd") or not LULLHOST:
        print("needs root, Debian's nut-server and nut-client, and LULLHOST", file=sys.stderr)
        sys.exit(77)
    for user in ACCOUNTS:
        subprocess.run([SIM + "/add-account.sh", user, PASSWORD], check=True)


def tearDownModule():
    for user in ACCOUNTS:
        subprocess.run([SIM + "/remove-account.sh", user], check=False)


class Wrapper:
    """A hosts file, its password files and list files, and lullhost-ups run on them with a log
    file in place of the system log."""

    def __init__(self, folder, hosts, options="-fast"):
        self.folder = folder
        self.log = os.path.join(folder, "ups.log")
        self.conf = os.path.join(folder, "lullhost-ups.conf")
        self.lists = []
        lines = []
        for i, host in enumerate(hosts):
            pw = os.path.join(folder, "host%d.pw" % i)
            with open(os.open(pw, os.O_WRONLY | os.O_CREAT, 0o600), "w") as f:
                f.write(PASSWORD + "\n")
            self.lists.append(os.path.join(folder, "host%d.xml" % i))
            lines.append("%s %s %s %s %s" % (SSHD, host.user, pw, self.lists[-1], options))
        with open(os.open(self.conf, os.O_WRONLY | os.O_CREAT, 0o600), "w") as f:
            f.write("# test hosts\n\n" + "\n".join(lines) + "\n")
        self.env = dict(os.environ, LULLHOST_UPS_CONF=self.conf, LULLHOST_UPS_LOG=self.log,
                        LULLHOST_UPS_STATE=os.path.join(folder, "state"), LULLHOST=LULLHOST)
        # What upssched runs: the environment above, then the configured command.
        self.cmdscript = os.path.join(folder, "cmdscript")
        with open(self.cmdscript, "w") as f:
            f.write("#!/bin/sh\n")
            for key in ("LULLHOST_UPS_CONF", "LULLHOST_UPS_LOG", "LULLHOST_UPS_STATE", "LULLHOST"):
                f.write("export %s='%s'\n" % (key, self.env[key]))
            f.write('exec %s/lullhost-ups "$@"\n' % BUILD)
        os.chmod(self.cmdscript, 0o755)

    def run(self, *args):
        return subprocess.run([BUILD + "/lullhost-ups", *args], env=self.env, capture_output=True,
                              text=True, timeout=300)

    def logged(self):
        try:
            with open(self.log, encoding="utf-8") as f:
                return f.read()
        except FileNotFoundError:
            return ""


class Nut:
    """upsd on a free loopback port with the dummy-ups driver and upsmon, all from one temporary
    configuration folder, upssched configured from the shipped lines."""

    def __init__(self, folder, cmdscript):
        self.folder = folder
        self.dev = os.path.join(folder, "dummy.dev")
        self.procs = []
        port = free_port()
        self.power("OL")
        self._write("ups.conf", "[dummy]\n  driver = dummy-ups\n  port = %s\n  pollinterval = 1\n"
                    % self.dev)
        self._write("upsd.conf", "LISTEN 127.0.0.1 %d\n" % port)
        self._write("upsd.users", "[monitor]\n  password = mon-pw1\n  upsmon primary\n")
        with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "upsmon.conf")) as f:
            shipped_upsmon = f.read()
        self._write("upsmon.conf",
                    "MONITOR dummy@127.0.0.1:%d 1 monitor mon-pw1 primary\n" % port +
                    "MINSUPPLIES 1\nSHUTDOWNCMD \"/bin/true\"\nPOLLFREQ 1\nPOLLFREQALERT 1\n" +
                    "POWERDOWNFLAG %s/killpower\n" % folder + shipped_upsmon)
        # The shipped upssched lines with this folder for its pipe and lock, the test's command
        # and no delay.
        with open(os.path.join(BUILD, "upssched.conf")) as f:
            sched = f.read()
        sched = sched.replace("/run/nut/", folder + "/")
        sched = re.sub(r"^CMDSCRIPT .*$", "CMDSCRIPT " + cmdscript, sched, flags=re.M)
        sched = re.sub(r"(START-TIMER \S+) \d+", r"\1 0", sched)
        self._write("upssched.conf", sched)
        env = dict(os.environ, NUT_CONFPATH=folder, NUT_STATEPATH=folder, NUT_ALTPIDPATH=folder)
        try:
            self._start([NUT + "/dummy-ups", "-a", "dummy", "-u", "root", "-F"], env)
            await_true(lambda: os.path.exists(os.path.join(folder, "dummy-ups-dummy")), 30,
                       "the driver's socket")
            self._start([NUT + "/upsd", "-u", "root", "-F"], env)
            await_true(lambda: self._status(port) == "OL", 30, "upsd")
            # -p: one process, no unprivileged child left behind when it is stopped.
            self._start([NUT + "/upsmon", "-p", "-F"], env)
            await_true(lambda: "UPS: dummy@" in self._output(), 30, "upsmon")
        except BaseException:
            self.stop()
            raise

    def _write(self, name, text):
        path = os.path.join(self.folder, name)
        with open(os.open(path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600), "w") as f:
            f.write(text)

    def _start(self, argv, env):
        log = open(os.path.join(self.folder, "nut.log"), "a")
        self.procs.append(subprocess.Popen(argv, env=env, stdout=log, stderr=subprocess.STDOUT,
                                           stdin=subprocess.DEVNULL, start_new_session=True))
        log.close()

    def _output(self):
        with open(os.path.join(self.folder, "nut.log")) as f:
            return f.read()

    @staticmethod
    def _status(port):
        r = subprocess.run(["upsc", "dummy@127.0.0.1:%d" % port, "ups.status"],
                           capture_output=True, text=True)
        return r.stdout.strip()

    def power(self, status):
        # Written whole and renamed: the driver never reads half a file.
        tmp = self.dev + ".new"
        with open(tmp, "w") as f:
            f.write("ups.status: %s\nbattery.charge: 90\n" % status)
        os.replace(tmp, self.dev)

    def stop(self):
        for p in reversed(self.procs):
            p.terminate()
            try:
                p.wait(timeout=15)
            except subprocess.TimeoutExpired:
                p.kill()
                p.wait()
        self.procs = []
        # upssched's own daemon, alive while a timer runs: the one started with this folder.
        mark = ("NUT_CONFPATH=%s" % self.folder).encode()
        for pid in filter(str.isdigit, os.listdir("/proc")):
            try:
                with open("/proc/%s/cmdline" % pid, "rb") as f:
                    if b"upssched" not in f.read():
                        continue
                with open("/proc/%s/environ" % pid, "rb") as f:
                    if mark in f.read().split(b"\0"):
                        os.kill(int(pid), signal.SIGTERM)
            except OSError:
                pass


class UpsTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="lullhost-ups-")
        os.chmod(self.folder, 0o700)
        self.addCleanup(shutil.rmtree, self.folder, True)
        self.hosts = [Host(user) for user in ACCOUNTS]
        for host in self.hosts:
            host.ctl("init", "--prompt", "current", "1:on:web", "2:on:db", "3:off:spare")

    def start_nut(self, wrapper):
        nut = Nut(self.folder, wrapper.cmdscript)
        self.addCleanup(nut.stop)
        # The wrapper's detached runs end before the daemons' folder goes.
        self.addCleanup(self.await_no_run, wrapper)
        return nut

    def await_no_run(self, wrapper):
        state = wrapper.env["LULLHOST_UPS_STATE"]
        await_true(lambda: not any(n.startswith("suspend.") for n in os.listdir(state))
                   if os.path.isdir(state) else True, 120, "the wrapper's runs to end")

    def test_on_battery_every_host_sleeps_and_wakes_when_power_returns(self):
        wrapper = Wrapper(self.folder, self.hosts)
        nut = self.start_nut(wrapper)
        nut.power("OB")
        await_true(lambda: all(h.asleep() for h in self.hosts), 120, "every host asleep")
        await_true(lambda: "suspend: exit code 0" in wrapper.logged(), 60, "the suspend's end")
        self.assertEqual(3, wrapper.logged().count("suspend_vms ended with exit code 0"),
                         wrapper.logged())

        nut.power("OL")
        await_true(lambda: "resume: exit code 0" in wrapper.logged(), 120, "the resume's end")
        for host in self.hosts:
            self.assertTrue(host.awake(), host.ctl("status"))
            self.assertEqual("Powered off", host.status()[1]["3"])
        self.assertEqual(3, wrapper.logged().count("reboot_vms ended with exit code 0"),
                         wrapper.logged())
        # Each host's conversation is in the log, its password is not.
        for host in self.hosts:
            self.assertIn("%s@%s: " % (host.user, SSHD), wrapper.logged())
        self.assertIn("vim-cmd", wrapper.logged())
        self.assertNotIn(PASSWORD, wrapper.logged())

    def test_power_back_during_a_slow_suspend_interrupts_it_and_brings_everything_back(self):
        wrapper = Wrapper(self.folder, self.hosts)
        # One host still suspends a VM when the power returns, one still enters maintenance mode;
        # neither finishes (the simulator's host would change its state long after the test).
        slow, entering = self.hosts[1], self.hosts[2]
        slow.ctl("host", "hang_limit=30")
        slow.ctl("vm", "2", "suspend_fault=silent")
        entering.ctl("host", "hang_limit=30", "maintenance_fault=hang")
        nut = self.start_nut(wrapper)
        nut.power("OB")
        await_true(lambda: "vim-cmd vmsvc/power.suspend 2" in slow.ctl("log") and
                   "vim-cmd hostsvc/maintenance_mode_enter" in entering.ctl("log"), 60,
                   "the slow suspend and the maintenance mode to start")
        # The passwords are on no command line while the hosts are worked on.
        for pid in filter(str.isdigit, os.listdir("/proc")):
            try:
                with open("/proc/%s/cmdline" % pid, "rb") as f:
                    self.assertNotIn(PASSWORD.encode(), f.read(), pid)
            except OSError:
                pass
        nut.power("OL")
        await_true(lambda: "resume: exit code 0" in wrapper.logged(), 120, "the resume's end")
        log = wrapper.logged()
        self.assertIn("suspend: exit code 16", log)
        self.assertIn("suspend_vms ended with exit code 16", log)
        for host in self.hosts:
            self.assertTrue(host.awake(), host.ctl("status") + host.ctl("log") + log)

    def test_power_back_right_after_the_failure_leaves_every_host_awake(self):
        # Both runs start detached at once; whichever takes the hosts first, the later event wins.
        wrapper = Wrapper(self.folder, self.hosts)
        self.addCleanup(self.await_no_run, wrapper)
        self.assertEqual(0, wrapper.run("onbatt").returncode)
        self.assertEqual(0, wrapper.run("online").returncode)
        await_true(lambda: "resume: exit code 0" in wrapper.logged() and
                   re.search(r"suspend: (stopped|exit code)", wrapper.logged()), 120,
                   "both runs to end")
        self.await_no_run(wrapper)
        for host in self.hosts:
            self.assertTrue(host.awake(), host.ctl("status") + wrapper.logged())

    def test_boot_unit_brings_back_a_host_left_in_maintenance(self):
        # One host that suspends, one whose password is wrong: the run says the second failed.
        asleep, refused = self.hosts[0], self.hosts[1]
        wrapper = Wrapper(self.folder, [asleep])
        with open(wrapper.conf, "a") as f:
            bad = os.path.join(self.folder, "bad.pw")
            with open(os.open(bad, os.O_WRONLY | os.O_CREAT, 0o600), "w") as p:
                p.write("wrong-password\n")
            f.write("%s %s %s %s\n" % (SSHD, refused.user, bad, self.folder + "/refused.xml"))
        r = wrapper.run("suspend")
        self.assertEqual(6, r.returncode, wrapper.logged())
        self.assertTrue(asleep.asleep())
        self.assertTrue(refused.awake())

        # The command the unit runs at boot, as the unit file names it.
        with open(os.path.join(BUILD, "lullhost-ups-resume.service")) as f:
            command = re.search(r"^ExecStart=(\S+) (.*)$", f.read(), re.M).groups()
        self.assertEqual("lullhost-ups", os.path.basename(command[0]))
        r = wrapper.run(*command[1].split())
        self.assertEqual(0, r.returncode, wrapper.logged())
        self.assertTrue(asleep.awake(), asleep.ctl("status"))
        self.assertIn("%s@%s: nothing to bring back" % (refused.user, SSHD), wrapper.logged())
        # A second boot finds nothing left to do and logs in nowhere.
        asleep.ctl("clear-log")
        self.assertEqual(0, wrapper.run("resume").returncode)
        self.assertEqual("", asleep.ctl("log"))


class HostsFileTest(unittest.TestCase):
    """The hosts file names password files: one that others may read or change is refused before
    any host is touched."""

    def test_refuses_a_hosts_file_open_to_others(self):
        folder = tempfile.mkdtemp(prefix="lullhost-ups-")
        self.addCleanup(shutil.rmtree, folder, True)
        wrapper = Wrapper(folder, [Host(ACCOUNTS[0])])
        for mode in (0o644, 0o640, 0o604, 0o620, 0o602):
            with self.subTest(mode=oct(mode)):
                os.chmod(wrapper.conf, mode)
                for command in ("suspend", "resume"):
                    r = wrapper.run(command)
                    self.assertEqual(1, r.returncode)
                    self.assertIn("open to other users", wrapper.logged())
        self.assertFalse(os.path.exists(wrapper.env["LULLHOST_UPS_STATE"]))

    def test_refuses_malformed_lines(self):
        folder = tempfile.mkdtemp(prefix="lullhost-ups-")
        self.addCleanup(shutil.rmtree, folder, True)
        wrapper = Wrapper(folder, [Host(ACCOUNTS[0])])
        for line, message in (("10.0.0.1 root /pw", "expected ADDRESS USER"),
                              ("10.0.0.1 root /pw relative.xml", "must be an absolute path"),
                              ("# only a comment", "no hosts")):
            with self.subTest(line=line):
                with open(wrapper.conf, "w") as f:
                    f.write(line + "\n")
                r = wrapper.run("suspend")
                self.assertEqual(1, r.returncode)
                self.assertIn(message, wrapper.logged())


if __name__ == "__main__":
    unittest.main(verbosity=2)
