#!/usr/bin/env python3
"""How fast the web page draws, on one thread and on every core, against the Linux build on the same
machine, in one run: the worked window at limit 1,000, a deep window at limit 32,767 and the worked
window at limit 1 (the program's thread plotting, next to no iteration), each typed into the page
in headless Chromium: the build without threads, on a page that may not share memory
(served with no isolation headers, its service worker bypassed); then the build with threads, on the
page served by tools/serve-web.sh (cross-origin isolated), with ?workers=0 (the program's thread
alone) and with the default workers (one fewer than the browser's processors); three times each, and timed there from the first pixel to the end of the
drawing (the first drawing of a page may run before the browser has compiled the module's code
fully: the best of the three is taken, and the first shown beside it); then drawn by veldrix-render with the x87 kernel on one thread (VELDRIX_KERNEL=x87 VELDRIX_THREADS=1).
Prints the figures, the speed-up of the default over ?workers=0 against the number of processors
(the goal: at least 0.6 of it), and the longest time the page went without a display frame during
each drawing; it checks nothing but that every drawing made the same picture.

usage: bench/web_bench.py [WEB_BUILD_DIR [VELDRIX_RENDER]]   (defaults: build-web, build/veldrix-render)
Needs what the browser checks need (chromium, chromium-driver, python3-selenium); runs for a few minutes."""

import os
import re
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.realpath(__file__)), "..", "tests", "e2e"))
import web_page  # noqa: E402

WINDOWS = [
    ("worked window, limit 1000", "1000", ["1", "-2", "1.25", "-1.25"]),
    # The seahorse valley, 1e-5 wide, the screen's proportions: the deep zoom of the other benchmarks.
    ("deep window 1e-5 wide, limit 32767", "32767", ["-0.743638", "-0.743648", "0.1318279", "0.1318231"]),
    # Next to no iteration: the time of the program's thread plotting every pixel in order.
    ("worked window, limit 1", "1", ["1", "-2", "1.25", "-1.25"]),
]
# The drawings whose speed-up on every core has a goal.
GOAL_WINDOWS = 2


def page_drawing_seconds(page, limit, window, name):
    """Draws the window in the page, saving it as `name`; the drawing's seconds from its first pixel
    computed to its last plotted, as the page's caption tells them ("drawn in 130 ms", "drawn in
    2.1 s"), the longest time between two display frames meanwhile, and the saved file."""
    page.wait_screen("Please enter your choice")
    page.key("m")
    page.line(limit)
    page.line("4")
    for value in window:
        page.line(value)
    page.wait_screen("Will you want to save this screen?")
    page.key("y")
    page.line(name)
    # Looked at in the page at every display frame, so that WebDriver's own delays do not count: the
    # longest time between two frames tells how long the page went without drawing.
    longest_gap = page.driver.execute_async_script("""
        const done = arguments[arguments.length - 1];
        let start = null, last = null, gap = 0;
        const look = (now) => {
          const p = window.veldrixPage;
          if (start === null && p.graphics) start = now;
          if (start !== null && last !== null) gap = Math.max(gap, now - last);
          last = now;
          if (start !== null && p.graphics && p.waiting) return done(gap);
          requestAnimationFrame(look);
        };
        requestAnimationFrame(look);""")
    drawn = page.wait_for(lambda: re.search(r"drawn in ([0-9.]+) (ms|s)", page.caption()), 10, "the drawing's time")
    seconds = float(drawn.group(1)) / (1000 if drawn.group(2) == "ms" else 1)
    data = page.saved_download(name)
    page.keys(" ")
    return seconds, longest_gap, data


def native_seconds(render, limit, window, work):
    """The best of three drawings by veldrix-render on one thread with the x87 kernel, and its file."""
    scr = os.path.join(work, "native.scr")
    env = dict(os.environ, VELDRIX_KERNEL="x87", VELDRIX_THREADS="1")
    best = None
    for _ in range(3):
        start = time.monotonic()
        subprocess.run([render, "mandelbrot", limit, "4", *window, "--scr", scr, "--quiet"], env=env, check=True)
        elapsed = time.monotonic() - start
        best = elapsed if best is None else min(best, elapsed)
    with open(scr, "rb") as f:
        return best, f.read()


def main(argv):
    build_dir = argv[1] if len(argv) > 1 else "build-web"
    render = argv[2] if len(argv) > 2 else "build/veldrix-render"
    if not os.access(render, os.X_OK):
        sys.exit(f"web_bench: {render} is not built (it needs libpng-dev)")
    load = os.getloadavg()
    with web_page.bench_page(build_dir, "web_bench") as (page, work):
        page.driver.set_script_timeout(3600)
        page.driver.execute_cdp_cmd("Network.enable", {})
        rows = []
        serve_web = page.server_command
        for build, query in (("one thread", ""), ("threads", "?workers=0"), ("threads", "")):
            # The build without threads where the page may not share memory: served with no isolation
            # headers, its service worker bypassed.
            page.driver.execute_cdp_cmd("Network.setBypassServiceWorker", {"bypass": build == "one thread"})
            page.serve(web_page.static_server(page.folder) if build == "one thread" else serve_web)
            page.query = query
            page.open()
            agent, cores, workers = page.js("return [navigator.userAgent, navigator.hardwareConcurrency, "
                                            "window.veldrixPage.workers]")
            if (workers is None) != (build == "one thread"):
                sys.exit(f"web_bench: the page runs VELDRIX on {'one thread' if workers is None else 'threads'}, "
                         f"not on {build}")
            for what, limit, window in WINDOWS:
                runs = [page_drawing_seconds(page, limit, window, f"bench{len(rows)}-{i}.scr") for i in range(3)]
                files = {data for _, _, data in runs}
                rows.append((what, "-" if workers is None else workers, min(t for t, _, _ in runs), runs[0][0],
                             max(g for _, g, _ in runs), files.pop() if len(files) == 1 else None))
        native = {what: native_seconds(render, limit, window, work) for what, limit, window in WINDOWS}
    print(f"Browser: {agent}")
    print(f"Processors: {cores} (navigator.hardwareConcurrency); load average before the run "
          f"{load[0]:.1f}, after {os.getloadavg()[0]:.1f}")
    print("workers: - is the build without threads, on the page's thread")
    print(f"{'drawing':38} {'workers':>7} {'page':>9} {'(first)':>9} {'x87, 1 thread':>14} {'ratio':>7} "
          f"{'longest frame':>14}")
    for what, workers, web, first, gap, web_file in rows:
        seconds, native_file = native[what]
        same = "same picture" if web_file == native_file else "DIFFERENT PICTURES"
        print(f"{what:38} {str(workers):>7} {web:8.3f}s {first:8.3f}s {seconds:13.3f}s {web / seconds:6.2f}x "
              f"{gap:11.0f} ms  {same}")
    for i, (what, _, _) in enumerate(WINDOWS):
        unthreaded, one, every = [web for w, _, web, _, _, _ in rows if w == what]
        goal = " (goal: 0.6)" if i < GOAL_WINDOWS else ""
        print(f"{what}: {one / every:.2f}x faster with the default workers than with ?workers=0 on {cores} "
              f"processors, {one / every / cores:.2f} of them{goal}; {unthreaded / every:.2f}x faster "
              f"than the build without threads")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
