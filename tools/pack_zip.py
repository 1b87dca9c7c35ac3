#!/usr/bin/env python3
"""Packs a folder into a ZIP archive whose bytes depend on the folder's content alone, so that every
build of the same sources carries the same archive: items in name order (folders as their own
items, as Info-ZIP writes them), one fixed time stamp, no extra fields, no host-specific attributes.

With a password the files are enciphered with the traditional PKWARE cipher, which is what the
program's reader takes. Each file's 12-byte encryption header would normally start with 11 random
bytes; here they come from a hash of the password, the item's name and its bytes. The header only has
to differ between items for the cipher to do what it can, and the skin's password is in the program
anyway.

usage: pack_zip.py <folder> <output zip> [<password>]
"""
import hashlib
import os
import struct
import sys
import zlib

# 1980-01-01 00:00:00, the first moment a ZIP time stamp can name.
DOS_TIME = 0
DOS_DATE = (0 << 9) | (1 << 5) | 1
FLAG_ENCRYPTED = 0x0001
FLAG_UTF8 = 0x0800
STORED, DEFLATED = 0, 8

CRC_TABLE = []
for n in range(256):
    c = n
    for _ in range(8):
        c = (c >> 1) ^ 0xEDB88320 if c & 1 else c >> 1
    CRC_TABLE.append(c)


class TraditionalCipher:
    def __init__(self, password):
        self.keys = [0x12345678, 0x23456789, 0x34567890]
        for b in password:
            self.update(b)

    def update(self, b):
        k0, k1, k2 = self.keys
        k0 = CRC_TABLE[(k0 ^ b) & 0xFF] ^ (k0 >> 8)
        k1 = ((k1 + (k0 & 0xFF)) * 134775813 + 1) & 0xFFFFFFFF
        k2 = CRC_TABLE[(k2 ^ (k1 >> 24)) & 0xFF] ^ (k2 >> 8)
        self.keys = [k0, k1, k2]

    def encrypt(self, data):
        out = bytearray(len(data))
        for i, b in enumerate(data):
            t = (self.keys[2] | 2) & 0xFFFF
            out[i] = b ^ (((t * (t ^ 1)) >> 8) & 0xFF)
            self.update(b)
        return bytes(out)


def items(folder):
    """(name in the archive, path or None for a folder), folders before what they hold, by name."""
    found = []
    for base, dirs, files in os.walk(folder):
        rel = os.path.relpath(base, folder)
        prefix = "" if rel == "." else rel.replace(os.sep, "/") + "/"
        if prefix:
            found.append((prefix, None))
        found.extend((prefix + name, os.path.join(base, name)) for name in files)
    return sorted(found, key=lambda item: item[0].encode("utf-8"))


def pack(folder, output, password):
    archive = bytearray()
    central = bytearray()
    count = 0
    for name, path in items(folder):
        raw_name = name.encode("utf-8")
        flags = FLAG_UTF8 if not raw_name.isascii() else 0
        if path is None:
            data, method, body, crc = b"", STORED, b"", 0
        else:
            data = open(path, "rb").read()
            crc = zlib.crc32(data) & 0xFFFFFFFF
            packer = zlib.compressobj(9, zlib.DEFLATED, -15)
            deflated = packer.compress(data) + packer.flush()
            method, body = (DEFLATED, deflated) if len(deflated) < len(data) else (STORED, data)
            if password:
                flags |= FLAG_ENCRYPTED
                seed = hashlib.sha256(password + b"\0" + raw_name + b"\0" + data).digest()
                # The last header byte is the check byte a reader compares: the CRC's high byte.
                header = seed[:11] + bytes([crc >> 24])
                cipher = TraditionalCipher(password)
                body = cipher.encrypt(header + body)
        needed = 20 if method == DEFLATED or flags & FLAG_ENCRYPTED else 10
        offset = len(archive)
        archive += struct.pack("<IHHHHHIIIHH", 0x04034B50, needed, flags, method, DOS_TIME, DOS_DATE, crc,
                               len(body), len(data), len(raw_name), 0)
        archive += raw_name + body
        external = 0x10 if path is None else 0
        central += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 20, needed, flags, method, DOS_TIME, DOS_DATE,
                               crc, len(body), len(data), len(raw_name), 0, 0, 0, 0, external, offset)
        central += raw_name
        count += 1
    end = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, count, count, len(central), len(archive), 0)
    with open(output, "wb") as f:
        f.write(bytes(archive + central + end))


def main():
    if len(sys.argv) not in (3, 4):
        raise SystemExit("usage: pack_zip.py <folder> <output zip> [<password>]")
    password = sys.argv[3].encode("utf-8") if len(sys.argv) == 4 else b""
    pack(sys.argv[1], sys.argv[2], password)


if __name__ == "__main__":
    main()
