#!/usr/bin/env python3
"""Loopback HTTP server for the download tests (127.0.0.1, ephemeral port).

  http_server.py              print "PORT n", serve until standard input ends
  http_server.py --daemon DIR serve in the background; DIR/port and DIR/pid
  http_server.py --stop DIR   end the background server of DIR, remove its files
  --tls CERT KEY              (with either serving form) speak https
  --tls-new                   (with --daemon) speak https with a self-signed
                              certificate for 127.0.0.1 and localhost, made
                              with openssl as DIR/cert.pem and DIR/key.pem

Paths (the last path item may be any file name):
  /bytes/N[/name]     N bytes (byte i is i % 251), Content-Length, Last-Modified
  /nolength/N         N bytes without Content-Length, then the connection closes
  /short/N            announces 2*N bytes, sends N, then the connection closes
  /redirect/N         302 to /bytes/N
  /stall/N[/S]        announces N bytes, sends half of them, then sends nothing
                      for up to S seconds (default 60) and closes; logs "agent stalls
                      path" once the half is out, then "agent left path" when
                      the client closed the connection during the stall, else
                      "agent stall ended path"
  /status/CODE        that status with a small HTML body
  /log, /clear        the "agent path" line of every request so far; forget them
  /sent               "agent bytes" lines: body bytes of /file sent to each agent
                      so far (counted as the socket takes them; /clear resets)
  /file/PATH          the file at the absolute PATH of this machine (packages the
                      tests build), Content-Length, Last-Modified, an ETag from the
                      file's time and size; 404 when absent. Ranges "bytes=N-" are
                      served (206, or 416 past the end) unless If-Range names
                      another validator. Query items: cut=1 closes the connection
                      once the body reaches half the file, the first time an agent
                      asks for the address (until /clear); norange=1 ignores Range
  /slowfile/PATH      that file, but only its first half until the client closes
                      the connection or 30 seconds have passed (then the rest);
                      logs "agent slow path" once the half is out
  anything else       404 with an HTML error page
"""
import http.server
import os
import argparse
import select
import signal
import socket
import ssl
import subprocess
import sys
import threading
import time
import urllib.parse

LAST_MODIFIED = "Wed, 21 Oct 2015 07:28:00 GMT"
PAGE_404 = (b"<html><head><title>404 Not Found</title></head>"
            b"<body><h1>Not Found</h1></body></html>")
PATTERN = bytes(range(251)) * 1024

log_lock = threading.Lock()
log_lines = []
sent_bytes = {}
cut_done = set()


def body(n):
    out = bytearray()
    while len(out) < n:
        out += PATTERN
    return bytes(out[:n])


def log(line):
    with log_lock:
        log_lines.append(line)


def read_named_file(parts):
    """The bytes of the file a /file/PATH or /slowfile/PATH request names, None if unreadable."""
    try:
        with open(urllib.parse.unquote("/" + "/".join(parts)), "rb") as f:
            return f.read()
    except OSError:
        return None


def named_file_etag(parts):
    """A strong validator of the named file: it changes with its time or size."""
    st = os.stat(urllib.parse.unquote("/" + "/".join(parts)))
    return '"%x-%x"' % (st.st_mtime_ns, st.st_size)


def count(item):
    try:
        return max(0, int(item))
    except ValueError:
        return 0


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def send(self, code, data, length=True, headers=()):
        self.send_response(code)
        for name, value in headers:
            self.send_header(name, value)
        if length:
            self.send_header("Content-Length", str(len(data)))
        else:
            self.send_header("Connection", "close")
            self.close_connection = True
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(data)

    def do_HEAD(self):
        self.do_GET()

    def do_GET(self):
        items = [p for p in self.path.split("?")[0].split("/") if p]
        query = urllib.parse.parse_qs(urllib.parse.urlsplit(self.path).query)
        kind = items[0] if items else ""
        arg = items[1] if len(items) > 1 else ""
        agent = self.headers.get("User-Agent", "")
        if kind not in ("log", "clear"):
            log("%s %s" % (agent, self.path))
        if kind == "bytes":
            self.send(200, body(count(arg)), headers=[("Last-Modified", LAST_MODIFIED)])
        elif kind == "nolength":
            self.send(200, body(count(arg)), length=False)
        elif kind == "short":
            n = count(arg)
            self.send_response(200)
            self.send_header("Content-Length", str(2 * n))
            self.end_headers()
            self.wfile.write(body(n))
            self.wfile.flush()
            self.close_connection = True
        elif kind == "stall":
            n = count(arg)
            self.send_response(200)
            self.send_header("Content-Length", str(n))
            self.end_headers()
            self.wfile.write(body(n // 2))
            self.wfile.flush()
            self.close_connection = True
            log("%s stalls %s" % (agent, self.path))
            left = self.wait_for_close(count(items[2]) if len(items) > 2 else 60)
            log("%s %s %s" % (agent, "left" if left else "stall ended", self.path))
        elif kind == "redirect":
            self.send(302, b"", headers=[("Location", "/bytes/%d" % count(arg))])
        elif kind == "status":
            self.send(count(arg), b"<p>status</p>")
        elif kind in ("file", "slowfile"):
            data = read_named_file(items[1:])
            if data is None:
                self.send(404, PAGE_404)
                return
            if kind == "file":
                self.send_file(data, named_file_etag(items[1:]), agent,
                               "cut" in query, "norange" in query)
                return
            self.send_response(200)
            self.send_header("Content-Length", str(len(data)))
            self.send_header("Last-Modified", LAST_MODIFIED)
            self.end_headers()
            self.wfile.write(data[:len(data) // 2])
            self.wfile.flush()
            self.close_connection = True
            log("%s slow %s" % (agent, self.path))
            if not self.wait_for_close(30):
                self.wfile.write(data[len(data) // 2:])
                self.wfile.flush()
        elif kind == "log":
            with log_lock:
                text = "".join(line + "\n" for line in log_lines)
            self.send(200, text.encode())
        elif kind == "clear":
            with log_lock:
                del log_lines[:]
                sent_bytes.clear()
                cut_done.clear()
            self.send(200, b"cleared")
        elif kind == "sent":
            with log_lock:
                text = "".join("%s %d\n" % item for item in sorted(sent_bytes.items()))
            self.send(200, text.encode())
        else:
            self.send(404, PAGE_404)


    def send_file(self, data, etag, agent, cut, norange):
        """/file: the whole file or the range asked for, cut at half the file when asked."""
        size = len(data)
        start = 0
        asked = self.headers.get("Range", "")
        validator = self.headers.get("If-Range")
        if asked.startswith("bytes=") and asked.endswith("-") and not norange and \
                validator in (None, etag, LAST_MODIFIED):
            start = count(asked[6:-1])
            if start >= size:
                self.send(416, b"", headers=[("Content-Range", "bytes */%d" % size)])
                return
        self.send_response(206 if start else 200)
        self.send_header("Content-Length", str(size - start))
        if start:
            self.send_header("Content-Range", "bytes %d-%d/%d" % (start, size - 1, size))
        self.send_header("Last-Modified", LAST_MODIFIED)
        self.send_header("ETag", etag)
        if not norange:
            self.send_header("Accept-Ranges", "bytes")
        self.end_headers()
        if self.command == "HEAD":
            return
        if cut:
            with log_lock:
                cut = (agent, self.path) not in cut_done
                cut_done.add((agent, self.path))
        end = size // 2 if cut and start < size // 2 else size
        at = start
        try:
            while at < end:
                n = min(65536, end - at)
                self.wfile.write(data[at:at + n])
                at += n
                with log_lock:
                    sent_bytes[agent] = sent_bytes.get(agent, 0) + n
            self.wfile.flush()
        except OSError:
            pass  # the client went away
        if end < size:
            # The connection drops in the middle of the body.
            self.close_connection = True
            try:
                self.connection.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass

    def wait_for_close(self, seconds):
        """True when the client closes the connection within seconds."""
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            ready, _, _ = select.select([self.connection], [], [], 0.1)
            if not ready:
                continue
            try:
                # Anything the client sends meanwhile (a TLS alert) is
                # dropped; the end of its stream means it closed.
                if not self.connection.recv(4096):
                    return True
            except OSError:
                return True
        return False


class Server(http.server.ThreadingHTTPServer):
    def handle_error(self, request, client_address):
        pass  # clients that stop reading early (cancel, abort) are expected


# 127.0.0.1 is also named as a DNS name: Wine matches the host of an https
# address against the DNS names of a certificate only.
def make_certificate(state):
    cert = os.path.join(state, "cert.pem")
    key = os.path.join(state, "key.pem")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                    "-subj", "/CN=127.0.0.1",
                    "-addext", "subjectAltName=IP:127.0.0.1,DNS:127.0.0.1,DNS:localhost",
                    "-keyout", key, "-out", cert],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return cert, key


def main(args):
    server = Server(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    port = server.server_address[1]
    tls = args.tls
    if args.daemon:
        os.makedirs(args.daemon, exist_ok=True)
        if args.tls_new:
            tls = make_certificate(args.daemon)
    if tls:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(tls[0], tls[1])
        server.socket = context.wrap_socket(server.socket, server_side=True)
    if args.daemon:
        state = args.daemon
        ready_r, ready_w = os.pipe()
        if os.fork() > 0:
            # The parent returns once the child has written its files.
            os.close(ready_w)
            os.read(ready_r, 1)
            return
        os.close(ready_r)
        os.setsid()
        devnull = os.open(os.devnull, os.O_RDWR)
        for fd in (0, 1, 2):
            os.dup2(devnull, fd)
        with open(os.path.join(state, "pid.tmp"), "w") as f:
            f.write(str(os.getpid()))
        with open(os.path.join(state, "port.tmp"), "w") as f:
            f.write(str(port))
        os.replace(os.path.join(state, "pid.tmp"), os.path.join(state, "pid"))
        os.replace(os.path.join(state, "port.tmp"), os.path.join(state, "port"))
        os.write(ready_w, b"1")
        os.close(ready_w)
        server.serve_forever()
        return
    print("PORT %d" % port, flush=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    sys.stdin.read()
    server.shutdown()


def stop(state):
    try:
        with open(os.path.join(state, "pid")) as f:
            os.kill(int(f.read()), signal.SIGTERM)
    except (OSError, ValueError):
        pass
    for name in ("pid", "port", "cert.pem", "key.pem"):
        try:
            os.remove(os.path.join(state, name))
        except OSError:
            pass
    try:
        os.rmdir(state)
    except OSError:
        pass


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--daemon", metavar="DIR")
    parser.add_argument("--stop", metavar="DIR")
    parser.add_argument("--tls", nargs=2, metavar=("CERT", "KEY"))
    parser.add_argument("--tls-new", action="store_true")
    arguments = parser.parse_args()
    if arguments.tls_new and not arguments.daemon:
        parser.error("--tls-new needs --daemon")
    if arguments.stop:
        stop(arguments.stop)
    else:
        main(arguments)
