#!/usr/bin/env python3
"""A TCP relay that drops every connection once it has passed a set number of bytes from the server:
a network that cuts downloads. Appends the bytes each connection carried from the server to a log.
usage: cutting_relay.py <listen port file> <target port> <cut bytes> <log file>"""
import socket
import sys
import threading


def pump(source, sink, limit, counted, log):
    passed = 0
    try:
        while limit is None or passed < limit:
            data = source.recv(min(65536, limit - passed) if limit else 65536)
            if not data:
                break
            sink.sendall(data)
            passed += len(data)
    except OSError:
        pass
    for s in (source, sink):
        try:
            s.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        s.close()
    if counted:
        with open(log, "a") as f:
            f.write("%d\n" % passed)


def main():
    port_file, target, cut, log = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
    listener = socket.socket()
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", 0))
    listener.listen(16)
    with open(port_file, "w") as f:
        f.write(str(listener.getsockname()[1]))
    while True:
        client, _ = listener.accept()
        server = socket.create_connection(("127.0.0.1", target))
        threading.Thread(target=pump, args=(server, client, cut, True, log), daemon=True).start()
        threading.Thread(target=pump, args=(client, server, None, False, log), daemon=True).start()


if __name__ == "__main__":
    main()
