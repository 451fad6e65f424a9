#!/usr/bin/env python3
"""What the web page costs at rest: the processor time of the browser's processes together (headless
Chromium, every thread of each) over 10 s of wall time, in % of one core, on a blank page, at
VELDRIX's menu once the cursor's blink rests (and once while it still blinks, over its first 9 s),
and after the program has ended (Q), each at rest measured three times. Prints the figures; checks
nothing. The machine's load shows in the figures, and Chromium's own housekeeping now and then takes
a window (on the blank page too): run it on a quiet machine and read the lowest figures.

usage: bench/web_idle.py [WEB_BUILD_DIR [SECONDS]]   (defaults: build-web, 10)
Needs what the browser checks need (chromium, chromium-driver, python3-selenium)."""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.realpath(__file__)), "..", "tests", "e2e"))
import web_page  # noqa: E402


def main(argv):
    build_dir = argv[1] if len(argv) > 1 else "build-web"
    seconds = float(argv[2]) if len(argv) > 2 else 10
    rows = []
    with web_page.bench_page(build_dir, "web_idle") as (page, _):
        page.driver.get("about:blank")
        rows.append(("about:blank", [page.idle_cpu_percent(seconds) for _ in range(3)]))
        page.open()
        page.wait_screen("Please enter your choice")
        rows.append(("menu, blinking", [page.idle_cpu_percent(min(seconds, 9))]))
        page.wait_for(lambda: page.js("return window.veldrixPage.atRest"), 15, "the cursor's blink to rest")
        rows.append(("menu, at rest", [page.idle_cpu_percent(seconds) for _ in range(3)]))
        page.key("q")
        page.wait_for(page.ended, 10, "Q to end the program")
        rows.append(("after the end", [page.idle_cpu_percent(seconds) for _ in range(3)]))
        load = os.getloadavg()
    print(f"The browser's processes' processor time over {seconds:g} s, % of one core "
          f"(load average {load[0]:.1f} on {os.cpu_count()} processors):")
    for what, figures in rows:
        print(f"  {what:16} " + "  ".join(f"{f:5.2f}%" for f in figures))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
