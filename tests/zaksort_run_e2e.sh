#!/bin/sh
# End-to-end checks of the sort utility's engine: real files sorted and
# merged, the output compared byte for byte with an order computed here
# (coreutils sort on the text files, decoded values for the binary types),
# forced runs, files of every organisation, the failures with their
# messages and exit status, and no temporary file left behind.
# usage: zaksort_run_e2e.sh ZAKSORT
exec python3 - "$@" <<'PY'
import os, random, shutil, signal, subprocess, sys, tempfile, time, glob, resource

zaksort = os.path.realpath(sys.argv[1])
work = tempfile.mkdtemp()
os.chdir(work)
os.makedirs("tmp")
env = dict(os.environ, LC_ALL="C", A_TMPDIR=os.path.join(work, "tmp"), TMPDIR=os.path.join(work, "tmp"))
for k in ("ZAKSORT_TRACE", "ZAKSORT_MEMORY", "ZAKSORT_FILE_MEMORY", "dd_SYSOUT", "A_CONFIG"):
    env.pop(k, None)
failures = 0
CS = b"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"

def ok(name): print("ok   " + name)
def fail(name, detail=""):
    global failures
    failures += 1
    print("FAIL " + name + (": " + detail if detail else ""))

def run(command, extra=None, preexec=None):
    e = dict(env, **(extra or {}))
    p = subprocess.run([zaksort, command], env=e, capture_output=True, preexec_fn=preexec)
    return p.returncode, p.stderr.decode("latin-1")

def leftovers():
    return sorted(set(glob.glob("tmp/zaksort-*.tmp") + glob.glob("zaksort-*.tmp") + glob.glob("*/zaksort-*.tmp")))

def check_clean(name):
    left = leftovers()
    if left: fail(name + ": temporary files left", " ".join(left))
    for f in left: os.unlink(f)

def lines(seed, n, keyset=CS, keylen=10, width=99):
    # Seeded bytes mapped onto the character sets: the key from keyset.
    r = random.Random(seed)
    body = r.randbytes(n * width).translate(bytes(CS[i % len(CS)] for i in range(256)))
    keys = r.randbytes(n * keylen).translate(bytes(keyset[i % len(keyset)] for i in range(256)))
    return [keys[i * keylen:(i + 1) * keylen] + body[i * width + keylen:(i + 1) * width] + b"\n" for i in range(n)]

def write(name, recs):
    with open(name, "wb") as f: f.write(b"".join(recs))

def read(name):
    with open(name, "rb") as f: return f.read()

def coreutils(args, infile):
    return subprocess.run(["sort", "-s", "-t", "~"] + args + [infile], env=env, capture_output=True).stdout

def expect_same(name, command, want, out="out", extra=None):
    rc, err = run(command, extra)
    got = read(out) if os.path.exists(out) else b""
    if rc != 0: fail(name, "rc %d %s" % (rc, err))
    elif got != want: fail(name, "output differs")
    else: ok(name)
    check_clean(name)
    return err

# --- character keys against sort(1) ----------------------------------------
write("in", lines(1, 5000))
write("dup", lines(2, 5000, keyset=b"AB", keylen=10))  # many equal keys
F100 = "USE %s RECORD F 100 GIVE out"
cases = [
    ("ascending", "SORT FIELDS=(1,10,CH,A) " + F100 % "in", ["-k1.1,1.10"], "in", None),
    ("descending", "SORT FIELDS=(1,10,CH,D) " + F100 % "in", ["-k1.1,1.10r"], "in", None),
    ("two keys", "SORT FIELDS=(3,2,CH,D,20,5,CH,A) " + F100 % "in", ["-k1.3,1.4r", "-k1.20,1.24"], "in", None),
    ("stable on equal keys", "SORT FIELDS=(1,3,CH,A) " + F100 % "dup", ["-k1.1,1.3"], "dup", None),
    ("stable across many chunks", "SORT FIELDS=(1,3,CH,A) " + F100 % "dup", ["-k1.1,1.3"], "dup", {"ZAKSORT_MEMORY": "1"}),
    ("line sequential input", "SORT FIELDS=(1,10,CH,A) USE in ORG LS RECORD V 10 99 GIVE out ORG LS RECORD V 10 99",
     ["-k1.1,1.10"], "in", {"ZAKSORT_MEMORY": "1"}),
]
for name, command, keys, infile, extra in cases:
    expect_same(name, command, coreutils(keys, infile), extra=extra)

# Many runs from 1 MB chunks: 30000 records of 100 bytes.
write("big", lines(3, 30000))
want = coreutils(["-k1.1,1.10"], "big")
expect_same("many runs", "SORT FIELDS=(1,10,CH,A) " + F100 % "big", want, extra={"ZAKSORT_MEMORY": "1", "ZAKSORT_TRACE": "3"})
log = read("SYSOUT").decode()
if "3 sorted record chunks written" in log and "30000 total records imported" in log and "10000.00 records/chunk average" in log:
    ok("trace shows the chunks")
else:
    fail("trace shows the chunks", log[-600:])
os.unlink("SYSOUT")
expect_same("one chunk", "SORT FIELDS=(1,10,CH,A) " + F100 % "big", want, extra={"ZAKSORT_MEMORY": "8", "ZAKSORT_TRACE": "2"})
log = read("SYSOUT").decode()
if "1 sorted record chunk written" in log and "30000.00 records/chunk average" in log: ok("trace of one chunk")
else: fail("trace of one chunk", log[-400:])
os.unlink("SYSOUT")
# Variable records (format 2, with the record-offset file) over many runs.
expect_same("variable records, many runs", "SORT FIELDS=(1,10,CH,A) USE big ORG LS RECORD V 10 99 GIVE out ORG LS RECORD V 10 99",
            want, extra={"ZAKSORT_MEMORY": "1"})
# Different fixed lengths: 80-byte records into an 80 and a 120 GIVE file
# (which pads with blanks).
write("short", [r[:80] for r in lines(4, 300)])
rc, err = run("SORT FIELDS=(1,10,CH,A) USE short RECORD F 80 GIVE out RECORD F 80 GIVE out2 RECORD F 120", {"ZAKSORT_MEMORY": "1"})
recs = sorted([read("short")[i:i + 80] for i in range(0, 300 * 80, 80)], key=lambda r: r[:10])
if rc == 0 and read("out") == b"".join(recs) and read("out2") == b"".join(r + b" " * 40 for r in recs): ok("fixed files of two lengths")
else: fail("fixed files of two lengths", err)
check_clean("fixed files of two lengths")

# --- data types by decoded value ---------------------------------------------
EBC = {0x40: ord(" ")}
def pd(v, n):
    digits = "%0*d" % (2 * n - 1, abs(v))
    b = bytes(int(digits[i] + digits[i + 1], 16) for i in range(0, 2 * n - 2, 2))
    return b + bytes([int(digits[-1]) << 4 | (0xD if v < 0 else 0xC)])
def ti_ascii(v, n):  # trailing overpunch, ASCII signs: p..y negative
    d = "%0*d" % (n, abs(v))
    last = ord("pqrstuvwxy"[int(d[-1])]) if v < 0 else ord(d[-1])
    return d[:-1].encode() + bytes([last])
def ti_ebcdic_sign(v, n):  # EBCDIC signs on ASCII digits: {A..I positive, }J..R negative
    d = "%0*d" % (n, abs(v))
    last = "}JKLMNOPQR"[int(d[-1])] if v < 0 else "{ABCDEFGHI"[int(d[-1])]
    return d[:-1].encode() + last.encode()
def li_ebcdic_sign(v, n):
    d = "%0*d" % (n, abs(v))
    first = "}JKLMNOPQR"[int(d[0])] if v < 0 else "{ABCDEFGHI"[int(d[0])]
    return first.encode() + d[1:].encode()
def ti_ebcdic(v, n):  # EBCDIC digits F0-F9, sign in the zone of the last
    d = "%0*d" % (n, abs(v))
    return bytes(0xF0 + int(c) for c in d[:-1]) + bytes([(0xD0 if v < 0 else 0xC0) + int(d[-1])])
import struct
types = [
    ("PD", 3, pd, ""),
    ("C6", 3, lambda v, n: pd(abs(v), n)[:-1] + bytes([pd(abs(v), n)[-1] | 0xF]), ""),
    ("SB", 2, lambda v, n: v.to_bytes(n, "big", signed=True), ""),
    ("S5", 2, lambda v, n: v.to_bytes(n, "little", signed=True), ""),
    ("C5", 2, lambda v, n: abs(v).to_bytes(n, "little"), ""),
    ("BI", 2, lambda v, n: abs(v).to_bytes(n, "big"), ""),
    ("FL", 8, lambda v, n: struct.pack("=d", v / 7.0), ""),
    ("NU", 5, lambda v, n: ("%05d" % abs(v)).encode(), ""),
    ("LS", 6, lambda v, n: ("-" if v < 0 else "+").encode() + ("%05d" % abs(v)).encode(), ""),
    ("TS", 6, lambda v, n: ("%05d" % abs(v)).encode() + ("-" if v < 0 else "+").encode(), ""),
    ("TI", 5, ti_ascii, ""),
    ("TI", 5, ti_ebcdic_sign, "SIGN-EBCDIC "),
    ("LI", 5, li_ebcdic_sign, "SIGN-EBCDIC "),
    ("TI", 5, ti_ebcdic, "CHAR-EBCDIC "),
    ("PD", 3, pd, "CHAR-EBCDIC "),
]
r = random.Random(7)
for t, n, enc, mode in types:
    vals = [r.randint(-9999, 9999) for _ in range(400)] + [0, -1, 1, -123, 123]
    if t in ("C6", "C5", "BI", "NU"): vals = [abs(v) for v in vals]
    recs = [enc(v, n) + b"%05d" % i + b"." * (20 - n - 5) for i, v in enumerate(vals)]
    write("typed", recs)
    for d in ("A", "D"):
        order = sorted(range(len(vals)), key=lambda i: (-vals[i] if d == "D" else vals[i], i))
        want = b"".join(recs[i] for i in order)
        expect_same("%s%s %s" % (mode, t, d), "%sSORT FIELDS=(1,%d,%s,%s) USE typed RECORD F 20 GIVE out" % (mode, n, t, d), want)
# The given examples by value: PD 12 3D, TI F1 F2 D3 in EBCDIC, S5 FE FF, LI "J23".
for name, mode, t, n, small, big in [("PD 12 3D is -123", "", "PD", 2, b"\x12\x3D", b"\x00\x0C"),
                                     ("TI F1 F2 D3 is -123", "CHAR-EBCDIC ", "TI", 3, b"\xF1\xF2\xD3", b"\xF0\xF0\xC0"),
                                     ("S5 FE FF is -2", "", "S5", 2, b"\xFE\xFF", b"\xFF\xFF"),
                                     ("LI J23 is -123", "SIGN-EBCDIC ", "LI", 3, b"J23", b"{00")]:
    write("pair", [big + b"x" * (10 - n), small + b"y" * (10 - n)])
    expect_same(name, "%sSORT FIELDS=(1,%d,%s,A) USE pair RECORD F 10 GIVE out" % (mode, n, t), small + b"y" * (10 - n) + big + b"x" * (10 - n))

# --- MERGE, organisations ------------------------------------------------------
parts = [sorted(lines(10 + k, 200, keyset=b"ABC", keylen=2), key=lambda x: x[:2]) for k in range(3)]
for k, p in enumerate(parts): write("m%d" % k, p)
write("empty", [])
tagged = sorted([(p[i][:2], k, i) for k, p in enumerate(parts) for i in range(len(p))])
want = b"".join(parts[k][i] for _, k, i in tagged)
expect_same("MERGE of three files, ties in file order, an empty one", "MERGE FIELDS=(1,2,CH,A) USE m0 RECORD F 100 USE empty USE m1 USE m2 GIVE out", want)

write("in", lines(20, 2000))
sorted_in = coreutils(["-k1.1,1.10"], "in")
# Indexed GIVE (two-segment primary key, alternate key with duplicates), read back in primary-key order.
rc, err = run("SORT FIELDS=(50,5,CH,A) USE in RECORD F 100 GIVE ix ORG IX KEY (1,4,P,5,6,C,11,2,AD)")
rc2, err2 = run("MERGE FIELDS=(1,10,CH,A) USE ix ORG IX RECORD F 100 KEY (1,4,P,5,6,C,11,2,AD) GIVE back ORG SQ RECORD F 100")
if rc == 0 and rc2 == 0 and read("back") == sorted_in: ok("indexed GIVE reads back in key order")
else: fail("indexed GIVE reads back in key order", err + err2)
rc, err = run("SORT FIELDS=(1,10,CH,A) USE in RECORD F 100 GIVE rel ORG RL RECORD F 100")
rc2, err2 = run("MERGE FIELDS=(1,10,CH,A) USE rel ORG RL RECORD F 100 GIVE back ORG SQ RECORD F 100")
if rc == 0 and rc2 == 0 and read("back") == sorted_in: ok("relative GIVE reads back in order")
else: fail("relative GIVE reads back in order", err + err2)
check_clean("organisations")

# --- failures ------------------------------------------------------------------
def expect_fail(name, command, message, extra=None, preexec=None, give=None):
    rc, err = run(command, extra, preexec)
    if rc != 1 or message not in err: fail(name, "rc %d: %s" % (rc, err))
    else: ok(name)
    check_clean(name)
write("huge", [b"H" * 600000, b"I" * 600000])
expect_fail("1923: chunk too small for two records", "SORT FIELDS=(1,1,CH,A) USE huge RECORD F 600000 GIVE out",
            "zaksort: ZAKSORT_MEMORY setting is too low;\n         increase value to hold at least two records.", {"ZAKSORT_MEMORY": "1"})
expect_fail("1929 for a chunk that cannot be allocated", "SORT FIELDS=(1,10,CH,A) USE in RECORD F 100 GIVE out",
            "zaksort: memory allocation failure!",
            # A sanitizer build must answer the request with null, as the C library does.
            {"ZAKSORT_MEMORY": "99999999999999999999",
             "ASAN_OPTIONS": ":".join(filter(None, [env.get("ASAN_OPTIONS", ""), "allocator_may_return_null=1"]))})
write("bad", [b"A" * 20, b"B" * 20, b"C" * 19])
expect_fail("1925 names record 3", "SORT FIELDS=(1,1,CH,A) USE bad RECORD F 20 GIVE out",
            "zaksort: invalid length (19) record (#3) read from bad!")
write("gap", [b"B" * 12 + b"\n", b"\n", b"A" * 12 + b"\n"])
expect_fail("an empty line is a record of length 0", "SORT FIELDS=(1,10,CH,A) USE gap ORG LS RECORD V 10 99 GIVE out",
            "zaksort: invalid length (0) record (#2) read from gap!")
# An indexed file whose records are longer than the RECORD clause says: the
# length check reports the first one (the read never runs past the buffer).
write("in20", [b"A" * 20, b"B" * 20])
run("SORT FIELDS=(1,4,CH,A) USE in20 RECORD F 20 GIVE ix20 ORG IX KEY 1,4,P")
expect_fail("an indexed record longer than the RECORD clause", "SORT FIELDS=(1,4,CH,A) USE ix20 ORG IX RECORD F 10 KEY 1,4,P GIVE out ORG SQ RECORD F 10",
            "zaksort: invalid length (20) record (#1) read from ix20!")
os.makedirs("ro", exist_ok=True); os.chmod("ro", 0o555)
# Root writes anywhere: a missing directory then stands for an unwritable one.
d = "ro" if os.geteuid() != 0 else "nodir"
expect_fail("1870 for an unwritable directory", "SORT FIELDS=(1,10,CH,A) USE in RECORD F 100 GIVE %s/out" % d,
            "zaksort: failed to create %s/out!" % d)
def small_files():
    resource.setrlimit(resource.RLIMIT_FSIZE, (150000, 150000))
rc, err = run("SORT FIELDS=(1,10,CH,A) USE big RECORD F 100 GIVE out", {"ZAKSORT_MEMORY": "1"}, small_files)
if rc == 1 and ("failed to write record to" in err or "error writing record to" in err): ok("RLIMIT_FSIZE gives 1922 or 1926")
else: fail("RLIMIT_FSIZE gives 1922 or 1926", "rc %d: %s" % (rc, err))
check_clean("RLIMIT_FSIZE")
# SIGINT during a long sort.
write("million", lines(30, 1000000))
p = subprocess.Popen([zaksort, "SORT FIELDS=(1,10,CH,A) " + F100 % "million"], env=dict(env, ZAKSORT_MEMORY="1"),
                     stderr=subprocess.PIPE)
# Once the import has begun (the record file exists), the signal comes.
deadline = time.time() + 30
while not glob.glob("tmp/zaksort-*.tmp") and time.time() < deadline and p.poll() is None:
    time.sleep(0.01)
time.sleep(0.2)
p.send_signal(signal.SIGINT)
_, err = p.communicate()
err = err.decode()
log = read("SYSOUT").decode() if os.path.exists("SYSOUT") else ""
if p.returncode == 1 and "zaksort: SIGINT caught" in err and "SIGINT caught" in log: ok("SIGINT gives 1862 and 2045")
else: fail("SIGINT gives 1862 and 2045", "rc %s: %s" % (p.returncode, err))
check_clean("SIGINT")
# A fault signal leaves from the handler: the temporary files go all the same
# (the record file and, with variable records, the record-offset file).
for sig, name in ((signal.SIGSEGV, "SIGSEGV"), (signal.SIGTERM, "SIGTERM")):
    p = subprocess.Popen([zaksort, "SORT FIELDS=(1,10,CH,A) USE million ORG LS RECORD V 10 99 GIVE out ORG LS RECORD V 10 99"],
                         env=dict(env, ZAKSORT_MEMORY="1"), stderr=subprocess.PIPE)
    deadline = time.time() + 30
    while len(glob.glob("tmp/zaksort-*.tmp")) < 2 and time.time() < deadline and p.poll() is None:
        time.sleep(0.01)
    p.send_signal(sig)
    _, err = p.communicate()
    err = err.decode()
    if p.returncode == 1 and ("zaksort: %s caught" % name) in err: ok(name + " during a sort of variable records")
    else: fail(name + " during a sort of variable records", "rc %s: %s" % (p.returncode, err))
    check_clean(name)
# In place: the GIVE file is the USE file.
write("data", lines(40, 3000))
want = coreutils(["-k1.1,1.10"], "data")
expect_same("USE data GIVE data sorts in place", "SORT FIELDS=(1,10,CH,A) USE data RECORD F 100 GIVE data", want, out="data")
# An indexed file in place: made again under a temporary name and renamed.
run("SORT FIELDS=(1,10,CH,A) USE data RECORD F 100 GIVE ixd ORG IX KEY 1,10,P")
rc, err = run("SORT FIELDS=(20,5,CH,D) USE ixd ORG IX RECORD F 100 KEY 1,10,P GIVE ixd")
rc2, err2 = run("MERGE FIELDS=(1,10,CH,A) USE ixd ORG IX RECORD F 100 KEY 1,10,P GIVE back ORG SQ RECORD F 100")
if rc == 0 and rc2 == 0 and read("back") == want: ok("an indexed file sorted in place keeps every record")
else: fail("an indexed file sorted in place keeps every record", err + err2)
check_clean("indexed in place")
before = read("data")
rc, err = run("SORT FIELDS=(1,10,CH,A) USE data RECORD F 100 GIVE data GIVE nodir/x")
if rc == 1 and read("data") == before: ok("a failed in-place sort keeps the input")
else: fail("a failed in-place sort keeps the input", err)
check_clean("failed in place")

# --- filters -------------------------------------------------------------------
write("f20", [b"A" + b"." * 19, b"Z" + b"." * 19, b"A" + b"-" * 19])
rc, err = run("SORT FIELDS=(1,1,CH,A) USE f20 RECORD F 20 GIVE out INCLUDE COND=(1,1,CH,EQ,C'A',OR,90,10,CH,EQ,C'B')")
if rc == 1 and "zaksort: expression region (offset: 90, length: 10) longer than record #2 (20 bytes)!" in err: ok("filter region beyond the record")
else: fail("filter region beyond the record", err)
check_clean("filter")
for cond in ("OMIT COND=ALL", "INCLUDE COND=NONE"):
    rc, err = run("SORT FIELDS=(1,1,CH,A) USE f20 RECORD F 20 GIVE out " + cond)
    if rc == 0 and os.path.exists("out") and read("out") == b"": ok(cond + " gives an empty file")
    else: fail(cond + " gives an empty file", err)
rc, err = run("SORT FIELDS=(1,1,CH,A) USE f20 RECORD F 20 GIVE out INCLUDE COND=(2,1,CH,EQ,C'.')")
if rc == 0 and read("out") == b"A" + b"." * 19 + b"Z" + b"." * 19: ok("INCLUDE keeps the matching records")
else: fail("INCLUDE keeps the matching records", err)

# A region standing three times: converted and stored once, looked up three
# times, found twice (the bit-8 lines of the run).
write("one", [b"\x00\x1C" + b"." * 8])
rc, err = run("SORT FIELDS=(3,1,CH,A) USE one RECORD F 10 GIVE out INCLUDE COND=(1,2,PD,EQ,5,OR,1,2,PD,EQ,6,OR,1,2,PD,EQ,7)",
              {"ZAKSORT_TRACE": "8"})
log = read("SYSOUT").decode()
want = ["         1 numeric/national conversions", "         1 numeric/national conversion cache stores",
        "         3 numeric/national conversion cache lookups", "         2 numeric/national conversion cache hits"]
if rc == 0 and all(w in log for w in want) and read("out") == b"": ok("bit-8 lines of a region standing three times")
else: fail("bit-8 lines of a region standing three times", err + log[-500:])
os.unlink("SYSOUT")

os.chmod("ro", 0o755)
shutil.rmtree(work)
print("%d failure(s)" % failures)
sys.exit(1 if failures else 0)
PY
