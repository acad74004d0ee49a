#!/usr/bin/env python3
"""Loopback download service: files, the version list and update package, error replies,
slow and broken transfers, redirects, a request log, and a small forwarding proxy.

Listens on 127.0.0.1 on free ports and writes them (with its pid) as JSON to --state-file,
or prints them with --print-ports.

With --tls-dir DIR it also serves the same routes over HTTPS. It makes a test CA and server
certificates in DIR with the openssl command (fresh keys at each start) and listens on three
more ports: "tls_port" with a server certificate for 127.0.0.1 signed by the test CA (DIR/ca.der
is what a client adds to its trusted roots), "tls_untrusted_port" with a self-signed certificate
for 127.0.0.1, and "tls_wrong_name_port" with a certificate from the test CA for another name.
The proxy tunnels CONNECT to loopback ports, so HTTPS also works through it.

Routes (GET):
  /file?size=N              N pattern bytes with Content-Length
  /chunked?size=N           N pattern bytes, chunked transfer encoding
  /slow?size=N&piece=K&delay=MS   Content-Length, K bytes every MS milliseconds
  /broken?size=N&cut=M      announces N bytes, sends M, then resets the connection
  /error?status=S&errcode=C&errmsg=T   status S with the body "ERRCODE=C&ERRMSG=T"
  /redirect?to=PATH         302 to PATH on this server
  /free/, /paid/ with ?interface=simpleMachine&file=F&usr=U&pwd=P...   the download service:
      F "VeskInstallerFiles\\versions_free.zip" the version list,
      F "VeskInstallerFiles\\downloader_free.veskinstaller" the update package (--package, or a
      small built-in one); the version list's FILESIZE is the package's size
  /requestlog               the request log: via, status and raw target per line (JSON in --log);
      via is "direct", "proxy" (forwarded GET or CONNECT), "tls", "tls-untrusted" or
      "tls-wrong-name" (the HTTPS listener that received it)
Pattern byte i is B[i % 65521] with B[j] = ((j * 7) ^ (j >> 8)) & 0xFF.
"""

import argparse
import io
import json
import os
import selectors
import signal
import socket
import socketserver
import ssl
import struct
import subprocess
import sys
import threading
import time
import urllib.parse
import zipfile
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

PERIOD = 65521
BLOCK = bytes(((j * 7) ^ (j >> 8)) & 0xFF for j in range(PERIOD))
WINDOW = 4 * 1024 * 1024
# Any slice [s, s + n) with s < PERIOD and n <= WINDOW is a contiguous run of the pattern.
PATTERN = memoryview(BLOCK * ((WINDOW + PERIOD) // PERIOD + 1))

VERSIONS_FILE = "VeskInstallerFiles\\versions_free.zip"
PACKAGE_FILE = "VeskInstallerFiles\\downloader_free.veskinstaller"


def pattern_slice(pos, n):
    return PATTERN[pos % PERIOD: pos % PERIOD + n]


def make_update_package():
    data = io.BytesIO()
    with zipfile.ZipFile(data, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("readme.txt", "Vesk Download Manager update\r\n")
        z.writestr("bin/VeskDownloadManager.txt", "placeholder for the program file\r\n")
    return data.getvalue()


class Log:
    def __init__(self, path):
        self.lock = threading.Lock()
        self.lines = []
        self.path = path

    def add(self, via, method, target, status):
        line = json.dumps({"time": round(time.time(), 3), "via": via, "method": method,
                           "target": target, "status": status})
        with self.lock:
            self.lines.append(line)
            if self.path:
                with open(self.path, "a", encoding="utf-8") as f:
                    f.write(line + "\n")

    def text(self):
        """Plain lines: via, status and the request target exactly as it arrived."""
        with self.lock:
            return "".join("%s\t%s\t%s\n" % (d["via"], d["status"], d["target"])
                           for d in map(json.loads, self.lines))


class Service:
    def __init__(self, args):
        self.args = args
        self.log = Log(args.log)
        if args.package:
            with open(args.package, "rb") as f:
                self.package = f.read()
        else:
            self.package = make_update_package()
        self.versions = ("VESKDOWNLOAD.DLL=%s\r\nVESKDOWNLOADMANAGER.EXE=%s\r\nFILESIZE=%d\r\n" %
                         (args.dll_version, args.exe_version, len(self.package))).encode()


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "VeskLoopbackService/1.0"

    def log_message(self, fmt, *args):
        pass  # the request log below replaces the default stderr log

    @property
    def service(self):
        return self.server.service

    def do_GET(self):
        self.close_connection = True
        url = urllib.parse.urlsplit(self.path)
        query = urllib.parse.parse_qs(url.query, keep_blank_values=True)
        status = 0
        try:
            status = self.route(url.path, query, url.query)
        except OSError:  # the client went away (over TLS: ssl.SSLError)
            status = status or -1
        finally:
            self.service.log.add("proxy" if self.headers.get("X-Vesk-Via") == "proxy" else self.server.via,
                                 "GET", self.path, status)

    def number(self, query, name, default):
        try:
            return int(query.get(name, [str(default)])[0])
        except ValueError:
            return default

    def head(self, status, length=None, ctype="application/octet-stream", extra=()):
        self.send_response(status)
        self.send_header("Content-Type", ctype)
        if length is None:
            self.send_header("Transfer-Encoding", "chunked")
        else:
            self.send_header("Content-Length", str(length))
        self.send_header("Connection", "close")
        for k, v in extra:
            self.send_header(k, v)
        self.end_headers()

    def send_pattern(self, pos, end, piece=WINDOW, delay=0.0):
        while pos < end:
            n = min(piece, end - pos, WINDOW)
            self.wfile.write(pattern_slice(pos, n))
            pos += n
            if delay:
                time.sleep(delay)

    def reply(self, status, body, ctype="text/plain"):
        self.head(status, len(body), ctype)
        self.wfile.write(body)
        return status

    def error_reply(self, status, code, message):
        body = ("ERRCODE=%s&ERRMSG=%s" % (code, urllib.parse.quote_plus(message))).encode()
        return self.reply(status, body)

    def route(self, path, query, raw_query):
        if path == "/file":
            size = self.number(query, "size", 0)
            self.head(200, size)
            self.send_pattern(0, size)
            return 200
        if path == "/chunked":
            size = self.number(query, "size", 0)
            self.head(200, None)
            pos = 0
            while pos < size:
                n = min(65536, size - pos)
                self.wfile.write(b"%x\r\n" % n)
                self.wfile.write(pattern_slice(pos, n))
                self.wfile.write(b"\r\n")
                pos += n
            self.wfile.write(b"0\r\n\r\n")
            return 200
        if path == "/slow":
            size = self.number(query, "size", 0)
            self.head(200, size)
            self.send_pattern(0, size, max(1, self.number(query, "piece", 1024)),
                              self.number(query, "delay", 20) / 1000.0)
            return 200
        if path == "/broken":
            size = self.number(query, "size", 0)
            cut = min(self.number(query, "cut", size // 2), size)
            self.head(200, size)
            self.send_pattern(0, cut)
            self.wfile.flush()
            time.sleep(0.05)
            # Linger 0: close sends a reset instead of an orderly end.
            self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            self.connection.close()
            return 200
        if path == "/error":
            return self.error_reply(self.number(query, "status", 404), query.get("errcode", ["404"])[0],
                                    query.get("errmsg", ["File not found"])[0])
        if path == "/redirect":
            target = query.get("to", ["/file?size=1"])[0]
            self.send_response(302)
            self.send_header("Location", target)
            self.send_header("Content-Length", "0")
            self.send_header("Connection", "close")
            self.end_headers()
            return 302
        if path == "/requestlog":
            return self.reply(200, self.service.log.text().encode())
        if path in ("/free/", "/paid/"):
            return self.simple_machine(path, query, raw_query)
        return self.error_reply(404, 404, "Not found")

    def simple_machine(self, path, query, raw_query):
        args = self.service.args
        if query.get("interface", [""])[0] != "simpleMachine":
            return self.error_reply(400, 400, "Unknown interface")
        if args.unavailable:
            return self.error_reply(503, 503, "Service temporarily unavailable")
        if args.user is not None and (query.get("usr", [""])[0] != args.user or
                                      query.get("pwd", [""])[0] != args.password):
            return self.error_reply(403, 403, "Invalid user name or password")
        # The file parameter arrives as UrlEncode wrote it: "\" raw, "_" as %5F.
        name = urllib.parse.unquote_plus(query.get("file", [""])[0])
        if path == "/free/" and name == VERSIONS_FILE:
            return self.reply(200, self.service.versions)
        if path == "/paid/" and name == PACKAGE_FILE:
            return self.reply(200, self.service.package, "application/zip")
        return self.error_reply(404, 404, "File not found")


class ProxyHandler(socketserver.StreamRequestHandler):
    """Forwards one GET to its origin server and relays the reply until it closes, or tunnels
    a CONNECT."""

    def handle(self):
        head = b""
        self.connection.settimeout(30)
        while b"\r\n\r\n" not in head:
            try:
                chunk = self.connection.recv(65536)
            except OSError:
                return
            if not chunk:
                return
            head += chunk
            if head[:1] == b"\x16":
                # A TLS handshake sent straight to the proxy: a client that skipped CONNECT.
                self.server.service.log.add("proxy", "TLS", "", 400)
                return
            if len(head) > 65536:
                return
        request, _, rest = head.partition(b"\r\n\r\n")
        lines = request.decode("latin-1").split("\r\n")
        method, target, version = (lines[0].split(" ") + ["", "", ""])[:3]
        if method == "CONNECT":
            self.tunnel(target, rest)
            return
        # Absolute form ("GET http://host:port/path"); Wine's WinHTTP sends the origin form
        # with a Host header instead, which is forwarded the same way.
        if target.startswith("/"):
            host = next((h.split(":", 1)[1].strip() for h in lines[1:] if h.lower().startswith("host:")), "")
            target = "http://" + host + target
        url = urllib.parse.urlsplit(target)
        if method != "GET" or url.scheme != "http" or not url.hostname:
            self.server.service.log.add("proxy", method, target, 501)
            self.connection.sendall(b"HTTP/1.1 501 Not Implemented\r\nContent-Length: 0\r\nConnection: close\r\n\r\n")
            return
        path = url.path or "/"
        if url.query:
            path += "?" + url.query
        headers = [h for h in lines[1:] if h.split(":")[0].strip().lower() not in
                   ("connection", "proxy-connection", "keep-alive")]
        out = "\r\n".join(["%s %s %s" % (method, path, version)] + headers +
                          ["X-Vesk-Via: proxy", "Connection: close"]) + "\r\n\r\n"
        with socket.create_connection((url.hostname, url.port or 80)) as upstream:
            upstream.sendall(out.encode("latin-1"))
            while True:
                data = upstream.recv(1 << 20)
                if not data:
                    break
                self.connection.sendall(data)

    def tunnel(self, target, early):
        """CONNECT host:port: relays bytes both ways until one side closes. Only loopback
        targets are tunnelled."""
        host, _, port = target.rpartition(":")
        log = self.server.service.log
        try:
            port = int(port)
        except ValueError:
            port = 0
        if host not in ("127.0.0.1", "localhost") or not 0 < port < 65536:
            log.add("proxy", "CONNECT", target, 403)
            self.connection.sendall(b"HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\nConnection: close\r\n\r\n")
            return
        try:
            upstream = socket.create_connection(("127.0.0.1", port), timeout=10)
        except OSError:
            log.add("proxy", "CONNECT", target, 502)
            self.connection.sendall(b"HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\nConnection: close\r\n\r\n")
            return
        log.add("proxy", "CONNECT", target, 200)
        with upstream:
            self.connection.sendall(b"HTTP/1.1 200 Connection established\r\n\r\n")
            if early:
                upstream.sendall(early)
            upstream.settimeout(None)
            peers = {self.connection: upstream, upstream: self.connection}
            with selectors.DefaultSelector() as sel:
                for sock in peers:
                    sel.register(sock, selectors.EVENT_READ)
                while True:
                    events = sel.select(timeout=60)
                    if not events:
                        return  # both sides idle: give up the tunnel
                    for key, _ in events:
                        try:
                            data = key.fileobj.recv(1 << 20)
                            if data:
                                peers[key.fileobj].sendall(data)
                        except OSError:
                            data = b""
                        if not data:
                            return


class ThreadingTCP(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True


class TlsHTTPServer(ThreadingHTTPServer):
    """HTTPS listener: the handshake runs on the connection's own thread, so a client that
    refuses the certificate, or stalls, never holds up the others."""

    daemon_threads = True

    def __init__(self, address, context, via):
        super().__init__(address, Handler)
        self.context = context
        self.via = via

    def finish_request(self, request, client_address):
        request.settimeout(30)
        try:
            tls = self.context.wrap_socket(request, server_side=True)
        except (ssl.SSLError, OSError):
            return  # the client gave up during the handshake (for example: untrusted certificate)
        try:
            super().finish_request(tls, client_address)
        except (ssl.SSLError, OSError):
            pass
        finally:
            self.shutdown_request(tls)


def openssl(*args):
    result = subprocess.run(["openssl"] + list(args), stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    if result.returncode != 0:
        raise RuntimeError("openssl %s failed:\n%s" % (args[0], result.stdout.decode(errors="replace")))


def make_certificates(folder):
    """Makes the test CA and three server certificates (RSA 2048, SHA-256) in folder; returns
    the (certificate chain, key) file pairs for the trusted, untrusted and wrong-name listeners.
    The names are DNS entries as well as an IP entry: Wine matches only DNS names."""
    os.makedirs(folder, exist_ok=True)
    path = lambda name: os.path.join(folder, name)
    names = "subjectAltName=IP:127.0.0.1,DNS:127.0.0.1,DNS:localhost"
    server_ext = "basicConstraints=critical,CA:FALSE\nkeyUsage=critical,digitalSignature,keyEncipherment\n" \
                 "extendedKeyUsage=serverAuth\n"
    openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-sha256", "-days", "7",
            "-subj", "/O=Vesk Loopback Test/CN=Vesk Loopback Test CA",
            "-keyout", path("ca.key"), "-out", path("ca.pem"),
            "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign",
            "-addext", "subjectKeyIdentifier=hash")
    openssl("x509", "-in", path("ca.pem"), "-outform", "DER", "-out", path("ca.der"))

    def signed(name, subject, alt):
        with open(path(name + ".ext"), "w") as f:
            f.write(server_ext + alt + "\nauthorityKeyIdentifier=keyid\n")
        openssl("req", "-newkey", "rsa:2048", "-nodes", "-sha256", "-subj", subject,
                "-keyout", path(name + ".key"), "-out", path(name + ".csr"))
        openssl("x509", "-req", "-in", path(name + ".csr"), "-CA", path("ca.pem"), "-CAkey", path("ca.key"),
                "-set_serial", str(int.from_bytes(os.urandom(8), "big")), "-days", "7", "-sha256",
                "-extfile", path(name + ".ext"), "-out", path(name + ".pem"))
        with open(path(name + ".pem"), "a") as chain, open(path("ca.pem")) as ca:
            chain.write(ca.read())
        os.remove(path(name + ".csr"))
        os.remove(path(name + ".ext"))
        return path(name + ".pem"), path(name + ".key")

    trusted = signed("server", "/CN=127.0.0.1", names)
    wrong_name = signed("wrongname", "/CN=other.invalid", "subjectAltName=DNS:other.invalid")
    openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-sha256", "-days", "7", "-subj", "/CN=127.0.0.1",
            "-keyout", path("untrusted.key"), "-out", path("untrusted.pem"), "-addext", names)
    return trusted, (path("untrusted.pem"), path("untrusted.key")), wrong_name


def tls_listeners(folder):
    listeners = {}
    trusted, untrusted, wrong_name = make_certificates(folder)
    for key, via, (chain, private) in (("tls_port", "tls", trusted), ("tls_untrusted_port", "tls-untrusted", untrusted),
                                       ("tls_wrong_name_port", "tls-wrong-name", wrong_name)):
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(chain, private)
        listeners[key] = TlsHTTPServer(("127.0.0.1", 0), context, via)
    return listeners


def make_servers(args):
    """Binds every listener (and makes the certificates) without serving yet: errors show
    here, before a daemon detaches from the caller's stdio. Returns (state key, server) pairs."""
    httpd = ThreadingHTTPServer(("127.0.0.1", args.port), Handler)
    httpd.daemon_threads = True
    httpd.via = "direct"
    servers = [("port", httpd), ("proxy_port", ThreadingTCP(("127.0.0.1", 0), ProxyHandler))]
    if args.tls_dir:
        servers += list(tls_listeners(args.tls_dir).items())
    return servers


def serve(args, servers):
    service = Service(args)
    for _, server in servers:
        server.service = service
        threading.Thread(target=server.serve_forever, daemon=True).start()
    state = {key: server.server_address[1] for key, server in servers}
    state["pid"] = os.getpid()
    if args.state_file:
        tmp = args.state_file + ".tmp"
        with open(tmp, "w") as f:
            json.dump(state, f)
        os.replace(tmp, args.state_file)
    if args.print_ports:
        print(state["port"], state["proxy_port"], flush=True)

    done = threading.Event()
    signal.signal(signal.SIGTERM, lambda *_: done.set())
    signal.signal(signal.SIGINT, lambda *_: done.set())
    # A service whose test run was killed ends on its own.
    done.wait(args.lifetime)
    for _, server in servers:
        server.shutdown()
    if args.state_file and os.path.exists(args.state_file):
        os.remove(args.state_file)


def is_service_process(pid):
    try:
        with open("/proc/%d/cmdline" % pid, "rb") as f:
            return b"service.py" in f.read()
    except OSError:
        return False


def stop(state_file):
    try:
        with open(state_file) as f:
            pid = json.load(f)["pid"]
    except (OSError, ValueError, KeyError):
        return 0  # nothing running
    if is_service_process(pid):
        os.kill(pid, signal.SIGTERM)
        for _ in range(100):
            if not is_service_process(pid):
                break
            time.sleep(0.05)
        else:
            os.kill(pid, signal.SIGKILL)
    if os.path.exists(state_file):
        os.remove(state_file)
    return 0


def daemonize(args):
    """Starts the service detached from the caller's stdio and returns once it is listening."""
    if os.path.exists(args.state_file):
        os.remove(args.state_file)
    try:
        servers = make_servers(args)
    except (OSError, RuntimeError) as e:
        print("service did not start: %s" % e, file=sys.stderr)
        return 1
    pid = os.fork()
    if pid == 0:
        os.setsid()
        if os.fork() != 0:
            os._exit(0)
        null = os.open(os.devnull, os.O_RDWR)
        for fd in (0, 1, 2):
            os.dup2(null, fd)
        try:
            serve(args, servers)
        finally:
            os._exit(0)
    os.waitpid(pid, 0)
    for _ in range(200):
        if os.path.exists(args.state_file):
            with open(args.state_file) as f:
                print("service listening: %s" % f.read())
            return 0
        time.sleep(0.05)
    print("service did not start", file=sys.stderr)
    return 1


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--state-file", help="JSON file receiving port, proxy_port and pid")
    p.add_argument("--daemon", action="store_true", help="detach and return once listening")
    p.add_argument("--stop", action="store_true", help="stop the service named by --state-file")
    p.add_argument("--print-ports", action="store_true", help="print the port and the proxy port")
    p.add_argument("--port", type=int, default=0, help="port (default: a free one)")
    p.add_argument("--log", help="append the request log to this file")
    p.add_argument("--lifetime", type=float, default=900, help="seconds before the service ends by itself")
    p.add_argument("--user", help="account user name the service accepts (default: any)")
    p.add_argument("--password", default="", help="account password the service accepts")
    p.add_argument("--tls-dir", help="make test certificates here and serve HTTPS too (needs openssl)")
    p.add_argument("--unavailable", action="store_true", help="answer every service request with 503")
    p.add_argument("--dll-version", default="1.0.0.0")
    p.add_argument("--exe-version", default="1.0.0.0")
    p.add_argument("--package", help="serve this file as the update package")
    args = p.parse_args()
    if args.stop:
        return stop(args.state_file)
    if args.daemon:
        if not args.state_file:
            p.error("--daemon needs --state-file")
        return daemonize(args)
    serve(args, make_servers(args))
    return 0


if __name__ == "__main__":
    sys.exit(main())
