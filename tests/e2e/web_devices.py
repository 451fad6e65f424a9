"""The page on the screens people use, in one browser session: at 1366 x 768, 1280 x 720, 1920 x 1080
and on a 390 x 844 phone (3 device pixels a CSS pixel), every dot column and row of the menu shows in
a screenshot of the monitor and OCR reads its words; the help is in the first screen at 1366 x 768;
on the phone in Chromium's mobile emulation with touch, the worked Mandelbrot is made with touches
alone (the on-screen keys and #type-field) and downloads the Linux build's file, and the on-screen
Shift held stops a drawing; at the menu at rest and after the end the browser spends (almost)
nothing."""

import base64
import math
import os
import shutil
import subprocess
import time

from web_page import Failure, Missing, native_veldrix

SIZES = [(1366, 768, 1), (1280, 720, 1), (1920, 1080, 1), (390, 844, 3)]
WORDS = ["Mandelbrot", "View a screen", "Please enter your choice"]
# At rest the browser's processes together may take this share of one core (10 s of wall time).
IDLE_GOAL_PERCENT = 0.3
# A dot shows when the pixels it covers reach a quarter of its own brightness somewhere.
SHOWN_SHARE = 0.25


def emulate(page, width, height, ratio, touch=False):
    page.driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
        "width": width, "height": height, "deviceScaleFactor": ratio, "mobile": touch})
    page.driver.execute_cdp_cmd("Emulation.setTouchEmulationEnabled", {"enabled": touch, "maxTouchPoints": 5 if touch else 1})


def settled_canvas(page):
    """The canvas's place (CSS pixels) and size (its own pixels) once a resize has been followed and
    drawn: the same twice in a row, a frame apart."""
    def look():
        return page.driver.execute_async_script("""
            const done = arguments[arguments.length - 1];
            window.veldrixPage.afterFrame(() => {
              const c = document.getElementById('screen'), r = c.getBoundingClientRect();
              done([r.left, r.top, r.width, r.height, c.width, c.height]);
            });""")
    last = None
    for _ in range(50):
        now = look()
        if now == last:
            return now
        last = now
        time.sleep(0.05)
    raise Failure(f"the canvas did not settle: {last}")


def screenshot(page, place, work, name):
    """The canvas as the screen shows it, in device pixels: (width, height, RGB bytes), and its file.
    The browser puts the canvas's own pixels on whole device pixels, its top left corner rounded to
    the nearest. The screenshot is of whole CSS pixels around them, cut to them here: a clip whose
    edges fall inside device pixels is rounded otherwise from one set-up of the browser to another
    (a fresh Debian's Chromium gave 876 rows for the phone's 878)."""
    ratio = page.js("return window.devicePixelRatio")
    left, top = round(place[0] * ratio), round(place[1] * ratio)
    css = [math.floor(left / ratio), math.floor(top / ratio)]
    css += [math.ceil((left + place[4]) / ratio) - css[0], math.ceil((top + place[5]) / ratio) - css[1]]
    shot = page.driver.execute_cdp_cmd("Page.captureScreenshot", {
        "format": "png", "clip": {"x": css[0], "y": css[1], "width": css[2], "height": css[3], "scale": 1}})
    around = os.path.join(work, "around-" + name)
    with open(around, "wb") as f:
        f.write(base64.b64decode(shot["data"]))
    path = os.path.join(work, name)
    cut = f"{place[4]}x{place[5]}+{left - round(css[0] * ratio)}+{top - round(css[1] * ratio)}"
    subprocess.run(["convert", around, "-crop", cut, "+repage", path], check=True)
    size = subprocess.run(["identify", "-format", "%w %h", path], capture_output=True, text=True, check=True).stdout
    w, h = (int(v) for v in size.split())
    rgb = subprocess.run(["convert", path, "-depth", "8", "rgb:-"], capture_output=True, check=True).stdout
    return w, h, rgb, path


def lost_lines(dots, shot):
    """The dot columns and the dot rows the screenshot loses, each with how many could be judged: a
    column is lost when most of its lit
    dots that stand alone in their row (dark on both sides) show no light (SHOWN_SHARE of their own
    brightness) in the pixels whose centres lie on them; a row likewise for dots alone in their
    column. A picture that drops a column (nearest-neighbour scaling smaller than the dots) shows
    its neighbours' dark there instead."""
    dw, dh, d = dots
    sw, sh, s = shot
    level = lambda rgb, i: max(rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2])
    lit = lambda x, y: 0 <= x < dw and 0 <= y < dh and level(d, y * dw + x) > 0

    def covering(i, dots, pixels):
        # The pixels whose centres lie on dot i; on a reduction, where there may be none, the one
        # pixel that holds the dot's centre (which a box filter gives at least a third of its light).
        first = -(-(2 * i * pixels - dots) // (2 * dots))
        last = ((2 * i + 2) * pixels - dots - 1) // (2 * dots)
        if last < first:
            first = last = (2 * i + 1) * pixels // (2 * dots)
        return range(max(first, 0), min(last, pixels - 1) + 1)

    def shown(x, y):
        brightest = max(level(s, py * sw + px) for py in covering(y, dh, sh) for px in covering(x, dw, sw))
        return brightest >= SHOWN_SHARE * level(d, y * dw + x)

    def lost(alone, count, index):
        seen, missing = [0] * count, [0] * count
        for y in range(dh):
            for x in range(dw):
                if lit(x, y) and alone(x, y):
                    i = index(x, y)
                    seen[i] += 1
                    missing[i] += not shown(x, y)
        return [i for i in range(count) if seen[i] and missing[i] * 2 > seen[i]], sum(1 for n in seen if n)
    columns = lost(lambda x, y: not lit(x - 1, y) and not lit(x + 1, y), dw, lambda x, y: x)
    rows = lost(lambda x, y: not lit(x, y - 1) and not lit(x, y + 1), dh, lambda x, y: y)
    return columns, rows


def ocr(path, work):
    """The texts tesseract reads in a screenshot of the monitor, light on dark made dark on light, as
    it is and enlarged three times (tesseract's reading of a clean glyph, "a" as "@", varies with the
    text's size in pixels; a lost dot column spoils both)."""
    readings = []
    for enlarged in ([], ["-resize", "300%"]):
        clean = os.path.join(work, "ocr.png")
        subprocess.run(["convert", path, "-colorspace", "Gray", "-negate", *enlarged, clean], check=True)
        readings.append(subprocess.run(["tesseract", clean, "-", "--psm", "6"], capture_output=True, text=True,
                                       check=True).stdout)
    return readings


def check_sizes(page, work):
    for width, height, ratio in SIZES:
        what = f"{width} x {height}" + (f" at {ratio} pixels a CSS pixel" if ratio != 1 else "")
        emulate(page, width, height, ratio, touch=ratio != 1)
        place = settled_canvas(page)
        dots = page.monitor_dots()
        sw, sh, rgb, path = screenshot(page, place, work, f"monitor-{width}x{height}.png")
        if (sw, sh) != (place[4], place[5]):
            raise Failure(f"{what}: the canvas's {place[4]} x {place[5]} pixels show on {sw} x {sh} of the screen")
        (columns, judged_columns), (rows, judged_rows) = lost_lines(dots, (sw, sh, rgb))
        print(f"{what}: monitor {sw} x {sh} pixels; dot columns lost {len(columns)} of {judged_columns}, "
              f"rows {len(rows)} of {judged_rows}")
        if columns or rows:
            raise Failure(f"{what}: the screenshot loses dot columns {columns[:12]} and rows {rows[:12]}")
        readings = ocr(path, work)
        missing = [w for w in WORDS if not any(w in text for text in readings)]
        if missing:
            raise Failure(f"{what}: OCR does not read {missing} in:\n" + "\n".join(readings))
        if (width, height) == (1366, 768):
            if sw < 720:
                raise Failure(f"{what}: the monitor is {sw} pixels wide, less than its 720 dots")
            help_place = page.js("""
                const h = document.getElementById('help'), p = h.querySelector('#help-veldrix p').getBoundingClientRect();
                return [h.open, p.left, p.top, p.right, p.bottom, innerWidth, innerHeight];""")
            is_open, left, top, right, bottom, vw, vh = help_place
            if not is_open or left < 0 or top < 0 or right > vw or bottom > vh:
                raise Failure(f"{what}: the help is not in the first screen: {help_place}")
        if ratio != 1 and abs(place[2] - width) > 1:
            raise Failure(f"{what}: the monitor is {place[2]} CSS pixels wide, not the phone's whole width")


def idle_percent(page, what):
    """The browser's processes' share of one core at rest, over a 10 s window; a window that meets
    the goal ends the wait, and of five the lowest counts (the browser's own housekeeping, on a blank
    page too, takes a window or two over it now and then: a collection of the finished program's
    memory, the spare renderer's start)."""
    page.wait_for(lambda: page.js("return window.veldrixPage.atRest"), 30, f"the page to rest {what}")
    figures = []
    for _ in range(5):
        figures.append(page.idle_cpu_percent(10))
        if figures[-1] <= IDLE_GOAL_PERCENT:
            break
    print(f"{what}: the browser's processes took {', '.join(f'{f:.2f}%' for f in figures)} of a core over 10 s")
    if min(figures) > IDLE_GOAL_PERCENT:
        raise Failure(f"{what}: the browser's processes take {min(figures):.2f}% of a core at rest")


def tap(page, css, hold=None):
    """A finger on the element's middle, lifted at once, or once `hold()` is true."""
    x, y = page.js("""
        const r = document.querySelector(arguments[0]).getBoundingClientRect();
        return [r.left + r.width / 2, r.top + r.height / 2];""", css)
    page.driver.execute_cdp_cmd("Input.dispatchTouchEvent", {"type": "touchStart", "touchPoints": [{"x": x, "y": y}]})
    if hold:
        page.wait_for(hold, 30, f"{css} held")
    page.driver.execute_cdp_cmd("Input.dispatchTouchEvent", {"type": "touchEnd", "touchPoints": []})


def typed(page, text):
    """Text from the system keyboard into #type-field, as a touch keyboard inserts it."""
    page.driver.execute_cdp_cmd("Input.insertText", {"text": text})


def answer(page, text, enter=True):
    page.wait_for(page.waiting, 15, f'the program to wait for "{text}"')
    typed(page, text)
    if enter:
        tap(page, '#screen-keys [data-key="Enter"]')


def check_touch(page, args, work):
    emulate(page, 390, 844, 3, touch=True)
    page.open()
    if page.js("return document.getElementById('screen-keys').hidden"):
        raise Failure("a touch device is not shown the on-screen keys")
    tap(page, "#type-field")
    page.wait_for(lambda: page.js("return document.activeElement.id === 'type-field'"), 5, "the text field's focus")
    page.wait_screen("Please enter your choice")
    answer(page, "m", enter=False)
    for value in ("21", "4", "1", "-2", "1.25"):
        answer(page, value)
    # Qmin as the README types it: Ins, "-", F3 copies the rest of the template "1.25".
    page.wait_for(page.waiting, 15, "Qmin's prompt")
    tap(page, '#screen-keys [data-key="Ins"]')
    typed(page, "-")
    tap(page, '#screen-keys [data-key="F3"]')
    page.wait_for(lambda: "Qmin = -1.25" in page.screen(), 10, 'Ins "-" F3 to show -1.25')
    tap(page, '#screen-keys [data-key="Enter"]')
    page.wait_screen("Will you want to save this screen?")
    answer(page, "Y", enter=False)
    answer(page, "worked.scr")
    page.wait_for(lambda: page.graphics() and page.waiting(), 300, "the worked Mandelbrot")
    entry = page.wait_for(lambda: page.notice('"worked.scr" '), 10, "the save's notice")
    tap(page, "#notice p button")
    got = page.download("worked.scr")
    want = native_veldrix(args.veldrix, "M21\n4\n1\n-2\n1.25\n-1.25\nYworked.scr\n Q", work, "worked.scr")
    if got != want:
        raise Failure("the worked Mandelbrot made by touch downloads other bytes than the Linux build's file")
    del entry

    # The on-screen Shift, held, stops a long drawing.
    answer(page, " ", enter=False)
    page.wait_screen("Please enter your choice")
    answer(page, "m", enter=False)
    for value in ("32767", "4", "1", "-2", "1.25", "-1.25"):
        answer(page, value)
    page.wait_screen("Will you want to save this screen?")
    answer(page, "n", enter=False)
    page.wait_for(lambda: page.graphics() and "% drawn" in page.caption(), 60, "the drawing to start")
    tap(page, '#screen-keys [data-key="Shift"]', hold=page.waiting)
    page.wait_for(lambda: "stopped after" in page.caption(), 10, "the caption to tell the stop")
    answer(page, " ", enter=False)
    page.wait_screen("Please enter your choice")


def check_devices(page, args, work):
    for tool in ("convert", "identify", "tesseract"):
        if not shutil.which(tool):
            raise Missing(f"{tool} is not installed")
    emulate(page, *SIZES[0])
    page.open()
    # The title's four seconds, then the menu; its cursor rests 10 s after the menu is drawn. Both
    # waits leave room for a machine busy with other checks.
    page.wait_screen("Please enter your choice", 30)
    page.wait_for(lambda: page.js("return window.veldrixPage.atRest"), 30, "the cursor's blink to rest")
    check_sizes(page, work)
    idle_percent(page, "at the menu")
    check_touch(page, args, work)
    answer(page, "q", enter=False)
    page.wait_for(page.ended, 10, "Q to end the program")
    idle_percent(page, "after the end")
