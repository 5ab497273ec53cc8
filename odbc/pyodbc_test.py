#!/usr/bin/env python3
"""pyodbc_test.py DRIVER STANDIN

The driver as an outside ODBC application uses it: Debian's pyodbc over
unixODBC's driver manager, with pyodbc's default settings (text parameters
as wide characters, the W entry points), against the stand-in SQL server on
a loopback port chosen at run time. It connects, creates, inserts with
parameters (one by one and with fast_executemany), selects, commits and
rolls back, reads the catalog, and checks the errors of bad SQL, a wrong
password, a stopped server and a server that accepts and never answers.
Exit 77 (skipped) without pyodbc.
"""
import os
import shutil
import decimal
import socket
import subprocess
import sys
import tempfile
import threading
import time

from standin_run import start_standin

driver, standin = sys.argv[1:3]

# A sanitizer build of the driver needs its runtime loaded first into the
# uninstrumented interpreter; the manager and the interpreter keep memory to
# the end of the process, so no leak check.
if "VXODBC_PYODBC_CHILD" not in os.environ:
    preload = []
    ldd = subprocess.run(["ldd", driver], capture_output=True, text=True).stdout
    for line in ldd.splitlines():
        parts = line.split()
        if len(parts) >= 3 and ("libasan.so" in parts[0] or "libubsan.so" in parts[0]):
            preload.append(parts[2])
    env = dict(os.environ, VXODBC_PYODBC_CHILD="1", ASAN_OPTIONS="detect_leaks=0")
    if preload:
        env["LD_PRELOAD"] = " ".join(preload)
    sys.exit(subprocess.run([sys.executable] + sys.argv, env=env).returncode)

try:
    import pyodbc
except ImportError:
    print("pyodbc is not installed")
    sys.exit(77)

failures = []


def check(ok, what):
    print(("ok   " if ok else "FAIL ") + what)
    if not ok:
        failures.append(what)


def error_of(fn):
    """The pyodbc error fn raises (its SQLSTATE and message), or None."""
    try:
        fn()
    except pyodbc.Error as e:
        return e
    return None


work = tempfile.mkdtemp(prefix="vxpyodbc-")
server, port = start_standin(standin, work, "alice", "secret")
if port is None:
    server.kill()
    sys.exit("the stand-in did not start")

# A server that accepts and never answers.
silent = socket.socket()
silent.bind(("127.0.0.1", 0))
silent.listen(4)
silent_port = silent.getsockname()[1]
held = []
threading.Thread(target=lambda: [held.append(silent.accept()) for _ in range(4)], daemon=True).start()

with open(os.path.join(work, "odbcinst.ini"), "w") as f:
    f.write("[vxodbc9]\nDriver=%s\n" % driver)
with open(os.path.join(work, "odbc.ini"), "w") as f:
    f.write("[demo]\nDriver=vxodbc9\nHost=127.0.0.1\nDatabase=demo\nService=%d\n\n" % port)
    f.write("[silent]\nDriver=vxodbc9\nHost=127.0.0.1\nDatabase=demo\nService=%d\n" % silent_port)
os.environ["ODBCSYSINI"] = work
os.environ["ODBCINI"] = os.path.join(work, "odbc.ini")

try:
    cn = pyodbc.connect("DSN=demo;UID=alice;PWD=secret")
    check(cn.getinfo(pyodbc.SQL_DRIVER_NAME) != "", "connect")
    cur = cn.cursor()
    cur.execute("create table pt (id integer, n integer, name varchar(20), amount numeric(10,2), d date)")
    cn.commit()
    cur.execute("insert into pt values (?, ?, ?, ?, ?)", 1, 10, "one", "12.50", "2024-02-29")
    check(cur.rowcount == 1, "insert with parameters counts one row")
    cur.executemany("insert into pt (id, n, name) values (?, ?, ?)", [(2, 20, "two"), (3, 30, None)])
    cur.fast_executemany = True
    cur.executemany("insert into pt (id, n, name) values (?, ?, ?)",
                    [(4, 1, "vier"), (5, 2, "fünf"), (6, 300000, "sechs")])
    cur.fast_executemany = False
    cn.commit()
    rows = cur.execute("select id, n, name from pt order by id").fetchall()
    check([tuple(r) for r in rows] == [(1, 10, "one"), (2, 20, "two"), (3, 30, None), (4, 1, "vier"),
                                       (5, 2, "fünf"), (6, 300000, "sechs")],
          "select returns the rows inserted, fast_executemany's too: %r" % [tuple(r) for r in rows])
    got = cur.execute("select name from pt where name = ?", "fünf").fetchone()
    check(got is not None and got[0] == "fünf", "a wide-character parameter in a WHERE clause")
    r = cur.execute("select amount, d from pt where id = 1").fetchone()
    check(r[0] == decimal.Decimal("12.50") and str(r[1]) == "2024-02-29", "numeric and date columns: %r" % (tuple(r),))

    # National columns with pyodbc's defaults: wide parameters, a long
    # national text, and the catalog's wide types.
    cur.execute("create table nt (k nchar(4), v nvarchar(30), l nlvarchar)")
    long_text = "national " * 500
    cur.execute("insert into nt values (?, ?, ?)", "ab", "grüße", long_text)
    r = cur.execute("select k, v, l from nt").fetchone()
    check(tuple(r) == ("ab", "grüße", long_text), "national columns keep their text: %r" % ((r[0], r[1], len(r[2])),))
    types = [(c.column_name.lower(), c.data_type) for c in cur.columns(table="nt")]
    check(types == [("k", -8), ("v", -9), ("l", -10)], "national columns have the wide types: %r" % types)
    e = error_of(lambda: cur.execute("insert into nt (k) values (?)", "abcde"))
    check(e is not None and "Data truncated for column k" in str(e), "a text too long for NCHAR is refused: %s" % e)
    cn.commit()

    count = "select cast(count(*) as integer) from pt"
    cur.execute("insert into pt (id) values (7)")
    cn.rollback()
    n = cur.execute(count).fetchone()[0]
    check(n == 6, "rollback undoes the insert: %r" % n)
    cur.execute("insert into pt (id) values (8)")
    cn.commit()
    n = cur.execute(count).fetchone()[0]
    check(n == 7, "commit keeps the insert: %r" % n)

    tables = [t.table_name.lower() for t in cur.tables(tableType="TABLE")]
    check("pt" in tables, "the catalog lists the table: %r" % tables)
    cols = [c.column_name.lower() for c in cur.columns(table="pt")]
    check(cols == ["id", "n", "name", "amount", "d"], "the catalog lists its columns: %r" % cols)

    e = error_of(lambda: cur.execute("selec id from pt"))
    check(e is not None and "syntax" in str(e).lower(), "bad SQL is a clear error: %s" % e)
    e = error_of(lambda: cur.execute("select * from no_such_table"))
    check(e is not None and "no such table" in str(e), "a missing table is a clear error: %s" % e)
    check(cur.execute(count).fetchone()[0] == 7, "the connection lives on after errors")

    e = error_of(lambda: pyodbc.connect("DSN=demo;UID=alice;PWD=wrong"))
    check(e is not None and "28817" in str(e), "a wrong password is refused: %s" % e)

    t0 = time.monotonic()
    e = error_of(lambda: pyodbc.connect("DSN=silent;UID=alice;PWD=secret", timeout=2))
    waited = time.monotonic() - t0
    check(e is not None and waited < 10, "a silent server ends the connect within its time-out (%.1f s): %s"
          % (waited, e))

    server.terminate()
    server.wait(30)
    e = error_of(lambda: cur.execute(count).fetchall())
    check(e is not None and e.args[0] != "00000", "a stopped server fails the next statement: %s" % e)
    cn.close()
    check(True, "the connection of a stopped server closes")
    e = error_of(lambda: pyodbc.connect("DSN=demo;UID=alice;PWD=secret"))
    check(e is not None and e.args[0] != "00000", "a stopped server refuses the connect: %s" % e)
finally:
    if server.poll() is None:
        server.kill()
        server.wait()
    shutil.rmtree(work, ignore_errors=True)

print("%d failed" % len(failures))
sys.exit(1 if failures else 0)
