#!/usr/bin/env python3
"""A tmux client attached on a pseudo-terminal of its own, whose terminal sends what is written to a
FIFO, as a terminal sends the mouse's reports: tmux takes them from its client as it takes a real
terminal's, and passes them to the pane in the form the pane asked for. What tmux draws on the
client is read and dropped. Ends when the client does.

usage: tmux_mouse_client.py SOCKET SESSION FIFO COLUMNS ROWS
"""
import fcntl
import os
import pty
import select
import struct
import sys
import termios

sock, session, fifo, columns, rows = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4]), int(sys.argv[5])
pid, fd = pty.fork()
if pid == 0:
    os.environ['TERM'] = 'xterm-256color'
    os.execvp('tmux', ['tmux', '-u', '-S', sock, '-f', '/dev/null', 'attach-session', '-t', session])
fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack('HHHH', rows, columns, 0, 0))
# Opened for writing too, so that no writer's close ever reads as its end.
reports = os.open(fifo, os.O_RDWR)
while True:
    ready, _, _ = select.select([fd, reports], [], [])
    if fd in ready:
        try:
            if not os.read(fd, 65536):
                break
        except OSError:
            break
    if reports in ready:
        data = os.read(reports, 4096)
        if data:
            os.write(fd, data)
        else:  # the writer closed it: wait for the next one
            os.close(reports)
            # Opened for writing too, so that no writer's close ever reads as its end.
reports = os.open(fifo, os.O_RDWR)
