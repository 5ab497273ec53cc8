#!/usr/bin/env python3
"""odbc_insert_bench.py DRIVER STANDIN_PROGRAM [ROWS]

ROWS rows (integer, varchar(20), integer) inserted through pyodbc and
unixODBC's driver manager in one transaction: with our driver and
fast_executemany (row-wise parameter arrays) against vxsql-standin over
loopback TCP, and with Debian's SQLite ODBC driver and plain executemany on
a database file of its own. Best of several rounds each (the machine may be
shared); ours may take at most twice SQLite's time. Exit 77 without pyodbc
or the SQLite ODBC driver.
"""
import os
import shutil
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "odbc"))
from standin_run import start_standin  # noqa: E402

MAX_RATIO = 2.0
ROUNDS = 5

driver, standin = sys.argv[1:3]
rows = int(sys.argv[3]) if len(sys.argv) > 3 else 100000
try:
    import pyodbc
except ImportError:
    print("odbc_insert_bench: pyodbc is not installed (python3-pyodbc)")
    sys.exit(77)
lite = next((p for p in ("/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so",
                         "/usr/lib/i386-linux-gnu/odbc/libsqlite3odbc.so",
                         "/usr/lib/aarch64-linux-gnu/odbc/libsqlite3odbc.so") if os.access(p, os.R_OK)), None)
if not lite:
    print("odbc_insert_bench: Debian's SQLite ODBC driver (libsqliteodbc) is not installed")
    sys.exit(77)

work = tempfile.mkdtemp(prefix="odbc_insert_bench-")
server, port = start_standin(standin, work, "admin", "ADMIN")
with open(os.path.join(work, "odbcinst.ini"), "w") as f:
    f.write("[vxodbc9]\nDriver=%s\n\n[SQLite3]\nDriver=%s\n" % (driver, lite))
with open(os.path.join(work, "odbc.ini"), "w") as f:
    f.write("[vx]\nDriver=vxodbc9\nHost=127.0.0.1\nDatabase=demo\nService=%d\n\n" % port)
    f.write("[lite]\nDriver=SQLite3\nDatabase=%s/lite.db\n" % work)
os.environ["ODBCSYSINI"] = work
os.environ["ODBCINI"] = os.path.join(work, "odbc.ini")

data = [(i, "name %08d" % i, i % 1000) for i in range(rows)]


def insert(dsn, fast):
    cn = pyodbc.connect("DSN=%s;UID=admin;PWD=ADMIN" % dsn)
    cur = cn.cursor()
    cur.execute("DROP TABLE IF EXISTS ins")
    cur.execute("CREATE TABLE ins (i integer, s varchar(20), n integer)")
    cn.commit()
    cur.fast_executemany = fast
    t0 = time.perf_counter()
    cur.executemany("INSERT INTO ins VALUES (?, ?, ?)", data)
    cn.commit()
    t = time.perf_counter() - t0
    got = cur.execute("SELECT CAST(COUNT(*) AS INTEGER) FROM ins").fetchone()[0]
    cn.close()
    if int(got) != rows:
        raise SystemExit("odbc_insert_bench: %s holds %s rows of %d" % (dsn, got, rows))
    return t


rc = 0
try:
    best_vx = min(insert("vx", True) for _ in range(ROUNDS))
    best_lite = min(insert("lite", False) for _ in range(ROUNDS))
    ratio = best_vx / best_lite
    print("odbc_insert_bench: %d rows in one transaction: SQLite ODBC driver with executemany %.3f s; "
          "vxodbc9 over TCP with fast_executemany %.3f s, ratio %.2f (at most %.1f)"
          % (rows, best_lite, best_vx, ratio, MAX_RATIO))
    if ratio > MAX_RATIO:
        print("odbc_insert_bench: FAIL: vxodbc9 takes more than %.1f times the SQLite driver's time" % MAX_RATIO)
        rc = 1
finally:
    server.terminate()
    server.wait()
    shutil.rmtree(work, ignore_errors=True)
sys.exit(rc)
