#!/usr/bin/env python3
"""The whole UPS path on loopback, timed (scripts/bench-ups.sh runs it): from the dummy UPS
reporting on battery (upssched's delay 0) to every VM of three simulated hosts suspended and the
hosts in maintenance mode, and from line power back to every VM running again. Uses the fixtures
of ups_test.py; same environment.

Usage: ups_bench.py [VMS_PER_HOST [SUSPEND_DELAY [HOSTS FILE OPTIONS]]]
"""

import os
import shutil
import sys
import tempfile
import time

import ups_test
from ups_test import ACCOUNTS, Host, Nut, Wrapper, await_true


def main(argv):
    count = int(argv[1]) if len(argv) > 1 else 10
    delay = int(argv[2]) if len(argv) > 2 else 0
    options = argv[3] if len(argv) > 3 else "-fast -parallel %d" % count
    running = [str(i) for i in range(1, count + 1)]
    ups_test.setUpModule()
    folder = tempfile.mkdtemp(prefix="lullhost-ups-bench-")
    nut = None
    try:
        hosts = [Host(user) for user in ACCOUNTS]
        for host in hosts:
            host.ctl("init", "--prompt", "current", *["%s:on:vm%s" % (i, i) for i in running])
            for i in running:
                host.ctl("vm", i, "suspend_delay=%d" % delay)
        wrapper = Wrapper(folder, hosts, options)
        nut = Nut(folder, wrapper.cmdscript)
        state = wrapper.env["LULLHOST_UPS_STATE"]

        def started():
            return os.path.isdir(state) and any(n.startswith("suspend.") for n in os.listdir(state))

        start = time.monotonic()
        nut.power("OB")
        await_true(started, 60, "the wrapper's suspend")
        wrapper_started = time.monotonic()
        await_true(lambda: all(h.asleep(running) for h in hosts), 600, "every host asleep")
        asleep = time.monotonic()
        await_true(lambda: "suspend: exit code" in wrapper.logged(), 60, "the suspend's end")
        await_true(lambda: not started(), 60, "the suspend's end")

        back = time.monotonic()
        nut.power("OL")
        await_true(lambda: all(h.awake(running) for h in hosts), 600, "every host awake")
        awake = time.monotonic()
        await_true(lambda: "resume: exit code" in wrapper.logged(), 60, "the resume's end")

        print("3 hosts, %d running VMs each, %d s simulated suspend, hosts file options '%s'"
              % (count, delay, options))
        print("on battery -> wrapper's suspend started   %6.1f s" % (wrapper_started - start))
        print("on battery -> all suspended, maintenance  %6.1f s" % (asleep - start))
        print("power back -> every VM running again       %6.1f s" % (awake - back))
    finally:
        if nut:
            nut.stop()
        shutil.rmtree(folder, True)
        ups_test.tearDownModule()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
