#!/usr/bin/env python3
"""Serves one folder of static files on 127.0.0.1, for tools/serve-web.sh:

    tools/serve_web.py PORT FOLDER

Only the regular files inside FOLDER are served: a path that leads out of it, through ".." or a
symbolic link, is not found, and a folder is never listed (its index.html is served for its address
ending in "/"). Every response carries the headers that make the page cross-origin isolated, so
that it may share memory with its workers. One thread serves every connection: a connection that
has not sent a whole request within REQUEST_SECONDS (of connecting, or of its last response), or
that takes nothing of a response for SEND_SECONDS, is closed; at most MAX_CONNECTIONS are open at
once, and a new one closes the one that has waited longest for its request. A request that is not
well-formed HTTP gets 400 Bad Request."""

import asyncio
import email.utils
import os
import socket
import stat
import sys
import urllib.parse

MAX_CONNECTIONS = 256
REQUEST_SECONDS = 10
SEND_SECONDS = 30
MAX_HEAD_BYTES = 16 * 1024
CHUNK_BYTES = 256 * 1024

TYPES = {
    ".html": "text/html; charset=utf-8",
    ".js": "text/javascript; charset=utf-8",
    ".css": "text/css; charset=utf-8",
    ".json": "application/json",
    ".webmanifest": "application/manifest+json",
    ".wasm": "application/wasm",
    ".png": "image/png",
    ".svg": "image/svg+xml",
    ".txt": "text/plain; charset=utf-8",
}

# Sent with every response. A page built again is fetched again rather than taken from the browser's
# cache (revalidated by its ETag); the isolation headers give the page shared memory.
COMMON_HEADERS = [
    ("Cache-Control", "no-cache"),
    ("X-Content-Type-Options", "nosniff"),
    ("Cross-Origin-Opener-Policy", "same-origin"),
    ("Cross-Origin-Embedder-Policy", "require-corp"),
    ("Cross-Origin-Resource-Policy", "same-origin"),
]

REASONS = {200: "OK", 304: "Not Modified", 400: "Bad Request", 404: "Not Found", 405: "Method Not Allowed"}


class BadRequest(Exception):
    pass


class Connection:
    """One client's connection, while it is open."""

    def __init__(self, writer):
        self.writer = writer
        self.closed = False

    def close(self, at_once=False):
        if not self.closed:
            self.closed = True
            if at_once:
                self.writer.transport.abort()
            else:
                self.writer.close()


class Server:
    def __init__(self, folder):
        self.root = os.path.realpath(folder)
        self.open = set()
        self.waiting = {}  # the connections waiting for a request, the longest waiting first
        self.tasks = set()  # one for each open connection, held until it is done

    def make_room(self):
        """Closes the connection that has waited longest for its request; False when every open
        connection is being answered."""
        for connection in self.waiting:
            self.forget(connection)
            connection.close(at_once=True)
            return True
        return False

    def forget(self, connection):
        self.waiting.pop(connection, None)
        self.open.discard(connection)

    async def accept(self, listener):
        """Takes the connections one at a time, each once there is room for it."""
        loop = asyncio.get_running_loop()
        while True:
            try:
                client, _ = await loop.sock_accept(listener)
            except OSError:  # out of files for a moment, say: taken again once the loop has run
                await asyncio.sleep(0.1)
                continue
            if len(self.open) >= MAX_CONNECTIONS and not self.make_room():
                client.close()
            else:
                reader, writer = await asyncio.open_connection(sock=client, limit=MAX_HEAD_BYTES)
                connection = Connection(writer)
                self.open.add(connection)
                task = asyncio.create_task(self.serve(connection, reader, writer))
                self.tasks.add(task)
                task.add_done_callback(self.tasks.discard)
            await asyncio.sleep(0)  # the connections closed to make room are let go first

    async def serve(self, connection, reader, writer):
        try:
            keep_alive = True
            while keep_alive and not connection.closed:
                self.waiting[connection] = None
                try:
                    head = await asyncio.wait_for(read_head(reader), REQUEST_SECONDS)
                    if head is None:
                        break
                    method, path, headers, keep_alive = parse_request(head)
                    status, response_headers, body = self.answer(method, path, headers)
                except BadRequest:
                    method, status, response_headers, body, keep_alive = "GET", 400, [], b"", False
                finally:
                    self.waiting.pop(connection, None)
                await self.send(writer, method == "HEAD", status, response_headers, body, keep_alive)
        except (asyncio.TimeoutError, ConnectionError, asyncio.IncompleteReadError, OSError):
            pass
        finally:
            self.forget(connection)
            connection.close()

    def answer(self, method, path, headers):
        """The status, headers and body for a well-formed request."""
        if method not in ("GET", "HEAD"):
            return 405, [("Allow", "GET, HEAD")], b""
        file = self.find(path)
        if file is None:
            return 404, [], b""
        try:
            with open(file, "rb") as f:
                info = os.fstat(f.fileno())
                if not stat.S_ISREG(info.st_mode):
                    return 404, [], b""
                body = f.read() if method == "GET" else None
        except OSError:
            return 404, [], b""
        tag = f'"{info.st_mtime_ns:x}-{info.st_size:x}"'
        kind = TYPES.get(os.path.splitext(file)[1].lower(), "application/octet-stream")
        response_headers = [("Content-Type", kind), ("ETag", tag),
                            ("Last-Modified", email.utils.formatdate(info.st_mtime, usegmt=True))]
        if tag in [t.strip() for t in headers.get("if-none-match", "").split(",")]:
            return 304, response_headers, b""
        return 200, response_headers + [("Content-Length", str(info.st_size))], body

    def find(self, path):
        """The file of the folder that a decoded path names, or None."""
        parts = path.split("/")[1:]
        if parts[-1] == "":
            parts[-1] = "index.html"
        if any(p in (".", "..") for p in parts):
            return None
        real = os.path.realpath(os.path.join(self.root, *parts))
        if real == self.root or os.path.commonpath([self.root, real]) != self.root:
            return None  # out of the folder, through a link
        return real

    async def send(self, writer, head_only, status, headers, body, keep_alive):
        lines = [f"HTTP/1.1 {status} {REASONS[status]}"]
        if status >= 400:
            body = f"{status} {REASONS[status]}\n".encode()
            headers = headers + [("Content-Type", "text/plain; charset=utf-8"), ("Content-Length", str(len(body)))]
        elif status == 304:
            body = b""
        lines += [f"{name}: {value}" for name, value in headers + COMMON_HEADERS]
        if not keep_alive:
            lines.append("Connection: close")
        writer.write(("\r\n".join(lines) + "\r\n\r\n").encode("latin-1"))
        if not head_only and body:
            for at in range(0, len(body), CHUNK_BYTES):
                writer.write(body[at:at + CHUNK_BYTES])
                await asyncio.wait_for(writer.drain(), SEND_SECONDS)
        await asyncio.wait_for(writer.drain(), SEND_SECONDS)


async def read_head(reader):
    """A request's line and header lines, up to the empty line that ends them; None when the client
    closed the connection before sending any, BadRequest when they are too long."""
    lines, size = [], 0
    while True:
        try:
            line = await reader.readline()
        except ValueError:  # a line longer than the stream's limit
            raise BadRequest()
        if not line:
            if lines:
                raise asyncio.IncompleteReadError(b"", None)
            return None
        size += len(line)
        if size > MAX_HEAD_BYTES:
            raise BadRequest()
        if line in (b"\r\n", b"\n"):
            if lines:
                return lines
            continue  # empty lines before a request are allowed
        lines.append(line.rstrip(b"\r\n"))


def parse_request(head):
    """The method, the decoded path, the headers (names in lower case) and whether the connection
    stays open, of a request's head; BadRequest when it is not well formed."""
    try:
        method, target, version = head[0].decode("ascii").split(" ")
    except (UnicodeDecodeError, ValueError):
        raise BadRequest()
    if version not in ("HTTP/1.0", "HTTP/1.1") or not method.isalpha() or not target.startswith("/"):
        raise BadRequest()
    headers = {}
    for line in head[1:]:
        name, colon, value = line.decode("latin-1").partition(":")
        if not colon or not name or name != name.strip():
            raise BadRequest()
        headers[name.lower()] = value.strip()
    if headers.get("content-length", "0") != "0" or "transfer-encoding" in headers:
        raise BadRequest()  # no request this server answers has a body
    raw = target.split("?", 1)[0].split("#", 1)[0]
    try:
        path = urllib.parse.unquote(raw, errors="strict")
    except UnicodeDecodeError:
        raise BadRequest()
    if "\0" in path:
        raise BadRequest()
    connection = headers.get("connection", "").lower()
    keep_alive = connection != "close" if version == "HTTP/1.1" else connection == "keep-alive"
    return method, path, headers, keep_alive


async def main(port, folder):
    server = Server(folder)
    listener = socket.socket()
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    try:
        listener.bind(("127.0.0.1", port))
    except OSError as e:
        sys.exit(f"serve-web: cannot serve on 127.0.0.1:{port}: {e.strerror}")
    listener.listen(1024)
    listener.setblocking(False)
    await server.accept(listener)


if __name__ == "__main__":
    if len(sys.argv) != 3 or not sys.argv[1].isdigit() or not os.path.isdir(sys.argv[2]):
        sys.exit(__doc__)
    try:
        asyncio.run(main(int(sys.argv[1]), sys.argv[2]))
    except KeyboardInterrupt:
        pass
