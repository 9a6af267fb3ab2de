#!/usr/bin/env python3
"""Runs a command on a pseudo-terminal of its own and answers its question.

usage: answer_on_terminal.py PROMPT ANSWER COMMAND ARG...
Waits for PROMPT in what the command writes, types ANSWER and a line end,
and passes everything the command wrote on to standard output; exits with
the command's exit status (125 when it asked nothing within 120 seconds).
"""
import os
import pty
import select
import sys
import time


def main():
    prompt, answer, cmd = sys.argv[1].encode(), sys.argv[2].encode(), sys.argv[3:]
    pid, fd = pty.fork()
    if pid == 0:
        os.execvp(cmd[0], cmd)
    seen, answered, deadline = b"", False, time.monotonic() + 300
    while time.monotonic() < deadline:
        r, _, _ = select.select([fd], [], [], 1.0)
        if not r:
            continue
        try:
            data = os.read(fd, 65536)
        except OSError:
            break
        if not data:
            break
        seen += data
        if not answered and prompt in seen:
            os.write(fd, answer + b"\n")
            answered = True
    _, status = os.waitpid(pid, 0)
    sys.stdout.write(seen.decode("utf-8", "replace"))
    if not answered:
        sys.exit(125)
    sys.exit(os.WEXITSTATUS(status) if os.WIFEXITED(status) else 126)


if __name__ == "__main__":
    main()
