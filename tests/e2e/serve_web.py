"""tools/serve-web.sh against requests a user's browser would not send: over plain sockets, on a
folder made for the check with a build's files beside it and links out of it.

usage: serve_web.py WEB_BUILD_DIR
  - the page is served with the isolation headers; the build's files beside the folder, a folder's
    listing, a link out of the folder, ".." and a bad request (/%00, bad UTF-8, a malformed request
    line, a body) are refused with 404 or 400, and the server serves on after each;
  - a connection that never finishes its request is closed by the server (in its own time);
  - a burst of half-sent requests neither starves the downloads that follow nor holds more than a
    bounded number of connections open, on the server's one thread;
  - when WEB_BUILD_DIR is built: its public/ holds the page's files and nothing else."""

import os
import resource
import shutil
import socket
import subprocess
import sys
import tempfile
import time

SOURCE = os.path.realpath(os.path.join(os.path.dirname(__file__), "..", ".."))
HALF_SENT = 1000
DOWNLOADS = 200
IDLE_CLOSE_SECONDS = 30  # how long the check waits for the server to close an idle connection


class Failure(Exception):
    pass


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def exchange(port, raw, seconds=10):
    """Sends `raw` and reads the response to its end (the server closes, or the body is whole): the
    status and the response's bytes."""
    with socket.create_connection(("127.0.0.1", port), timeout=seconds) as s:
        s.sendall(raw)
        data = b""
        while True:
            head, _, body = data.partition(b"\r\n\r\n")
            if _:
                length = [l.split(b":", 1)[1] for l in head.split(b"\r\n") if l.lower().startswith(b"content-length:")]
                if length and len(body) >= int(length[0]):
                    break
            chunk = s.recv(65536)
            if not chunk:
                break
            data += chunk
    status = data.split(b" ", 2)[1].decode() if data.startswith(b"HTTP/1.") else "none"
    return status, data


def get(port, path):
    return exchange(port, f"GET {path} HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n".encode())


def make_tree(work):
    """A build folder: its page in public/ (with a sub-folder and links out of it) and the build's
    own files beside it."""
    build = os.path.join(work, "build-web")
    public = os.path.join(build, "public")
    os.makedirs(os.path.join(public, "sub"))
    os.makedirs(os.path.join(build, "CMakeFiles"))
    for path, text in (("public/index.html", "<!DOCTYPE html><title>page</title>"), ("public/veldrix.wasm", "\0asm"),
                       ("public/sub/file.js", "// a script"), ("CMakeCache.txt", "CMAKE_HOME_DIRECTORY:INTERNAL=/secret"),
                       ("CMakeFiles/rule", "a build rule")):
        with open(os.path.join(build, path), "w") as f:
            f.write(text)
    os.symlink("/etc/passwd", os.path.join(public, "passwd"))
    os.symlink("../CMakeCache.txt", os.path.join(public, "cache"))
    os.symlink("..", os.path.join(public, "up"))
    return public


def check_refusals(port):
    status, data = get(port, "/")
    if status != "200" or b"<title>page</title>" not in data:
        raise Failure(f"/ gave {status}")
    for header in (b"Cross-Origin-Opener-Policy: same-origin", b"Cross-Origin-Embedder-Policy: require-corp"):
        if header not in data:
            raise Failure(f"/ came without {header.decode()}")
    status, data = get(port, "/veldrix.wasm")
    if status != "200" or b"Content-Type: application/wasm" not in data:
        raise Failure("a .wasm file is not served as application/wasm")
    if get(port, "/sub/file.js")[0] != "200":
        raise Failure("a file in a sub-folder is not served")
    refused = [
        ("/CMakeCache.txt", "404"), ("/../CMakeCache.txt", "404"), ("/%2e%2e/CMakeCache.txt", "404"),
        ("/CMakeFiles/", "404"), ("/sub/", "404"), ("/sub", "404"), ("/passwd", "404"), ("/cache", "404"),
        ("/up/CMakeCache.txt", "404"), ("/%00", "400"), ("/index.html%00.js", "400"), ("/%ff", "400"),
    ]
    for path, want in refused:
        status, _ = get(port, path)
        if status != want:
            raise Failure(f"GET {path} gave {status}, not {want}")
    for raw in (b"GARBAGE\r\n\r\n", b"GET / HTTP/9\r\n\r\n", b"GET /\r\n\r\n", b"GET x HTTP/1.1\r\n\r\n",
                b"POST / HTTP/1.1\r\nContent-Length: 3\r\n\r\nabc", b"GET / HTTP/1.1\r\nno colon\r\n\r\n",
                b"GET /" + b"a" * 20000 + b" HTTP/1.1\r\n\r\n"):
        status, _ = exchange(port, raw)
        if status != "400":
            raise Failure(f"{raw[:40]!r} gave {status}, not 400")
    if exchange(port, b"DELETE / HTTP/1.1\r\n\r\n")[0] != "405":
        raise Failure("DELETE is not refused with 405")
    if get(port, "/")[0] != "200":
        raise Failure("the server does not serve after the refusals")


def open_files(pid):
    return len(os.listdir(f"/proc/{pid}/fd"))


def threads(pid):
    with open(f"/proc/{pid}/status") as f:
        return int(next(l for l in f if l.startswith("Threads:")).split()[1])


def check_burst(port, pid):
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))
    count = min(HALF_SENT, hard - 100)
    half = []
    try:
        for _ in range(count):
            s = socket.create_connection(("127.0.0.1", port), timeout=10)
            s.sendall(b"GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n")
            half.append(s)
        most = open_files(pid)
        failed = 0
        start = time.monotonic()
        for _ in range(DOWNLOADS):
            try:
                if get(port, "/index.html")[0] != "200":
                    failed += 1
            except OSError:
                failed += 1
            most = max(most, open_files(pid))
        if failed:
            raise Failure(f"{failed} of {DOWNLOADS} downloads failed after {count} half-sent requests")
        if most > 300:
            raise Failure(f"the server held {most} files open for {count} half-sent requests")
        if threads(pid) != 1:
            raise Failure(f"the server runs {threads(pid)} threads")
        print(f"{DOWNLOADS} downloads after {count} half-sent requests: {time.monotonic() - start:.1f} s, "
              f"at most {most} files open")
    finally:
        for s in half:
            s.close()


def check_published(build_dir):
    """The publish folder of a real build holds the page's files only."""
    public = os.path.join(build_dir, "public")
    if not os.path.isdir(public):
        print(f"(no {public}: its files are not checked)")
        return
    page_sources = os.path.join(SOURCE, "host", "web", "page")
    want = set(os.listdir(page_sources)) | {
        "veldrix.js", "veldrix.wasm", "veldrix-threads.js", "veldrix-threads.wasm", "veldrix-threads.worker.js",
        "dresk.js", "dresk.wasm", "icon-192.png", "icon-512.png"}
    got = set(os.listdir(public))
    if got != want:
        raise Failure(f"{public} holds {sorted(got - want)} besides the page and lacks {sorted(want - got)}")


def main(argv):
    if len(argv) != 2:
        sys.exit(__doc__)
    check_published(argv[1])
    work = tempfile.mkdtemp(prefix="veldrix-serve-")
    server = None
    try:
        public = make_tree(work)
        port = free_port()
        server = subprocess.Popen([os.path.join(SOURCE, "tools", "serve-web.sh"), str(port), public],
                                  stdout=subprocess.DEVNULL, start_new_session=True)
        deadline = time.monotonic() + 10
        while True:
            try:
                socket.create_connection(("127.0.0.1", port), timeout=1).close()
                break
            except OSError:
                if time.monotonic() > deadline or server.poll() is not None:
                    raise Failure("tools/serve-web.sh did not start")
                time.sleep(0.05)
        # A connection that never finishes its request, opened first: it is closed meanwhile.
        idle = socket.create_connection(("127.0.0.1", port), timeout=IDLE_CLOSE_SECONDS)
        idle.sendall(b"GET / HTTP/1.1\r\n")
        opened = time.monotonic()
        check_refusals(port)
        try:
            if idle.recv(1) != b"":
                raise Failure("the server answered a request that was never finished")
        except socket.timeout:
            raise Failure(f"the server kept a half-sent request open for {IDLE_CLOSE_SECONDS} s")
        print(f"an unfinished request closed after {time.monotonic() - opened:.0f} s")
        check_burst(port, server.pid)
        if server.poll() is not None:
            raise Failure(f"the server ended with status {server.returncode}")
    except Failure as e:
        print(f"FAIL: {e}")
        return 1
    finally:
        if server and server.poll() is None:
            server.terminate()
            server.wait()
        shutil.rmtree(work, ignore_errors=True)
    print("serve-web: ok")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
