#!/usr/bin/env python3
"""A local HTTP server for the download tests.

Serves the files under --root on 127.0.0.1 (a free port, printed on the first
line of standard output), with byte-range requests. It also acts as a plain
HTTP proxy (requests with an absolute URL are served from the same root).
A file NAME.mode beside a served file changes how NAME is served, one word
and an optional number:
  status N        answers with status N and no body
  drop N          every response stops (the connection is cut) after N body bytes
  truncate N      responses never go past byte N of the file, then the connection is cut
  nolength        no Content-Length; the connection closes at the end
  norange         ranges are ignored: always the whole file with 200
  silent          reads the request and never answers
Every request is appended to ROOT/requests.log as "PATH RANGE" lines.
The server ends by itself after --lifetime seconds.
"""
import argparse
import http.server
import os
import socketserver
import sys
import threading
import time
import urllib.parse


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    root = "."

    def log_message(self, fmt, *args):
        pass

    def do_GET(self):
        path = urllib.parse.urlsplit(self.path).path if "://" in self.path else self.path.split("?")[0]
        rng = self.headers.get("Range", "")
        with open(os.path.join(self.root, "requests.log"), "a") as log:
            log.write("%s %s %s\n" % (path, rng or "-", "proxy" if "://" in self.path else "direct"))
        local = os.path.normpath(os.path.join(self.root, path.lstrip("/")))
        if not local.startswith(os.path.abspath(self.root)):
            return self.answer_status(403)
        mode, arg = "", 0
        if os.path.exists(local + ".mode"):
            words = open(local + ".mode").read().split()
            mode = words[0]
            arg = int(words[1]) if len(words) > 1 else 0
        if mode == "silent":
            time.sleep(3600)
            return
        if mode == "status":
            return self.answer_status(arg)
        if not os.path.isfile(local):
            return self.answer_status(404)
        data = open(local, "rb").read()
        start = 0
        if rng.startswith("bytes=") and mode != "norange":
            start = int(rng[6:].split("-")[0])
            if start >= len(data):
                self.send_response(416)
                self.send_header("Content-Range", "bytes */%d" % len(data))
                self.send_header("Content-Length", "0")
                self.end_headers()
                return
        body = data[start:]
        self.send_response(206 if start else 200)
        if start:
            self.send_header("Content-Range", "bytes %d-%d/%d" % (start, len(data) - 1, len(data)))
        if mode == "nolength":
            self.send_header("Connection", "close")
            self.close_connection = True
        else:
            self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if mode == "drop":
            body = body[:arg]
        elif mode == "truncate":
            body = body[:max(0, arg - start)]
        try:
            for i in range(0, len(body), 16384):
                self.wfile.write(body[i:i + 16384])
            self.wfile.flush()
        except (BrokenPipeError, ConnectionResetError):
            pass
        if mode in ("drop", "truncate"):
            self.close_connection = True

    def answer_status(self, status):
        self.send_response(status)
        self.send_header("Content-Length", "0")
        self.end_headers()


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--root", required=True)
    ap.add_argument("--lifetime", type=float, default=600)
    a = ap.parse_args()
    Handler.root = os.path.abspath(a.root)
    server = Server(("127.0.0.1", 0), Handler)
    print(server.server_address[1], flush=True)
    threading.Timer(a.lifetime, server.shutdown).start()
    server.serve_forever()


if __name__ == "__main__":
    main()
