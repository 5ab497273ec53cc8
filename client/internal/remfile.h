// The remote OS-file operations: what the descriptor, stream, name and
// cache parts share, and the slot functions registration installs.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <string>

#include "client/include/remclnt/remclnt.h"
#include "kelmo/fileops.h"

namespace remclnt {

// System errno of a reply shorter than its layout.
constexpr int kShortReply = 104;

// The busy mark for one request, freed on every way out.
class Busy {
 public:
  explicit Busy(int code) : held_(cl_set_busy(code) != 0) {}
  ~Busy() { release(); }
  Busy(const Busy &) = delete;
  Busy &operator=(const Busy &) = delete;
  bool held() const { return held_; }
  void release() {
    if (held_) cl_clear_busy();
    held_ = false;
  }

 private:
  bool held_;
};

// The connection a remote name designates, its path in *path (pointing
// into *spec, which the caller frees with free_protocol); null when the
// name is not kind 1 or no connection can be had (error words set).
ServerConnection *connection_for(const char *name, ServerSpec **spec);

// Reply of fewer bytes than its layout: system errno 104.
void short_reply();

// Trace level of the client (A_TRACE).
bool tracing();

// The cache of read-only remote files. Given the open entry's connection
// and the cache name the server sent, copies or finds the file and
// answers its operating-system descriptor, or -1 (the file stays remote).
// (Not a layer descriptor: the support library is inside its own open
// while the slot runs.)
// read and rewind reach the remote file of the entry.
struct CacheSource {
  const char *host;
  int port;
  const char *cache_name;
  long (*read)(int rd, void *buffer, long length);
  void (*rewind)(int rd);
  int rd;
};
int cache_open(const CacheSource &source);
// The cache directory the settings give (checked and made), or "".
std::string cache_directory();
// True for a name of at most 200 letters, digits, "_", "-" and "."
// other than "." and "..".
bool safe_cache_name(const char *name);
// Removes the oldest files of host and port in directory until the sum of
// their sizes is below limit (one trace line per step).
void trim_cache(const std::string &directory, const char *host, int port, unsigned long limit);

// The slots.
int rf_is_remote(const char *name);
const char *rf_localize(const char *name);
int rf_open(const char *name, int flags);
long rf_read(int rd, void *buffer, long length);
long rf_write(int rd, const void *buffer, long length);
long rf_size(int rd);
long rf_seek(int rd, long offset, int origin);
long long rf_seek_large(int rd, long long offset, int origin);
int rf_lock(int rd, long offset, long length, int mode);
int rf_close(int rd);
void *rf_fopen(const char *name, const char *mode, int remote_allowed);
int rf_fclose(void *rs);
long rf_fwrite(const void *buffer, long size, long count, void *rs);
long rf_fread(void *buffer, long size, long count, void *rs);
int rf_fseek(void *rs, long offset, int origin);
long rf_ftell(void *rs);
int rf_fflush(void *rs);
void *rf_fdopen(int rd, const char *mode);
char *rf_fgets(char *buffer, int size, void *rs);
int rf_ftruncate(void *rs, long length);
int rf_fcontrol(void *rs, int option, int *value);
int rf_fprintf(void *rs, const char *format, va_list args);
void *rf_freopen(const char *name, const char *mode, void *current);
int rf_isatty(int descriptor);
int rf_unlink(const char *name);
int rf_fileinfo(const char *name, unsigned char *record16);
void *rf_opendir(const char *pattern, const char *directory);
void rf_readdir(void *dv, char *name, int size, unsigned char *info36);
void rf_closedir(void *dv);
void rf_error_output_redirected();
void rf_configuration_loaded();
int rf_remove_or_makedir(int remove, const char *directory);
int rf_ping(const char *host, int port, unsigned char *result8, void *buffer, void *length);

// The operating-system descriptor of a cached entry (-1 while remote or
// free).
int rf_local_descriptor(int rd);
// The server handle and connection of a remote entry (false while local).
bool rf_remote_handle(int rd, unsigned char *handle, ServerConnection **conn);
// Converts the 33-byte wire entry into the local 36-byte record.
void rf_wire_entry(const unsigned char *wire33, unsigned char *info36);

}  // namespace remclnt
