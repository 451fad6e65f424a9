#!/usr/bin/env python3
"""How fast the web page draws, against the Linux build on the same machine, in one run: the worked
window at limit 1,000 and a deep window at limit 32,767, each typed into the page in headless
Chromium and timed there from the first pixel to the end of the drawing, then drawn by
veldrix-render with the x87 kernel on one thread (VELDRIX_KERNEL=x87 VELDRIX_THREADS=1). Prints the
figures, and the longest time the page went without a display frame during each drawing; it checks
nothing but that both drew the same picture.

usage: bench/web_bench.py [WEB_BUILD_DIR [VELDRIX_RENDER]]   (defaults: build-web, build/veldrix-render)
Needs what the browser checks need (chromium, chromium-driver, python3-selenium); runs for a few minutes."""

import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.realpath(__file__)), "..", "tests", "e2e"))
import web_page  # noqa: E402

WINDOWS = [
    ("worked window, limit 1000", "1000", ["1", "-2", "1.25", "-1.25"]),
    # The seahorse valley, 1e-5 wide, the screen's proportions: the deep zoom of the other benchmarks.
    ("deep window 1e-5 wide, limit 32767", "32767", ["-0.743638", "-0.743648", "0.1318279", "0.1318231"]),
]


def page_drawing_seconds(page, limit, window, name):
    """Draws the window in the page, saving it as `name`; the seconds from the graphics page's first
    showing to the drawing's end, as the page's own clock measured them."""
    page.wait_screen("Please enter your choice")
    page.key("m")
    page.line(limit)
    page.line("4")
    for value in window:
        page.line(value)
    page.wait_screen("Will you want to save this screen?")
    page.key("y")
    page.line(name)
    # Measured in the page at every display frame, so that WebDriver's own delays do not count; the
    # longest time between two frames tells how long the page went without drawing.
    seconds, longest_gap = page.driver.execute_async_script("""
        const done = arguments[arguments.length - 1];
        let start = null, last = null, gap = 0;
        const look = (now) => {
          const p = window.veldrixPage;
          if (start === null && p.graphics) start = now;
          if (start !== null && last !== null) gap = Math.max(gap, now - last);
          last = now;
          if (start !== null && p.graphics && p.waiting) return done([(now - start) / 1000, gap]);
          requestAnimationFrame(look);
        };
        requestAnimationFrame(look);""")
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
    work = tempfile.mkdtemp(prefix="veldrix-web-bench-")
    page = None
    try:
        page = web_page.Page(build_dir, work)
        page.open()
        page.driver.set_script_timeout(3600)
        agent = page.js("return navigator.userAgent")
        rows = []
        for what, limit, window in WINDOWS:
            web, gap, web_file = page_drawing_seconds(page, limit, window, f"bench{len(rows)}.scr")
            native, native_file = native_seconds(render, limit, window, work)
            same = "same picture" if web_file == native_file else "DIFFERENT PICTURES"
            rows.append((what, web, native, gap, same))
    except (web_page.Missing, web_page.Failure) as e:
        sys.exit(f"web_bench: {e}")
    finally:
        if page:
            page.close()
        shutil.rmtree(work, ignore_errors=True)
    print(f"Browser: {agent}")
    print(f"{'drawing':38} {'page':>9} {'x87, 1 thread':>14} {'ratio':>7} {'longest frame':>14}")
    for what, web, native, gap, same in rows:
        print(f"{what:38} {web:8.2f}s {native:13.2f}s {web / native:6.2f}x {gap:11.0f} ms  {same}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
