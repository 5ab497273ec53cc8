#!/bin/sh
# End-to-end tests of the file statements in programs of older object
# versions, whose file descriptors are narrower: version 60 (the first with
# 32-bit sizes), 50 (16-bit sizes, the current instruction format) and 24
# (the older instruction format). Each program writes, reads by key and
# reads to the end a sequential, a relative and an indexed file, the three
# descriptors one behind the other in its file table.
# usage: oldfiles_e2e.sh COBEXEC OBJASM
cobexec=$1
objasm=$2
. "$(dirname "$0")/e2e_lib.sh"
unset FILE_STATUS_CODES FILE_CONDITION ERRORS_OK FILE_PREFIX FILE_CASE FILE_SUFFIX STRIP_TRAILING_SPACES || true

# The statements in the instruction format of version $v: the current one
# from version 50 on, the older one before (whose OPEN, READ and CLOSE take
# their options from SetIOParams before version 32).
open_f() { # FILE MODE
  if [ "$v" -ge 50 ]; then echo "        File $1, 52, $2"
  else printf '        SetIOParams %s\n        FileOpen %s\n' "$2" "$1"; fi
}
close_f() {
  if [ "$v" -ge 50 ]; then echo "        File $1, 10, 0"
  else printf '        SetIOParams 0\n        FileClose %s\n' "$1"; fi
}
write_f() {
  if [ "$v" -ge 50 ]; then echo "        File $1, 116"; else echo "        WriteFile $1"; fi
}
read_f() { # FILE: READ by key 0
  if [ "$v" -ge 50 ]; then echo "        File $1, 60, 0"
  else printf '        SetIOParams 0\n        ReadNoLock %s\n' "$1"; fi
}
next_f() {
  if [ "$v" -ge 50 ]; then echo "        File $1, 62"; else echo "        ReadNxtNoLock $1"; fi
}
move() { # FROM TO
  if [ "$v" -ge 50 ]; then printf '        LdB %s\n        StBA %s\n' "$1" "$2"
  else printf '        LdB %s\n        MovBA %s\n' "$1" "$2"; fi
}
show() {
  if [ "$v" -ge 50 ]; then echo "        Ext 120, 0xC0, hi($1), lo($1)"
  else printf '        Ext 120\n        .byte 0xC0, hi(%s), lo(%s)\n' "$1" "$1"; fi
}

# One file's statements: three WRITEs (a relative file's RELATIVE KEY set
# from the record), READ of key 0002 (not for the sequential file), READ
# NEXT to the end, each FILE STATUS shown.
exercise() { # FILE RECORD STATUS KIND(seq|rel|idx)
  open_f "$1" 4
  show "$3"
  for r in 1 2 3; do
    move "D-R$r" "$2"
    [ "$4" = rel ] && move "D-K$r" D-RK
    write_f "$1"
    show "$3"
  done
  close_f "$1"
  show "$3"
  open_f "$1" 2
  show "$3"
  if [ "$4" = rel ]; then
    move D-K2 D-RK
    read_f "$1"
    show "$3"
    show "$2"
  elif [ "$4" = idx ]; then
    move D-K2 "$2K"
    read_f "$1"
    show "$3"
    show "$2"
  fi
  echo "N$1:"
  next_f "$1"
  echo "        JmpC E$1"
  show "$2"
  echo "        Jmp N$1"
  echo "E$1:"
  show "$3"
  close_f "$1"
  show "$3"
}

program() { # VERSION
  v=$1
  cat <<EOF
        .program OLD$v
        .version $v
        .stackwords 4
        .file org=1, access=1, kind=1, assign=D-FS1, record=REC0, status=D-S0, max=6
        .file org=2, access=3, assign=D-FS2, record=REC1, status=D-S1, max=6, relkey=D-RK
        .file org=3, access=3, assign=D-FS3, record=REC2, status=D-S2, max=6, keys="0:4;4:2*"
        .data
RC:     .value x"0000"
FN1:    .value "seq.dat"
FN2:    .value "rel.dat"
FN3:    .value "idx.dat"
REC0:   .space 6
REC1:   .space 6
REC2:   .space 6
S0:     .value "  "
S1:     .value "  "
S2:     .value "  "
RK:     .value "0000"
R1:     .value "0001AA"
R2:     .value "0002BB"
R3:     .value "0003CC"
        .desc
        .word 0
D-FS1:  .descriptor type=10, size=7, at=FN1
D-FS2:  .descriptor type=10, size=7, at=FN2
D-FS3:  .descriptor type=10, size=7, at=FN3
D-REC0: .descriptor type=10, size=6, at=REC0
D-REC1: .descriptor type=10, size=6, at=REC1
D-REC2: .descriptor type=10, size=6, at=REC2
D-REC2K: .descriptor type=10, size=4, at=REC2
D-S0:   .descriptor type=10, size=2, at=S0
D-S1:   .descriptor type=10, size=2, at=S1
D-S2:   .descriptor type=10, size=2, at=S2
D-RK:   .descriptor type=16, size=4, at=RK, digits=4
D-R1:   .descriptor type=10, size=6, at=R1
D-R2:   .descriptor type=10, size=6, at=R2
D-R3:   .descriptor type=10, size=6, at=R3
D-K1:   .descriptor type=10, size=4, at=R1
D-K2:   .descriptor type=10, size=4, at=R2
D-K3:   .descriptor type=10, size=4, at=R3
        .code
EOF
  exercise 0 D-REC0 D-S0 seq
  exercise 1 D-REC1 D-S1 rel
  exercise 2 D-REC2 D-S2 idx
  echo "        Stop 0"
}

records="0001AA${nl}0002BB${nl}0003CC"
sequential="00${nl}00${nl}00${nl}00${nl}00${nl}00${nl}${records}${nl}10${nl}00"
keyed="00${nl}00${nl}00${nl}00${nl}00${nl}00${nl}00${nl}0002BB${nl}0003CC${nl}10${nl}00"
for version in 60 50 24; do
  mkdir "v$version" && cd "v$version" || exit 1
  program "$version" | asm "OLD$version.zak"
  check_output "version $version: sequential, relative and indexed statements" 0 \
    "${sequential}${nl}${keyed}${nl}${keyed}" "" -- "$cobexec" "OLD$version"
  if [ "$(cat seq.dat 2>/dev/null)" = "$records" ]; then echo "ok   version $version: the sequential file's lines"
  else fail "version $version: seq.dat holds $(cat seq.dat 2>/dev/null)"; fi
  [ -f rel.dat ] && [ -f idx.dat ] && echo "ok   version $version: the relative and indexed files are made" ||
    fail "version $version: rel.dat or idx.dat missing"
  cd .. || exit 1
done

# Variable-length records before version 60: WRITE takes the record length
# from regA (0: the maximum), not from operand B; READ NEXT stores the length
# into the DEPENDING ON item.
varprog() { # VERSION
  v=$1
  cat <<EOF
        .program VAR$v
        .version $v
        .stackwords 4
        .file org=1, access=1, kind=0, variable=1, assign=D-FN, record=REC, status=D-S, max=6, min=1, depend=D-LEN
        .data
RC:     .value x"0000"
FN:     .value "var.dat"
REC:    .space 6
S:      .value "  "
LEN:    .value "00"
R1:     .value "ALPHA1"
DOTS:   .value "......"
        .desc
        .word 0
D-FN:   .descriptor type=10, size=7, at=FN
D-REC:  .descriptor type=10, size=6, at=REC
D-S:    .descriptor type=10, size=2, at=S
D-LEN:  .descriptor type=16, size=2, at=LEN, digits=2
D-R1:   .descriptor type=10, size=6, at=R1
D-DOTS: .descriptor type=10, size=6, at=DOTS
        .code
EOF
  open_f 0 4
  move D-R1 D-REC
  echo "        LdRegADirect 3"
  write_f 0
  show D-S
  echo "        LdRegADirect 0"
  write_f 0
  show D-S
  close_f 0
  open_f 0 2
  echo "N:"
  move D-DOTS D-REC
  next_f 0
  echo "        JmpC E"
  show D-LEN
  show D-REC
  echo "        Jmp N"
  echo "E:"
  show D-S
  close_f 0
  echo "        Stop 0"
}
for version in 50 24; do
  mkdir "var$version" && cd "var$version" || exit 1
  varprog "$version" | asm "VAR$version.zak"
  check_output "version $version: the length of a variable-length WRITE comes in regA" 0 \
    "00${nl}00${nl}03${nl}ALP...${nl}06${nl}ALPHA1${nl}10" "" -- "$cobexec" "VAR$version"
  cd .. || exit 1
done

e2e_finish
