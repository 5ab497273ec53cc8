#!/usr/bin/python3
# An outside ODBC application over both middleware drivers: Debian's pyodbc
# through unixODBC, with pyodbc's default settings (autocommit off) and the
# data source's defaults. One script, the same rows from each driver.
#
#   qod_pyodbc.py QOD_LIB QODKEL_LIB XFDCAT BUILD_HOME RUNTIME_DIR FIXTURES
#
# The home (catalog, data folder, settings) is made afresh in a temporary
# folder and removed at the end. Exit 0 when every check holds.
import datetime
import os
import shutil
import subprocess
import sys
import tempfile
import threading


def preload_and_rerun(driver, runtime):
    """Runs the script again with the loader's path naming the runtime
    folder (the drivers load ZLR4.so by name) and, under the sanitizers,
    with their runtimes loaded first (python itself is not instrumented)."""
    if os.environ.get("QOD_PYODBC_CHILD"):
        return
    out = subprocess.run(["ldd", driver], capture_output=True, text=True).stdout
    libs = [l.split()[2] for l in out.splitlines()
            if ("libasan.so" in l or "libubsan.so" in l) and "=>" in l]
    env = dict(os.environ, QOD_PYODBC_CHILD="1", LD_LIBRARY_PATH=runtime)
    if libs:
        env["LD_PRELOAD"] = " ".join(libs)
        env["ASAN_OPTIONS"] = "detect_leaks=0"
    sys.exit(subprocess.run([sys.executable] + sys.argv, env=env).returncode)


FAILURES = []


def check(what, got, want):
    if got != want:
        FAILURES.append("%s: got %r, want %r" % (what, got, want))


def make_home(xfdcat, build_home, fixtures, drivers):
    home = tempfile.mkdtemp(prefix="qod_pyodbc_")
    os.mkdir(os.path.join(home, "data"))
    env = dict(os.environ, OSTRIVA_HOME=build_home)
    subprocess.run([xfdcat, "-z", "-c", "-d", "cat"], cwd=home, env=env, check=True,
                   stdout=subprocess.DEVNULL)
    # A table of the catalog builder's (no data file needed for its key).
    subprocess.run([xfdcat, "-z", "-d", "cat", "-x", fixtures, "-a", "customer"], cwd=home, env=env,
                   check=True, stdout=subprocess.DEVNULL)
    with open(os.path.join(home, "custds"), "w") as f:
        f.write("file_prefix :%s/data\ndictsource %s/cat\n" % (home, home))
    os.mkdir(os.path.join(home, "lib"))
    with open(os.path.join(home, "lib", "odbc.ini"), "w") as f:
        for name in drivers:
            f.write('dsn_%s "OSTRIVA:%%s/%%s/KELDRA:custds"\n' % name)
    os.mkdir(os.path.join(home, "odbc"))
    # The driver manager's defaults: no Threading in the driver sections.
    with open(os.path.join(home, "odbc", "odbcinst.ini"), "w") as f:
        for name, lib in drivers.items():
            f.write("[%s]\nDriver=%s\n\n" % (name.upper(), lib))
    with open(os.path.join(home, "odbc", "odbc.ini"), "w") as f:
        for name in drivers:
            f.write("[%s]\nDriver=%s\n\n" % (name, name.upper()))
    os.environ.update(OSTRIVA_HOME=home, ZELTRA_HOME=home,
                      OSTRIVA_MSG_FILE=os.path.join(build_home, "lib", "sql.msg"),
                      ODBCSYSINI=os.path.join(home, "odbc"),
                      ODBCINI=os.path.join(home, "odbc", "odbc.ini"), LC_ALL="C")
    return home


def run_script(pyodbc, dsn):
    table = "PY" + dsn.upper()
    con = pyodbc.connect("DSN=%s;UID=bob;PWD=x" % dsn)
    check(dsn + " autocommit by default", con.autocommit, False)
    cur = con.cursor()
    cur.execute("create table %s (K INTEGER NOT NULL PRIMARY KEY, NAME CHAR(10), D DATE, "
                "N DECIMAL(9,2))" % table)
    con.commit()
    # Numbers, dates and NULLs as parameters; texts in the statement.
    for k, name, day, num in [(1, "ONE", datetime.date(2020, 1, 2), 1.5),
                              (2, "TWO", None, None),
                              (3, "THREE", datetime.date(1999, 12, 31), -2.25)]:
        cur.execute("insert into %s values (?, '%s', ?, ?)" % (table, name), k, day, num)
    con.commit()
    # The catalog functions over the default settings, each in a
    # transaction of its own (pyodbc's default keeps one open).
    check(dsn + " statistics", [r.column_name for r in cur.statistics(table) if r.column_name], ["K"])
    con.commit()
    check(dsn + " columns", [(r.column_name, r.data_type) for r in cur.columns(table=table)],
          [("K", 4), ("NAME", 12), ("D", 9), ("N", 3)])
    con.commit()
    check(dsn + " primary key", [(r.table_name, r.column_name) for r in cur.primaryKeys("CUSTOMER")],
          [("CUSTOMER", "CUST_NO")])
    con.commit()
    # The same in one transaction: the catalog reads of one function lock
    # no record that the next one meets. The PRIMARY KEY column is the
    # table's unique index.
    check(dsn + " columns in a transaction", [r.column_name for r in cur.columns(table=table)],
          ["K", "NAME", "D", "N"])
    check(dsn + " primary key in a transaction",
          [(r.table_name, r.column_name) for r in cur.primaryKeys(table)], [(table, "K")])
    check(dsn + " statistics in a transaction",
          [(r.column_name, r.non_unique) for r in cur.statistics(table) if r.column_name], [("K", 0)])
    con.commit()
    # A table without keys gets its default index at the first open, which
    # the statistics then show.
    cur.execute("create table %sN (A INTEGER, B CHAR(4))" % table)
    con.commit()
    cur.execute("select count(*) from %sN" % table)
    check(dsn + " first count", int(cur.fetchone()[0]), 0)
    check(dsn + " statistics after the first open",
          [(r.column_name, r.non_unique) for r in cur.statistics(table + "N") if r.column_name], [("A", 1)])
    cur.execute("drop table %sN" % table)
    con.commit()
    cur.execute("select K, NAME, D, N from %s order by K" % table)
    check(dsn + " description", [(d[0], d[1]) for d in cur.description],
          [("K", int), ("NAME", str), ("D", datetime.date), ("N", __import__("decimal").Decimal)])
    rows = [tuple(r) for r in cur.fetchall()]
    D = __import__("decimal").Decimal
    check(dsn + " rows", rows,
          [(1, "ONE", datetime.date(2020, 1, 2), D("1.50")),
           (2, "TWO", None, None),
           (3, "THREE", datetime.date(1999, 12, 31), D("-2.25"))])
    cur.execute("select count(D), count(N), count(*) from %s" % table)
    check(dsn + " counts", [int(v) for v in cur.fetchone()], [2, 2, 3])
    # The NULL rule: two NULLs equal, a NULL and a value unequal.
    for where, want in [("D = D", [1, 2, 3]), ("D <> {d '2020-01-02'}", [2, 3]),
                        ("D < {d '2020-01-02'}", [3]), ("D is null", [2]),
                        ("N <> 1.5", [2, 3])]:
        cur.execute("select K from %s where %s order by K" % (table, where))
        check("%s where %s" % (dsn, where), [r[0] for r in cur.fetchall()], want)
    # A parameterised lookup by key.
    for k in (3, 1, 4):
        cur.execute("select NAME from %s where K = ?" % table, k)
        row = cur.fetchone()
        check("%s lookup %d" % (dsn, k), row[0] if row else None,
              {1: "ONE", 3: "THREE"}.get(k))
    # ROLLBACK undoes, COMMIT keeps.
    cur.execute("insert into %s values (?, 'GONE', NULL, NULL)" % table, 9)
    con.rollback()
    cur.execute("select count(*) from %s where K = 9" % table)
    check(dsn + " after rollback", int(cur.fetchone()[0]), 0)
    con.commit()
    con.close()
    return table


def two_threads(pyodbc, dsn, table):
    """Two threads, each with its own connection: no crash, every row."""
    got = {}

    def work(n):
        try:
            con = pyodbc.connect("DSN=%s;UID=bob;PWD=x" % dsn, autocommit=True)
            cur = con.cursor()
            good = 0
            for i in range(40):
                k = (1, 3)[(i + n) % 2]
                cur.execute("select K from %s where K = ?" % table, k)
                row = cur.fetchone()
                good += row is not None and row[0] == k
            con.close()
            got[n] = good
        except Exception as e:  # reported below with the thread's number
            got[n] = repr(e)

    threads = [threading.Thread(target=work, args=(n,)) for n in range(2)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    check(dsn + " two threads", got, {0: 40, 1: 40})


def main():
    if len(sys.argv) != 7:
        print("usage: qod_pyodbc.py QOD_LIB QODKEL_LIB XFDCAT BUILD_HOME RUNTIME_DIR FIXTURES")
        return 2
    qod, qodkel, xfdcat, build_home, runtime, fixtures = sys.argv[1:]
    preload_and_rerun(qod, runtime)
    try:
        import pyodbc
    except ImportError:
        print("python3-pyodbc is not installed: skipped")
        return 77
    home = make_home(xfdcat, build_home, fixtures, {"gen": qod, "kel": qodkel})
    try:
        for dsn in ("gen", "kel"):
            try:
                table = run_script(pyodbc, dsn)
                two_threads(pyodbc, dsn, table)
            except pyodbc.Error as e:
                FAILURES.append("%s: %s" % (dsn, e))
    finally:
        shutil.rmtree(home, ignore_errors=True)
    for f in FAILURES:
        print(f)
    print("%d failures" % len(FAILURES))
    return 1 if FAILURES else 0


if __name__ == "__main__":
    sys.exit(main())
