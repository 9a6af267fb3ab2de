#!/usr/bin/env python3
"""Runs a command on a pseudo-terminal of its own and answers its question.

usage: answer_on_terminal.py PROMPT ANSWER COMMAND ARG...
Waits for PROMPT in what the command writes, types ANSWER and a line end,
and passes everything the command wrote on to standard output; exits with
the command's exit status (125 when it asked nothing within 300 seconds).
ANSWER "^C" interrupts the command instead, as Ctrl-C on its terminal does;
a command still running 60 seconds later is killed (exit status 124).
"""
import os
import pty
import select
import signal
import sys
import time


def main():
    prompt, answer, cmd = sys.argv[1].encode(), sys.argv[2].encode(), sys.argv[3:]
    pid, fd = pty.fork()
    if pid == 0:
        os.execvp(cmd[0], cmd)
    seen, answered, deadline = b"", False, time.monotonic() + 300
    ended = False
    while not ended and time.monotonic() < deadline:
        r, _, _ = select.select([fd], [], [], 1.0)
        if not r:
            continue
        try:
            data = os.read(fd, 65536)
        except OSError:
            data = b""
        if not data:
            ended = True
            continue
        seen += data
        if not answered and prompt in seen:
            if answer == b"^C":
                os.kill(pid, signal.SIGINT)
                deadline = time.monotonic() + 60
            else:
                os.write(fd, answer + b"\n")
            answered = True
    if not ended:
        os.kill(pid, signal.SIGKILL)
        os.waitpid(pid, 0)
        sys.stdout.write(seen.decode("utf-8", "replace"))
        sys.exit(124 if answered else 125)
    _, status = os.waitpid(pid, 0)
    sys.stdout.write(seen.decode("utf-8", "replace"))
    if not answered:
        sys.exit(125)
    sys.exit(os.WEXITSTATUS(status) if os.WIFEXITED(status) else 126)


if __name__ == "__main__":
    main()
