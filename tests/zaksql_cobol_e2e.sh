#!/bin/sh
# End-to-end proof of the precompiler's translation: its output compiles
# with the COBOL compiler (cobc), and a precompiled program linked with the
# recording SQL library (fixtures/sqlrecord.c) calls the SQL routines in
# order with their arguments; the prepare check asks a SQLite data source.
# usage: zaksql_cobol_e2e.sh ZAKSQL FIXTURES-DIR [ODBC-DRIVER SQL-STANDIN]
zaksql=$1
fixtures=$2
vxdriver=${3:-}
vxstandin=${4:-}
. "$(dirname "$0")/e2e_lib.sh"
unset ZAKSQL_DATASET ZAKSQL_USER ZAKSQL_PASSWORD ZAKSQL_INCLUDE SQLRECORD_FAIL SQLRECORD_ROWS || true
if ! command -v cobc >/dev/null 2>&1; then
  echo "SKIP: cobc (Debian's gnucobol3) is not installed; scripts/install-deps installs it"
  exit 77
fi
# No data source but the ones configured below.
mkdir odbc
export ODBCSYSINI="$work/odbc" ODBCINI="$work/odbc/odbc.ini"
: >odbc/odbcinst.ini
: >odbc/odbc.ini

# Every kind of statement, in one ANSI program with its declarations and
# the SQLCA: the generated text is COBOL the compiler accepts.
cat >all.sqb <<'SRC'
       IDENTIFICATION DIVISION.
       PROGRAM-ID. ALLSTMT.
       DATA DIVISION.
       WORKING-STORAGE SECTION.
           EXEC SQL INCLUDE SQLCA END-EXEC.
           EXEC SQL BEGIN DECLARE SECTION END-EXEC.
       01  X           PIC X(4).
       01  Y           PIC X(4).
       01  K           PIC S9(4) COMP.
       01  N           PIC S9(4) COMP.
       01  S           PIC X(10).
       01  U           PIC X(10).
       01  V           PIC X(80).
       01  D           PIC X(80).
       01  G.
           05  G1      PIC X.
           05  G2      PIC S9(4) COMP.
           05  G3      PIC X(3) OCCURS 2 TIMES.
       01  IND.
           05  I       PIC S9(4) COMP OCCURS 2 TIMES.
       01  VC.
           49  VC-LEN  PIC S9(4) COMP.
           49  VC-TEXT PIC X(80).
           EXEC SQL END DECLARE SECTION END-EXEC.
       PROCEDURE DIVISION.
       MAIN-PARA.
           EXEC SQL WHENEVER SQLERROR GO TO ERR-PARA END-EXEC.
           EXEC SQL WHENEVER SQLERROR PERFORM FIX-PARA END-EXEC.
           EXEC SQL WHENEVER NOT FOUND GOTO DONE-PARA END-EXEC.
           EXEC SQL WHENEVER SQLWARNING PERFORM FIX-PARA END-EXEC.
           EXEC SQL CONNECT TO :S USER :U END-EXEC.
           EXEC SQL CONNECT TO DB1 AS CON1 USER U1 USING 'PW'
           END-EXEC.
           EXEC SQL SET CONNECTION CON1 END-EXEC.
           EXEC SQL DELETE FROM T WHERE A = :X END-EXEC.
           EXEC SQL INSERT INTO T VALUES (:G) END-EXEC.
           EXEC SQL UPDATE T SET A = :X WHERE B = :VC END-EXEC.
           EXEC SQL SELECT A, B INTO :X, :Y FROM T WHERE C = :K
           END-EXEC.
           EXEC SQL SELECT A, B INTO :G :I FROM T END-EXEC.
           EXEC SQL SELECT A INTO :X FROM F(:Y, 3) AS Q END-EXEC.
           EXEC SQL SELECT A INTO :X FROM
               ((T1 LEFT JOIN T2 ON T1.K = T2.K) JOIN T3 AS Z
               ON Z.K = :Y), T4 END-EXEC.
           EXEC SQL DECLARE C1 CURSOR FOR SELECT A FROM T
               WHERE B = :K FOR UPDATE END-EXEC.
           EXEC SQL DECLARE C2 CURSOR FOR S2 END-EXEC.
           EXEC SQL OPEN C1 END-EXEC.
           EXEC SQL OPEN C2 USING :X END-EXEC.
           EXEC SQL OPEN C2 USING DESCRIPTOR :D END-EXEC.
           EXEC SQL FETCH RELATIVE -3 FROM C1 INTO :X END-EXEC.
           EXEC SQL FETCH ABSOLUTE :N C1 INTO :X :K END-EXEC.
           EXEC SQL FETCH C2 USING DESCRIPTOR :D END-EXEC.
           EXEC SQL TSH_REFETCH PRIOR C1 END-EXEC.
           EXEC SQL CLOSE C1 END-EXEC.
           EXEC SQL CLOSE C2 END-EXEC.
           EXEC SQL PREPARE S2 FROM :V END-EXEC.
           EXEC SQL PREPARE S3 INTO :D FROM :V END-EXEC.
           EXEC SQL DESCRIBE S3 INTO :D END-EXEC.
           EXEC SQL EXECUTE S2 USING :X, :Y END-EXEC.
           EXEC SQL EXECUTE S3 USING DESCRIPTOR :D END-EXEC.
           EXEC SQL TSH_REEXECUTE S2 END-EXEC.
           EXEC SQL EXECUTE IMMEDIATE :V END-EXEC.
           EXEC SQL CALL PROC1 USING DESCRIPTOR :D END-EXEC.
           EXEC SQL CREATE TABLE T (A CHAR(4), B INT) END-EXEC.
           EXEC SQL LOCK TABLE T IN EXCLUSIVE MODE END-EXEC.
           EXEC SQL COMMIT WORK END-EXEC.
           EXEC SQL ROLLBACK END-EXEC.
           EXEC SQL DISCONNECT CON1 END-EXEC.
           EXEC SQL DISCONNECT ALL END-EXEC.
           EXEC SQL CONNECT RESET END-EXEC.
           STOP RUN.
       ERR-PARA.
           STOP RUN.
       FIX-PARA.
           CONTINUE.
       DONE-PARA.
           STOP RUN.
SRC
check "all statements precompile" 0 "" "" -- "$zaksql" -Po all.cob all.sqb
check "all statements compile" 0 "*" "" -- cobc -fsyntax-only all.cob
# The MSSQL procedure, procedure cursor and transaction statements.
cat >ms.sqb <<'SRC'
       IDENTIFICATION DIVISION.
       PROGRAM-ID. MS.
       DATA DIVISION.
       WORKING-STORAGE SECTION.
           EXEC SQL INCLUDE SQLCA END-EXEC.
           EXEC SQL BEGIN DECLARE SECTION END-EXEC.
       01  R PIC S9(4) COMP.
       01  A PIC X(4).
       01  B PIC X(4).
           EXEC SQL END DECLARE SECTION END-EXEC.
       PROCEDURE DIVISION.
           EXEC SQL :R = EXEC P (:A, :B OUT) END-EXEC.
           EXEC SQL DECLARE PC CURSOR FOR EXEC P2 (:A) END-EXEC.
           EXEC SQL OPEN PC END-EXEC.
           EXEC SQL BEGIN TRANSACTION T1 END-EXEC.
           EXEC SQL ROLLBACK TRANSACTION T1 END-EXEC.
           EXEC SQL COMMIT TRANSACTION END-EXEC.
           STOP RUN.
SRC
check "MSSQL statements precompile" 0 "" "" -- "$zaksql" -Pk MSSQL -Po ms.cob ms.sqb
check "MSSQL statements compile" 0 "*" "" -- cobc -fsyntax-only ms.cob

# A sample run against the recording library.
cat >sample.sqb <<'SRC'
       IDENTIFICATION DIVISION.
       PROGRAM-ID. SAMPLE.
       DATA DIVISION.
       WORKING-STORAGE SECTION.
           EXEC SQL INCLUDE SQLCA END-EXEC.
           EXEC SQL BEGIN DECLARE SECTION END-EXEC.
       01  DSN         PIC X(10) VALUE "TESTDB".
       01  USR         PIC X(10) VALUE "SCOTT".
       01  EMP.
           05  EMP-ID      PIC S9(4) COMP.
           05  EMP-NAME    PIC X(20).
           05  EMP-ADDR.
               10  EMP-CITY    PIC X(10).
               10  EMP-ZIP     PIC X(5).
           05  EMP-SAL     PIC S9(5)V9(2) COMP-3.
       01  WANT-ID     PIC S9(4) COMP VALUE 7.
       01  GOT-NAME    PIC X(20).
       01  GOT-IND     PIC S9(4) COMP.
           EXEC SQL END DECLARE SECTION END-EXEC.
       01  ERRORS      PIC 9(4) VALUE 0.
       PROCEDURE DIVISION.
       MAIN-PARA.
           EXEC SQL WHENEVER SQLERROR PERFORM SQL-FAILED END-EXEC.
           EXEC SQL CONNECT TO :DSN USER :USR END-EXEC.
           MOVE 1 TO EMP-ID.
           MOVE "ANNE" TO EMP-NAME.
           MOVE "OSLO" TO EMP-CITY.
           MOVE "01234" TO EMP-ZIP.
           MOVE 12.5 TO EMP-SAL.
           EXEC SQL INSERT INTO EMPLOYEE VALUES (:EMP) END-EXEC.
           EXEC SQL DECLARE C1 CURSOR FOR
               SELECT NAME FROM EMPLOYEE WHERE ID = :WANT-ID
           END-EXEC.
           EXEC SQL OPEN C1 END-EXEC.
           EXEC SQL FETCH C1 INTO :GOT-NAME :GOT-IND END-EXEC.
           EXEC SQL CLOSE C1 END-EXEC.
           EXEC SQL COMMIT END-EXEC.
           DISPLAY "ERRORS " ERRORS.
           STOP RUN.
       SQL-FAILED.
           ADD 1 TO ERRORS.
SRC
check "sample precompiles" 0 "" "" -- "$zaksql" -Po sample.cob sample.sqb
check "sample links with the recording library" 0 "*" "" -- \
  cobc -x -fstatic-call -o sample sample.cob "$fixtures/sqlrecord.c"
cat >sample.want <<'LOG'
START
CONNECT [TESTDB] [SQLCON] [SCOTT] []
START
PREPARE [SQLISTM0000] [INSERT INTO EMPLOYEE VALUES (?, ?, ?, ?, ?)]
BINDPARAMETER [SQLISTM0000] 1 1
BINDPARAMETER [SQLISTM0000] 2 [ANNE]
BINDPARAMETER [SQLISTM0000] 3 [OSLO]
BINDPARAMETER [SQLISTM0000] 4 [01234]
BINDPARAMETER [SQLISTM0000] 5 1250
EXECUTE [SQLISTM0000]
UNPREPARE [SQLISTM0000]
START
PREPARE [SQLCSTMDFC1] [SELECT NAME FROM EMPLOYEE WHERE ID = ?]
CURSOR [C1] [SQLCSTMDFC1]
BINDPARAMETER [SQLCSTMDFC1] 1 7
OPEN [C1]
START
BINDCOLUMN [SQLCSTMDFC1] 1 [] 0
FETCH 1 0 [C1]
START
CLOSE [C1]
UNPREPARE [SQLCSTMDFC1]
START
COMMIT
LOG
SQLRECORD_LOG=$work/sample.log check "sample runs" 0 "ERRORS 0000" "" -- ./sample
cmp -s sample.want sample.log && echo "ok   calls in order with their arguments" ||
  { diff sample.want sample.log; fail "calls in order with their arguments"; }
# The WHENEVER branch runs after each call that answers a negative SQLCODE.
rm -f sample.log
SQLRECORD_LOG=$work/sample.log SQLRECORD_FAIL=BINDPARAMETER check "WHENEVER SQLERROR PERFORM" 0 \
  "ERRORS 0006" "" -- ./sample

# The prepare check against Debian's SQLite ODBC driver. The driver
# manager keeps its configuration to the end of the process, which the
# leak check would report, so these runs go without it.
driver=$(ls /usr/lib/*/odbc/libsqlite3odbc.so 2>/dev/null | head -1)
if [ -z "$driver" ] || ! ls /usr/lib/*/libodbc.so.2 >/dev/null 2>&1; then
  echo "SKIP prepare check: unixodbc and libsqliteodbc are not installed"
else
  printf '[SQLite3]\nDriver=%s\n' "$driver" >odbc/odbcinst.ini
  printf '[testdb]\nDriver=SQLite3\nDatabase=%s/test.db\n' "$work" >odbc/odbc.ini
  cat >pc.sqb <<'SRC'
       IDENTIFICATION DIVISION.
       DATA DIVISION.
       WORKING-STORAGE SECTION.
           EXEC SQL BEGIN DECLARE SECTION END-EXEC.
       01  A PIC X(4).
           EXEC SQL END DECLARE SECTION END-EXEC.
       PROCEDURE DIVISION.
           EXEC SQL DECLARE C CURSOR FOR SELECT * FROM NOSUCH END-EXEC.
           EXEC SQL OPEN C END-EXEC.
           EXEC SQL SELECT 1 INTO :A END-EXEC.
SRC
  ASAN_OPTIONS=detect_leaks=0 check "prepare check reports the driver's text" 2 "" \
    "pc.sqb, line 9: [SQLite]no such table: NOSUCH" -- "$zaksql" -Pd testdb -Po pc.cob pc.sqb
  [ "$(grep -c "no such table" "$work/err")" -eq 1 ] && grep -q '"SELECT \* FROM NOSUCH' pc.cob &&
    echo "ok   checked statement still written" || fail "checked statement still written"
  ASAN_OPTIONS=detect_leaks=0 check "unknown data source" 2 "" \
    "pc.sqb, line 1: [ZakSQL:SQLConnect][unixODBC][Driver Manager]Data source name not found" \
    -- "$zaksql" -Pd nosuch -Po pc2.cob pc.sqb
  [ -s pc2.cob ] && fail "no output after a failed connect" || echo "ok   no output after a failed connect"
fi

# The same check through our own driver against the stand-in SQL server
# on a loopback port chosen at run time.
if [ -z "$vxdriver" ] || [ -z "$vxstandin" ] || ! ls /usr/lib/*/libodbc.so.2 >/dev/null 2>&1; then
  echo "SKIP prepare check through vxodbc9: no driver, stand-in or unixodbc"
else
  mkdir sqldata
  "$vxstandin" --hash alice secret >sqldata/users
  "$vxstandin" --data "$work/sqldata" --port 0 --port-file "$work/sqldata/port" --users "$work/sqldata/users" &
  standin_pid=$!
  i=0
  while [ ! -s sqldata/port ] && [ $i -lt 500 ]; do sleep 0.02; i=$((i + 1)); done
  printf '[vxodbc9]\nDriver=%s\n' "$vxdriver" >odbc/odbcinst.ini
  printf '[vxdemo]\nDriver=vxodbc9\nHost=127.0.0.1\nDatabase=demo\nService=%s\n' "$(cat sqldata/port)" >odbc/odbc.ini
  ASAN_OPTIONS=detect_leaks=0 check "prepare check through vxodbc9 names the missing table" 2 "" \
    "pc.sqb, line 9:" -- "$zaksql" -Pd vxdemo -Pu alice -Pp secret -Po pc3.cob pc.sqb
  grep -q "no such table" "$work/err" && echo "ok   the stand-in's text" || { cat "$work/err"; fail "the stand-in's text"; }
  [ "$(grep -c "line" "$work/err")" -eq 1 ] && echo "ok   only the bad statement" || fail "only the bad statement"
  cat >good.sqb <<'SRC'
       IDENTIFICATION DIVISION.
       DATA DIVISION.
       WORKING-STORAGE SECTION.
           EXEC SQL BEGIN DECLARE SECTION END-EXEC.
       01  A PIC X(4).
           EXEC SQL END DECLARE SECTION END-EXEC.
       PROCEDURE DIVISION.
           EXEC SQL SELECT 1 INTO :A END-EXEC.
SRC
  ASAN_OPTIONS=detect_leaks=0 check "prepare check through vxodbc9 passes good statements" 0 "" "" \
    -- "$zaksql" -Pd vxdemo -Pu alice -Pp secret -Po good.cob good.sqb
  kill "$standin_pid" 2>/dev/null
  wait "$standin_pid" 2>/dev/null
fi

e2e_finish
