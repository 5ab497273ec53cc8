// The library's configuration variables and the values it reads from them.
#include "kelmo/config.h"
#include "kelmo/filelimits.h"
#include "platform/linked/keldra/internal/kfile.h"

namespace keldra {
namespace {

short to_word(AHandle value, long number) {
  if (!value || number < 0) return 0;
  return static_cast<short>(number > 32767 ? 32767 : number);
}

// The limits live in the support library's words, which the runtime's file
// layer reads too; setting a variable sets its word, unsetting clears it.
void *set_max_files(const char *, AHandle value, long number, int) {
  f_maxfiles = to_word(value, number);
  return nullptr;
}
void *set_max_locks(const char *, AHandle value, long number, int) {
  f_maxlocks = to_word(value, number);
  return nullptr;
}
void *set_locks_per_file(const char *, AHandle value, long number, int) {
  f_locks_per_file = to_word(value, number);
  return nullptr;
}

const ACVarDef kVariables[] = {
    {"K_BUFFERS", AC_LONG, 256, nullptr, 0, nullptr, 0},
    {"K_VERSION", AC_SHORT, 5, nullptr, 0, nullptr, 0},
    {"K_OPEN_STRICT", AC_BOOL, 0, nullptr, 0, nullptr, 0},
    {"COMPRESS_FACTOR", AC_SHORT, 70, nullptr, 0, nullptr, 0},
    {"MAX_FILES", AC_SHORT, 128, nullptr, 0, set_max_files, 0},
    {"MAX_LOCKS", AC_SHORT, 4096, nullptr, 0, set_max_locks, 0},
    {"LOCKS_PER_FILE", AC_SHORT, 1024, nullptr, 0, set_locks_per_file, 0},
    // Read by the runtime by name: the lock-method bits and the sequential
    // buffer size. (The shortest line-sequential record, MIN_REC_SIZE, is
    // the screen manager's setting: a second definition here could only
    // disagree with it, and the first made would win.)
    {"V_LOCK_METHOD", AC_LONG, 0, nullptr, 0, nullptr, 0},
    {"A_SEQ_DEFAULT_BLOCK_SIZE", AC_LONG, 4096, nullptr, 0, nullptr, 0},
    // The largest size of one data segment of the files made from now on (0:
    // the largest that 32-bit positions allow); a file outgrowing it goes on
    // in its next data segment.
    {"K_SEGMENT_SIZE", AC_LONG, 0, nullptr, 0, nullptr, 0},
    {"LOG_BUFFER_SIZE", AC_SHORT, 0, nullptr, 0, nullptr, 0},
    {"LOG_DIR", AC_STRING256, AC_TEXT(""), nullptr, 0, nullptr, 0},
    {"LOG_FILE", AC_STRING256, AC_TEXT(""), nullptr, 0, nullptr, 0},
    {"LOGGING", AC_BOOL, 0, nullptr, 0, nullptr, 0},
    {"LOG_ENCRYPTION", AC_BOOL, 0, nullptr, 0, nullptr, 0},
    {"LOG_DEVICE", AC_BOOL, 0, nullptr, 0, nullptr, 0},
};

bool defined(const char *name) { return ACGetType(name, 0) != 0; }

uint32_t g_test_segment_size = 0;
constexpr long kMinSegmentSize = 8192;

}  // namespace

Settings settings() {
  Settings s;
  if (defined("K_BUFFERS")) s.buffers = ACGetValueLong("K_BUFFERS", 0);
  if (defined("K_VERSION")) s.version = ACGetValueShort("K_VERSION", 0);
  if (defined("K_OPEN_STRICT")) s.strict = ACGetValueBool("K_OPEN_STRICT", 0) != 0;
  if (defined("COMPRESS_FACTOR")) s.compress_factor = ACGetValueShort("COMPRESS_FACTOR", 0);
  if (f_maxfiles > 0) s.max_files = f_maxfiles;
  if (f_maxlocks > 0) s.max_locks = f_maxlocks;
  if (f_locks_per_file > 0) s.locks_per_file = f_locks_per_file;
  if (s.buffers < 16) s.buffers = 16;
  if (s.buffers > 1 << 20) s.buffers = 1 << 20;
  return s;
}

long seq_default_block() {
  if (!defined("A_SEQ_DEFAULT_BLOCK_SIZE")) return 4096;
  long v = ACGetValueLong("A_SEQ_DEFAULT_BLOCK_SIZE", 0);
  return v < 0 ? 0 : (v > (1L << 24) ? 1L << 24 : v);
}

void set_segment_size_for_tests(uint32_t size) { g_test_segment_size = size; }

// Positions are 32-bit: a data segment stays below 2 GiB.
uint32_t segment_size_for_make() {
  if (g_test_segment_size) return g_test_segment_size;
  constexpr long kLargest = 0x7FFFFE00L;
  long v = defined("K_SEGMENT_SIZE") ? ACGetValueLong("K_SEGMENT_SIZE", 0) : 0;
  if (v <= 0 || v > kLargest) return static_cast<uint32_t>(kLargest);
  // Room for the segment header, the description area and one largest
  // record; positions stay on 512-byte units.
  if (v < kMinSegmentSize) v = kMinSegmentSize;
  return static_cast<uint32_t>(v & ~511L);
}

}  // namespace keldra

extern "C" {

KELDRA_API void k5_init_cfg(void) {
  ACDefineVariables(keldra::kVariables, static_cast<int>(sizeof keldra::kVariables / sizeof keldra::kVariables[0]), 0);
}

}  // extern "C"
