// Byte-stream files: the CBL_ routines through which COBOL programs read
// and write operating-system files by offset and count, outside the file
// systems. They are direct routines (STDDIRECT): every argument comes by
// reference as a machine word, a missing one as null.
//
// Offsets are 8-byte and counts 4-byte big-endian binary items; the handle
// is the descriptor number as a 4-byte native integer (in items that need
// not be aligned). Every routine
// returns 0 or 0x3900 + the "74"-set status of the failure's condition
// (14683 "91", 14622 "30", 14682 "90", ...).
#pragma once

#include <stdint.h>
#include <sys/types.h>

extern "C" {
long cbl_open_file(const char *name, const unsigned char *access, const unsigned char *deny,
                   const unsigned char *device, int32_t *handle);
long cbl_create_file(const char *name, const unsigned char *access, const unsigned char *deny,
                     const unsigned char *device, int32_t *handle);
// flags 0 reads count bytes at offset into buffer; flags 128 stores the
// file's size into the offset argument.
long cbl_read_file(const int32_t *handle, unsigned char *offset, const unsigned char *count,
                   const unsigned char *flags, unsigned char *buffer);
long cbl_write_file(const int32_t *handle, const unsigned char *offset, const unsigned char *count,
                    const unsigned char *flags, const unsigned char *buffer);
long cbl_flush_file(const int32_t *handle);
long cbl_close_file(const int32_t *handle);
// Record locks are not supported: always 14682.
long cbl_get_rec_lock(void);
long cbl_free_rec_lock(void);
long cbl_test_rec_lock(void);
// Bit 0 traces calls and results, bit 1 the system calls with hex dumps;
// name (or null) is the trace file, opened for appending. Returns the
// previous flags.
int cbl_bytestream_set_trace(const char *name, int flags);
// Closes every open byte-stream file and the trace; at the end of the run.
int cbl_bytestream_exit(void);
}

namespace cobexec::bytestream {
// The positioned calls the block cache makes, replaceable by tests to make
// them fail. Results and errno as the system calls'.
struct SystemCalls {
  ssize_t (*pread)(int fd, void *buffer, size_t count, int64_t offset);
  ssize_t (*pwrite)(int fd, const void *buffer, size_t count, int64_t offset);
  int64_t (*lseek)(int fd, int64_t offset, int whence);
};
SystemCalls &system_calls();
}  // namespace cobexec::bytestream
