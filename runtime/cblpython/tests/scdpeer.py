#!/usr/bin/python3
"""A stand-in for the portal's local service, for the tests.

It listens on a loopback port, writes that port into DIR/scd.xml, and
answers each framed command (Base64 of the JSON text scrambled with the
installation identifier, then five 0x01 bytes). In the mode "run" it runs
the command's script with its parameters as globals and answers their new
values; other modes answer wrongly, slowly, endlessly or not at all.
Every command it decodes is appended, one JSON text per line, to --log.
"""
import argparse
import base64
import json
import os
import socket
import sys
import time

TERMINATOR = b"\x01" * 5


def scramble(data, uid):
    key = uid.encode("latin-1")
    if not key:
        return bytes(data)
    return bytes(b ^ key[i % len(key)] for i, b in enumerate(data))


def read_frame(conn):
    data = b""
    while not data.endswith(TERMINATOR):
        piece = conn.recv(4096)
        if not piece:
            return None
        data += piece
    return data[: -len(TERMINATOR)]


def run_script(command):
    param = command["param"]
    argv = param["Argv"]
    env = dict(param.get("Env", {}))
    names = [p[0] for p in param["Parameters"]]
    scope = {p[0]: p[1] for p in param["Parameters"]}
    scope["__name__"] = "__main__"
    saved_argv = sys.argv
    sys.argv = list(argv)
    try:
        with open(os.path.join(param.get("Cwd", ""), argv[0])) as f:
            exec(f.read(), scope)
    finally:
        sys.argv = saved_argv
    scope["ENV_SEEN"] = env
    return [[n, scope.get(n)] for n in names]


def answer(mode, command, text):
    if mode == "code3":
        return {"cod": 3, "msg": "script failed"}
    if mode == "notarray":
        return {"cod": 0, "msg": {"not": "an array"}}
    if mode == "nomsg":
        return {"cod": 0}
    if mode == "echo" or mode == "split":
        return {"cod": 7, "msg": "got %d bytes" % len(text)}
    return {"cod": 0, "msg": run_script(command)}


def serve(conn, args):
    body = read_frame(conn)
    if body is None:
        return
    text = scramble(base64.urlsafe_b64decode(body), args.uid) if args.uid is not None else body
    with open(args.log, "ab") as log:
        log.write(text + b"\n")
    if args.mode == "silent":
        time.sleep(30)
        return
    if args.mode == "stream":
        chunk = b"A" * 65536
        try:
            while True:
                conn.sendall(chunk)
        except OSError:
            return
    try:
        command = json.loads(text.decode("latin-1"))
    except ValueError:
        command = None
    if args.mode == "badjson":
        reply = b'{"cod": 0, "msg": ['
    elif args.mode == "array":
        reply = b'[0, "msg"]'
    else:
        reply = json.dumps(answer(args.mode, command, text)).encode("latin-1")
    out = base64.b64encode(scramble(reply, args.uid)) if args.uid is not None else reply
    if args.mode == "split":
        # The terminator arrives in two pieces.
        conn.sendall(out + TERMINATOR[:3])
        time.sleep(0.3)
        conn.sendall(TERMINATOR[3:])
    else:
        conn.sendall(out + TERMINATOR)


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--dir", required=True, help="where scd.xml is written")
    p.add_argument("--uid", help="the installation identifier (none: plain frames)")
    p.add_argument("--mode", default="run")
    p.add_argument("--log", required=True)
    args = p.parse_args()
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", 0))
    listener.listen(8)
    port = listener.getsockname()[1]
    tmp = os.path.join(args.dir, "scd.xml.tmp")
    with open(tmp, "w") as f:
        f.write("<?xml version=\"1.0\"?>\n<scd>\n  <porta>%d</porta>\n</scd>\n" % port)
    os.rename(tmp, os.path.join(args.dir, "scd.xml"))
    while True:
        conn, _ = listener.accept()
        with conn:
            try:
                serve(conn, args)
            except Exception as e:  # keep serving: a test may send garbage
                sys.stderr.write("scdpeer: %s\n" % e)


if __name__ == "__main__":
    main()
