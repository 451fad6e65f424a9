#!/usr/bin/env python3
# A display that takes connections and never answers, served until killed:
#   silent_display.py           an X display on the first free display number (its lock file made as
#                               an X server makes one, so no server starts on it meanwhile), an abstract
#                               socket that accepts and then says nothing; prints the display number
#   silent_display.py wayland DIR
#                               a Wayland socket DIR/wayland-silent that does the same; prints its name
import os
import signal
import socket
import sys

signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))


def serve(s):
    held = []
    while True:
        held.append(s.accept()[0])


if len(sys.argv) == 3 and sys.argv[1] == "wayland":
    path = os.path.join(sys.argv[2], "wayland-silent")
    s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    s.bind(path)
    s.listen(8)
    print(path, flush=True)
    serve(s)
for n in range(300, 1000):
    lock = "/tmp/.X%d-lock" % n
    try:
        fd = os.open(lock, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o444)
    except FileExistsError:
        continue
    os.write(fd, b"%10d\n" % os.getpid())
    os.close(fd)
    s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    try:
        s.bind("\0/tmp/.X11-unix/X%d" % n)
    except OSError:
        os.unlink(lock)
        continue
    s.listen(8)
    print(n, flush=True)
    try:
        serve(s)
    finally:
        os.unlink(lock)
sys.exit("no free display number")
