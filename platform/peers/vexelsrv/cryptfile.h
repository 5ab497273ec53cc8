// vexel-standin's enciphered data files: an SQLite file layer over the
// write-ahead-log layer (walbuf.h). A data file created while its
// connection had chosen one of the server's file keys keeps every byte of
// its database and of its log enciphered, behind a plain head of its own
// that names the key by number; it opens only on a server that holds that
// key. Any other file passes through as it is.
#ifndef PLATFORM_VEXELSRV_CRYPTFILE_H
#define PLATFORM_VEXELSRV_CRYPTFILE_H

#include <cstdint>
#include <string>

namespace vexelsrv {

// Loads the server's file keys from path: one line each, the key's number
// (decimal, 0 to 4294967295) and the key (32 to 128 hex digits, 16 to 64
// bytes); blank lines and lines starting with '#' are skipped. False with
// a message naming the file and the line (never a key) when the file cannot
// be read or a line is not of that form.
bool crypt_load_keys(const std::string &path, std::string &err);

// Whether keys were loaded (advanced encryption configured), and whether
// the key of that number is one of them.
bool crypt_enabled();
bool crypt_has_key(uint32_t number);

// The layer's name for sqlite3_open_v2 (registered at the first call);
// null when it could not be registered.
const char *crypt_vfs();

// The key the data files this thread creates next are enciphered with
// (kPlain: none), until it is set again.
constexpr int64_t kPlain = -1;
void crypt_set_create_key(int64_t number);

// Whether this thread's last open of a data file failed because the file
// is enciphered under a key this server does not hold (or holds with other
// bytes); asking clears it.
bool crypt_refused();

}  // namespace vexelsrv

#endif
