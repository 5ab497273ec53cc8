// vexel-standin's transaction log for replication: the operations on
// files marked replicated (header value 24), each change with its header,
// key, images and payload, at positions (log number 1, offsets from 0)
// with time stamps in seconds since 1970; and the reader's side of the
// extended call that serves it to a replication client.
#ifndef PLATFORM_VEXELSRV_REPLOG_H
#define PLATFORM_VEXELSRV_REPLOG_H

#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "store.h"

namespace vexelsrv {

// The definition-block kind under which a data file keeps its header
// value 24 (the replication flag) in the store's meta rows.
constexpr int kReplFlagKind = 24024;

struct LogChange {
  int64_t tranno = 0, tstamp = 0;
  int32_t logser = 0;
  uint32_t logpos = 0, fileid = 0, oldrln = 0, reclen = 0;
  int32_t oldkln = 0, keylen = 0;
  uint8_t opcode = 0, flags = 0, keyno = 0, flags2 = 0;
  Bytes var;
  uint32_t size() const { return 4 + (uint32_t)var.size() + 60; }  // as a batch entry
};

// The server's one log, shared by its connections.
class ReplLog {
 public:
  // Appends one committed group, giving each change its position and time.
  void append(std::vector<LogChange> &group);
  int64_t next_tranno();
  // The id of a data file (by its path) and the name its clients use.
  uint32_t file_id(const std::string &path, const std::string &name);
  std::string file_name(uint32_t id);
  std::string name_of_path(const std::string &path);
  // Index of the first change at or after the position / time / of the
  // transaction (its begin), or the end.
  size_t seek_pos(int32_t lognum, uint32_t off);
  size_t seek_time(int64_t t);
  size_t seek_tran(int64_t tranno, bool &found);
  // The change at index i, waiting up to ms for it; false on time-out.
  bool get(size_t i, LogChange &out, int ms);
  // The offset after the last change.
  uint32_t end_offset();
  // The minimum log an agent instance still needs; the lowest of them
  // bounds where a reader may position (0: none kept).
  void keep_min_log(const std::string &inst, int32_t lognum);
  int32_t min_log();

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<LogChange> log_;
  uint32_t next_off_ = 0;
  int64_t tran_ = 0;
  std::map<std::string, uint32_t> ids_;
  std::map<uint32_t, std::string> names_;
  std::map<std::string, int32_t> min_logs_;
};

ReplLog &repl_log();

// One connection's side: the changes of its running transaction and its
// reader position.
class ReplSession {
 public:
  ReplSession(const bool &big, Store *store) : big_(big), store_(store) {}
  void logon(const Bytes &logblk);  // the user profile of the logon block
  // A data file opened or created under a client's name.
  void opened(const DataFile &f, const std::string &name);
  bool replicated(DataFile &f);
  void note_record(DataFile &f, uint8_t op, const Bytes &oldimg, const Bytes &newimg);
  void note_delete_set(DataFile &f);
  // A set that has just been marked replicated: its creation, so that a
  // target makes it too.
  void note_create_set(DataFile &f);
  void note_create_data(DataFile &f);  // a data file without indexes: 30
  // The other logged file operations of a flagged file, each with its
  // payload; id is the file's id from before the operation (a rename
  // moves the file's path).
  void note_resource(DataFile &f, uint8_t op, const Bytes &res);
  void note_delete_data(DataFile &f);
  void note_add_indexes(DataFile &f, const Bytes &packed);
  void note_drop_index(DataFile &f, int relkey, const std::string &data_name);
  void note_rename(DataFile &f, uint32_t id, const Bytes &packed, const std::string &dext, const std::string &iext);
  void note_identity(DataFile &f, int md, int32_t lg, int32_t sz, int32_t hw, const Bytes &in);
  // A set truncated under the name given (15), and a finished copy whose
  // source is a replicated set (35, the request's plain form).
  void note_truncate(DataFile &f, const std::string &name);
  void note_copy(int conn, const std::string &source, const Bytes &payload);
  uint32_t id_of(DataFile &f);
  void begin() { in_tran_ = true; }
  void commit();
  void abort() {
    pending_.clear();
    in_tran_ = false;
  }
  // The extended call (9899) for the sub-function in md: false when it is
  // not one of the reader's.
  bool xcall(int16_t md, int32_t fl32, int32_t lg, int32_t sz, int32_t lg2, const Bytes &in, int16_t &err,
             int32_t &qblg, int32_t &qblg2, int32_t &qbsz, Bytes &out);

 private:
  const bool &big_;
  Store *store_;
  int32_t profile_ = 0;
  bool in_tran_ = false;
  std::vector<LogChange> pending_;
  size_t next_ = 0;  // index of the next change to read
  // The file filter: patterns a file's name must match (none: any), and
  // patterns ("!" first) that exclude it.
  std::vector<std::string> take_, drop_;
  bool passes(const std::string &name) const;
  bool passes(const LogChange &c) const;
  // The change at next_ or after it that passes the filter (waiting up to ms).
  bool next_passing(LogChange &c, int ms);
  void set_filter(const std::string &text);
  void put32(unsigned char *p, uint32_t v) const;
  uint32_t get32(const unsigned char *p) const;
  void put_entry(Bytes &out, const LogChange &c, bool with_length) const;
  void record(LogChange c);
  // Records a file operation's payload (a block of the library's packers, freed here).
  void note_op(uint32_t id, uint8_t op, char *payload, int32_t len);
};

}  // namespace vexelsrv

#endif
