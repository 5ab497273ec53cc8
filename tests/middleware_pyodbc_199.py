#!/usr/bin/python3
# pyodbc, with its default settings (strings bound as wide text, autocommit
# off), over both ODBC 2 drivers of the middleware: string parameters in
# queries and inserts, a self-join of one file, a relative table read by
# RECORD_NUMBER, a sequential table read twice at once and an INTEGER
# index of a table made by CREATE TABLE.
# usage: middleware_pyodbc_199.py BUILD MIDDLEWARE_SOURCE
# BUILD is the build tree (runtime/ holds the drivers, ZLR4, ODS4 and
# libkeldra; middleware/ holds xfdcat and lib/sql.msg); the dictionaries
# are the middleware's test ones (engine/testdata/customer.xfd,
# tools/testdata/rel.xfd and seq.xfd).
import ctypes
import os
import shutil
import subprocess
import sys
import tempfile

BUILD, SOURCE = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
RUNTIME = os.path.join(BUILD, "runtime")
DRIVERS = {"QOD": os.path.join(RUNTIME, "libqod32.so"), "QODKEL": os.path.join(RUNTIME, "libqod32kel.so")}

# The drivers load ZLR4 by name from the runtime folder, and those of a
# sanitizer build need the sanitizer runtimes loaded first: the interpreter
# runs itself again with them.
if "QOD199_CHILD" not in os.environ:
    ldd = subprocess.run(["ldd", DRIVERS["QOD"]], capture_output=True, text=True).stdout
    preload = " ".join(line.split()[2] for line in ldd.splitlines()
                       if ("libasan.so" in line or "libubsan.so" in line) and "=>" in line)
    path = os.environ.get("LD_LIBRARY_PATH")
    env = dict(os.environ, QOD199_CHILD="1", LC_ALL="C", LD_LIBRARY_PATH=RUNTIME + (":" + path if path else ""))
    if preload:
        env["LD_PRELOAD"] = preload
        env["ASAN_OPTIONS"] = "detect_leaks=0"
    os.execve(sys.executable, [sys.executable] + sys.argv, env)

import pyodbc  # noqa: E402  (Debian's python3-pyodbc)

failures = []


def check(what, got, want):
    if got != want:
        failures.append(f"{what}:\n  got  {got!r}\n  want {want!r}")


NAMES = ["ADAMS", "BAKER", "CLARK", "DAVIS", "EVANS", "FOSTER", "GREEN", "HILL", "IRWIN", "JONES", "KING", "LEWIS",
         "MOORE", "NASH", "OWEN", "PRICE", "QUINN", "REED", "SMITH", "SMITHERS", "SMIRNOV", "TAYLOR", "UNDERWOOD",
         "VANCE", "WHITE"]
CITIES = ["OSLO", "ROME", "PARIS", "LIMA"]
# CUSTOMER: number i, its name, a city by i mod 4 (the engine tests' file).
CUSTOMERS = [(i, NAMES[i - 1], CITIES[i % 4]) for i in range(1, 26)]
# REL_DATA: a relative file of three records (code, time), record 2 the
# second written.
RELATIVE = [b"AAAA123456", b"BBBB000102", b"CCCC235959"]


def make_home(home):
    os.mkdir(os.path.join(home, "data"))
    env = dict(os.environ, OSTRIVA_HOME=os.path.join(BUILD, "middleware"))
    xfdcat = os.path.join(BUILD, "middleware", "xfdcat")
    subprocess.run([xfdcat, "-z", "-c", "-d", "cat"], cwd=home, env=env, check=True, stdout=subprocess.DEVNULL)
    for folder, xfd in [("engine", "customer"), ("tools", "rel"), ("tools", "seq")]:
        subprocess.run([xfdcat, "-z", "-d", "cat", "-x", os.path.join(SOURCE, folder, "testdata"), "-a", xfd],
                       cwd=home, env=env, check=True, stdout=subprocess.DEVNULL)
    k = ctypes.CDLL(os.path.join(RUNTIME, "libkeldra.so"))
    k.k5_open.restype = k.Ar_open.restype = ctypes.c_void_p
    k.k5_open.argtypes = [ctypes.c_char_p, ctypes.c_int, ctypes.c_char_p]
    k.Ar_open.argtypes = [ctypes.c_char_p, ctypes.c_int, ctypes.c_int, ctypes.c_int, ctypes.c_char_p]
    k.k5_write.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    k.Ar_write.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int, ctypes.c_long]
    k.k5_close.argtypes = k.Ar_close.argtypes = [ctypes.c_void_p]
    cust = os.path.join(home, "data", "customer").encode()
    assert k.k5_make(cust, None, None, b"53,53,1", b"1,0,6,0", None) != 0
    h = k.k5_open(cust, 2, b"53,53,1")
    assert h
    for i, name, city in CUSTOMERS:
        rec = b"%06d%-20s%07d%-12s1990%02d%02d" % (i, name.encode(), i * 3725, city.encode(), i % 12 + 1, i)
        assert k.k5_write(h, rec, 53) != 0
    k.k5_close(h)
    rel = os.path.join(home, "data", "rel").encode()
    assert k.Ar_make(rel, b"10,10", None) != 0
    h = k.Ar_open(rel, 2, 10, 10, None)
    assert h
    for rec in RELATIVE:
        assert k.Ar_write(h, rec, 10, -1) != 0
    k.Ar_close(h)
    k.As_open.restype = ctypes.c_void_p
    k.As_open.argtypes = [ctypes.c_char_p, ctypes.c_int, ctypes.c_int, ctypes.c_int, ctypes.c_int, ctypes.c_int,
                          ctypes.c_void_p, ctypes.c_void_p]
    k.As_write.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int, ctypes.c_int]
    k.As_close.argtypes = [ctypes.c_void_p, ctypes.c_int]
    seq = os.path.join(home, "data", "seq").encode()
    assert k.As_make(seq, b"10,10") != 0
    h = k.As_open(seq, 1, 10, -1, 0, 32, None, None)
    assert h
    for rec in RELATIVE:
        assert k.As_write(h, rec, 10, 0) != 0
    k.As_close(h, 0)
    with open(os.path.join(home, "custds"), "w") as f:
        f.write(f"file_prefix :{home}/data\ndictsource {home}/cat\n")
    os.mkdir(os.path.join(home, "lib"))
    with open(os.path.join(home, "lib", "odbc.ini"), "w") as f:
        f.write('dsn_custdb "OSTRIVA:%s/%s/KELDRA:custds"\ndsn_custkel "OSTRIVA:%s/%s/KELDRA:custds"\n')
    os.mkdir(os.path.join(home, "odbc"))
    with open(os.path.join(home, "odbc", "odbcinst.ini"), "w") as f:
        f.write("".join(f"[{name}]\nDriver={path}\n\n" for name, path in DRIVERS.items()))
    with open(os.path.join(home, "odbc", "odbc.ini"), "w") as f:
        f.write("[custdb]\nDriver=QOD\n\n[custkel]\nDriver=QODKEL\n")
    os.environ.update(OSTRIVA_HOME=home, ZELTRA_HOME=home, ODBCSYSINI=os.path.join(home, "odbc"),
                      ODBCINI=os.path.join(home, "odbc", "odbc.ini"),
                      OSTRIVA_MSG_FILE=os.path.join(BUILD, "middleware", "lib", "sql.msg"))


def rows(cur, sql, *params):
    try:
        cur.execute(sql, *params)
        return [tuple(r) for r in cur.fetchall()]
    except pyodbc.Error as e:
        return f"ERROR {e}"


def run(dsn, suffix):
    con = pyodbc.connect(f"DSN={dsn};UID=bob;PWD=x")
    cur = con.cursor()
    # String parameters (wide text) in a query's condition.
    check(f"{dsn}: names of a city given as a parameter",
          rows(cur, "select CUST_NO, NAME from CUSTOMER where CITY = ?", "PARIS"),
          [(i, n) for i, n, c in CUSTOMERS if c == "PARIS"])
    check(f"{dsn}: a name and a number as parameters",
          rows(cur, "select CUST_NO from CUSTOMER where NAME = ? and CUST_NO > ?", "SMITH", 3), [(19,)])
    # A self-join of one file: every pair, the inner scan by key and by a
    # full scan.
    check(f"{dsn}: self-join on the key",
          rows(cur, "select T1.CUST_NO, T2.NAME from CUSTOMER T1, CUSTOMER T2 where T2.CUST_NO = T1.CUST_NO + 1"),
          [(i, NAMES[i]) for i in range(1, 25)])
    check(f"{dsn}: self-join on the city",
          rows(cur, "select T1.CUST_NO, T2.CUST_NO from CUSTOMER T1, CUSTOMER T2 "
                    "where T1.CITY = T2.CITY and T1.CUST_NO < T2.CUST_NO and T1.CUST_NO < 9 "
                    "order by 1, 2"),
          sorted((a, b) for a, _, ca in CUSTOMERS for b, _, cb in CUSTOMERS if ca == cb and a < b and a < 9))
    # The relative table by its record number.
    rel = [(n + 1, r[:4].decode()) for n, r in enumerate(RELATIVE)]
    for cond, want in [("RECORD_NUMBER = 2", rel[1:2]), ("RECORD_NUMBER = 3", rel[2:3]),
                       ("RECORD_NUMBER > 1", rel[1:]), ("RECORD_NUMBER >= 2 and RECORD_NUMBER < 3", rel[1:2]),
                       ("RECORD_NUMBER <= 2", rel[:2]), ("RECORD_NUMBER = 4", []), ("RECORD_NUMBER = 1.5", []),
                       ("RECORD_NUMBER > 0.5 and RECORD_NUMBER < 2.5", rel[:2])]:
        check(f"{dsn}: REL_DATA where {cond}", rows(cur, f"select RECORD_NUMBER, CODE from REL_DATA where {cond}"),
              want)
    check(f"{dsn}: REL_DATA by a parameter", rows(cur, "select CODE from REL_DATA where RECORD_NUMBER = ?", 3),
          [("CCCC",)])
    check(f"{dsn}: REL_DATA joined with itself",
          rows(cur, "select A.CODE, B.CODE from REL_DATA A, REL_DATA B where B.RECORD_NUMBER = A.RECORD_NUMBER + 1"),
          [("AAAA", "BBBB"), ("BBBB", "CCCC")])
    # The same records in a sequential file, read by two cursors at once.
    check(f"{dsn}: SEQ_DATA joined with itself",
          rows(cur, "select A.CODE, B.CODE from SEQ_DATA A, SEQ_DATA B where B.CODE > A.CODE"),
          [("AAAA", "BBBB"), ("AAAA", "CCCC"), ("BBBB", "CCCC")])
    # A table of our own: an INTEGER index, rows inserted with string
    # parameters.
    table = f"NT{suffix}"
    cur.execute(f"create table {table} (I INTEGER, NAME CHAR(12))")
    values = [1, 2000000000, 5, -3, 70000, -2000000000, 0]
    for v in values:
        cur.execute(f"insert into {table} (I, NAME) values (?, ?)", v, f"n{v}")
    con.commit()
    check(f"{dsn}: {table} where I > 1", rows(cur, f"select I from {table} where I > 1"),
          [(v,) for v in sorted(values) if v > 1])
    check(f"{dsn}: {table} where I < 5", rows(cur, f"select I from {table} where I < 5"),
          [(v,) for v in sorted(values) if v < 5])
    check(f"{dsn}: {table} where I between -3 and 70000",
          rows(cur, f"select I, NAME from {table} where I >= ? and I <= ?", -3, 70000),
          [(v, f"n{v}") for v in sorted(values) if -3 <= v <= 70000])
    check(f"{dsn}: {table} by a string parameter", rows(cur, f"select I from {table} where NAME = ?", "n-3"), [(-3,)])
    check(f"{dsn}: {table} self-join",
          rows(cur, f"select A.I, B.NAME from {table} A, {table} B where A.I = B.I and A.I > 0"),
          [(v, f"n{v}") for v in sorted(values) if v > 0])
    cur.execute(f"drop table {table}")
    con.commit()
    con.close()


home = tempfile.mkdtemp(prefix="qod199_")
# The library's transaction logs are made in the working folder.
os.chdir(home)
try:
    make_home(home)
    run("custdb", "G")
    run("custkel", "K")
finally:
    shutil.rmtree(home, ignore_errors=True)
for f in failures:
    print("FAIL", f)
print(f"{len(failures)} failures")
sys.exit(1 if failures else 0)
