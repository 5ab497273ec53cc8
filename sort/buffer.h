// The file buffer pool: one process-wide cache of 4 KB blocks through which
// the engine reads and writes its temporary files and the national
// line-sequential files, addressed by descriptor and byte offset, with LRU
// reuse, write-back in block order and read-ahead shared among the places
// of the files that are read sequentially.
#pragma once

#include <cstdint>

namespace zaksort {

constexpr int64_t kPoolBlockSize = 4096;

// mode 0: read only; 1: read and write, created or cut to 0; 2: read and
// write, created when missing. -1 for another mode or a failed open.
int pool_open(const char *path, int mode);
// Writes back and releases the file's buffers and closes it.
bool pool_close(int fd);
// Bytes transferred, or -1; a read stops short at the end of the file.
int64_t pool_read(int fd, void *buffer, int64_t count, int64_t offset);
int64_t pool_write(int fd, const void *buffer, int64_t count, int64_t offset);
// The same at the file's position, which advances by what was transferred.
int64_t pool_read_next(int fd, void *buffer, int64_t count);
int64_t pool_write_next(int fd, const void *buffer, int64_t count);
// whence 0 from the start, 1 from the position; the new position or -1.
int64_t pool_seek(int fd, int64_t offset, int whence);
// How many places of the file are read at once.
void set_file_regions(int fd, uint32_t count);
void set_read_ahead(int fd, bool on);
bool pool_flush(int fd);
void pool_shutdown();
void report_read_ahead();

// The pool's figures, for the trace and the tests (0 before the set-up).
struct PoolFigures {
  int max_buffers;  // M
  int modulus;      // P
  int depth;        // D
  int allocated;    // buffers in the list
  int open_files;
};
PoolFigures pool_figures();

}  // namespace zaksort
