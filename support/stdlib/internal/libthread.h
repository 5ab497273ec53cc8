// The library's per-thread record: the name buffer of the name normaliser,
// a code word, one owned block and the status words.
#pragma once

#include <stdint.h>

namespace kelmo {

struct StdlibThreadData {
  char name[64];  // name normaliser's result buffer; its first 61 bytes are used
  int code;       // read by the character-set code; 12 when a thread has no record
  void *owned;    // a block owned by the record, freed with it (may be null)
  // Status words.
  int64_t return_code;  // RETURN-CODE, 64-bit in every build
  short call_err;
  long r_recno;
  char *f_errmsg;
  long f_int2_errno;
  long f_int_errno;
  void *f_extra_info;
  short f_upgrade_rlock;
  short f_no_lock;
  short f_log_errno;
  short f_errno;
  short afr;
  int main_argc;
  char **main_argv;
};

// The record once made (null before, and after it is freed or the key is
// deleted). The library runs on one system thread, so the key's one cell
// holds this same record all that time.
extern StdlibThreadData *g_thread_record;

// The calling thread's record, made on first use; when it cannot be made,
// a process-wide fallback record, so that a status-word accessor always has
// a word to return.
StdlibThreadData *make_thread_data_or_fallback();

// The status-word accessors run around every file statement: the record
// already made is answered in line, without the key's lookup.
inline StdlibThreadData *thread_data_or_fallback() {
  StdlibThreadData *td = g_thread_record;
  return td ? td : make_thread_data_or_fallback();
}

// The code word of the calling thread (12 without a record).
int thread_code();

}  // namespace kelmo
