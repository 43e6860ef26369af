#!/usr/bin/python3
"""A proxy in front of a real CardDAV server that puts faults into chosen answers, for tests of
what a client does when a server misbehaves. Every request goes on to the server unchanged; the
faults file (JSON, read anew for each request) names which answers to spoil:

  [{"method": "PUT", "nth": 2, "fault": "500"}, ...]

nth counts the requests of that method ("*" any method) from 1; "every": true spoils each one
from nth on; "path", where given, counts only requests for that path. Faults: a status ("500",
"412", "405", ...) answers so instead of asking the server; "close" drops the connection without
an answer (a server stopped); "drop-upload" reads half of the request's body and drops the
connection (cut mid-upload); "cut" forwards the request and sends half the server's answer,
then drops the connection; "malformed" and "huge" forward it and answer 207 with broken XML or
with more than 64 MiB; "no-etag" forwards it and leaves out the ETag header; "hide-sync"
removes sync-collection from the supported reports; "hold" forwards it and waits "ms"
milliseconds before answering; "another-client" first PUTs the rule's "card" at its "put"
path (If-None-Match: *, as another client would), then forwards the request. Each request is
logged to the log file as "METHOD path status".

Usage: dav_fault_proxy.py PORT UPSTREAM_PORT FAULTS_FILE LOG_FILE"""
import http.client
import http.server
import json
import socketserver
import sys
import threading
import time

PORT, UPSTREAM, FAULTS, LOG = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3], sys.argv[4]
lock = threading.Lock()
counts = {}
last_rules = [None]


def fault_for(method, path):
    with lock:
        try:
            with open(FAULTS) as f:
                text = f.read()
            rules = json.loads(text)
        except (OSError, ValueError):
            text, rules = "", []
        if text != last_rules[0]:
            # New faults: the requests are counted afresh.
            counts.clear()
            last_rules[0] = text
        for key in (method, "*", (method, path), ("*", path)):
            counts[key] = counts.get(key, 0) + 1
        for rule in rules:
            if rule["method"] not in (method, "*"):
                continue
            if "path" in rule and rule["path"] != path:
                continue
            n = counts[(rule["method"], path) if "path" in rule else rule["method"]]
            if n == rule["nth"] or (rule.get("every") and n >= rule["nth"]):
                return rule
    return None


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def note(self, status):
        with lock, open(LOG, "a") as log:
            log.write(f"{self.command} {self.path} {status}\n")

    def answer(self, status, body=b"", headers=()):
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)
        self.note(status)

    def drop(self, note):
        self.note(note)
        self.close_connection = True
        self.connection.shutdown(2)

    def handle_any(self):
        length = int(self.headers.get("Content-Length") or 0)
        rule = fault_for(self.command, self.path) or {}
        fault = rule.get("fault")
        if fault == "drop-upload":
            self.rfile.read(length // 2)
            return self.drop("dropped")
        body = self.rfile.read(length) if length else b""
        if fault and fault.isdigit():
            return self.answer(int(fault))
        if fault == "close":
            return self.drop("closed")
        if fault == "another-client":
            other = http.client.HTTPConnection("127.0.0.1", UPSTREAM, timeout=60)
            auth = self.headers.get("Authorization")
            other.request("PUT", rule["put"], body=rule["card"].encode(),
                          headers={"Content-Type": "text/vcard", "If-None-Match": "*",
                                   **({"Authorization": auth} if auth else {})})
            other.getresponse().read()
            other.close()
        upstream = http.client.HTTPConnection("127.0.0.1", UPSTREAM, timeout=300)
        headers = {k: v for k, v in self.headers.items() if k.lower() not in ("host", "connection")}
        upstream.request(self.command, self.path, body=body, headers=headers)
        response = upstream.getresponse()
        data = response.read()
        if fault == "hold":
            time.sleep(rule.get("ms", 1000) / 1000)
        out_headers = [(k, v) for k, v in response.getheaders()
                       if k.lower() not in ("content-length", "connection", "transfer-encoding",
                                            "date", "server")]
        upstream.close()
        if fault == "no-etag":
            out_headers = [(k, v) for k, v in out_headers if k.lower() != "etag"]
        if fault == "hide-sync":
            data = data.replace(b"sync-collection", b"no-such-report")
        if fault == "malformed":
            return self.answer(207, b"<d:multistatus xmlns:d='DAV:'><d:response><d:href>/x",
                               [("Content-Type", "application/xml")])
        if fault == "huge":
            self.send_response(207)
            self.send_header("Content-Type", "application/xml")
            self.send_header("Content-Length", str(80 << 20))
            self.end_headers()
            chunk = b" " * (1 << 20)
            try:
                for _ in range(80):
                    self.wfile.write(chunk)
            except OSError:
                pass
            self.note("huge")
            self.close_connection = True
            return
        if fault == "cut":
            self.send_response(response.status)
            for name, value in out_headers:
                self.send_header(name, value)
            self.send_header("Content-Length", str(len(data) + 100))
            self.end_headers()
            self.wfile.write(data[: len(data) // 2])
            self.wfile.flush()
            return self.drop("cut")
        self.answer(response.status, data, out_headers)

    do_GET = do_PUT = do_DELETE = do_PROPFIND = do_PROPPATCH = do_REPORT = handle_any
    do_MKCOL = do_OPTIONS = handle_any


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True


Server(("127.0.0.1", PORT), Handler).serve_forever()
