#!/usr/bin/python3
# The middleware's ODBC driver as an ODBC application sees it: Debian's
# pyodbc with its default settings (autocommit off) through unixODBC, on
# the same 100,000 rows as Debian's SQLite ODBC driver. (1) 1,000 keyed
# lookups, one parameterised SELECT each, may take at most 1.5 times
# SQLite's time; (2) a filter on a column without a key, every matching
# row fetched, at most 2 times. Best of several rounds; prints the ratios
# and exits 1 when one is above its bound.
#
#   qod_pyodbc_bench.py QOD_LIB XFDCAT MIDDLEWARE_BUILD_DIR RUNTIME_DIR [ROWS]
import os
import random
import shutil
import subprocess
import sys
import tempfile
import time

ROWS = 100000
LOOKUPS = 1000
ROUNDS = 5
MAX_KEYED = 1.5
MAX_FILTER = 2.0
SQLITE_DRIVERS = ["/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so",
                  "/usr/lib/i386-linux-gnu/odbc/libsqlite3odbc.so"]
CITIES = ["OSLO", "ROME", "PARIS", "LIMA", "BERGEN", "TURKU", "GRAZ", "BASEL"]


def setup(qod, xfdcat, build_home, runtime):
    home = tempfile.mkdtemp(prefix="qod_pybench_")
    os.mkdir(os.path.join(home, "data"))
    subprocess.run([xfdcat, "-z", "-c", "-d", "cat"], cwd=home, check=True, stdout=subprocess.DEVNULL,
                   env=dict(os.environ, OSTRIVA_HOME=build_home))
    with open(os.path.join(home, "custds"), "w") as f:
        f.write("file_prefix :%s/data\ndictsource %s/cat\nlog_dir %s\n" % (home, home, home))
    os.mkdir(os.path.join(home, "lib"))
    with open(os.path.join(home, "lib", "odbc.ini"), "w") as f:
        f.write('dsn_qod "OSTRIVA:%s/%s/KELDRA:custds"\n')
    sqlite = next((p for p in SQLITE_DRIVERS if os.path.exists(p)), None)
    if sqlite is None:
        print("Debian's SQLite ODBC driver (libsqliteodbc) is missing")
        sys.exit(2)
    with open(os.path.join(home, "odbcinst.ini"), "w") as f:
        f.write("[QOD]\nDriver=%s\n\n[SQLITE3]\nDriver=%s\n" % (qod, sqlite))
    with open(os.path.join(home, "odbc.ini"), "w") as f:
        f.write("[qod]\nDriver=QOD\n\n[lite]\nDriver=SQLITE3\nDatabase=%s/lite.db\n" % home)
    return home


def load(pyodbc, dsn, rows):
    con = pyodbc.connect("DSN=%s;UID=bench;PWD=x" % dsn)
    cur = con.cursor()
    cur.execute("create table CUST (K INTEGER NOT NULL PRIMARY KEY, NAME CHAR(30), CITY CHAR(12), "
                "BAL DECIMAL(9,2))")
    con.commit()
    for i in range(rows):
        # Texts in the statement: the same bytes for both drivers.
        cur.execute("insert into CUST values (?, 'CUSTOMER %07d', '%s', ?)" % (i, CITIES[i % len(CITIES)]),
                    i, (i % 100000) / 100.0)
        if i % 1000 == 999:
            con.commit()
    con.commit()
    con.close()


def best(fn):
    times = []
    for _ in range(ROUNDS):
        t0 = time.perf_counter()
        fn()
        times.append(time.perf_counter() - t0)
    return min(times)


def measure(pyodbc, dsn, rows, keys):
    con = pyodbc.connect("DSN=%s;UID=bench;PWD=x" % dsn)
    cur = con.cursor()
    found = []

    def keyed():
        n = 0
        for k in keys:
            cur.execute("select NAME, CITY, BAL from CUST where K = ?", k)
            n += len(cur.fetchall())
        found.append(n)

    def filtered():
        cur.execute("select K, NAME, BAL from CUST where CITY = 'PARIS'")
        found.append(len(cur.fetchall()))

    k = best(keyed)
    f = best(filtered)
    con.rollback()
    con.close()
    return k, f, found


def main():
    if len(sys.argv) < 5:
        print("usage: qod_pyodbc_bench.py QOD_LIB XFDCAT MIDDLEWARE_BUILD_DIR RUNTIME_DIR [ROWS]")
        return 2
    qod, xfdcat, build_home, runtime = sys.argv[1:5]
    rows = int(sys.argv[5]) if len(sys.argv) > 5 else ROWS
    if not os.environ.get("QOD_PYBENCH_CHILD"):
        env = dict(os.environ, QOD_PYBENCH_CHILD="1", LD_LIBRARY_PATH=runtime, LC_ALL="C")
        return subprocess.run([sys.executable] + sys.argv, env=env).returncode
    import pyodbc
    home = setup(qod, xfdcat, build_home, runtime)
    os.environ.update(OSTRIVA_HOME=home, ZELTRA_HOME=home, ODBCSYSINI=home,
                      ODBCINI=os.path.join(home, "odbc.ini"),
                      OSTRIVA_MSG_FILE=os.path.join(build_home, "lib", "sql.msg"))
    try:
        t0 = time.perf_counter()
        for dsn in ("lite", "qod"):
            load(pyodbc, dsn, rows)
        loaded = time.perf_counter() - t0
        keys = [random.Random(i).randrange(rows) for i in range(LOOKUPS)]
        lk, lf, lfound = measure(pyodbc, "lite", rows, keys)
        qk, qf, qfound = measure(pyodbc, "qod", rows, keys)
    finally:
        shutil.rmtree(home, ignore_errors=True)
    if lfound != qfound:
        print("qod_pyodbc_bench: the drivers found different rows: %s, %s" % (lfound[:2], qfound[:2]))
        return 1
    rk, rf = qk / lk, qf / lf
    print("qod_pyodbc_bench: %d rows (both loaded in %.1f s), pyodbc defaults, best of %d:" % (rows, loaded, ROUNDS))
    print("qod_pyodbc_bench:   %d keyed lookups: SQLite %.3f s, qod32 %.3f s, ratio %.2f (at most %.1f)"
          % (LOOKUPS, lk, qk, rk, MAX_KEYED))
    print("qod_pyodbc_bench:   non-key filter (%d rows): SQLite %.3f s, qod32 %.3f s, ratio %.2f (at most %.1f)"
          % (lfound[-1], lf, qf, rf, MAX_FILTER))
    return 0 if rk <= MAX_KEYED and rf <= MAX_FILTER else 1


if __name__ == "__main__":
    sys.exit(main())
