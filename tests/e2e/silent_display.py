#!/usr/bin/env python3
# An X display that takes connections and never answers: on the first free display number (its lock
# file made as an X server makes one, so no server starts on it meanwhile), an abstract socket that
# accepts and then says nothing. Prints the display number, then serves until killed.
import os
import signal
import socket
import sys

signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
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
    held = []
    try:
        while True:
            held.append(s.accept()[0])
    finally:
        os.unlink(lock)
sys.exit("no free display number")
