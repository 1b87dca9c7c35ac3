#!/usr/bin/env python3
"""A local stand-in for the product API, for tests, benchmarks and the demo.

HTTPS on 127.0.0.1 at ephemeral ports (one with a certificate from the test CA, one with a
certificate from a CA nobody trusts), the same routes over plain HTTP on a third port, and a fourth
port that takes connections but never answers them; a fifth port serves the same as the first, with
the same certificate and one record of transfers (fileport=alt). It answers the probe GET of a base URL, the package request
POST /wpapi/version/getClientZipUrl (checking the form body and its signature on its own terms) and
the package files. Replies use the API envelope {"code", "message", "data"} with "data" =
base64(XXTEA(10 characters + payload JSON)).

Faults are chosen by the base URL itself, so parallel tests never share state: a base URL
https://127.0.0.1:PORT/s/<switch>,<switch>,... carries switches, for example
  probe=404        the probe GET of the base answers 404
  status=500       the API request answers this status (302 is sent without a Location)
  apiwait=N        the API request is answered only after N seconds; while it waits it is listed
                   under _transfers (below) with "api": true
  empty            the API request answers 200 with an empty body
  reply=notjson | refuse | codestr | badb64 | badlen | short | nofields | emptydata | fieldobj |
        emptyurl | emptymd5 | badmd5
  md5=upper | wrong   how the announced digest is written
  vnum             "version_code" as a number
  ver=TEXT         "version_code" is TEXT (default 1.0.5)
  dl=404 | empty | trunc | stall   how the package file is served
  size=N           package size in bytes (default 4096)
  name=TEXT        package file name in the URL (percent-encoded)
  pkg=client       the package is the file given by --client-package (default name tovik-client.zip)
  fileurl=http     the announced package URL points at the plain-HTTP port
  reply=deep       the reply is JSON arrays nested depth=N deep (default 1001)
  payload=deep     the decrypted payload is nested depth=N deep (default 1001)
  replylen=N       any GET or POST is answered 200 (or status=N) with N bytes of "x" (not JSON)
  gzip             ... sent gzip-encoded (a small transfer that decodes to N bytes)
  hops=N           any GET or POST is redirected (307) N times, each time to another path, first
  hops=loop        ... or to itself, endlessly
  to=http          any GET or POST is redirected (307) to the same route on the plain-HTTP port
  drop=NAME        with pkg=client: the package without its item NAME
  pkg=emptyzip     the package is a ZIP archive without items
  filehost=NAME    the announced package URL names host NAME (at this server's port)
The package file answers Range (206 from the asked start) and If-Range (a 200 when the validator
differs), and has these download faults; "faulty" transfers are the first `times` (default 1) of
the switches' path:
  cut=N            a faulty transfer's connection is dropped after N body bytes
  silent=N         a faulty transfer sends N body bytes and then nothing for stallfor seconds
  fail=S           a faulty transfer is answered with status S (503: busy)
  norange          Range is ignored: always the whole file with 200
  etagchange       the validator changes with every transfer (as if the file were replaced)
  validator=etag | lastmod | both | none   which validators the replies carry (default etag)
  badrange=start | total   the first ranged reply's Content-Range names a wrong start or total
  rate=B           a faulty transfer sends B bytes per second (times=999 throttles them all)
  lost=N           the first transfer is cut after N body bytes and every later one is answered 404:
                   the package is gone for good (until the path is healed, below)
  connrate=B       every transfer is sent at B bytes per second: a server (or network) that caps
                   each connection, as nginx's limit_rate does
  maxconn=N        at most N connections at once carry package transfers of these switches; a
                   transfer on another connection is answered 503 and its connection closed
  range200=K       the K-th ranged request is answered 200 with the whole file (same validator)
  etagafter=N      the validator changes (the bytes stay) once N body bytes have been sent
  flip=N           the first reply that sends byte N sends it with its bits flipped
  fileq=TEXT       the announced package URL carries the query string TEXT
  fileport=alt     the announced package URL names the second trusted port (same routes)
  pad=N            with pkg=client: the package with an extra stored item of N random bytes
Range asks for "bytes=<first>-" or "bytes=<first>-<last>"; replies carry "Accept-Ranges: bytes"
(not with norange).
GET <base>/_transfers lists the package transfers of those switches: the Range and If-Range asked
for, the status answered, the body bytes sent and the connection ("conn", a number) that carried it.
GET <base>/_connections gives {"max": the most connections that were open at once with package
transfers of those switches, "refused": transfers answered 503 by maxconn}.
GET <base>/_heal switches that path back to a sound server for good: from then on only the switches
that choose what is served (pkg, name, size, seed, drop, validator) stay in force, so that a test can
end a refusal or a download fault while a setup runs.
A path without "/s/" takes the switches given by --default-switches (the shipped program's own
base URLs carry none). GET /proxy.pac?proxy=HOST:PORT&domain=SUFFIX is an automatic proxy
configuration script that sends hosts ending in SUFFIX through that proxy and the others direct. Other paths: GET /_xxtea?hex=HEX gives base64(XXTEA(bytes)) with the signing key; GET /big serves
the file given by --big-file.
"""
import argparse
import base64
import email.utils
import gzip
import hashlib
import io
import itertools
import json
import os
import random
import re
import signal
import socket
import ssl
import struct
import sys
import threading
import time
import urllib.parse
import zipfile
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

SIGNING_KEY = b"Hx4nPq9WcL2tRb6Z"
SUCCESS = 100100
API_PATH = "/wpapi/version/getClientZipUrl"
# What a switched-back path keeps of its switches (GET <base>/_heal): what it serves, not how it fails.
HEALED_SWITCHES = ("pkg", "name", "size", "seed", "drop", "validator")
DELTA = 0x9E3779B9
MASK = 0xFFFFFFFF


# ---- XXTEA with a length word, written from the algorithm's published description ----
def _words(data):
    data = data + b"\0" * (-len(data) % 4)
    return list(struct.unpack("<%dI" % (len(data) // 4), data))


def xxtea_encrypt(plain, key=SIGNING_KEY, length_word=None):
    v = _words(plain) + [len(plain) if length_word is None else length_word]
    k = _words(key[:16].ljust(16, b"\0"))
    n = len(v)
    rounds = 6 + 52 // n
    total = 0
    z = v[n - 1]
    for _ in range(rounds):
        total = (total + DELTA) & MASK
        e = (total >> 2) & 3
        for p in range(n):
            y = v[(p + 1) % n]
            mx = ((((z >> 5) ^ (y << 2) & MASK) + ((y >> 3) ^ (z << 4) & MASK)) & MASK) ^ \
                 (((total ^ y) + (k[(p & 3) ^ e] ^ z)) & MASK)
            v[p] = (v[p] + mx) & MASK
            z = v[p]
    return struct.pack("<%dI" % n, *v)


# ---- signing, as the API checks it ----
def url_encode(raw):
    keep = b"0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ-_."
    out = []
    for b in raw:
        if b in keep:
            out.append(chr(b))
        elif b == 0x20:
            out.append("+")
        else:
            out.append("%%%02X" % b)
    return "".join(out)


def check_form(body):
    """Returns (params in order, problem text or None)."""
    text = body.decode("ascii", "replace")
    pairs = [p.split("=", 1) if "=" in p else [p, ""] for p in text.split("&")]
    if not pairs or pairs[-1][0] != "sign":
        return [], "no sign field last"
    sign = pairs[-1][1]
    params = pairs[:-1]
    names = [n for n, _ in params]
    if [n.encode() for n in names] != sorted(n.encode() for n in names):
        return params, "parameters not in name order"
    sign_text = []
    for name, encoded in params:
        value = urllib.parse.unquote_to_bytes(encoded.replace("+", " "))
        if url_encode(value) != encoded:
            return params, "value of %s not in canonical form encoding" % name
        sign_text.append(name + "=" + url_encode(value).lower())
    expected = hashlib.md5(("&".join(sign_text)).encode() + SIGNING_KEY).hexdigest()
    if sign != expected:
        return params, "sign mismatch"
    return params, None


def envelope_data(payload_text):
    prefix = "".join(random.choice("abcdefghijklmnopqrstuvwxyz0123456789") for _ in range(10))
    return base64.b64encode(xxtea_encrypt((prefix + payload_text).encode("utf-8"))).decode()


def zipfile_bytes(items):
    """A ZIP archive holding (ZipInfo or name, bytes) pairs, in memory."""
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
        for info, data in items:
            z.writestr(info, data)
    return out.getvalue()


_packages = {}


def package_bytes(size, seed):
    """size bytes from the seed, with no period: a part written at the wrong place shows."""
    key = (size, seed)
    if key not in _packages:
        _packages[key] = random.Random(seed).randbytes(size)
    return _packages[key]


def switch_prefix(switches):
    if not switches:
        return ""
    return "/s/" + ",".join(k + ("=" + urllib.parse.quote(v, safe="") if v else "") for k, v in switches.items())


def nested(depth):
    return "[" * depth + "]" * depth


_gzipped = {}


def gzipped(length):
    """length bytes of "x", gzip-encoded; a bomb of many megabytes is made once per size."""
    if length not in _gzipped:
        _gzipped[length] = gzip.compress(b"x" * length, compresslevel=6)
    return _gzipped[length]


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "ApiStandin/1"

    def log_message(self, fmt, *args):
        if self.server.verbose:
            sys.stderr.write("standin: " + (fmt % args) + "\n")

    def setup(self):
        super().setup()
        self.conn_id = next(self.server.conn_ids)
        self.open_for = set()

    def finish(self):
        with self.server.lock:
            for prefix in self.open_for:
                self.server.open_conns.get(prefix, set()).discard(self.conn_id)
        super().finish()

    def count_connection(self, prefix, sw):
        """Counts this connection among the open ones of prefix; False when maxconn refuses it."""
        with self.server.lock:
            open_now = self.server.open_conns.setdefault(prefix, set())
            if self.conn_id not in open_now:
                if "maxconn" in sw and len(open_now) >= int(sw["maxconn"]):
                    self.server.refused[prefix] = self.server.refused.get(prefix, 0) + 1
                    return False
                open_now.add(self.conn_id)
                self.open_for.add(prefix)
                self.server.max_conns[prefix] = max(self.server.max_conns.get(prefix, 0), len(open_now))
        return True

    # -- helpers --
    def split_switches(self):
        path = urllib.parse.urlsplit(self.path).path
        switches = {}
        prefix = ""
        if path.startswith("/s/"):
            rest = path[3:]
            head, _, tail = rest.partition("/")
            prefix = "/s/" + head
            for item in head.split(","):
                if item:
                    key, _, value = item.partition("=")
                    switches[key] = urllib.parse.unquote(value)
            path = "/" + tail
        else:
            switches = dict(self.server.default_switches)
        with self.server.lock:
            healed = prefix in self.server.healed
        if healed:
            switches = {k: v for k, v in switches.items() if k in HEALED_SWITCHES}
        return prefix, path, switches

    def send(self, status, body=b"", content_type="text/plain; charset=utf-8", extra=None):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        for k, v in (extra or {}).items():
            self.send_header(k, v)
        self.end_headers()
        if body:
            self.wfile.write(body)

    def base_url(self):
        if self.server.public_base:
            return self.server.public_base
        return "%s://127.0.0.1:%d" % (self.server.scheme, self.server.server_address[1])

    def plain_url(self):
        return "http://127.0.0.1:%d" % self.server.plain_port

    def redirect_or_reply(self, prefix, path, sw):
        """Answers the switches that act before any route; True when it did."""
        query = urllib.parse.urlsplit(self.path).query
        query = "?" + query if query else ""
        hops = sw.get("hops")
        if hops == "loop":
            return self.redirect(self.path)
        if hops and int(hops) > 0:
            rest = {k: v for k, v in sw.items()}
            rest["hops"] = str(int(hops) - 1)
            return self.redirect(switch_prefix(rest) + path + query)
        if sw.get("to") == "http":
            rest = {k: v for k, v in sw.items() if k != "to"}
            return self.redirect(self.plain_url() + switch_prefix(rest) + path + query)
        if "replylen" in sw:
            status = int(sw.get("status", "200"))
            length = int(sw["replylen"])
            if "gzip" in sw:
                self.send(status, gzipped(length), extra={"Content-Encoding": "gzip"})
            else:
                self.send(status, b"x" * length)
            return True
        return False

    def redirect(self, location):
        # 307 keeps the method and body, so a POST arrives as a POST.
        self.send(307, b"", extra={"Location": location})
        return True

    # -- routes --
    def do_GET(self):
        prefix, path, sw = self.split_switches()
        if path == "/_heal":
            with self.server.lock:
                self.server.healed.add(prefix)
            return self.send(200, b"healed")
        if self.redirect_or_reply(prefix, path, sw):
            return
        if path in ("", "/"):
            status = int(sw.get("probe", "200"))
            return self.send(status, b"standin")
        if path == "/_xxtea":
            query = urllib.parse.parse_qs(urllib.parse.urlsplit(self.path).query)
            plain = bytes.fromhex(query.get("hex", [""])[0])
            length = query.get("len")
            data = xxtea_encrypt(plain, length_word=int(length[0]) if length else None)
            return self.send(200, base64.b64encode(data))
        if path == "/proxy.pac":
            return self.send(200, proxy_script(urllib.parse.urlsplit(self.path).query).encode(),
                             "application/x-ns-proxy-autoconfig")
        if path.startswith("/files/"):
            return self.serve_package(prefix, sw)
        if path == "/_transfers":
            with self.server.lock:
                listed = json.dumps(self.server.transfers.get(prefix, []))
            return self.send(200, listed.encode(), "application/json")
        if path == "/_connections":
            with self.server.lock:
                counted = json.dumps({"max": self.server.max_conns.get(prefix, 0),
                                      "refused": self.server.refused.get(prefix, 0)})
            return self.send(200, counted.encode(), "application/json")
        if path == "/big" and self.server.big_file:
            return self.serve_big()
        return self.send(404, b"not found")

    def serve_package(self, prefix, sw):
        mode = sw.get("dl", "")
        if mode == "404":
            return self.send(404, b"no such package")
        data = b"" if mode == "empty" else self.package_data(sw)
        if mode in ("trunc", "stall"):
            self.send_response(200)
            self.send_header("Content-Type", "application/zip")
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            self.wfile.write(data[: len(data) // 2])
            self.wfile.flush()
            if mode == "stall":
                time.sleep(float(sw.get("stallfor", "30")))
            self.close_connection = True
            return
        self.serve_ranged(prefix, sw, data)

    def serve_ranged(self, prefix, sw, data):
        """Answers Range and If-Range as a web server does, with the download faults of the switches."""
        server = self.server
        entry = {"range": self.headers.get("Range"), "if_range": self.headers.get("If-Range"),
                 "status": 0, "sent": 0, "conn": self.conn_id}
        if not self.count_connection(prefix, sw):
            entry["status"] = 503
            with server.lock:
                server.transfers.setdefault(prefix, []).append(entry)
            self.close_connection = True
            return self.send(503, b"too many connections", extra={"Connection": "close"})
        with server.lock:
            transfers = server.transfers.setdefault(prefix, [])
            transfers.append(entry)
            number = len(transfers)
            ranged_before = sum(1 for t in transfers[:-1] if t["range"])
            sent_before = sum(t["sent"] for t in transfers[:-1])
        faulty = number <= int(sw.get("times", "1"))
        generation = number if "etagchange" in sw else 0
        if "etagafter" in sw and sent_before >= int(sw["etagafter"]):
            generation = 1
        etag = '"%s-%d"' % (hashlib.md5(data).hexdigest()[:16], generation)
        lastmod = email.utils.formatdate(1700000000 + generation, usegmt=True)
        validators = {}
        kind = sw.get("validator", "etag")
        if kind in ("etag", "both"):
            validators["ETag"] = etag
        if kind in ("lastmod", "both"):
            validators["Last-Modified"] = lastmod
        current = etag if "ETag" in validators else lastmod if validators else None
        if "fail" in sw and faulty:
            entry["status"] = int(sw["fail"])
            return self.send(int(sw["fail"]), b"busy, try again")
        if "lost" in sw and number > 1:
            entry["status"] = 404
            return self.send(404, b"no such package")
        start, end, status = 0, len(data), 200
        wanted = re.fullmatch(r"bytes=(\d+)-(\d*)", self.headers.get("Range", ""))
        ignored = "range200" in sw and wanted and ranged_before + 1 == int(sw["range200"])
        if wanted and "norange" not in sw and not ignored:
            first = int(wanted.group(1))
            last = min(int(wanted.group(2)), len(data) - 1) if wanted.group(2) else len(data) - 1
            if_range = self.headers.get("If-Range")
            if if_range is None or (current is not None and if_range == current):
                if first >= len(data) or last < first:
                    entry["status"] = 416
                    return self.send(416, b"", extra={"Content-Range": "bytes */%d" % len(data)})
                start, end, status = first, last + 1, 206
        body = data[start:end]
        entry["status"] = status
        self.send_response(status)
        self.send_header("Content-Type", "application/zip")
        self.send_header("Content-Length", str(len(body)))
        if "norange" not in sw:
            self.send_header("Accept-Ranges", "bytes")
        for k, v in validators.items():
            self.send_header(k, v)
        if status == 206:
            shown_start, shown_total = start, len(data)
            if ranged_before == 0 and sw.get("badrange") == "start":
                shown_start = start + 1
            if ranged_before == 0 and sw.get("badrange") == "total":
                shown_total = len(data) + 1
            self.send_header("Content-Range", "bytes %d-%d/%d" % (shown_start, end - 1, shown_total))
        self.end_headers()
        cut = int(sw["cut"]) if "cut" in sw and faulty else int(sw["lost"]) if "lost" in sw else None
        silent = int(sw["silent"]) if "silent" in sw and faulty else None
        rate = float(sw["rate"]) if "rate" in sw and faulty else None
        if "connrate" in sw:
            rate = min(rate or float("inf"), float(sw["connrate"]))
        limit = min(x for x in (cut, silent, len(body)) if x is not None)
        sent = 0
        # Paced in small steps, so that what a client that hung up never got is little.
        step = max(1, min(int(rate / 50), 64 * 1024)) if rate else 256 * 1024
        flip = int(sw["flip"]) - start if "flip" in sw else -1
        try:
            while sent < limit:
                chunk = body[sent:min(limit, sent + step)]
                flipping = sent <= flip < sent + len(chunk)
                if flipping:
                    with server.lock:
                        flipping = prefix not in server.flipped
                if flipping:
                    chunk = bytearray(chunk)
                    chunk[flip - sent] ^= 0xFF
                self.wfile.write(chunk)
                if flipping:
                    with server.lock:
                        server.flipped.add(prefix)
                sent += len(chunk)
                entry["sent"] = sent
                if rate:
                    self.wfile.flush()
                    time.sleep(len(chunk) / rate)
            self.wfile.flush()
            if silent is not None and silent < len(body):
                time.sleep(float(sw.get("stallfor", "30")))
        except OSError:
            pass
        if sent < len(body):
            # Shut down without a TLS close: what a dropped connection looks like.
            self.close_connection = True
            try:
                self.connection.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass

    def package_data(self, sw):
        if sw.get("pkg") == "emptyzip":
            return zipfile_bytes([])
        if sw.get("pkg") == "client" and self.server.client_package:
            key = (sw.get("drop"), sw.get("pad"))
            if key in self.server.client_packages:
                return self.server.client_packages[key]
            with open(self.server.client_package, "rb") as f:
                data = f.read()
            if "drop" in sw:
                with zipfile.ZipFile(io.BytesIO(data)) as z:
                    data = zipfile_bytes([(i, z.read(i)) for i in z.infolist() if i.filename != sw["drop"]])
            if "pad" in sw:
                with zipfile.ZipFile(io.BytesIO(data)) as z:
                    items = [(i, z.read(i)) for i in z.infolist()]
                padding = zipfile.ZipInfo("tovik-padding.bin")
                padding.compress_type = zipfile.ZIP_STORED
                items.append((padding, package_bytes(int(sw["pad"]), "pad")))
                data = zipfile_bytes(items)
            self.server.client_packages[key] = data
            return data
        return package_bytes(int(sw.get("size", "4096")), sw.get("seed", "pkg"))

    def serve_big(self):
        size = os.path.getsize(self.server.big_file)
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Length", str(size))
        self.end_headers()
        with open(self.server.big_file, "rb") as f:
            while True:
                chunk = f.read(1 << 20)
                if not chunk:
                    break
                self.wfile.write(chunk)

    def do_POST(self):
        prefix, path, sw = self.split_switches()
        length = int(self.headers.get("Content-Length", "0"))
        body = self.rfile.read(length) if length else b""
        if self.redirect_or_reply(prefix, path, sw):
            return
        if path != API_PATH:
            return self.send(404, b"unknown API")
        if "apiwait" in sw:
            with self.server.lock:
                self.server.transfers.setdefault(prefix, []).append(
                    {"range": None, "if_range": None, "status": 0, "sent": 0, "api": True})
            time.sleep(float(sw["apiwait"]))
        if "status" in sw:
            return self.send(int(sw["status"]), b"<html>moved or broken</html>" if sw["status"] != "300" else
                             self.reply_bytes(prefix, sw, body), "text/html")
        if "empty" in sw:
            return self.send(200, b"", "application/json")
        self.send(200, self.reply_bytes(prefix, sw, body), "application/json")

    def reply_bytes(self, prefix, sw, body):
        params, problem = check_form(body)
        if problem:
            return json.dumps({"code": 100401, "message": "签名错误: " + problem, "data": ""}).encode()
        if self.headers.get("Content-Type", "") != "application/x-www-form-urlencoded":
            return json.dumps({"code": 100402, "message": "bad content type", "data": ""}).encode()
        reply = sw.get("reply", "")
        if reply == "notjson":
            return b"<html>gateway error</html>"
        if reply == "refuse":
            return json.dumps({"code": 100500, "message": "版本已停用", "data": ""}).encode()
        if reply == "codestr":
            return json.dumps({"code": "100100", "message": "", "data": ""}).encode()
        if reply == "fieldobj":
            return json.dumps({"code": SUCCESS, "message": "", "data": {"x": 1}}).encode()
        if reply == "emptydata":
            return json.dumps({"code": SUCCESS, "message": "", "data": ""}).encode()
        if reply == "badb64":
            return json.dumps({"code": SUCCESS, "message": "", "data": "!!!!"}).encode()
        if reply == "badlen":
            data = base64.b64encode(xxtea_encrypt(b"0123456789{}", length_word=999)).decode()
            return json.dumps({"code": SUCCESS, "message": "", "data": data}).encode()
        if reply == "deep":
            return nested(int(sw.get("depth", "1001"))).encode()
        if reply == "short":
            data = base64.b64encode(xxtea_encrypt(b"abc")).decode()
            return json.dumps({"code": SUCCESS, "message": "", "data": data}).encode()
        payload = self.payload(prefix, sw, body)
        return json.dumps({"code": SUCCESS, "message": "", "data": envelope_data(payload)}).encode()

    def payload(self, prefix, sw, body):
        reply = sw.get("reply", "")
        if reply == "nofields":
            return "{}"
        if sw.get("payload") == "deep":
            return nested(int(sw.get("depth", "1001")))
        name = sw.get("name", "tovik-client.zip" if sw.get("pkg") == "client" else "client_pkg.zip")
        data = self.package_data(sw)
        digest = hashlib.md5(data).hexdigest()
        if sw.get("md5") == "upper":
            digest = digest.upper()
        elif sw.get("md5") == "wrong":
            digest = hashlib.md5(data + b"x").hexdigest()
        base = self.plain_url() if sw.get("fileurl") == "http" else self.base_url()
        if "filehost" in sw:
            base = "%s://%s:%d" % (self.server.scheme, sw["filehost"], self.server.server_address[1])
        if sw.get("fileport") == "alt" and self.server.alt_port:
            base = "%s://127.0.0.1:%d" % (self.server.scheme, self.server.alt_port)
        url = base + prefix + "/files/" + urllib.parse.quote(name, safe="%?#=&")
        if "fileq" in sw:
            url += "?" + sw["fileq"]
        fields = {
            "version_code": 105 if "vnum" in sw else sw.get("ver", "1.0.5"),
            "file_url": "" if reply == "emptyurl" else url,
            "file_md5": "" if reply == "emptymd5" else ("abc123" if reply == "badmd5" else digest),
            "served_by": prefix,
            "headers": [[k, v] for k, v in self.headers.items()],
            "body": body.decode("ascii", "replace"),
        }
        return json.dumps(fields, ensure_ascii=False)


def proxy_script(query):
    params = urllib.parse.parse_qs(query)
    proxy = params.get("proxy", [""])[0]
    domain = params.get("domain", [""])[0]
    return ('function FindProxyForURL(url, host) {\n'
            '  if (dnsDomainIs(host, %s)) return "PROXY %s";\n'
            '  return "DIRECT";\n'
            '}\n') % (json.dumps(domain), proxy)


class Server(ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def __init__(self, cert, key, big_file, verbose, port=0):
        super().__init__(("127.0.0.1", port), Handler)
        self.context = None
        if cert:
            self.context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
            self.context.load_cert_chain(cert, key)
        self.scheme = "https" if cert else "http"
        self.big_file = big_file
        self.client_package = ""
        self.plain_port = 0
        self.verbose = verbose
        self.public_base = ""
        self.default_switches = {}
        self.lock = threading.Lock()
        self.transfers = {}
        self.healed = set()
        self.open_conns = {}
        self.max_conns = {}
        self.refused = {}
        self.flipped = set()
        self.conn_ids = itertools.count(1)
        self.client_packages = {}
        self.alt_port = 0

    def share_state(self, other):
        """Serves the same switched paths as other: one record of transfers and connections."""
        for name in ("lock", "transfers", "healed", "open_conns", "max_conns", "refused", "flipped", "conn_ids",
                     "client_packages"):
            setattr(self, name, getattr(other, name))

    def get_request(self):
        sock, addr = self.socket.accept()
        if not self.context:
            return sock, addr
        # The handshake happens on the handler's thread, so one slow client holds up no other.
        return self.context.wrap_socket(sock, server_side=True, do_handshake_on_connect=False), addr

    def handle_error(self, request, client_address):
        if self.verbose:
            super().handle_error(request, client_address)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--certs", required=True, help="folder with server.pem/server.key, rogue.pem/rogue.key")
    parser.add_argument("--state", required=True, help="JSON file to write the ports and pid to")
    parser.add_argument("--big-file", default="")
    parser.add_argument("--client-package", default="", help="ZIP file served under the switch pkg=client")
    parser.add_argument("--lifetime", type=float, default=3600, help="seconds before the stand-in stops itself")
    parser.add_argument("--verbose", action="store_true")
    parser.add_argument("--port", type=int, default=0, help="port of the trusted server (default: any free one)")
    parser.add_argument("--public-base", default="", help="base URL the package URLs use (default: this server)")
    parser.add_argument("--default-switches", default="", help="switches for paths without /s/, e.g. pkg=client")
    args = parser.parse_args()

    trusted = Server(os.path.join(args.certs, "server.pem"), os.path.join(args.certs, "server.key"),
                     args.big_file, args.verbose, args.port)
    rogue = Server(os.path.join(args.certs, "rogue.pem"), os.path.join(args.certs, "rogue.key"),
                   args.big_file, args.verbose)
    plain = Server("", "", args.big_file, args.verbose)
    # The trusted server once more on another port: the same package under another URL.
    alt = Server(os.path.join(args.certs, "server.pem"), os.path.join(args.certs, "server.key"),
                 args.big_file, args.verbose)
    alt.share_state(trusted)
    trusted.alt_port = alt.alt_port = alt.server_address[1]
    # A port nothing listens on: bound and closed again, so connections to it are refused.
    probe = socket.socket()
    probe.bind(("127.0.0.1", 0))
    closed_port = probe.getsockname()[1]
    probe.close()
    defaults = {}
    for item in args.default_switches.split(","):
        if item:
            key, _, value = item.partition("=")
            defaults[key] = value
    # A port that listens but never accepts: the system completes the connection, and then nothing
    # ever answers, not even the TLS handshake.
    silent = socket.socket()
    silent.bind(("127.0.0.1", 0))
    silent.listen(64)
    for server in (trusted, rogue, plain, alt):
        server.client_package = args.client_package
        server.plain_port = plain.server_address[1]
        server.public_base = "" if server is plain else args.public_base
        server.default_switches = defaults
        threading.Thread(target=server.serve_forever, daemon=True).start()
    state = {"port": trusted.server_address[1], "rogue_port": rogue.server_address[1],
             "plain_port": plain.server_address[1], "silent_port": silent.getsockname()[1],
             "closed_port": closed_port, "alt_port": alt.server_address[1], "pid": os.getpid()}
    tmp = args.state + ".tmp"
    with open(tmp, "w") as f:
        json.dump(state, f)
    os.replace(tmp, args.state)
    stop = threading.Event()
    signal.signal(signal.SIGTERM, lambda *_: stop.set())
    signal.signal(signal.SIGINT, lambda *_: stop.set())
    stop.wait(args.lifetime)
    for server in (trusted, rogue, plain, alt):
        server.shutdown()


if __name__ == "__main__":
    main()
