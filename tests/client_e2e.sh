#!/bin/sh
# End-to-end checks of the remote-access client as cobexec binds it: the
# start-up trace names the library built beside the runtime, and the
# EXTERNAL item "ZAK-CLIENT-PASSWORD" is the client's own password buffer.
# usage: client_e2e.sh COBEXEC OBJASM PROBE_LIBRARY
cobexec=$1
objasm=$2
probe=$3
. "$(dirname "$0")/e2e_lib.sh"
unset LD_LIBRARY_PATH SHARED_LIBRARY_PREFIX || true
client="$(cd "$(dirname "$cobexec")/.." && pwd -P)/libremclnt.so"

asm NOOP.zak <<'EOF2'
        .program NOOP
        .data
RC:     .value x"0000"
        .code
        Stop 0
EOF2
check "A_TRACE=3 names the bound client" 0 "*" "SetClientFunctions() loaded $client" -- \
  env A_TRACE=3 "$cobexec" -b NOOP

# MOVE "SECRET42" TO an EXTERNAL ZAK-CLIENT-PASSWORD item, then ask the
# client what its buffer holds (the probe's result is the return code).
asm PWMOVE.zak <<EOF2
        .program PWMOVE
        .external "ZAK-CLIENT-PASSWORD", 8
        .extptr XP, D-PW+1
        .data
RC:     .value x"0000"
TEXT:   .value "SECRET42"
NAME:   .value "$probe"
FN:     .value "clientprobe_password_is"
        .desc
        .word 0
XP:     .word 0, 0
D-PW:   .descriptor type=10, size=8, ext=0x00000000
D-TEXT: .descriptor type=10, size=8, at=TEXT
D-NAME: .descriptor type=10, size=${#probe}, at=NAME
D-FN:   .descriptor type=10, size=23, at=FN
        .code
        LdB D-TEXT
        StBA D-PW
        Call D-NAME
        Param D-TEXT, 0
        Call D-FN
        Stop 0
EOF2
check "a MOVE into EXTERNAL ZAK-CLIENT-PASSWORD fills the client's buffer" 0 "*" "" -- "$cobexec" PWMOVE

e2e_finish
