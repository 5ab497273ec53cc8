// vexel-standin: connection information for the extended call: open
// files (37, 78), file users (38) and locks (39), connections (69) and
// snapshots (9), users (71) and file regions (77). Entries are in the connection's order; README.md gives
// their layouts.
#ifndef PLATFORM_VEXELSRV_CONNINFO_H
#define PLATFORM_VEXELSRV_CONNINFO_H

#include <cstdint>
#include <string>
#include <vector>

namespace vexelsrv {

class Store;

// The connections and their users, from the logon to the end.
void conn_register(int conn, const std::string &user);
void conn_unregister(int conn);
std::string conn_user(int conn);

// Each answer fills out with as many entries as room bytes hold and the
// whole count in count; 153 when they do not all fit. File users are
// packed (task number, file number, the user id with its zero, padded to
// 4 bytes); the other entries have fixed widths.
int open_files_answer(Store &st, const std::string &dir, int conn, bool xtd, size_t room,
                      bool big, std::vector<unsigned char> &out, int32_t &count);
int file_users_answer(Store &st, const std::string &path, size_t room, bool big,
                      std::vector<unsigned char> &out, int32_t &count);
int file_locks_answer(Store &st, const std::string &path, size_t room, bool big,
                      std::vector<unsigned char> &out, int32_t &count);
int conn_info_answer(Store &st, int version, size_t room, bool big, std::vector<unsigned char> &out,
                     int32_t &count);
// Snapshot actions 24 (the number of connections) and 26 (one connection
// by its owner number: desc, or the caller's); others 454.
int snapshot_answer(Store &st, int conn, int action, const std::string &desc, bool big,
                    std::vector<unsigned char> &out);
// USERINFOX: entries of width bytes (240 or 248, else 749) for task (0:
// every connection; an unknown task 26); size gets the bytes they need,
// 153 (and no entries) when room is less.
int user_info_answer(Store &st, int task, int32_t width, size_t room, bool big,
                     std::vector<unsigned char> &out, int32_t &size);
// GetFileRegions: one region, offset 0 and the data file's size at path;
// 153 when room holds no region. size gets the regions' bytes.
int file_regions_answer(const std::string &path, size_t room, bool big, std::vector<unsigned char> &out,
                        int32_t &size);

}  // namespace vexelsrv

#endif
