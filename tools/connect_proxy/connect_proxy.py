#!/usr/bin/env python3
"""A small HTTP CONNECT proxy for tests: it tunnels "CONNECT host:port" to that host and port and
appends "host:port" of every tunnel it is asked for to a record file, one line each, before it
connects. Host names given with --map are reached at the address they map to (names that exist
nowhere else, so that only a transfer through this proxy can reach them). Any other request
method is answered 405; a tunnel whose target cannot be reached is answered 502.
"""
import argparse
import json
import os
import select
import signal
import socket
import threading

HEADER_LIMIT = 64 * 1024


def read_head(conn):
    data = b""
    while b"\r\n\r\n" not in data:
        chunk = conn.recv(4096)
        if not chunk or len(data) > HEADER_LIMIT:
            return None
        data += chunk
    return data.split(b"\r\n", 1)[0].decode("latin-1")


def relay(a, b):
    sockets = [a, b]
    while True:
        readable, _, _ = select.select(sockets, [], [], 120)
        if not readable:
            return
        for s in readable:
            data = s.recv(65536)
            if not data:
                return
            (b if s is a else a).sendall(data)


class Proxy:
    def __init__(self, record, mapping):
        self.record = record
        self.mapping = mapping
        self.lock = threading.Lock()

    def note(self, target):
        with self.lock, open(self.record, "a") as f:
            f.write(target + "\n")

    def serve(self, conn):
        upstream = None
        try:
            line = read_head(conn)
            parts = (line or "").split()
            if len(parts) < 2 or parts[0].upper() != "CONNECT":
                conn.sendall(b"HTTP/1.1 405 Method Not Allowed\r\nContent-Length: 0\r\n\r\n")
                return
            target = parts[1]
            self.note(target)
            host, _, port = target.rpartition(":")
            host = host.strip("[]")
            try:
                upstream = socket.create_connection((self.mapping.get(host.lower(), host), int(port)), timeout=10)
            except (OSError, ValueError):
                conn.sendall(b"HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n")
                return
            upstream.settimeout(None)
            conn.sendall(b"HTTP/1.1 200 Connection established\r\n\r\n")
            relay(conn, upstream)
        except OSError:
            pass
        finally:
            for s in (conn, upstream):
                if s:
                    s.close()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--state", required=True, help="JSON file to write the port and pid to")
    parser.add_argument("--record", required=True, help="file that gets one line per tunnel")
    parser.add_argument("--map", action="append", default=[], help="NAME=ADDRESS, may be repeated")
    parser.add_argument("--lifetime", type=float, default=3600, help="seconds before the proxy stops itself")
    args = parser.parse_args()
    mapping = {}
    for item in args.map:
        name, _, address = item.partition("=")
        mapping[name.lower()] = address
    proxy = Proxy(args.record, mapping)
    listener = socket.socket()
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", 0))
    listener.listen(64)

    def accept():
        while True:
            conn, _ = listener.accept()
            threading.Thread(target=proxy.serve, args=(conn,), daemon=True).start()

    threading.Thread(target=accept, daemon=True).start()
    open(args.record, "a").close()
    state = {"port": listener.getsockname()[1], "pid": os.getpid(), "record": os.path.abspath(args.record)}
    tmp = args.state + ".tmp"
    with open(tmp, "w") as f:
        json.dump(state, f)
    os.replace(tmp, args.state)
    stop = threading.Event()
    signal.signal(signal.SIGTERM, lambda *_: stop.set())
    signal.signal(signal.SIGINT, lambda *_: stop.set())
    stop.wait(args.lifetime)


if __name__ == "__main__":
    main()
