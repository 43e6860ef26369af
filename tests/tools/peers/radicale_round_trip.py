"""Hands every card file of a directory to a CardDAV server of its own and reads each back: a
Radicale server is started on 127.0.0.1 on a free port, with its storage in a temporary
directory and no authentication (the requests name the user "test"); an address book is made
with MKCOL, each .vcf file is PUT into it and fetched again with GET. Prints one line per file:
its name, the PUT status, the GET status and the UID of the card the server returned ("-" when
it returned none). The server is stopped at the end, whatever happened.

Usage: radicale_round_trip.py DIR"""
import base64
import http.client
import os
import socket
import subprocess
import sys
import tempfile
import time

import vobject

BOOK = "/test/book/"
AUTH = {"Authorization": "Basic " + base64.b64encode(b"test:test").decode()}
MKCOL = (
    '<?xml version="1.0" encoding="utf-8"?>'
    '<mkcol xmlns="DAV:" xmlns:CR="urn:ietf:params:xml:ns:carddav"><set><prop>'
    "<resourcetype><collection/><CR:addressbook/></resourcetype>"
    "</prop></set></mkcol>")


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def start(folder):
    """The server process and its port, once it answers; raises when it does not start."""
    for _ in range(3):
        port = free_port()
        config = os.path.join(folder, "config")
        with open(config, "w", encoding="utf-8") as f:
            f.write(f"[server]\nhosts = 127.0.0.1:{port}\n[auth]\ntype = none\n"
                    f"[storage]\nfilesystem_folder = {folder}/collections\n"
                    "[web]\ntype = none\n[logging]\nlevel = error\n")
        server = subprocess.Popen(["/usr/bin/python3", "-m", "radicale", "--config", config],
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 15
        while time.monotonic() < deadline and server.poll() is None:
            try:
                with socket.create_connection(("127.0.0.1", port), timeout=0.2):
                    return server, port
            except OSError:
                time.sleep(0.05)
        stop(server)
    raise RuntimeError("radicale did not start")


def stop(server):
    server.terminate()
    try:
        server.wait(timeout=10)
    except subprocess.TimeoutExpired:
        server.kill()
        server.wait()


def request(port, method, path, body=None, headers=None):
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=30)
    try:
        connection.request(method, path, body=body, headers={**AUTH, **(headers or {})})
        response = connection.getresponse()
        return response.status, response.read()
    finally:
        connection.close()


def main():
    directory = sys.argv[1]
    with tempfile.TemporaryDirectory() as folder:
        server, port = start(folder)
        try:
            status, _ = request(port, "MKCOL", BOOK, MKCOL.encode(),
                                {"Content-Type": "application/xml; charset=utf-8"})
            if status != 201:
                raise RuntimeError(f"MKCOL answered {status}")
            for name in sorted(os.listdir(directory)):
                if not name.endswith(".vcf"):
                    continue
                with open(os.path.join(directory, name), "rb") as f:
                    card = f.read()
                put, _ = request(port, "PUT", BOOK + name, card,
                                 {"Content-Type": "text/vcard; charset=utf-8"})
                got, body = request(port, "GET", BOOK + name)
                uid = "-"
                if got == 200:
                    returned = vobject.readOne(body.decode("utf-8"))
                    if "uid" in returned.contents:
                        uid = returned.uid.value
                print(name, put, got, uid)
        finally:
            stop(server)


if __name__ == "__main__":
    main()
