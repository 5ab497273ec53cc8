// Message logs: the writers of log lines, the message buffer over a writer,
// the registry of buffers by thread, and the internal-error reports.
#pragma once

#include <stdarg.h>
#include <stdio.h>

namespace vxsql {

// A writer of log lines to a C stream (standard output by default).
class zm_sql_msg_io_t {
 public:
  zm_sql_msg_io_t();
  explicit zm_sql_msg_io_t(int *status);  // opens sql_server.log for appending
  virtual ~zm_sql_msg_io_t();
  zm_sql_msg_io_t(const zm_sql_msg_io_t &) = delete;
  zm_sql_msg_io_t &operator=(const zm_sql_msg_io_t &) = delete;
  virtual int set_msg_log_file(const char *name, int with_id);
  virtual int log_file_write(const char *text, int length);
  virtual int get_prefix(char *out, int *length);
  virtual int set_prefix(int date_flag, int id_flag, const char *text);
  virtual FILE *get_log_file_hdl();
  virtual int log_file_read();

 protected:
  FILE *file_;
  int date_flag_ = 0;
  int id_flag_ = 0;
  char prefix_[256] = {};
};

// Writes to standard output with no prefix.
class tools_sql_msg_io_t : public zm_sql_msg_io_t {
 public:
  tools_sql_msg_io_t() = default;
  ~tools_sql_msg_io_t() override;
  int get_prefix(char *out, int *length) override;
  virtual int get_buf_size();
};

// A message buffer that owns its writer; its level comes from TPELOGLEVEL.
class zm_sql_msg_buf_t {
 public:
  explicit zm_sql_msg_buf_t(zm_sql_msg_io_t *writer);
  ~zm_sql_msg_buf_t();
  zm_sql_msg_buf_t(const zm_sql_msg_buf_t &) = delete;
  zm_sql_msg_buf_t &operator=(const zm_sql_msg_buf_t &) = delete;
  int vlog_msg(int level, const char *format, va_list args);
  int log_msg(int level, const char *format, ...) __attribute__((format(printf, 3, 4)));
  int log_msg_string(int level, const char *text);
  int flush_msg() { return 0; }
  int level() const { return level_; }
  zm_sql_msg_io_t *writer() { return writer_; }

 private:
  zm_sql_msg_io_t *writer_;
  int level_;
};

constexpr int kMsgBufSlots = 202;
int register_sql_msg_buf_hdls(zm_sql_msg_buf_t *buffer, unsigned long key);
int get_sql_msg_buf_hdl(zm_sql_msg_buf_t **out);
int destroy_sql_msg_buf();
// Frees the slot registered under `key` (-20000 when none).
int destroy_sql_msg_buf_key(unsigned long key);
// Frees the slot that holds `buffer` (-20000 when none): an owner of
// several buffers under one key releases its own.
int release_sql_msg_buf(const zm_sql_msg_buf_t *buffer);
// The registry key of the calling thread.
unsigned long msg_buf_key();

int vtpe_errlog_mesg(int level, const char *format, va_list args);
const char *manager_name(int manager);
void print(int code);
void warn(int manager, const char *name, const char *detail);
void panic(int manager, const char *name, const char *detail);
void log_panic_err(int manager, const char *name, const char *detail, int code);
void remove_dboption(char *options, const char *name);
void conv_to_upper(char *text);
void obfs(char *text);
void unobfs(char *text);
}
