"""The web page of VELDRIX and DRESK in headless Chromium, driven through WebDriver as a user would:
served by tools/serve-web.sh on a free port of 127.0.0.1, typed at with key events, its canvas,
downloads and storage read back. Shared by web_checks.py and bench/web_bench.py."""

import base64
import contextlib
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time

try:
    from selenium import webdriver
    from selenium.common.exceptions import WebDriverException
    from selenium.webdriver.chrome.options import Options
    from selenium.webdriver.chrome.service import Service
    from selenium.webdriver.common.action_chains import ActionChains
    from selenium.webdriver.common.by import By
    from selenium.webdriver.common.keys import Keys
except ImportError:  # the caller reports the check skipped
    webdriver = None

SOURCE = os.path.realpath(os.path.join(os.path.dirname(__file__), "..", ".."))


class Missing(Exception):
    """Something the browser checks need is not installed."""


class Failure(Exception):
    """The page did not do what it should."""


def find_browser():
    """Chromium and its WebDriver: $CHROMIUM and $CHROMEDRIVER, else the first found on PATH."""
    if webdriver is None:
        raise Missing("python3-selenium is not installed")
    browser = os.environ.get("CHROMIUM") or shutil.which("chromium") or shutil.which("chromium-browser")
    driver = os.environ.get("CHROMEDRIVER") or shutil.which("chromedriver")
    if not browser:
        raise Missing("chromium is not installed")
    if not driver:
        raise Missing("chromium-driver is not installed")
    return browser, driver


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Page:
    """The page in a browser of its own, with an empty profile and its downloads in `downloads`."""

    def __init__(self, build_dir, work, query=""):
        self.folder = os.path.realpath(os.path.join(build_dir, "public"))
        for name in ("index.html", "veldrix.js", "veldrix.wasm", "veldrix-threads.js", "dresk.js", "dresk.wasm"):
            if not os.path.exists(os.path.join(self.folder, name)):
                raise Missing(f"the web page is not built ({self.folder}/{name}); run tools/build-web.sh")
        browser, driver = find_browser()
        self.work = work
        self.query = query
        self.downloads = os.path.join(work, "downloads")
        os.makedirs(self.downloads, exist_ok=True)
        self.server = None
        self.driver = None
        try:
            self.server_command = lambda port: [os.path.join(SOURCE, "tools", "serve-web.sh"), str(port), self.folder]
            self.serve(self.server_command)
            self._start_browser(browser, driver)
        except BaseException:
            self.close()
            raise

    def serve(self, command, path="", port=None):
        """Runs `command(port)`, a server, on a free port (or on `port` again) until it takes
        connections; the page is at `path` there."""
        self.stop_server()
        for _ in range(5):
            self.port = port or free_port()
            self.server = subprocess.Popen(command(self.port), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                           start_new_session=True)
            deadline = time.monotonic() + 10
            while time.monotonic() < deadline and self.server.poll() is None:
                try:
                    socket.create_connection(("127.0.0.1", self.port), timeout=1).close()
                    self.url = f"http://127.0.0.1:{self.port}/{path}"
                    return
                except OSError:
                    time.sleep(0.05)
            self.stop_server()
        raise Failure(f"{command(self.port)[0]} did not serve the page")

    def stop_server(self):
        if self.server and self.server.poll() is None:
            self.server.terminate()
            try:
                self.server.wait(5)
            except subprocess.TimeoutExpired:
                self.server.kill()
                self.server.wait()
        self.server = None

    def _start_browser(self, browser, driver):
        options = Options()
        options.binary_location = browser
        for arg in ("--headless=new", "--disable-gpu", "--disable-quic", "--no-first-run",
                    "--disable-background-networking", "--disable-component-update", "--disable-sync",
                    "--disable-renderer-backgrounding", "--disable-background-timer-throttling",
                    "--window-size=1280,1024", "--user-data-dir=" + os.path.join(self.work, "profile")):
            options.add_argument(arg)
        if hasattr(os, "geteuid") and os.geteuid() == 0:
            options.add_argument("--no-sandbox")  # Chromium refuses to start as root otherwise
        options.add_experimental_option("prefs", {"download.default_directory": self.downloads,
                                                  "download.prompt_for_download": False})
        options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
        # ChromeDriver listens on a port picked free a moment before, which another check's driver
        # may take first: it then ends at once, and a new one is started on another port.
        for attempt in range(3):
            try:
                self.driver = webdriver.Chrome(service=Service(driver), options=options)
                break
            except WebDriverException as e:
                if attempt == 2 or "unexpectedly exited" not in str(e.msg):
                    raise Failure(f"Chromium did not start: {e.msg}")
        self.driver.execute_cdp_cmd("Browser.setDownloadBehavior",
                                    {"behavior": "allow", "downloadPath": self.downloads})
        self.driver.set_script_timeout(60)

    def close(self):
        if self.driver:
            try:
                self.driver.quit()
            except Exception:
                pass
            self.driver = None
        self.stop_server()

    # --- The browser's processes. ---

    def browser_pids(self):
        """The browser's processes: every descendant of its WebDriver."""
        parents = {}
        for entry in os.listdir("/proc"):
            if entry.isdigit():
                try:
                    with open(f"/proc/{entry}/stat") as f:
                        stat = f.read()
                except OSError:
                    continue
                parents.setdefault(int(stat[stat.rindex(")") + 2:].split()[1]), []).append(int(entry))
        found, todo = [], [self.driver.service.process.pid]
        while todo:
            for child in parents.get(todo.pop(), []):
                found.append(child)
                todo.append(child)
        return found

    def browser_cpu_seconds(self):
        """The processor time the browser's processes have used, every thread of each, in seconds."""
        total = 0
        for pid in self.browser_pids():
            try:
                for task in os.listdir(f"/proc/{pid}/task"):
                    with open(f"/proc/{pid}/task/{task}/schedstat") as f:
                        total += int(f.read().split()[0])
            except OSError:
                continue  # a process that has just ended
        return total / 1e9

    def idle_cpu_percent(self, seconds):
        """The browser's processes' processor time over `seconds` of wall time, in % of one core."""
        before, start = self.browser_cpu_seconds(), time.monotonic()
        time.sleep(seconds)
        used, elapsed = self.browser_cpu_seconds() - before, time.monotonic() - start
        return 100 * used / elapsed

    # --- Looking at the page. ---

    def js(self, script, *args):
        return self.driver.execute_script(script, *args)

    def open(self, program="veldrix"):
        """Loads the page and waits until the program runs (the page may load once more first, to
        become cross-origin isolated through its service worker)."""
        self.driver.get(self.url + self.query)

        def started():
            try:
                return self.js("return !!(window.veldrixPage && window.veldrixPage.program)")
            except WebDriverException:  # asked while the page loads again
                return False
        self.wait_for(started, 20, "the page to start the program")
        if program != "veldrix":
            self.click(f'input[name="program"][value="{program}"]')
        self.wait_for(lambda: self.js("return window.veldrixPage.program") == program, 20, f"{program} to start")

    def wait_for(self, condition, seconds, what):
        deadline = time.monotonic() + seconds
        while True:
            value = condition()
            if value:
                return value
            if time.monotonic() > deadline:
                raise Failure(f"waited {seconds} s for {what}\n{self.report()}")
            time.sleep(0.05)

    def screen(self):
        return self.js("return window.veldrixPage.screenText()")

    def wait_screen(self, text, seconds=15):
        """Waits until the text screen shows `text` and the program waits for a key."""
        self.wait_for(lambda: text in self.screen() and self.waiting(), seconds, f'the screen to show "{text}"')

    def waiting(self):
        return self.js("return window.veldrixPage.waiting")

    def graphics(self):
        return self.js("return window.veldrixPage.graphics")

    def caption(self):
        return self.js("return document.getElementById('caption').textContent")

    def ended(self):
        return self.js("return window.veldrixPage.ended")

    def status(self):
        return self.js("return window.veldrixPage.status")

    def report(self):
        lines = []
        try:
            lines.append("caption: " + self.caption())
            lines.append("screen:\n" + "\n".join(l.rstrip() for l in self.screen().splitlines() if l.strip()))
            for entry in self.driver.get_log("browser"):
                lines.append("browser: " + entry["message"])
        except Exception as e:
            lines.append(f"(the page could not be read: {e})")
        return "\n".join(lines)

    # --- Typing. ---

    def keys(self, *keys):
        ActionChains(self.driver).send_keys(*keys).perform()

    def line(self, text):
        """Types one answer and Enter once the program waits for it."""
        self.wait_for(self.waiting, 15, f'the program to wait for "{text}"')
        self.keys(text, Keys.ENTER)

    def key(self, key):
        """One key once the program waits for it."""
        self.wait_for(self.waiting, 15, f"the program to wait for a key")
        self.keys(key)

    def click(self, css):
        self.driver.find_element(By.CSS_SELECTOR, css).click()

    # --- The canvas, downloads and files. ---

    def _rgb(self, script):
        w, h, data = self.driver.execute_async_script("""
            const done = arguments[arguments.length - 1];
            const base64 = (d) => {
              let s = '';
              for (let i = 0; i < d.length; i += 0x8000) s += String.fromCharCode.apply(null, d.subarray(i, i + 0x8000));
              return btoa(s);
            };
            window.veldrixPage.afterFrame(() => {""" + script + """});""")
        rgba = base64.b64decode(data)
        rgb = bytearray(w * h * 3)
        rgb[0::3], rgb[1::3], rgb[2::3] = rgba[0::4], rgba[1::4], rgba[2::4]
        return w, h, bytes(rgb)

    def monitor_dots(self):
        """What the monitor shows, once the canvas shows what the machine shows now: width, height
        and one RGB triple per dot (720 x 350 for the text screen, 720 x 348 for the graphics page)."""
        return self._rgb("const [w, h, d] = window.veldrixPage.frameDots(); done([w, h, base64(d)]);")

    def canvas_pixels(self):
        """The canvas's own pixels (the screen's), once it shows what the machine shows now."""
        return self._rgb("""
              const c = document.getElementById('screen');
              done([c.width, c.height, base64(c.getContext('2d').getImageData(0, 0, c.width, c.height).data)]);""")

    def download(self, name, seconds=20):
        """Waits for the downloaded file `name` and gives its bytes."""
        path = os.path.join(self.downloads, name)

        def done():
            if not os.path.exists(path):
                return None
            if any(f.endswith(".crdownload") for f in os.listdir(self.downloads)):
                return None
            with open(path, "rb") as f:
                return f.read() or None
        data = self.wait_for(done, seconds, f'the download "{name}"')
        os.rename(path, path + ".taken")  # the next download of that name gets the name again
        return data

    def notice(self, start):
        """The notice that starts with `start`, or None."""
        return self.js("""
            for (const p of document.querySelectorAll('#notice p')) if (p.textContent.startsWith(arguments[0])) return p;
            return null;""", start)

    def saved_download(self, name, seconds=10):
        """Clicks the Download of the notice that tells of the picture `name` saved and gives the
        downloaded bytes."""
        entry = self.wait_for(lambda: self.notice(f'"{name}" '), seconds, f'the notice of "{name}"')
        entry.find_element(By.CSS_SELECTOR, "button").click()
        return self.download(name)

    def stored_names(self):
        return self.js("return [...document.querySelectorAll('#file-list tr')].map(r => r.dataset.name)")

    def add_file(self, path):
        self.driver.find_element(By.ID, "add-files").send_keys(path)

    def console(self):
        return [e["message"] for e in self.driver.get_log("browser")]


def static_server(folder):
    """A plain static server of `folder`, which sends no headers of its own, as `Page.serve` runs it."""
    return lambda port: [sys.executable, "-m", "http.server", str(port), "--bind", "127.0.0.1", "--directory", folder]


@contextlib.contextmanager
def bench_page(build_dir, name):
    """For the benchmark `name`: the page in a browser of its own and a work folder, (page, work); a
    page that cannot be run ends the benchmark with one line; the browser and the folder go after."""
    work = tempfile.mkdtemp(prefix=f"veldrix-{name}-")
    page = None
    try:
        page = Page(build_dir, work)
        yield page, work
    except (Missing, Failure) as e:
        sys.exit(f"{name}: {e}")
    finally:
        if page:
            page.close()
        shutil.rmtree(work, ignore_errors=True)


def screen_page(scr):
    """The graphics page a screen file holds, as the program reads it: 0Dh 0Ah is one 0Ah."""
    page = bytearray()
    i = 0
    while i < len(scr) and len(page) < 0x8000:
        if scr[i] == 0x0D and i + 1 < len(scr) and scr[i + 1] == 0x0A:
            i += 1
        page.append(scr[i])
        i += 1
    return bytes(page) + bytes(0x8000 - len(page))


def page_pixel(page, x, y):
    byte = page[(y % 4) * 0x2000 + (y // 4) * 90 + x // 8]
    return (byte >> (7 - x % 8)) & 1


def native_veldrix(veldrix, keys, work, name):
    """Runs the Linux build with these keys as redirected input; the file it saved as `name`."""
    folder = tempfile.mkdtemp(dir=work)
    result = subprocess.run([veldrix], input=keys.encode(), cwd=folder, capture_output=True, timeout=600)
    if result.returncode != 0:
        raise Failure(f"the Linux build ended with status {result.returncode}: {result.stderr.decode()}")
    with open(os.path.join(folder, name), "rb") as f:
        return f.read()
