// The instruction loop's slow paths and the registers it shares with native
// code: the forced opcode trace, segment selection, the multi-dimension
// subscript, reference modification, bound and overrun reports.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "kelmo/config.h"
#include "kelmo/errout.h"
#include "kelmo/message.h"
#include "runtime/internal/dbghooks.h"
#include "runtime/internal/neighbours.h"
#include "runtime/internal/services.h"
#include "runtime/internal/interpslow.h"
#include "support/library/internal/opcodes.h"
#include "runtime/convert/convert.h"
#include "runtime/convert/digits.h"
#include "runtime/convert/arith.h"
#include "runtime/internal/cvtinfo.h"
#include "runtime/internal/fastpath.h"
#include "runtime/interp/opdecode.h"
#include "runtime/internal/loadop.h"
#include "runtime/internal/program.h"
#include "runtime/internal/rtchecks.h"
#include "runtime/internal/startup.h"
#include "runtime/internal/stop.h"
#include "runtime/internal/msgtext.h"

// Does the interpreter work that needs more than a few steps: moving between code segments,
// turning subscripts and reference modifiers into offsets, moving and comparing padded fields, and
// tracing instructions. Control and data pass through globals: Ainterp is the running program,
// APgmPC the next instruction byte, Acseg_base the base of the current code segment, and Arca
// holds indexes and reference-modifier results between instructions. Order matters, since refMod
// and refModI leave start and size in Arca, and move_ref_modified uses them up afterwards.
// Functions that decode operands from the code stream must leave APgmPC behind the bytes they
// read.
RegisterArea Arca = {nullptr, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, {}, {}, nullptr};
unsigned char *APgmPC = nullptr;
unsigned char *Acseg_base = nullptr;
unsigned char *Adseg0 = nullptr;
unsigned char **Aindirects = nullptr;
uint16_t ASwitchCount = 0;
uint16_t ADispSwitchCount = 0;
uint16_t AIOSwitchCount = 0;
int64_t g_opcodeTraceTriggerTimer = 0;
const char *g_opcodeTraceLastFilename = nullptr;
int64_t g_opcodeTraceLastSrcOffset = 0;

InterpProgram *Ainterp = nullptr;
uint16_t Aswitch_period = 100;
unsigned char Ano_linkage_check = 0;
int A_in_debugger = 0;

namespace cobexec::interp {

namespace {

// Numbers are put together byte by byte, so neither the alignment of p nor the byte order of the
// machine matters.
inline uint16_t be16(const unsigned char *p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
inline uint32_t be32(const unsigned char *p) {
  return static_cast<uint32_t>(be16(p)) << 16 | be16(p + 2);
}

// Counts reported instructions rather than written lines: one instruction writes two lines, plus a
// repeat line where a run came before it.
constexpr long kMaxTraceLines = 524288;
long g_trace_lines = 0;
int g_repeats = 0;
uint8_t g_last_opcode = 0;

[[noreturn]] void bad_code_address(uint32_t seg) {
  run_abort("Code segment %u of %s does not exist\n", seg,
            Ainterp && Ainterp->filename ? Ainterp->filename : "the program");
  // Only while a stop is under way; nothing may run on.
  os_stop(255);
}

// The default conventions stand in when no program is running or the program has none of its own.
inline const CvtInfo *running_cvt() {
  return Ainterp && Ainterp->cvt ? Ainterp->cvt : &Adefault_cvt;
}

// The digit and sign of a display byte whose sign is included, by the
// program's sign conventions.
int nis_digit(unsigned char c, bool *negative) {
  // The sign routine gets a copy of the byte, so the program's data stays as it is; the digit is
  // then taken from that copy.
  unsigned char d = c;
  *negative = get_NIS_sign(&d, running_cvt()) == SIGN_NEGATIVE;
  return d & 0x0F;
}

// A display subscript by its format byte: the first length - 1 bytes are
// digits; the last a separate sign (0x40) or one more digit, with its sign
// included when 0x20 is set.
int64_t display_subscript(const unsigned char *p, uint8_t format) {
  // The length includes a separate sign byte. A length of 0 skips the loop and returns 0 before
  // p[length - 1] could be read.
  const int length = format & 0x1F;
  int64_t v = 0;
  for (int i = 0; i + 1 < length; ++i) v = v * 10 + (p[i] & 0x0F);
  if (length == 0) return 0;
  const unsigned char last = p[length - 1];
  // A low half-byte of 13 marks a minus, which fits both '-' (0x2D) and a 0xD sign. With format
  // 0x43 the bytes "12-" give -12, while "12+" gives 12, as '+' is 0x2B.
  if (format & 0x40) return (last & 0x0F) == 13 ? -v : v;
  bool negative = false;
  const int digit = (format & 0x20) ? nis_digit(last, &negative) : (last & 0x0F);
  v = v * 10 + digit;
  return negative ? -v : v;
}

char g_trigger_name[64];

}  // namespace

int64_t display_number(const unsigned char *p, uint8_t format) { return display_subscript(p, format); }

bool g_forced_trace = false;

void trigger_file_name(char *buffer, int size) {
  snprintf(buffer, static_cast<size_t>(size), "/tmp/optrig_%d.dbg", static_cast<int>(getpid()));
}

// The trigger file switches the trace on only when it is a plain file of
// the user running the runtime (or of root): a file another local user
// planted in the shared directory neither starts a trace nor gets deleted.
void check_trace_trigger(int64_t now_seconds) {
  // Once a trace has been forced, the file is no longer looked for until reset_trace_state clears
  // the flag.
  if (!g_forced_trace) {
    trigger_file_name(g_trigger_name, sizeof g_trigger_name);
    struct stat st;
    // lstat examines the name itself: a symbolic link fails the regular-file test even when its
    // target would pass, whereas stat would follow it.
    if (lstat(g_trigger_name, &st) == 0 && S_ISREG(st.st_mode) &&
        (st.st_uid == geteuid() || st.st_uid == 0)) {
      // Removing the file means that a later trace, after reset_trace_state, needs a new one. The
      // result is not looked at; the trace starts either way.
      unlink(g_trigger_name);
      g_forced_trace = true;
      Atrace_level = 31;
      f_trace = 31;
      ACSetValueShort("TRACE_STYLE", 0, 23);
      ACSetValueBool("FILE_TRACE_FLUSH", 0, 1);
      setenv("EVTP_THREAD_LOG", "S", 1);
      ATrace(0, 7,
             "\n*** Runtime: force enable A_trace=31/f_trace=31/EVTP_THREAD_LOG=S because '%s' "
             "found ***\n\n",
             g_trigger_name);
    }
  }
  // Set whether or not a file was found, so the next look is again more than 60 seconds away.
  g_opcodeTraceTriggerTimer = now_seconds;
}

// What the last check found (see thousandth_checks_quiet), and the
// trigger timer it found it with.
bool g_checks_quiet = false;
int64_t g_quiet_timer = 0;
uint64_t g_thousandth_checks = 0;

// The stored answer holds only while the timer is the one it was worked out with. A reset of the
// timer or switched-on profiling therefore ends the quiet state at once, without another clock
// reading.
bool thousandth_checks_quiet() {
  return g_checks_quiet && g_quiet_timer == g_opcodeTraceTriggerTimer && !(dbginfo.link_flags & 0x80);
}

void every_thousandth_instruction() {
  ++g_thousandth_checks;
  if (dbginfo.link_flags & 0x80) Aprofile_poll();
  const int64_t now = static_cast<int64_t>(time(nullptr));
  // A timer of 0, as at startup or after reset_trace_state, makes the very next call look for the
  // file.
  if (now - g_opcodeTraceTriggerTimer > 60) check_trace_trigger(now);
  // Must follow the trigger check, which may have moved the timer; otherwise
  // thousandth_checks_quiet would see a mismatch.
  g_quiet_timer = g_opcodeTraceTriggerTimer;
  // Quiet ends two seconds before a look can fall due. After a look at second 1000, calls up to
  // 1058 are quiet, 1059 and 1060 are not, and 1061 looks again and is quiet once more.
  g_checks_quiet = now - g_opcodeTraceTriggerTimer <= 58;
}

// Clears the trace's bookkeeping, not the trace levels and settings that check_trace_trigger
// switched on.
void reset_trace_state() {
  g_forced_trace = false;
  g_trace_lines = 0;
  g_repeats = 0;
  g_last_opcode = 0;
  g_opcodeTraceTriggerTimer = 0;
  g_checks_quiet = false;
  g_opcodeTraceLastFilename = nullptr;
  g_opcodeTraceLastSrcOffset = 0;
}

// Needs a running program in Ainterp. Successive instructions with the same opcode at the same
// source position are merged into a count, which keeps tight loops from using up the line limit.
void trace_instruction(uint8_t opcode, uint16_t operand) {
  if (g_trace_lines >= kMaxTraceLines) return;
  const InterpProgram *pg = Ainterp;
  // File names are compared by pointer, and operands not at all. The test for earlier lines makes
  // the first instruction after a reset appear even if it matches the cleared values.
  if (pg->filename == g_opcodeTraceLastFilename && pg->src_offset == g_opcodeTraceLastSrcOffset &&
      opcode == g_last_opcode && g_trace_lines > 0) {
    ++g_repeats;
    return;
  }
  // The count of a run is written when a different instruction ends that run, ahead of the new
  // instruction's own lines.
  if (g_repeats) ATrace(0, 7, "    repeat %d times", g_repeats);
  // APgmPC already stands behind the opcode byte and its two operand bytes, hence the 3. Segment 2
  // with the instruction at offset 0x10 prints as 020010.
  const unsigned long at = static_cast<unsigned long>(pg->cur_seg) << 16 |
                           static_cast<unsigned long>(APgmPC - 3 - Acseg_base);
  char position[16];
  snprintf(position, sizeof position, "%06lX", at & 0xFFFFFFul);
  ATrace(0, 7, "thread %u: code %02X, op %04X @ %s", static_cast<unsigned>(AhCurThread), opcode,
         operand, position);
  ATrace(0, 7, "  filename='%s', callname='%s', dbg_names='%s', src_offset='%li'",
         pg->filename ? pg->filename : "", pg->callname ? pg->callname : "", "", pg->src_offset);
  ++g_trace_lines;
  g_repeats = 0;
  g_opcodeTraceLastFilename = pg->filename;
  g_opcodeTraceLastSrcOffset = pg->src_offset;
  g_last_opcode = opcode;
}

// The check between instructions only looks at a pending interrupt; the
// debugger's break test runs at the statement markers and paragraph entries.
void debugger_hook() {
  // The position is stored before the interrupt is handled, so code running there finds the
  // current one.
  if (ApPTInfo) ApPTInfo->saved_pc = APgmPC;
  if (A_intrpt) A_do_interrupt();
}
// COUNTER profiling: each statement delivers the ticks counted since.
void statement_marker() {
  if (ApPTInfo) ApPTInfo->saved_pc = APgmPC;
  if (A_intrpt) A_do_interrupt();
  if (dbginfo.profile_sampling && (dbginfo.link_flags & 0x80)) Aprofile_poll();
  if (A_debug) Astatement_check();
}
void paragraph_marker() { Aparagraph_hooks(); }

void select_segment(uint32_t seg) {
  InterpProgram *pg = Ainterp;
  // bad_code_address does not return, so the lines below can rely on an existing segment from 0 to
  // 16.
  if (seg > 16 || !pg->cseg[seg]) bad_code_address(seg);
  pg->cur_seg = static_cast<uint16_t>(seg);
  if (pg->thread_seg) *pg->thread_seg = pg->cur_seg;
  // Slot 16 holds overlays, so the program's own record keeps the last segment below 16.
  if (pg->program_seg && seg < 16) *pg->program_seg = pg->cur_seg;
  Acseg_base = pg->cseg[seg];
}

// From version 73 on an address is a flat offset from segment 0. Before that the upper 16 bits are
// the segment and the lower 16 the offset: 0x00030010 is offset 0x10 in segment 3.
void transfer(uint32_t address, bool overlay) {
  InterpProgram *pg = Ainterp;
  if (pg->version >= 73) {
    Acseg_base = pg->cseg[pg->cur_seg];
    APgmPC = pg->cseg[0] + address;
    return;
  }
  uint32_t seg = address >> 16;
  // All overlays run in slot 16. Address 0x00120040 names segment 18, so overlay 2 is loaded and
  // control goes to slot 16 at offset 0x40, provided the returned size is greater than 0x40. A
  // size of 0 rejects every offset.
  if (overlay && seg >= 16) {
    if (pg->load_overlay) {
      // An overlay that could not be made resident (a damaged table entry,
      // a short read, code that fails the check) is never run, nor is an
      // entry behind its code.
      const uint32_t size = pg->load_overlay(static_cast<int>(seg - 16));
      if ((address & 0xFFFF) >= size) bad_code_address(seg);
    }
    seg = 16;
  }
  select_segment(seg);
  APgmPC = Acseg_base + (address & 0xFFFF);
}

int64_t saved_slot(uint8_t slot) {
  return slot == 1 ? Arca.savedIndex1 : slot == 2 ? Arca.savedIndex2 : Arca.savedIndex0;
}

namespace {
// An unsigned display integer of 1 to 16 digits whose bytes are all
// digits, in the 18-digit work length with the machine digits on and
// numeric validation off (the domain of the conversion's own short
// display load): its value as the conversion and A_cvt_long give it,
// read straight from the bytes. False: the conversion decides (a byte
// that is no digit, another kind or setting).
inline bool display_integer(const OperandRecord &r, const CvtInfo *cvt, int64_t *value) {
  // At most 16 digits cannot overflow 64 bits, and the size test keeps the loop inside the item.
  const int n = r.digits;
  if (!cobexec::fast::g_enabled || r.type != OP_NSU || n < 1 || n > 16 || r.size < n || r.scale != 0 ||
      work_length(cvt) != CVT_WORK_18 || !cobexec::arith::g_machine_digits || cobexec::numeric_validation())
    return false;
  const unsigned char *a = r.address;
  int64_t v = 0;
  for (int i = 0; i < n; ++i) {
    // The subtraction is unsigned, so a byte below '0' wraps to a huge number and the single test
    // against 9 rejects bytes on both sides of the digits.
    const unsigned d = static_cast<unsigned>(a[i]) - '0';
    if (d > 9) return false;
    v = v * 10 + d;
  }
  *value = v;
  return true;
}

// int(num(item)): the integer part of the item's value.
int64_t item_integer(OperandRecord &r) {
  const CvtInfo *cvt = running_cvt();
  if (int64_t v; display_integer(r, cvt, &v)) return v;
  // An item that cannot be converted counts as 0.
  if (A_op_to_num(&r, cvt) != 0) return 0;
  return A_cvt_long(&r, cvt);
}
}  // namespace

int64_t operand_integer(uint32_t n) {
  OperandRecord r;
  // (The common numeric descriptors decoded in line, as A_load_op does.)
  if (cobexec::inline_numeric_decode(&r, n)) {
    if (int64_t v; display_integer(r, running_cvt(), &v)) return v;
  } else {
    // A_load_op delivers through opPtr, which is pointed at the local record and then put back, so
    // the operand the interpreter is working on is not disturbed.
    OperandRecord *saved = opPtr;
    opPtr = &r;
    A_load_op(n);
    opPtr = saved;
  }
  return item_integer(r);
}

// With second set, the load runs with index2 in the place of index. Afterwards index has its
// former value and index2 is 0, so that subscript is used once.
void load_std(OperandRecord *r, uint32_t x, bool second) {
  if (second) {
    const int64_t first = Arca.index;
    Arca.index = Arca.index2;
    Arca.index2 = 0;
    AloadStd(r, static_cast<int>(x));
    Arca.index = first;
  } else {
    AloadStd(r, static_cast<int>(x));
  }
}

int32_t std_value32(uint32_t x, bool second) {
  OperandRecord r;
  load_std(&r, x, second);
  return static_cast<int32_t>(
      cobexec::load_value32(r.type, r.address, static_cast<int>(r.size), r.digits));
}

int64_t std_integer(uint32_t x) {
  OperandRecord r;
  load_std(&r, x, false);
  return item_integer(r);
}

// Moves left-justified: a longer source is cut on the right, a shorter one filled with blanks, so
// "ABC" into five bytes gives "ABC" and two blanks. A negative source size counts as empty,
// leaving all blanks.
void move_padded(const unsigned char *src, int64_t src_size, unsigned char *dst, int64_t dst_size) {
  if (src_size < 0) src_size = 0;
  if (dst_size <= 0) return;
  if (src_size < dst_size) {
    // Copied before the blanks are written: in overlapping fields the fill could otherwise wipe
    // out source bytes not yet moved.
    memmove(dst, src, static_cast<size_t>(src_size));
    memset(dst + src_size, ' ', static_cast<size_t>(dst_size - src_size));
  } else {
    memmove(dst, src, static_cast<size_t>(dst_size));
  }
}

// Flag 1 applies the first start and size in Arca to the source, flag 2 the second pair to the
// destination. The modified size replaces the item's own.
void move_ref_modified(uint32_t from, uint32_t to, int flags) {
  OperandRecord src, dst;
  load_std(&src, from, false);
  load_std(&dst, to, true);
  if (flags & 1) {
    src.address += Arca.refstart;
    src.size = Arca.refsize;
  }
  if (flags & 2) {
    dst.address += Arca.refstart2;
    dst.size = Arca.refsize2;
  }
  Arca.refmod = 0;
  move_padded(src.address, src.size, dst.address, dst.size);
}

// Stops at 10 to the 18th, the largest power of ten that fits 64 signed bits; zero or negative p
// gives 1.
int64_t power_of_ten(int p) {
  int64_t v = 1;
  for (int i = 0; i < p && i < 18; ++i) v *= 10;
  return v;
}

// Returns a byte offset: with element size 8, bias -1 and a subscript of 5 the result is 8 * (5 -
// 1) = 32.
int64_t SetDecIndex(uint32_t n, uint32_t element_size, int bias, uint8_t format) {
  const unsigned char *p = Aindirects[n];
  const int c = format & 0x1F;
  int64_t v = 0;
  bool negative = false;
  if (format & 0x80) {
    // Packed: c digits and a sign half-byte; an even count starts with a
    // pad half-byte.
    int nibble = (c & 1) ? 0 : 1;
    // After the loop, nibble points at the sign. Three digits in 12 3D start at half-byte 0 and
    // give -123; two digits in 01 2C skip the pad and give 12.
    for (int i = 0; i < c; ++i, ++nibble) {
      const unsigned char b = p[nibble / 2];
      v = v * 10 + ((nibble & 1) ? (b & 0x0F) : (b >> 4));
    }
    negative = (p[nibble / 2] & 0x0F) == 13;
  } else {
    for (int i = 0; i + 1 < c; ++i) v = v * 10 + (p[i] & 0x0F);
    if (c > 0) {
      int last = p[c - 1] & 0x0F;
      if (format & 0x20) last = nis_digit(p[c - 1], &negative);
      v = v * 10 + last;
    }
    // Here the length counts digits alone, so a separate sign is at p[c]; in display_subscript it
    // is the last byte within the length.
    if (format & 0x40) negative = (p[c] & 0x0F) == 13;
  }
  if (negative) v = -v;
  return static_cast<int64_t>(element_size) * (v + bias);
}

// Writes nothing to the destination: it compares the intended fill with the areas the caller
// passed and reports the first one that is too short.
void SafeFill(const unsigned char *destination, size_t size, uint32_t operand, uint32_t operand2) {
  const InterpProgram *pg = Ainterp;
  if (Atrace_level > 2) {
    eprintf("In SafeFill() -> operand: %u, operand2: %u - _operand: %u\n", operand, operand2,
            operand2 ? operand2 : operand);
    eputs("In SafeFill\n");
  }
  if (!pg->param) return;
  unsigned char *address;
  int64_t passed;
  for (int k = 0; k < 255; ++k) {
    if (pg->param(k, &address, &passed) != 1) return;
    // A null first parameter ends the check, while a null later one is skipped.
    if (!address) {
      if (k == 0) return;
      continue;
    }
    if (Atrace_level > 2)
      eprintf("\tdest = 0x%p, size = %d, GET_PARAM_INFO(%d)->addr = 0x%p, GET_PARAM_INFO(%d)->size = %d\n",
              static_cast<const void *>(destination), static_cast<int>(size), k + 1,
              static_cast<void *>(address), k + 1, static_cast<int>(passed));
    // Looks at the room left from the destination to the end of the passed area. With 20 bytes
    // passed, a fill of 10 from offset 15 has 5 left and is reported.
    if (destination >= address && destination < address + passed &&
        static_cast<size_t>(address + passed - destination) < size) {
      char item[16], op[16], text[A_MESSAGE_BUFFER];
      snprintf(item, sizeof item, "%d", k + 1);
      snprintf(op, sizeof op, "%d", static_cast<int>(operand2 ? operand2 : operand));
      cobexec::fill_message(text,
                            message_get(2055, 0,
                                        "Size mismatch on LINKAGE item or record (#%1), PROCEDURE DIVISION Operand "
                                        "(#%2)\n"),
                            item, op);
      call_error_procedures_2551("%s", text);
      return;
    }
  }
}

// a is the longer field, with common + tail bytes; b is treated as if blanks followed it. Thus
// "ABC" against "AB" gives 1, and "AB " against "AB" gives 0.
int compare_padded(const unsigned char *a, const unsigned char *b, size_t common, size_t tail) {
  const int c = memcmp(a, b, common);
  if (c) return c > 0 ? 1 : -1;
  for (size_t i = 0; i < tail; ++i)
    if (a[common + i] != ' ') return a[common + i] > ' ' ? 1 : -1;
  return 0;
}

// Works from the last digit, keeping each upper half-byte: "129" becomes "130". A 9 turns to 0 and
// carries on; all nines wrap to zeros.
void increment_unsigned_decimal(unsigned char *p, int count) {
  for (int i = count - 1; i >= 0; --i) {
    const int d = p[i] & 0x0F;
    if (d < 9) {
      p[i] = static_cast<unsigned char>((p[i] & 0xF0) | (d + 1));
      return;
    }
    p[i] = static_cast<unsigned char>(p[i] & 0xF0);
  }
}

// A 0 turns to 9 and borrows from the digit before it, so "130" becomes "129".
void decrement_unsigned_decimal(unsigned char *p, int count) {
  for (int i = count - 1; i >= 0; --i) {
    const int d = p[i] & 0x0F;
    if (d > 0) {
      p[i] = static_cast<unsigned char>((p[i] & 0xF0) | (d - 1));
      return;
    }
    p[i] = static_cast<unsigned char>((p[i] & 0xF0) | 9);
  }
  // All digits were 0: the unsigned form of -1 is 1.
  if (count > 0) AsetUnsDecOne(p, count, p[0] & 0xF0);
}

// Both numbers are big-endian, and dst is extra bytes longer. The low count bytes are added first,
// then the carry runs up through the rest; a carry out of the top byte is dropped.
void add_binary_unequal(unsigned char *dst, int extra, const unsigned char *src, int count,
                        bool signed_source) {
  unsigned carry = 0;
  for (int i = count - 1; i >= 0; --i) {
    const unsigned sum = dst[extra + i] + src[i] + carry;
    dst[extra + i] = static_cast<unsigned char>(sum);
    carry = sum >> 8;
  }
  // A negative source is widened with 0xFF bytes. Adding signed FF to 00 01 gives 00 00; without
  // the extension it would give 01 00.
  const unsigned extension = signed_source && count > 0 && (src[0] & 0x80) ? 0xFF : 0;
  for (int i = extra - 1; i >= 0; --i) {
    const unsigned sum = dst[i] + extension + carry;
    dst[i] = static_cast<unsigned char>(sum);
    carry = sum >> 8;
  }
}

}  // namespace cobexec::interp

using namespace cobexec::interp;

extern "C" {

// zone must have a zero low half-byte, since 1 is added to it for the last digit: zone 0x30 and
// length 3 give "001".
COBEXEC_API void AsetUnsDecOne(unsigned char *buffer, int length, int zone) {
  if (length <= 0) return;
  memset(buffer, zone, static_cast<size_t>(length - 1));
  buffer[length - 1] = static_cast<unsigned char>(zone + 1);
}

void Aindex_out_of_bounds(long index, long bound) {
  // A debugger that takes messages gets the short text in place of the full report with bound and
  // index.
  if (Adebugger_takes_messages()) {
    Adebugger_report(834, "Index out of bounds", 1, 'e', 1);
    return;
  }
  char b[24], i[24];
  snprintf(b, sizeof b, "%ld", bound);
  snprintf(i, sizeof i, "%ld", index);
  char line[A_MESSAGE_BUFFER];
  msprintf(line, message_get(835, 0, "Index out of bounds, upper bound = %1, index = %2\n"), 2, b, i);
  call_error_procedures_2551("%s", line);
}

// Sums element size times (subscript - 1) over the dimensions: sizes 40 and 4 with subscripts 3
// and 2 give 80 + 4 = 84. The descriptors follow in the code stream, and their layout depends on
// flag bits, so each byte must be consumed in this order.
int64_t AmultiIndex(int count_and_flags) {
  const InterpProgram *pg = Ainterp;
  const unsigned char *pc = APgmPC;
  int64_t offset = 0;
  const int dims = count_and_flags & 0x1F;
  for (int d = 0; d < dims; ++d) {
    const uint8_t flags = *pc++;
    int64_t size;
    if (flags & 0x04) {
      size = be32(pc);
      pc += 4;
    } else {
      size = be16(pc);
      pc += 2;
    }
    const uint16_t f = be16(pc);
    pc += 2;
    // Read whenever a base is selected, even for a literal subscript, to keep the stream in step.
    const uint8_t selector = (flags & 0x18) ? *pc++ : 0;
    int64_t value;
    if (flags & 0x40) {
      value = f;
    } else {
      const unsigned char *base = Adseg0;
      if (flags & 0x08) {
        // Older programs have a separate base for each data segment; from version 73 on, segments
        // are 64K steps within one area.
        base = pg->version < 73 ? pg->dseg[selector] : pg->dseg[0] + selector * 65536;
      } else if (flags & 0x10) {
        const int ordinal =
            pg->version >= 52 && pg->param_ordinal ? pg->param_ordinal(selector) : selector;
        unsigned char *address = nullptr;
        int64_t passed = 0;
        // A program without parameter lookup, a failed lookup and a null address all count as not
        // passed.
        if (!pg->param || pg->param(ordinal, &address, &passed) != 1 || !address) {
          call_error_procedures_2551(
              "%s", message_get(836, 0, "Use of a LINKAGE data item not passed by the caller\n"));
          APgmPC = const_cast<unsigned char *>(pc);
          return 0;
        }
        base = address;
      }
      const unsigned char *p = base + f;
      // The 0x20 form is in the machine's own byte order and copied because it may be unaligned.
      // The binary forms below are big-endian, two bytes unsigned or four signed; display takes
      // one more format byte from the stream.
      if (flags & 0x20) {
        int32_t v;
        memcpy(&v, p, 4);
        value = v;
      } else if (flags & 0x01) {
        value = be16(p);
      } else if (flags & 0x02) {
        value = static_cast<int32_t>(be32(p));
      } else {
        value = display_subscript(p, *pc++);
      }
    }
    offset += size * (value - 1);
  }
  // A signed constant displacement follows the last dimension when this bit is set.
  if (count_and_flags & 0x20) {
    offset += static_cast<int32_t>(be32(pc));
    pc += 4;
  }
  APgmPC = const_cast<unsigned char *>(pc);
  return offset;
}

// Bit 0x8000 marks a literal in the low 15 bits, so 0x8003 means 3; otherwise the value is an
// operand number. Start 3 and length 4 with an element size of 2 give refstart 4 and refsize 8.
void refMod(int start, int length) {
  const int64_t s = (start & 0x8000) ? (start & 0x7FFF) : operand_integer(static_cast<uint32_t>(start));
  const int64_t l =
      (length & 0x8000) ? (length & 0x7FFF) : operand_integer(static_cast<uint32_t>(length));
  // Positions count from 1 and offsets from 0; a start below 1 is treated as the first position.
  int64_t start0 = s - 1;
  if (start0 < 0) start0 = 0;
  const int64_t size = l > 0 ? l : 0;
  Arca.refstart = static_cast<int32_t>(start0 * Arca.elemsize);
  Arca.refsize = static_cast<int32_t>(size * Arca.elemsize);
  // The element size applies to this one modifier; the next counts in bytes unless it is set
  // again.
  Arca.elemsize = 1;
  Arca.refmod = 1;
}

void refModI(int start, int length, int flags) {
  // The start is loaded first, using index2 and preserving index, which the length's load then
  // needs.
  if (!(flags & 0x40)) start = std_value32(static_cast<uint32_t>(start), true);
  if (!(flags & 0x20)) length = std_value32(static_cast<uint32_t>(length), false);
  // Both subscripts belonged to start and length and must not carry over to a later operand.
  Arca.index = Arca.index2 = 0;
  int64_t start0 = static_cast<int64_t>(start) - 1;
  if (start0 < 0) start0 = 0;
  int64_t len = length;
  // With 0x10 the length argument is an end position: start 3 and end 7 give 7 - 2 = 5.
  if (flags & 0x10) len -= start0;
  if (len < 0) len = 0;
  const int m = flags & 0x0F;
  if (m > 1) {
    start0 *= m;
    len *= m;
  }
  // The second pair is the one move_ref_modified applies to its destination, so both operands of a
  // move can be modified.
  if (flags & 0x80) {
    Arca.refstart2 = static_cast<int32_t>(start0);
    Arca.refsize2 = static_cast<int32_t>(len);
  } else {
    Arca.refstart = static_cast<int32_t>(start0);
    Arca.refsize = static_cast<int32_t>(len);
  }
  Arca.refmod = 1;
}

}  // extern "C"
