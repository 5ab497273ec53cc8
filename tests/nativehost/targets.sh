# The test host on the translator's RISC targets, for the end-to-end
# scripts: sourced with the host's source folder in $nativehost_src.
# target_tools TARGET sets tt_cc (the cross compiler and its options),
# tt_emu (qemu's user mode for it, empty when the target cannot run here)
# and tt_objdump (the cross disassembler and its machine option). Each
# target keeps its block.
target_tools() {
  tt_cc="" tt_emu="" tt_objdump=""
  case $1 in
    pa11)
      tt_cc="hppa-linux-gnu-gcc -static" tt_emu=qemu-hppa-static
      tt_objdump="hppa-linux-gnu-objdump -m hppa1.1" ;;
    pa20)
      # qemu's user mode has no 64-bit PA-RISC: disassembly only.
      tt_objdump="hppa64-linux-gnu-objdump -m hppa2.0w" ;;
    sparc)
      tt_cc="sparc64-linux-gnu-gcc -m32 -static" tt_emu=qemu-sparc32plus-static
      tt_objdump="sparc64-linux-gnu-objdump -m sparc" ;;
    sparcv9)
      tt_cc="sparc64-linux-gnu-gcc -static" tt_emu=qemu-sparc64-static
      tt_objdump="sparc64-linux-gnu-objdump -m sparc:v9" ;;
    *) return 1 ;;
  esac
}

# require_tools TARGET: every tool of the target is installed; a missing
# one is named on the standard output and the result is 1 (never a skip).
require_tools() {
  target_tools "$1" || { echo "no such target $1"; return 1; }
  rt_ok=0
  for rt_tool in ${tt_cc%% *} $tt_emu ${tt_objdump%% *}; do
    command -v "$rt_tool" >/dev/null 2>&1 || { echo "$1: $rt_tool is not installed (scripts/install-deps)"; rt_ok=1; }
  done
  return $rt_ok
}

# build_host TARGET OUT: the test host built with the target's cross
# compiler, warnings as errors.
build_host() {
  target_tools "$1" && [ -n "$tt_cc" ] || return 1
  # shellcheck disable=SC2086
  $tt_cc -O1 -Wall -Wextra -Werror -o "$2" "$nativehost_src/host.c"
}
