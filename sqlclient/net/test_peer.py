#!/usr/bin/env python3
"""A test peer of the SQL protocol, written apart from the library's records:
it checks the bytes of the client's messages against the protocol's byte
tables and answers with well-formed, malformed or truncated replies.

usage: test_peer.py MODE PORTFILE REPORT HEADER PASSWORD

MODE: record (log on with the SHA-512 proof and check every request),
longfinal / shortfinal (a final reply one byte too long or too short),
dhhuge (a key exchange announcing a prime of 2^30 bytes), dhshort
(parameters shorter than the announced prime), overlong (a
reply header announcing 2 GB), truncheader (half a header, then close),
badcount (a final reply whose message length passes the body),
getdata / getlong / getcut / getnoca (after the logon: a get-data request
checked byte by byte, answered with a piece of 5 bytes, with a piece longer
than asked, with a reply cut inside its record, or with a reply cut after
its record, before the status area),
exec10 / exec10old / exec10noca (after the logon: an execute with one
INTEGER parameter checked byte by byte as function 10, answered with an
output value, refused with -30004 so that it comes again as function 2, or
answered with the output value and no status area),
fetchok / fetchnoca / fetchbadca / fetchlong (after the logon: fetch
requests, function 5, answered with one row of one INTEGER, 77, followed
by the status area; by nothing; by a status area cut inside; or by the
status area and a byte too many),
silent (reads the lookup and never answers), silentlater (logs on, then
reads requests and never answers them).
The REPORT file receives one line per check: "ok ..." or "FAIL ...".
"""
import hashlib
import os
import re
import socket
import struct
import sys

NETVER = 134219129
HDR = 68

mode, portfile, report_path, header, password = sys.argv[1:6]
tag = re.search(r'#define VXSQL_LOGON_TAG "([^"]*)"', open(header).read()).group(1).encode()
report = open(report_path, "w")


def note(ok, text):
    report.write(("ok " if ok else "FAIL ") + text + "\n")
    report.flush()


def recv_exact(c, n):
    b = b""
    while len(b) < n:
        part = c.recv(n - len(b))
        if not part:
            raise EOFError
        b += part
    return b


def read_msg(c):
    h = recv_exact(c, HDR)
    big = h[0] == 1
    f = ">" if big else "<"
    total, ver, reqid, nlen = struct.unpack(f + "iiiI", h[8:24])
    name = h[24:24 + nlen].decode()
    ifver, func, status = struct.unpack(f + "iii", h[56:68])
    body = recv_exact(c, total - HDR)
    return dict(flag=h[0], total=total, ver=ver, reqid=reqid, iface=name, ifver=ifver, func=func,
                status=status, body=body, fmt=f)


def reply(c, req, body, status=0, level=1401, total=None):
    f = ">"
    name = req["iface"].encode()
    h = bytes([1, 0, 0, 0]) + b"\0" * 4
    n = HDR + len(body) if total is None else total
    h += struct.pack(f + "iiiI", n, (NETVER & ~0xFFFFFF) | level, req["reqid"], len(name))
    h += name + b"\0" * (32 - len(name))
    h += struct.pack(f + "iii", req["ifver"], req["func"], status)
    c.sendall(h + body)


def strings(body, fmt, count):
    out, p = [], 0
    for _ in range(count):
        (n,) = struct.unpack(fmt + "I", body[p:p + 4])
        out.append(body[p + 4:p + 4 + n].decode("latin-1"))
        p += 4 + (n + 3) // 4 * 4
    return out, p


def final_body(extra=b"", code=0):
    # SQLCA with code 0: the code, eight sqlerrd words, the one-character
    # warning string, the cost (two doubles, one word), two empty texts;
    # then the status.
    f = ">"
    b = struct.pack(f + "i", code) + struct.pack(f + "8i", *([0] * 8))
    b += struct.pack(f + "I", 1) + b" \0\0\0"
    b += struct.pack(f + "ddi", 0.0, 0.0, 0) + struct.pack(f + "II", 0, 0)
    return b + struct.pack(f + "i", code) + extra


def drain(c):
    # Never answers: reads until the client gives up and closes.
    try:
        while c.recv(4096):
            pass
    except OSError:
        pass
    note(True, "client gave up")


def pad4(n):
    return (n + 3) // 4 * 4


def get_data(c, msg):
    # Function 4: type, transaction record (name, level, two shorts as
    # words, uuid of four words), uuid, name, flag, the SQL text as a
    # plain string, then the get-data request: status, marker 1, kind,
    # length, offset, source.
    b, f = msg["body"], msg["fmt"]
    p = 0

    def word():
        nonlocal p
        (v,) = struct.unpack(f + "i", b[p:p + 4])
        p += 4
        return v

    def text():
        nonlocal p
        (n,) = struct.unpack(f + "I", b[p:p + 4])
        t = b[p + 4:p + 4 + n]
        p += 4 + pad4(n)
        return t.rstrip(b"\0").decode("latin-1")

    rtype = word()
    text(); p += 12 + 16      # transaction record
    p += 16                   # statement uuid
    name = text()
    word()                    # flag byte
    sql = text()
    status, marker, kind, length, offset = (word() for _ in range(5))
    source = text()
    note(rtype == 8, "get-data type %d" % rtype)
    note(sql == "SELECT lv", "get-data text %r" % sql)
    note(name == "cur1", "get-data name %r" % name)
    note((status, marker, kind, length, offset) == (0, 1, 15, 8, 24),
         "get-data record %r" % ((status, marker, kind, length, offset),))
    note(source == "src9", "get-data source %r" % source)
    note(p == len(b), "get-data body %d of %d" % (p, len(b)))
    tm = struct.pack(f + "I", 0) + b"\0" * 28
    if mode == "getdata":
        rec = struct.pack(f + "iiiiI", 0, 0, 15, 5, 5) + b"abcde\0\0\0"
    elif mode == "getlong":
        rec = struct.pack(f + "iiiiI", 0, 0, 15, 12, 12) + b"x" * 12
    elif mode == "getnoca":
        rec = struct.pack(f + "iiiiI", 0, 0, 15, 5, 5) + b"abcde\0\0\0"
        reply(c, msg, tm + rec)
        return
    else:
        rec = struct.pack(f + "iiiiI", 0, 0, 15, 5, 5)[:14]
        reply(c, msg, tm + rec)
        return
    reply(c, msg, tm + rec + final_body())


def fetch(c, msg):
    # A block of one row of one INTEGER item: status, marker 0, rows, n,
    # the indicator, the value; then what the mode puts after it.
    tm = struct.pack(">I", 0) + b"\0" * 28
    rec = struct.pack(">6i", 0, 0, 1, 1, 0, 77)
    tail = {"fetchok": final_body(), "fetchnoca": b"", "fetchbadca": final_body()[:20],
            "fetchlong": final_body(b"\0")}[mode]
    reply(c, msg, tm + rec + tail)


def exec_10(c, msg):
    # Function 10: type, transaction record, uuid, name, flag, SQL text,
    # attach identifier, then the parameter record's request form:
    # status, marker 1, n, sqld, the n types, the precision flag and
    # precisions, the scale flag and scales, r, the n lengths, the
    # indicators of each item's rows and the values of rows not null.
    b, f = msg["body"], msg["fmt"]
    p = 0

    def word():
        nonlocal p
        (v,) = struct.unpack(f + "i", b[p:p + 4])
        p += 4
        return v

    def text():
        nonlocal p
        (n,) = struct.unpack(f + "I", b[p:p + 4])
        t = b[p + 4:p + 4 + n]
        p += 4 + pad4(n)
        return t.rstrip(b"\0").decode("latin-1")

    rtype = word()
    text(); p += 12 + 16
    p += 16
    text()
    word()
    sql = text()
    word()                    # attach identifier
    rec = [word() for _ in range(13)]
    note(rtype == 25, "execute type %d" % rtype)
    note(sql == "CALL p(?)", "execute text %r" % sql)
    # status, marker, n, sqld, type, precision flag, precision, scale
    # flag, scale, r, length, indicator, value
    note(rec == [0, 1, 1, 1, 4, 1, 10, 1, 0, 1, 4, 0, 42], "parameter record %r" % rec)
    note(p == len(b), "execute body %d of %d" % (p, len(b)))
    if mode == "exec10old":
        reply(c, msg, b"", status=-30004)
        return
    tm = struct.pack(f + "I", 0) + b"\0" * 28
    # status 0, marker 0, k 1, n 1, flag 1, indicator 0, value 77
    out = struct.pack(f + "7i", 0, 0, 1, 1, 1, 0, 77)
    reply(c, msg, tm + out + (b"" if mode == "exec10noca" else final_body()))


s = socket.socket()
s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.bind(("127.0.0.1", 0))
s.listen(4)
s.settimeout(30)
with open(portfile + ".tmp", "w") as pf:
    pf.write(str(s.getsockname()[1]) + "\n")
os.rename(portfile + ".tmp", portfile)

try:
    c, _ = s.accept()
    c.settimeout(30)
    first = read_msg(c)
    note(first["flag"] == 1, "flag %d" % first["flag"])
    note(first["ver"] == NETVER, "version %d" % first["ver"])
    note(first["iface"] == "netinit" and first["func"] == 2 and first["ifver"] == 10,
         "lookup %s %d %d" % (first["iface"], first["func"], first["ifver"]))
    note(first["total"] == HDR + len(first["body"]), "length %d" % first["total"])
    if mode == "overlong":
        reply(c, first, b"", total=0x7FFFFFF0)
        c.close()
        sys.exit(0)
    if mode == "silent":
        drain(c)
        sys.exit(0)
    if mode == "truncheader":
        c.sendall(bytes([1]) + b"\0" * 30)
        c.close()
        sys.exit(0)
    reply(c, first, b"")
    att = read_msg(c)
    f = att["fmt"]
    strs, used = strings(att["body"], f, 4)
    note(att["iface"] == "netfns" and att["func"] == 1, "attach %s %d" % (att["iface"], att["func"]))
    note(used == len(att["body"]), "attach body %d of %d" % (used, len(att["body"])))
    report.write("strings %s\n" % "|".join(strs))
    note(strs[2] == "", "empty password field")
    if mode == "dhshort":
        # A fair prime length, but the parameters' reply holds 10 bytes.
        ch = bytearray(68)
        ch[0], ch[1], ch[4], ch[5] = 2, 0x20 | 0x80, 1, 3
        ch[6:10] = struct.pack(">I", 2 * 256 + 1)
        reply(c, att, bytes(ch))
        blen = read_msg(c)
        note(len(blen["body"]) == 4 and struct.unpack(">i", blen["body"])[0] == 72, "block length")
        reply(c, blen, b"\2" * 10)
        try:
            note(c.recv(1) == b"", "nothing sent after the short parameters")
        except OSError:
            note(True, "connection reset after the short parameters")
        sys.exit(0)
    if mode == "dhhuge":
        ch = bytearray(68)
        ch[0], ch[1], ch[4], ch[5] = 2, 0x20 | 0x80, 1, 3
        ch[6:10] = struct.pack(">I", 2 * (1 << 30) + 1)
        reply(c, att, bytes(ch))
        try:
            more = c.recv(1)
            note(more == b"", "nothing sent after the refused exchange")
        except OSError:
            note(True, "connection reset after the refused exchange")
        sys.exit(0)
    salt, nonce = os.urandom(32), os.urandom(32)
    reply(c, att, bytes([2, 0x08 | 0x80, 0, 0]) + salt + nonce)
    proof = read_msg(c)
    want = hashlib.sha512(hashlib.sha512(salt + password.encode()).digest() + nonce).digest()
    note(proof["body"][:64] == want, "proof")
    note(proof["body"][64:72] == tag, "tag")
    note(len(proof["body"]) == 72, "proof length %d" % len(proof["body"]))
    if mode == "longfinal":
        reply(c, proof, final_body(b"\0"))
    elif mode == "shortfinal":
        reply(c, proof, final_body()[:-1])
    elif mode == "badcount":
        b = bytearray(final_body())
        # A negative code brings the message texts: the first one's length
        # announces more bytes than the body holds.
        b[0:4] = struct.pack(">i", -1)
        b = bytes(b[:4]) + struct.pack(">I", 5) + struct.pack(">I", 0x7FFFFFF0) + b"abc"
        reply(c, proof, b)
    else:
        reply(c, proof, final_body(), level=1399)
    try:
        while True:
            msg = read_msg(c)
            report.write("request %s %d\n" % (msg["iface"], msg["func"]))
            if mode == "silentlater":
                drain(c)
                break
            if mode.startswith("get") and msg["iface"] == "netfns" and msg["func"] == 4:
                get_data(c, msg)
                continue
            if mode.startswith("exec10") and msg["iface"] == "netfns" and msg["func"] == 10:
                exec_10(c, msg)
                continue
            if mode.startswith("fetch") and msg["iface"] == "netfns" and msg["func"] == 5:
                fetch(c, msg)
                continue
            if mode == "exec10old" and msg["iface"] == "netfns" and msg["func"] == 2:
                reply(c, msg, struct.pack(">I", 0) + b"\0" * 28 + final_body())
                continue
            reply(c, msg, b"", status=-30004)
    except (EOFError, OSError):
        pass
except Exception as e:  # noqa: BLE001
    note(False, "peer: %r" % e)
