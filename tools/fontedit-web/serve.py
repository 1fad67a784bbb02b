#!/usr/bin/env python3
"""Serves the web page's static folder (build/web/) on 127.0.0.1, as `./run --web` does.

    serve.py FOLDER [PORT]

Only the loopback address listens. Requests are handled by a bounded pool of threads, and a
connection that sends nothing for IDLE_SECONDS is closed, so that idle connections cannot pile
up threads. Each file goes out as its pre-compressed copy (FILE.br, FILE.gz, written by the
build) when the browser accepts that encoding, with its own type, an ETag, and
`Cache-Control: no-cache` (the page's service worker keeps the copy that runs offline; the
browser asks again each visit and mostly gets a 304).

The tests and bench/web_run import it: Server(folder, port).bytes_sent counts what went out."""

import email.utils
import http.server
import os
import socket
import sys
import threading
import urllib.parse
from concurrent.futures import ThreadPoolExecutor

WORKERS = 8           # threads that handle requests
MAX_CONNECTIONS = 64  # connections held at once (working or queued); more are closed at once
IDLE_SECONDS = 10     # a connection silent this long is closed

TYPES = {
    ".html": "text/html; charset=utf-8",
    ".js": "text/javascript; charset=utf-8",
    ".css": "text/css; charset=utf-8",
    ".wasm": "application/wasm",
    ".webmanifest": "application/manifest+json",
    ".png": "image/png",
    ".svg": "image/svg+xml",
    ".set": "application/octet-stream",
    ".SET": "application/octet-stream",
}
# The encodings the build writes, best first, with their files' suffixes.
ENCODINGS = [("br", ".br"), ("gzip", ".gz")]


def accepted(header):
    """The content codings an Accept-Encoding header allows (a q of 0 refuses one)."""
    out = set()
    for part in (header or "").split(","):
        name, _, params = part.strip().partition(";")
        q = 1.0
        for p in params.split(";"):
            key, _, value = p.strip().partition("=")
            if key == "q":
                try:
                    q = float(value)
                except ValueError:
                    q = 0.0
        if name and q > 0:
            out.add(name.strip().lower())
    return out


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"  # keep-alive: the page's few files over one connection

    def setup(self):
        self.timeout = self.server.idle_seconds  # applied to the socket: the idle timeout
        super().setup()

    def version_string(self):
        return "fontedit"

    def log_message(self, *args):
        if self.server.verbose:
            super().log_message(*args)

    def do_GET(self):
        self.respond(body=True)

    def do_HEAD(self):
        self.respond(body=False)

    def respond(self, body):
        found = self.locate()
        if found is None:
            self.send_error(404, "Not found")
            return
        path, ctype, encoding = found
        st = os.stat(path)
        etag = '"%x-%x%s"' % (st.st_mtime_ns, st.st_size, "-" + encoding if encoding else "")
        if etag in [t.strip() for t in (self.headers.get("If-None-Match") or "").split(",")]:
            self.send_response(304)
            self.send_common(etag, encoding, st)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        with open(path, "rb") as f:
            data = f.read()
        self.send_response(200)
        self.send_common(etag, encoding, st)
        self.send_header("Content-Type", ctype)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        if body:
            self.wfile.write(data)

    def send_common(self, etag, encoding, st):
        self.send_header("ETag", etag)
        self.send_header("Last-Modified", email.utils.formatdate(st.st_mtime, usegmt=True))
        self.send_header("Cache-Control", "no-cache")
        self.send_header("Vary", "Accept-Encoding")
        self.send_header("X-Content-Type-Options", "nosniff")
        if encoding:
            self.send_header("Content-Encoding", encoding)

    def locate(self):
        """The file for the request's path (its query ignored) and its type and encoding, or
        None. Only plain files directly in the folder are served."""
        name = urllib.parse.unquote(urllib.parse.urlsplit(self.path).path)
        if not name.startswith(self.server.prefix):
            return None
        name = name[len(self.server.prefix):] or "index.html"
        if not name or "/" in name or "\\" in name or name.startswith("."):
            return None
        ext = os.path.splitext(name)[1]
        if ext not in TYPES:
            return None  # the compressed copies, among others, are not asked for by name
        plain = os.path.join(self.server.folder, name)
        if not os.path.isfile(plain):
            return None
        wanted = accepted(self.headers.get("Accept-Encoding"))
        for encoding, suffix in ENCODINGS:
            if encoding in wanted and os.path.isfile(plain + suffix):
                return plain + suffix, TYPES[ext], encoding
        return plain, TYPES[ext], None


class Server(http.server.HTTPServer):
    """The folder on 127.0.0.1 at `port` (0: a free one), under the path `prefix`."""

    request_queue_size = MAX_CONNECTIONS  # the kernel's backlog of connections not yet taken

    def __init__(self, folder, port=0, verbose=False, idle_seconds=IDLE_SECONDS, prefix="/"):
        self.folder = os.path.abspath(folder)
        self.prefix = prefix
        self.verbose = verbose
        self.idle_seconds = idle_seconds
        self.bytes_sent = 0
        self.count_lock = threading.Lock()
        self.live = set()  # the connections being served, closed when the server closes
        self.slots = threading.BoundedSemaphore(MAX_CONNECTIONS)
        self.pool = ThreadPoolExecutor(max_workers=WORKERS, thread_name_prefix="fontedit-serve")
        super().__init__(("127.0.0.1", port), Handler)
        self.url = "http://127.0.0.1:%d%s" % (self.server_address[1], prefix)

    def process_request(self, request, client_address):
        if not self.slots.acquire(blocking=False):
            self.shutdown_request(request)  # full: closed rather than queued without bound
            return
        self.pool.submit(self.work, request, client_address)

    def work(self, request, client_address):
        with self.count_lock:
            self.live.add(request)
        try:
            self.finish_request(CountingSocket(request, self), client_address)
        except Exception:  # a broken connection ends only itself
            self.handle_error(request, client_address)
        finally:
            with self.count_lock:
                self.live.discard(request)
            self.shutdown_request(request)
            self.slots.release()

    def handle_error(self, request, client_address):
        if self.verbose:
            super().handle_error(request, client_address)

    def count(self, n):
        with self.count_lock:
            self.bytes_sent += n

    def server_close(self):
        super().server_close()
        self.pool.shutdown(wait=False, cancel_futures=True)
        with self.count_lock:
            for request in self.live:
                try:
                    request.shutdown(socket.SHUT_RDWR)  # a kept-alive connection ends too
                except OSError:
                    pass


class CountingSocket:
    """A connection's socket that counts the bytes sent on it."""

    def __init__(self, sock, server):
        self._sock = sock
        self._server = server

    def sendall(self, data, *args):
        self._server.count(len(data))
        return self._sock.sendall(data, *args)

    def send(self, data, *args):
        n = self._sock.send(data, *args)
        self._server.count(n)
        return n

    def __getattr__(self, name):
        return getattr(self._sock, name)


class Served:
    """A Server run from a thread, for the tests."""

    def __init__(self, folder, **options):
        self.server = Server(folder, **options)
        self.url = self.server.url
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def close(self):
        self.server.shutdown()
        self.server.server_close()


def main():
    folder = sys.argv[1]
    port = int(sys.argv[2]) if len(sys.argv) > 2 else 8000
    server = Server(folder, port, verbose=True)
    print("fontedit: the page is at %s (Ctrl+C stops the server)" % server.url, flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    finally:
        server.server_close()


if __name__ == "__main__":
    main()
