"""VELDRIX and DRESK in the web page, checked in headless Chromium against the Linux build.

usage: web_checks.py CASE WEB_BUILD_DIR VELDRIX DRESK
  drawings  under tools/serve-web.sh, the page cross-origin isolated and VELDRIX computing with
            workers: the worked Mandelbrot (Qmin typed as Ins "-" F3), a Julia set and a deep window
            at limit 2,000, typed as keys and saved: each download byte for byte the Linux build's file
  static    the publish folder under `python3 -m http.server`, which sends no isolation headers,
            at a path of its own: the page reloads itself once through its service worker, isolated,
            and draws with workers the Linux build's file; Chromium finds it installable; with the
            server stopped a reload shows the title and the menu and draws; after a rebuild that
            changes the page, the next visit runs the new page, and so does the next offline one;
            an address's number of workers out of range is told and the default taken
  storage   a screen file chosen into the page's storage and viewed: the canvas shows its page dot for
            dot; names the program cannot type and files too large are refused with the reason;
            another tab's added and deleted files are followed; a missing file is told; after a
            reload it is still stored and viewed again; a deleted file is gone after a reload; with
            IndexedDB unusable, a saved picture stays offered as a download of its bytes
  shift     a capital N at the save question leaves no Shift held; Shift held stops a long drawing:
            the picture stays as it is while Shift is held, and the saved file is the full drawing up
            to a pixel and dark after it, as the Linux build saves a drawing stopped at that pixel;
            keys typed meanwhile wait, 15 at most; Ctrl-C at a typed answer ends the program
  screens   the title and the menu on the canvas against the window front-end's screenshots of them,
            cell by cell (needs Xvfb, xdotool and ImageMagick)
  end       on a page that may not share memory (served with no isolation headers, its service
            worker bypassed) VELDRIX runs on the page's thread, and the page says so in one line;
            Q ends the program (status 0) with a way to start again; an arithmetic error ends it
            with its message and status 3
  dresk     DRESK with the plug, then run again on choosing nothing attached and a UART fault: the
            screen's text and the exit status are the Linux build's for the same DRESK_DEVICE
  zoom      the worked Mandelbrot, then with the mouse: a box dragged over it types its window (told
            in the caption, within a dot of the box), a right click zooms out, Back twice types the
            windows before again (the same pictures); with touch in mobile emulation one finger's
            drag zooms in and two fingers zoom out; each new picture is dot for dot the Linux build's
            file for the window typed; the caption offers the command and the link of each drawing;
            then without shared memory (VELDRIX on the page's thread) an address carrying the worked
            window draws it (its page is that file byte for byte) and a box zooms into it, and an
            address carrying no drawing is refused with a notice
  devices   the page at four screen sizes, by touch on a phone, and at rest (web_devices.py; needs
            ImageMagick and tesseract-ocr)
Exit status 77 (skipped) when the page is not built or the browser's packages are missing."""

import base64
import fcntl
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import traceback
from concurrent.futures import ThreadPoolExecutor

import web_page
from web_page import Failure, Missing, native_veldrix, page_pixel, screen_page

if web_page.webdriver:
    from selenium.webdriver.common.action_chains import ActionChains
    from selenium.webdriver.common.actions import interaction
    from selenium.webdriver.common.actions.action_builder import ActionBuilder
    from selenium.webdriver.common.actions.mouse_button import MouseButton
    from selenium.webdriver.common.by import By
    from selenium.webdriver.common.keys import Keys
    from selenium.webdriver.support.ui import Select


def type_saved(page, letter, values, name):
    """Types a drawing at the menu (its limits and window one answer a line), saved as `name`."""
    page.wait_screen("Please enter your choice")
    page.key(letter)
    for value in values:
        page.line(value)
    page.wait_screen("Will you want to save this screen?")
    page.key("y")
    page.line(name)


def draw(page, letter, values, name):
    """Types a drawing at the menu, saved as `name`, waits for the picture and takes the download."""
    type_saved(page, letter, values, name)
    page.wait_for(page.graphics, 10, "the drawing to start")
    page.wait_for(lambda: page.graphics() and page.waiting(), 900, "the drawing to end")
    return page.saved_download(name)


def type_unsaved(page, values):
    """Types a Mandelbrot set's answers at the menu, one a line, and no save."""
    page.wait_screen("Please enter your choice")
    page.key("m")
    for value in values:
        page.line(value)
    page.wait_screen("Will you want to save this screen?")
    page.key("n")


def keys_of(letter, values, name):
    return letter + "\n".join(values) + "\nY" + name + "\n Q"


def check_workers(page):
    """The page is cross-origin isolated and VELDRIX computes with workers."""
    state = page.js("return [self.crossOriginIsolated, window.veldrixPage.workers]")
    if state[0] is not True or not state[1]:
        raise Failure(f"the page computes without workers (isolated: {state[0]}, workers: {state[1]})")


def check_drawings(page, args, work):
    julia, deep = linux_file(args, work, JULIA), linux_file(args, work, DEEP)
    worked = linux_file(args, work, WORKED)
    page.open()
    check_workers(page)
    # Qmin answered with the line editor: Ins, "-", then F3 copies the rest of the template "1.25".
    page.wait_screen("Please enter your choice")
    page.key("m")
    for value in ("21", "4", "1", "-2", "1.25"):
        page.line(value)
    page.wait_for(page.waiting, 15, "Qmin's prompt")
    page.keys(Keys.INSERT, "-", Keys.F3)
    page.wait_for(lambda: "Qmin = -1.25" in page.screen(), 10, 'Ins "-" F3 to show -1.25')
    page.keys(Keys.ENTER)
    page.wait_screen("Will you want to save this screen?")
    page.key("y")
    page.line("worked.scr")
    page.wait_for(lambda: page.graphics() and page.waiting(), 300, "the worked Mandelbrot")
    if page.saved_download("worked.scr") != worked.result():
        raise Failure("the worked Mandelbrot's download differs from the Linux build's file")
    page.keys(" ")

    check_drawing(page, JULIA, julia)
    check_drawing(page, DEEP, deep)
    if page.stored_names() != sorted(["worked.scr", "julia.scr", "deep.scr"]):
        raise Failure(f"the page's storage lists {page.stored_names()}")


# The Linux build's files are made while the page draws: each sits through the program's pauses.
linux_runs = ThreadPoolExecutor(max_workers=4)


def linux_file(args, work, drawing):
    """The Linux build's file for a drawing (letter, values, name), to come."""
    letter, values, name = drawing
    return linux_runs.submit(native_veldrix, args.veldrix, keys_of(letter, values, name), work, name)


def check_drawing(page, drawing, want):
    """Draws at the menu and checks the download against the Linux build's file to come."""
    letter, values, name = drawing
    if draw(page, letter.lower(), values, name) != want.result():
        raise Failure(f"{name}: the download differs from the Linux build's file")
    page.keys(" ")


WORKED = ("M", ["21", "4", "1", "-2", "1.25", "-1.25"], "worked.scr")
JULIA = ("J", ["30", "4", "2", "-2", "1.5", "-1.5", "-1", "0"], "julia.scr")
DEEP = ("M", ["2000", "4", "-0.7436", "-0.7437", "0.1319", "0.1318"], "deep.scr")


def kept_versions(page):
    """The names of the page's caches: one for each version its service worker keeps."""
    return page.driver.execute_async_script("""
        const done = arguments[arguments.length - 1];
        caches.keys().then((names) => done(names.filter((n) => n.startsWith("veldrix "))));""")


def check_static(page, args, work):
    worked, julia = linux_file(args, work, WORKED), linux_file(args, work, JULIA)
    site = os.path.join(work, "site")
    folder = os.path.join(site, "page")
    shutil.copytree(page.folder, folder)
    static_server = web_page.static_server(site)
    page.serve(static_server, "page/")
    page.open()
    check_workers(page)
    if not page.js("return !!navigator.serviceWorker.controller"):
        raise Failure("the service worker does not serve the page")
    errors = page.driver.execute_cdp_cmd("Page.getInstallabilityErrors", {})["installabilityErrors"]
    if errors:
        raise Failure(f"Chromium does not find the page installable: {errors}")
    check_drawing(page, WORKED, worked)

    page.stop_server()
    page.driver.refresh()
    page.open()
    page.wait_for(lambda: "Mandelbrot And Julia Set Generator" in page.screen(), 10, "the title offline")
    check_workers(page)
    check_drawing(page, JULIA, julia)

    # A rebuild that changes the page: its index.html, and the service worker that the build
    # writes again for it.
    old = kept_versions(page)
    with open(os.path.join(folder, "index.html"), "a") as f:
        f.write('<meta name="rebuilt" content="yes">\n')
    published = [n for n in os.listdir(folder) if n != "service-worker.js" and not n.startswith("icon-")]
    subprocess.run([sys.executable, os.path.join(web_page.SOURCE, "web", "publish.py"), folder,
                    os.path.join(web_page.SOURCE, "host", "web", "page", "service-worker.js"),
                    os.path.join(web_page.SOURCE, "host", "common", "font_8x14.cpp"), *published], check=True)
    rebuilt = lambda: page.js("return !!document.querySelector('meta[name=rebuilt]')")
    page.serve(static_server, "page/", port=page.port)
    # The address's number of workers, here one it cannot take: told in a line, the default kept.
    page.query = "?workers=257"
    page.open()
    if not rebuilt():
        raise Failure("the first visit after a rebuild runs the old page")
    line = page.js("return document.getElementById('threads').textContent")
    if "?workers=257 is not a number of workers from 0 to 256" not in line or not page.js(
            "return window.veldrixPage.workers === Math.max(1, navigator.hardwareConcurrency - 1)"):
        raise Failure(f"?workers=257 is not told, or not replaced by the default: {line!r}")
    # The caches read once: two readings could see the old one alone, then the old one beside the
    # new one still being filled, and stop the server in the middle of the new one's install.
    def replaced():
        versions = kept_versions(page)
        return len(versions) == 1 and versions != old
    page.wait_for(replaced, 20, "the new build to replace the kept one")
    page.stop_server()
    page.open()
    if not rebuilt():
        raise Failure("offline after a rebuild, the page is the old one")
    page.wait_screen("Please enter your choice")


def canvas_page_dots(page):
    """The graphics page the canvas shows: 1 for each lit dot, by rows."""
    w, h, rgb = page.monitor_dots()
    if (w, h) != (720, 348):
        raise Failure(f"the monitor shows {w} x {h} dots, not the graphics page")
    return [1 if rgb[3 * i] or rgb[3 * i + 1] or rgb[3 * i + 2] else 0 for i in range(w * h)]


def view(page, name):
    page.wait_screen("Please enter your choice")
    page.key("v")
    page.line(name)


def check_view(page, scr):
    page.wait_for(lambda: page.graphics() and page.waiting(), 15, "the viewed picture")
    dots = canvas_page_dots(page)
    want = screen_page(scr)
    bad = sum(1 for y in range(348) for x in range(720) if dots[y * 720 + x] != page_pixel(want, x, y))
    if bad:
        raise Failure(f"the canvas differs from the file's page in {bad} dots")
    page.keys(" ")


def add_and_wait(page, path, said):
    """Adds a local file and waits for the notice that starts with `said`: its text."""
    page.add_file(path)
    return page.wait_for(lambda: page.notice(said), 10, f"the notice {said}").text


def check_refused_names(page, work):
    """Files the program could never open, or too large for a screen file, are refused with why."""
    cases = [
        ("my pic.scr", 100, "a blank"),
        ("a\u202eb.scr", 100, "a control character"),
        ("\u540d.scr", 100, '"\u540d" is not one of the PC\'s characters'),
        ("big.scr", 65537, "it is 65,537 bytes, and a screen file is at most 65,536"),
    ]
    for name, size, why in cases:
        path = os.path.join(work, name)
        with open(path, "wb") as f:
            f.write(bytes(size))
        shown = name.replace("\u202e", "\\u{202E}")
        text = add_and_wait(page, path, f'"{shown}" is not stored')
        if why not in text:
            raise Failure(f"{name!r} is refused as {text!r}, not for {why!r}")
    if page.stored_names() != ["pattern.scr"]:
        raise Failure(f"refused files are stored: {page.stored_names()}")
    # The largest screen file is taken.
    path = os.path.join(work, "full.scr")
    with open(path, "wb") as f:
        f.write(bytes(65536))
    add_and_wait(page, path, '"full.scr" is stored')


def check_two_tabs(page, scr):
    """A file another tab adds is listed here and viewed by this tab's running program; one it
    deletes is gone from both."""
    first = page.driver.current_window_handle
    page.driver.switch_to.new_window("tab")
    page.open()
    page.click('#file-list tr[data-name="full.scr"] button.delete')
    page.wait_for(lambda: "full.scr" not in page.stored_names(), 10, "the other tab's delete")
    path = os.path.join(page.work, "other.scr")
    with open(path, "wb") as f:
        f.write(scr)
    add_and_wait(page, path, '"other.scr" is stored')
    page.driver.close()
    page.driver.switch_to.window(first)
    page.wait_for(lambda: page.stored_names() == ["other.scr", "pattern.scr"], 10, "the listing to follow the other tab")
    view(page, "other.scr")
    check_view(page, scr)
    view(page, "full.scr")
    page.wait_for(lambda: 'cannot open "full.scr"' in page.caption(), 10, "the file the other tab deleted to be gone")
    page.keys(" ")
    page.click('#file-list tr[data-name="other.scr"] button.delete')
    page.wait_for(lambda: page.stored_names() == ["pattern.scr"], 10, "the deleted file to leave the listing")


def check_without_storage(page, args, work):
    """With IndexedDB unusable, a saved picture's Download stays offered, whatever is told after it,
    and gives the picture; a file added is refused with the storage's reason, which stays shown."""
    page.driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": """
        IDBFactory.prototype.open = function () { throw new DOMException("site data is blocked", "SecurityError"); };"""})
    page.driver.refresh()
    page.open()
    page.wait_for(lambda: "cannot be read" in page.js("return document.getElementById('no-files').textContent"), 10,
                  "the listing to tell that the storage cannot be read")
    values = ["1", "4", "1", "-2", "1.25", "-1.25"]
    type_saved(page, "m", values, "lost.scr")
    page.wait_for(lambda: page.graphics() and page.waiting(), 60, "the drawing")
    local = os.path.join(work, "pattern.scr")
    text = add_and_wait(page, local, '"pattern.scr" is not stored')
    if "site data is blocked" not in text:
        raise Failure(f"the refused file's notice does not tell why: {text}")
    page.keys(" ")
    page.wait_screen("Please enter your choice")
    kept = page.notice('"lost.scr" could not be kept')
    if not kept or not page.notice('"pattern.scr" is not stored'):
        raise Failure("a notice was replaced: " + page.js("return document.getElementById('notice').textContent"))
    got = page.saved_download("lost.scr")
    if got != native_veldrix(args.veldrix, keys_of("M", values, "lost.scr"), work, "lost.scr"):
        raise Failure("the picture that could not be kept downloads other bytes than the Linux build's file")


def check_storage(page, args, work):
    data_dir = os.path.join(web_page.SOURCE, "tests", "data")
    local = os.path.join(work, "pattern.scr")
    shutil.copy(os.path.join(data_dir, "worked_mandelbrot_21.scr"), local)
    with open(local, "rb") as f:
        scr = f.read()
    page.open()
    page.add_file(local)
    page.wait_for(lambda: page.stored_names() == ["pattern.scr"], 10, "the chosen file in the listing")
    view(page, "pattern.scr")
    check_view(page, scr)
    check_refused_names(page, work)
    check_two_tabs(page, scr)

    # A file that is not there is told on the caption, as the window's title tells it.
    view(page, "nothere.scr")
    page.wait_for(lambda: 'cannot open "nothere.scr": No such file or directory' in page.caption(), 10,
                  "the failed view's notice")
    page.keys(" ")

    page.driver.refresh()
    page.open()
    if page.stored_names() != ["pattern.scr"]:
        raise Failure(f"after a reload the storage lists {page.stored_names()}")
    view(page, "pattern.scr")
    check_view(page, scr)

    page.click('#file-list tr[data-name="pattern.scr"] button.delete')
    page.wait_for(lambda: page.stored_names() == [], 10, "the deleted file to leave the listing")
    page.driver.refresh()
    page.open()
    if page.stored_names():
        raise Failure(f"a deleted file is back after a reload: {page.stored_names()}")
    check_without_storage(page, args, work)


def drawn_percent(caption):
    match = re.search(r"(\d+)% drawn", caption)
    return int(match.group(1)) if match else -1


def check_shift(page, args, work):
    values = ["32767", "4", "1", "-2", "1.25", "-1.25"]
    full_file = linux_file(args, work, ("M", values, "full.scr"))
    page.open()
    # A capital "N" (typed with Shift, as a script or a touch keyboard types it: no Shift key goes
    # down or up) answers the save question; no Shift is held when the drawing starts.
    page.wait_screen("Please enter your choice")
    page.key("m")
    for value in ["1"] + values[1:]:
        page.line(value)
    page.wait_screen("Will you want to save this screen?")
    page.key("N")
    page.wait_for(lambda: page.graphics() and page.waiting(), 60, "the drawing after a capital N")
    page.wait_for(lambda: "drawn in" in page.caption() or "stopped" in page.caption(), 10, "the drawing's time")
    if "drawn in" not in page.caption():
        raise Failure(f"the Shift of a capital typed at the save question stopped the drawing: {page.caption()}")
    page.keys(" ")

    type_saved(page, "m", values, "stopped.scr")
    page.wait_for(lambda: page.graphics() and drawn_percent(page.caption()) >= 2, 60, "the drawing to reach 2%")
    ActionChains(page.driver).key_down(Keys.SHIFT).perform()
    page.wait_for(page.waiting, 10, "Shift to stop the drawing")
    first = page.monitor_dots()
    time.sleep(1)
    if page.monitor_dots() != first:
        raise Failure("the picture changed after Shift stopped the drawing")
    ActionChains(page.driver).key_up(Keys.SHIFT).perform()
    if "stopped after" not in page.caption():
        raise Failure(f"the caption does not tell the stop: {page.caption()}")
    got = screen_page(page.saved_download("stopped.scr"))
    full = screen_page(full_file.result())
    # Pixel by pixel in drawing order, column by column and each column from the top.
    order = [(x, y) for x in range(720) for y in range(348)]
    drawn = [page_pixel(got, x, y) for x, y in order]
    wanted = [page_pixel(full, x, y) for x, y in order]
    last_lit = max((i for i, v in enumerate(drawn) if v), default=-1)
    if drawn[: last_lit + 1] != wanted[: last_lit + 1]:
        raise Failure("the stopped picture differs from the full drawing before its last lit pixel")
    if not any(wanted[last_lit + 1:]):
        raise Failure("the drawing was not stopped before its end")
    if last_lit < 348:
        raise Failure("the drawing stopped within its first column, before Shift was held")

    page.keys(" ")

    # Keys typed while the program computes wait in the PC's 15-key type-ahead, and the rest are
    # dropped: "x" for the key that ends the picture, "m" at the menu, then 13 of the 20 digits.
    type_unsaved(page, values)
    page.wait_for(lambda: page.graphics() and drawn_percent(page.caption()) >= 1, 60, "the drawing to start")
    page.keys("xm" + "1234567890" * 2)
    if page.waiting():
        raise Failure("the drawing was over before Shift was held")
    ActionChains(page.driver).key_down(Keys.SHIFT).perform()
    page.wait_for(lambda: not page.graphics(), 10, "Shift and the typed-ahead key to end the drawing")
    ActionChains(page.driver).key_up(Keys.SHIFT).perform()
    page.wait_screen("Please enter maximum number of iterations: 1234567890123")
    if "iterations: 12345678901234" in page.screen():
        raise Failure("the type-ahead kept more than 15 keys")
    # Ctrl-C at a typed answer ends the program, after showing ^C.
    ActionChains(page.driver).key_down(Keys.CONTROL).send_keys("c").key_up(Keys.CONTROL).perform()
    page.wait_for(page.ended, 10, "Ctrl-C to end the program")
    if page.status() != 0 or "1234567890123^C" not in page.screen():
        raise Failure(f"Ctrl-C ended the program with status {page.status()}, the screen:\n{page.screen()}")


def read_rgb(path, width, height):
    """A PNG picture's pixels as RGB bytes, through ImageMagick."""
    out = subprocess.run(["convert", path, "-depth", "8", "rgb:-"], capture_output=True, check=True).stdout
    if len(out) != width * height * 3:
        raise Failure(f"{path} is not {width} x {height}")
    return out


def differing_cells(a, b, width=720, cell_w=9, cell_h=14):
    """The text cells (column, row) whose dots differ between two RGB pictures, with the lines of
    the cell that differ."""
    cells = {}
    for y in range(len(a) // (width * 3)):
        row = a[y * width * 3:(y + 1) * width * 3]
        other = b[y * width * 3:(y + 1) * width * 3]
        if row == other:
            continue
        for x in range(width):
            if row[3 * x:3 * x + 3] != other[3 * x:3 * x + 3]:
                cells.setdefault((x // cell_w, y // cell_h), set()).add(y % cell_h)
    return cells


def screen_problem(name, shot, want):
    """Why a screenshot is not the canvas's picture `want` (720 x 350), or None when it is: only the
    blinking cursor may differ, by its phase, in its two lines of one cell."""
    w, h, rgb = want
    if (w, h) != (720, 350):
        return f"the {name}'s canvas is {w} x {h}, not the text screen's 720 x 350"
    cells = differing_cells(rgb, shot)
    if len(cells) > 1 or any(lines - {11, 12} for lines in cells.values()):
        return f"the {name}'s canvas differs from the window's screenshot in cells {sorted(cells)[:10]}"
    return None


def start_private_xvfb():
    """An X display of its own, as xvfb_helpers.sh starts one: one start at a time under the lock
    every test on this machine shares (two Xvfb started at once can settle on one number), and a
    server that takes no connection started again. The server and its DISPLAY."""
    for _ in range(3):
        with open(os.path.join(os.environ.get("TMPDIR", "/tmp"), "veldrix-e2e-xvfb.lock"), "w") as lock:
            fcntl.flock(lock, fcntl.LOCK_EX)
            xvfb = subprocess.Popen(["Xvfb", "-displayfd", "1", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
                                    stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, start_new_session=True)
            number = xvfb.stdout.readline().decode().strip()
            display = ":" + number
            env = dict(os.environ, DISPLAY=display)
            for _ in range(50):
                if not number or xvfb.poll() is not None:
                    break
                if subprocess.run(["xdotool", "getmouselocation"], env=env, capture_output=True).returncode == 0:
                    return xvfb, display
                time.sleep(0.1)
        xvfb.kill()
        xvfb.wait()
    raise Failure("Xvfb did not start")


def check_screens(page, args, work):
    for tool in ("Xvfb", "xdotool", "convert"):
        if not shutil.which(tool):
            raise Missing(f"{tool} is not installed")
    page.open()
    page.wait_for(lambda: "Mandelbrot And Julia Set Generator" in page.screen(), 10, "the title")
    screens = {"title": page.monitor_dots()}
    page.wait_screen("Please enter your choice")
    screens["menu"] = page.monitor_dots()

    # The window front-end's own screenshots (F12), under an Xvfb display of its own: taken until
    # one shows the title, then until one shows the menu.
    folder = tempfile.mkdtemp(dir=work)
    xvfb, display = start_private_xvfb()
    veldrix = None
    try:
        env = dict(os.environ, DISPLAY=display, VELDRIX_DISPLAY="window", VELDRIX_SCREENSHOT="dots",
                   VELDRIX_PHOSPHOR="green")
        veldrix = subprocess.Popen([args.veldrix], cwd=folder, env=env, stdin=subprocess.DEVNULL,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
        xdo = lambda *a: subprocess.run(["xdotool", *a], env=env, capture_output=True, timeout=20)
        window = xdo("search", "--sync", "--name", "^VELDRIX").stdout.split()
        if not window:
            raise Missing("this build of VELDRIX has no window")
        xdo("windowfocus", "--sync", window[0])
        count = 0
        for name, seconds in (("title", 3), ("menu", 10)):
            deadline = time.monotonic() + seconds
            while True:
                xdo("key", "F12")
                count += 1
                path = os.path.join(folder, f"veldrix-{count:03d}.png")
                page.wait_for(lambda: os.path.exists(path) and os.path.getsize(path) > 0, 5, f"the screenshot {path}")
                time.sleep(0.1)  # written whole: the window writes it beside its name and renames it
                problem = screen_problem(name, read_rgb(path, 720, 350), screens[name])
                if problem is None:
                    break
                if time.monotonic() > deadline:
                    raise Failure(problem)
    finally:
        for p in (veldrix, xvfb):
            if p and p.poll() is None:
                p.terminate()
                try:
                    p.wait(5)
                except subprocess.TimeoutExpired:
                    p.kill()
                    p.wait()


def check_end(page, args, work):
    page.driver.execute_cdp_cmd("Network.enable", {})
    page.driver.execute_cdp_cmd("Network.setBypassServiceWorker", {"bypass": True})
    page.serve(web_page.static_server(page.folder))
    page.open()
    line = page.js("return document.getElementById('threads').textContent")
    if page.js("return self.crossOriginIsolated") or page.js("return window.veldrixPage.workers") is not None or \
            "VELDRIX computes on one thread here" not in line:
        raise Failure(f"without shared memory the page does not run VELDRIX on its own thread: {line!r}")
    page.wait_screen("Please enter your choice")
    page.key("q")
    page.wait_for(page.ended, 10, "Q to end the program")
    text = page.js("return document.getElementById('ended-text').textContent")
    if page.status() != 0 or "exit status 0" not in text:
        raise Failure(f"Q ended the program with {page.status()}: {text}")
    page.click("#start-again")
    page.wait_for(lambda: not page.ended(), 10, "the program to start again")
    page.wait_screen("Please enter your choice")
    page.key("m")
    for value in ("1", "4", "1", "-2e19", "1.25", "-1.25"):
        page.line(value)
    page.wait_screen("Will you want to save this screen?")
    page.key("n")
    page.wait_for(page.ended, 15, "the arithmetic error to end the program")
    messages = page.js("return document.getElementById('ended-messages').textContent")
    if page.status() != 3 or messages != "Floating point error: Overflow.":
        raise Failure(f"the arithmetic error ended the program with {page.status()}: {messages!r}")
    if not page.js("return !document.getElementById('ended').hidden"):
        raise Failure("the end is not shown")


def teletype_screen(text):
    """The 80 x 25 screen the BIOS teletype leaves after writing `text` on a blank one: CR to the
    line's start, LF a line down, long lines wrapping, the screen scrolling up from its last row."""
    rows = [[" "] * 80 for _ in range(25)]
    row = column = 0
    for c in text:
        if c == "\r":
            column = 0
            continue
        if c == "\n":
            row += 1
        else:
            rows[row][column] = c
            column += 1
            if column == 80:
                column, row = 0, row + 1
        if row == 25:
            rows = rows[1:] + [[" "] * 80]
            row = 24
    return ["".join(r).rstrip() for r in rows]


def check_dresk(page, args, work):
    page.open("dresk")
    # Each choice runs DRESK again: the first run is the plug's, as the page starts.
    runs = [("plug", ""), ("none", ""), ("plug", "uart-rx-dead")]
    for connector, fault in runs:
        device = "sim:" + connector + ("," + fault if fault else "")
        for select, value in (("connector", connector), ("fault", fault)):
            choice = Select(page.driver.find_element(By.ID, select))
            if choice.first_selected_option.get_attribute("value") != value:
                choice.select_by_value(value)
        page.wait_for(page.ended, 20, f"DRESK on {device} to end")
        native = subprocess.run([args.dresk], env=dict(os.environ, DRESK_DEVICE=device), capture_output=True,
                                timeout=60)
        if page.status() != native.returncode:
            raise Failure(f"{device}: status {page.status()}, the Linux build's {native.returncode}")
        stdout = page.js("return window.veldrixPage.stdout")
        if stdout.encode() != native.stdout:
            raise Failure(f"{device}: the output differs from the Linux build's:\n{stdout!r}\n{native.stdout!r}")
        want = teletype_screen(native.stdout.decode())
        shown = [l.rstrip() for l in page.screen().split("\n")][:25]
        if shown != want:
            raise Failure(f"{device}: the screen shows\n" + "\n".join(shown) + "\nnot\n" + "\n".join(want))


ZOOMED = re.compile(r"^VELDRIX - zoom: (\S+(?: \S+)+) - drawn in ")


def canvas_rect(page):
    return page.js("const r = document.getElementById('screen').getBoundingClientRect();"
                   "return [r.left, r.top, r.width, r.height];")


def at_dot(page, x, y):
    """The viewport point over dot (x, y) of the canvas (its middle)."""
    left, top, width, height = canvas_rect(page)
    return round(left + (x + 0.5) * width / 720), round(top + (y + 0.5) * height / 348)


def zoomed(page, what):
    """The answers a gesture typed, once the program's screens have come and its picture is drawn."""
    page.wait_for(lambda: not page.graphics(), 10, f"{what}: the picture to give way to the screens typed at")
    page.wait_for(lambda: page.graphics() and page.waiting() and ZOOMED.match(page.caption()), 120, f"{what}: its picture")
    return ZOOMED.match(page.caption()).group(1).split()


def pointer_gesture(page, kind, strokes):
    """One gesture: `strokes` holds, for each pointer (a mouse or fingers), its points in viewport
    pixels; each goes down at its first point, moves through the others and goes up, all together.
    `kind` is "mouse" (with the button named by the stroke's first item) or "touch"."""
    builder = ActionBuilder(page.driver)
    builder.devices = []
    for n, stroke in enumerate(strokes):
        button, points = (stroke[0], stroke[1:]) if kind == "mouse" else (MouseButton.LEFT, stroke)
        source = builder.add_pointer_input(interaction.POINTER_MOUSE if kind == "mouse" else interaction.POINTER_TOUCH,
                                           f"{kind}{n}")
        source.create_pointer_move(x=points[0][0], y=points[0][1], origin="viewport")
        source.create_pointer_down(button=button)
        for x, y in points[1:]:
            source.create_pointer_move(duration=50, x=x, y=y, origin="viewport")
        source.create_pause(0.1)
        source.create_pointer_up(button=button)
    builder.perform()


def drawn_by_hand(page, values):
    type_unsaved(page, values)
    page.wait_for(lambda: page.graphics() and page.waiting() and "drawn in" in page.caption(), 120, "the drawing")


def check_zoom(page, args, work):
    worked = WORKED[1]
    pictures = {}  # name: the answers typed, the canvas's dots, and the Linux build's file to come

    def keep(name, answers):
        pictures[name] = (answers, canvas_page_dots(page), linux_file(args, work, ("M", answers, f"{name}.scr")))

    share = lambda: page.js("return [document.getElementById('share').hidden,"
                            " document.getElementById('share-command').textContent,"
                            " document.getElementById('share-link').getAttribute('href')]")
    # On the page that computes with workers: the mouse, then fingers.
    page.open()
    check_workers(page)
    drawn_by_hand(page, worked)
    keep("worked", worked)
    page.wait_for(lambda: share() == [False, "veldrix-render mandelbrot 21 4 1 -2 1.25 -1.25 -o veldrix.png",
                                      page.url + "#M,21,4,1,-2,1.25,-1.25"], 5,
                  "the caption to offer the worked drawing's command and link")

    # A box dragged with the mouse from dot (200, 96) to (350, 161).
    start, middle, end = at_dot(page, 200, 96), at_dot(page, 280, 130), at_dot(page, 350, 161)
    pointer_gesture(page, "mouse", [[MouseButton.LEFT, start, middle, end]])
    box = zoomed(page, "the box")
    keep("box", box)
    # Within a dot of the box: each edge's place on the canvas, in the worked window's dots.
    left, top, width, height = canvas_rect(page)
    want = [-2 + (end[0] - left) * 720 / width * 3 / 718, -2 + (start[0] - left) * 720 / width * 3 / 718,
            -1.25 + (end[1] - top) * 348 / height * 2.5 / 346, -1.25 + (start[1] - top) * 348 / height * 2.5 / 346]
    for k, (typed, place) in enumerate(zip(box[2:], want)):
        dot = 3 / 718 if k < 2 else 2.5 / 346
        if abs(float(typed) - place) > dot:
            raise Failure(f"the box typed {' '.join(box)}: {typed} is not within a dot of {place:.6f}")
    page.wait_for(lambda: share()[1] == "veldrix-render mandelbrot " + " ".join(box) + " -o veldrix.png", 5,
                  "the caption to offer the zoomed drawing's command")

    pointer_gesture(page, "mouse", [[MouseButton.RIGHT, middle]])
    out = zoomed(page, "the right click")
    keep("out", out)
    widths = [(float(out[2]) - float(out[3])) / (float(box[2]) - float(box[3])),
              (float(out[4]) - float(out[5])) / (float(box[4]) - float(box[5]))]
    if any(abs(w - 2) > 1e-4 for w in widths):
        raise Failure(f"the right click typed {' '.join(out)}: not twice the box's window {' '.join(box)}")
    # Back: the mouse's back button, then the page's Back control.
    for name in ("box", "worked"):
        if name == "box":
            pointer_gesture(page, "mouse", [[MouseButton.BACK, middle]])
        else:
            page.click("#back")
        back = zoomed(page, f"Back to the {name} window")
        if back != pictures[name][0] or canvas_page_dots(page) != pictures[name][1]:
            raise Failure(f"Back typed {' '.join(back)} and drew its picture, not the {name} window's again")
    if not page.js("return document.getElementById('back').disabled"):
        raise Failure("Back is offered with no zoom to go back from")

    # A finger on a phone's screen: one drags a box, two zoom out.
    page.driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                                {"width": 412, "height": 915, "deviceScaleFactor": 2, "mobile": True})
    page.driver.execute_cdp_cmd("Emulation.setTouchEmulationEnabled", {"enabled": True, "maxTouchPoints": 5})
    page.wait_for(lambda: canvas_rect(page)[2] <= 412, 10, "the page to take the phone's width")
    pointer_gesture(page, "touch", [[at_dot(page, 100, 50), at_dot(page, 200, 120), at_dot(page, 300, 200)]])
    finger = zoomed(page, "the finger's box")
    keep("finger", finger)
    pointer_gesture(page, "touch", [[at_dot(page, 300, 170)], [at_dot(page, 420, 170)]])
    fingers = zoomed(page, "two fingers")
    keep("fingers", fingers)
    if (float(fingers[2]) - float(fingers[3])) <= 1.9 * (float(finger[2]) - float(finger[3])):
        raise Failure(f"two fingers typed {' '.join(fingers)}, no zoom out of {' '.join(finger)}")
    page.driver.execute_cdp_cmd("Emulation.setTouchEmulationEnabled", {"enabled": False})
    page.driver.execute_cdp_cmd("Emulation.clearDeviceMetricsOverride", {})

    # On a page without shared memory, VELDRIX on the page's thread: the address carries the worked
    # window, typed after the title and told as no zoom; then a box dragged there.
    page.driver.execute_cdp_cmd("Network.enable", {})
    page.driver.execute_cdp_cmd("Network.setBypassServiceWorker", {"bypass": True})
    page.serve(web_page.static_server(page.folder))
    page.query = "#M,21,4,1,-2,1.25,-1.25"
    page.open()
    if page.js("return window.veldrixPage.workers") is not None:
        raise Failure("the page without shared memory runs VELDRIX with workers")
    page.wait_for(lambda: page.graphics() and page.waiting() and "drawn in" in page.caption(), 120,
                  "the address's drawing")
    if "zoom" in page.caption():
        raise Failure(f"the address's drawing is told as a zoom: {page.caption()}")
    dots = canvas_page_dots(page)
    shown_page = base64.b64decode(page.js("return window.veldrixPage.graphicsPage()"))
    if any(dots[y * 720 + x] != page_pixel(shown_page, x, y) for y in range(348) for x in range(720)):
        raise Failure("the canvas does not show the address's picture")
    if shown_page.replace(b"\n", b"\r\n") != pictures["worked"][2].result():  # as the program saves the page
        raise Failure("the address's picture is not the Linux build's file for the worked window")
    pointer_gesture(page, "mouse", [[MouseButton.LEFT, at_dot(page, 400, 200), at_dot(page, 600, 300)]])
    keep("single", zoomed(page, "the box on the page's thread"))
    page.query = "#M,21,4"
    page.open()
    page.wait_for(lambda: page.notice("The page's address carries"), 20, "the notice of an address with no drawing")

    # Every picture against the Linux build's file for the window typed.
    for name, (answers, shown, file) in pictures.items():
        want = screen_page(file.result())
        bad = sum(1 for y in range(348) for x in range(720) if shown[y * 720 + x] != page_pixel(want, x, y))
        if bad:
            raise Failure(f"the {name} picture ({' '.join(answers)}) differs from the Linux build's file in {bad} dots")

from web_devices import check_devices  # noqa: E402

CASES = {
    "drawings": check_drawings,
    "storage": check_storage,
    "shift": check_shift,
    "screens": check_screens,
    "end": check_end,
    "dresk": check_dresk,
    "static": check_static,
    "zoom": check_zoom,
    "devices": check_devices,
}


class Args:
    def __init__(self, argv):
        if len(argv) != 5 or argv[1] not in CASES:
            sys.exit(__doc__)
        self.case, self.build_dir = argv[1], argv[2]
        self.veldrix, self.dresk = os.path.realpath(argv[3]), os.path.realpath(argv[4])


def main(argv):
    args = Args(argv)
    work = tempfile.mkdtemp(prefix="veldrix-web-")
    page = None
    try:
        page = web_page.Page(args.build_dir, work)
        CASES[args.case](page, args, work)
    except Missing as e:
        print(f"skipped: {e}")
        return 77
    except Failure as e:
        print(f"FAIL: web {args.case} failed: {e}")
        return 1
    except Exception:  # a browser or tool that broke off: its trace, and the same one line
        traceback.print_exc(file=sys.stdout)
        print(f"FAIL: web {args.case} failed: {sys.exc_info()[1]!r}")
        return 1
    finally:
        if page:
            page.close()
        shutil.rmtree(work, ignore_errors=True)
    print(f"web {args.case}: ok")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
