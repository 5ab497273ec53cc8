#!/bin/sh
# End-to-end checks of how cobexec finds the libraries of ours it loads by
# name (the remote-access client, the engine client, the SQL bridge): a
# library of that name on LD_LIBRARY_PATH wins over the copy built beside
# the runtime, and the copy beside the runtime is still found when the
# program has changed its working directory since the runtime was loaded.
# usage: libsearch_e2e.sh COBEXEC OBJASM CLIENT_FIXTURE
cobexec=$1
objasm=$2
fixture=$3
. "$(dirname "$0")/e2e_lib.sh"
unset LD_LIBRARY_PATH SHARED_LIBRARY_PREFIX SQL_ORXLIB VEXEL_LIB || true
rtdir="$(cd "$(dirname "$cobexec")/.." && pwd -P)"

asm NOOP.zak <<'EOF'
        .program NOOP
        .data
RC:     .value x"0000"
        .code
        Stop 0
EOF

# The remote-access client: a user's library of that name on
# LD_LIBRARY_PATH is the one bound (the start-up trace names the file).
mkdir user
cp "$fixture" user/libremclnt.so
check "a client library on LD_LIBRARY_PATH wins" 0 "*" "SetClientFunctions() loaded $work/user/libremclnt.so" -- \
  env LD_LIBRARY_PATH="$work/user" A_TRACE=3 "$cobexec" -b NOOP
check "without it the client beside the runtime" 0 "*" "SetClientFunctions() loaded $rtdir/libremclnt.so" -- \
  env A_TRACE=3 "$cobexec" -b NOOP

# The engine client: a library named libvxlink.so on LD_LIBRARY_PATH is
# the one loaded; this one lacks the engine's entry points, so the file
# systems cannot start.
mkdir vx
cp "$fixture" vx/libvxlink.so
check "an engine client on LD_LIBRARY_PATH wins" 255 "*" "Could not load function: vx_SetKeldraInfoFunctions" -- \
  env LD_LIBRARY_PATH="$work/vx" "$cobexec" -b NOOP

# The SQL bridge, opened at the first $SQLOPEN after C$CHDIR: the runtime
# (with the libraries it loads by name beside it) was found through a
# relative LD_LIBRARY_PATH entry, and its bridge (under a name only that
# directory holds) is still found beside it. The return code is 1 when
# $SQLOPEN failed (cond2).
asm SQLCD.zak <<'EOF'
        .program SQLCD
        .data
RC:     .value x"0000"
ONE:    .value x"0001"
CHDIR:  .value "C$CHDIR"
DIR:    .value "sub"
OPEN:   .value "$SQLOPEN"
DB:     .value "x.db"
        .desc
        .word 0
D-CHDIR: .descriptor type=10, size=7, at=CHDIR
D-DIR:  .descriptor type=10, size=3, at=DIR
D-OPEN: .descriptor type=10, size=8, at=OPEN
D-DB:   .descriptor type=10, size=4, at=DB
        .code
        Param D-DIR, 0
        Call D-CHDIR
        Param D-DB, 0
        Call D-OPEN
        Ext 25
        JmpNC OK
        Mov2NX ONE, RC
OK:     Stop 0
EOF
mkdir rt sub
for lib in libcobexec.so libvxlink.so libremclnt.so; do ln -s "$rtdir/$lib" rt/$lib; done
ln -s "$rtdir/liborxpsql.so" rt/libsqlfix.so
check "the SQL bridge beside the runtime after a chdir" 0 "*" "" -- \
  env LD_LIBRARY_PATH=rt SQL_ORXLIB=libsqlfix.so "$cobexec" SQLCD
if [ -f sub/x.db ]; then echo "ok   ... the database made in the new directory"
else fail "no sub/x.db"; fi
# A bridge of the default name on LD_LIBRARY_PATH wins: this one has no
# entry points, so $SQLOPEN fails.
mkdir sql
cp "$fixture" sql/liborxpsql.so
check "an SQL bridge on LD_LIBRARY_PATH wins" 1 "*" "" -- env LD_LIBRARY_PATH="$work/sql" "$cobexec" SQLCD

e2e_finish
