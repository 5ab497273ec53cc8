// Message logs: writers, message buffers, the per-thread registry and the
// error log that every part of the library writes through.
#include "sqlclient/internal/msg_log.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <atomic>

#include "sqlclient/internal/os_layer.h"
#include "sqlclient/internal/settings.h"
#include "vxsql/sqlbase.h"

namespace vxsql {
namespace {

// The file name under TPE_LOG, else TPEROOT, else nothing, then "/".
void log_file_name(char *out, size_t size, const char *name, int with_id) {
  const char *dir = os_getenv("TPE_LOG");
  if (!dir) dir = os_getenv("TPEROOT");
  if (!dir) dir = "";
  if (with_id) {
    const unsigned long id = env_is_server_threaded() ? os_get_threadid() : static_cast<unsigned long>(getpid());
    snprintf(out, size, "%s/%s_%d", dir, name, static_cast<int>(id));
  } else {
    snprintf(out, size, "%s/%s", dir, name);
  }
}

struct Slot {
  std::atomic<unsigned long> key{0};
  zm_sql_msg_buf_t *buffer = nullptr;
  std::atomic<bool> in_use{false};
};
Slot g_slots[kMsgBufSlots];

}  // namespace

zm_sql_msg_io_t::zm_sql_msg_io_t() : file_(stdout) {}

zm_sql_msg_io_t::zm_sql_msg_io_t(int *status) : file_(nullptr) {
  char path[4096];
  log_file_name(path, sizeof path, "sql_server.log", 0);
  file_ = fopen(path, "a");
  if (status) *status = file_ ? 0 : errno;
}

zm_sql_msg_io_t::~zm_sql_msg_io_t() {
  if (file_ && file_ != stdout) fclose(file_);
}

int zm_sql_msg_io_t::set_msg_log_file(const char *name, int with_id) {
  if (!file_) return 0;
  if (file_ != stdout && fclose(file_) != 0) {
    file_ = nullptr;
    return -1;
  }
  char path[4096];
  log_file_name(path, sizeof path, name ? name : "", with_id);
  file_ = fopen(path, "a");
  return file_ ? 0 : errno;
}

int zm_sql_msg_io_t::log_file_write(const char *text, int length) {
  if (!file_ || length < 0) return -1;
  const size_t n = fwrite(text, 1, static_cast<size_t>(length), file_);
  fflush(file_);
  return n == static_cast<size_t>(length) ? 0 : -1;
}

int zm_sql_msg_io_t::get_prefix(char *out, int *length) {
  // out holds at least 512 bytes.
  size_t n = 0;
  out[0] = '\0';
  if (date_flag_) {
    const time_t now = time(nullptr);
    struct tm tm;
    if (now == static_cast<time_t>(-1) || !localtime_r(&now, &tm)) return -20089;
    n += static_cast<size_t>(snprintf(out + n, 512 - n, "%d/%d/%d/ %d:%d:%d, ", tm.tm_year + 1900, tm.tm_mon + 1,
                                      tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec));
  }
  if (id_flag_) {
    const unsigned long id = env_is_server_threaded() ? os_get_threadid() : static_cast<unsigned long>(getpid());
    n += static_cast<size_t>(snprintf(out + n, 512 - n, "%d, ", static_cast<int>(id)));
  }
  n += static_cast<size_t>(snprintf(out + n, 512 - n, "%s", prefix_));
  if (length) *length = static_cast<int>(n);
  return 0;
}

int zm_sql_msg_io_t::set_prefix(int date_flag, int id_flag, const char *text) {
  date_flag_ = date_flag;
  id_flag_ = id_flag;
  snprintf(prefix_, sizeof prefix_, "%s", text ? text : "");
  return 0;
}

FILE *zm_sql_msg_io_t::get_log_file_hdl() { return file_; }
int zm_sql_msg_io_t::log_file_read() { return -1; }

tools_sql_msg_io_t::~tools_sql_msg_io_t() {}

int tools_sql_msg_io_t::get_prefix(char *out, int *length) {
  out[0] = '\0';
  if (length) *length = 0;
  return 0;
}

int tools_sql_msg_io_t::get_buf_size() { return 0; }

zm_sql_msg_buf_t::zm_sql_msg_buf_t(zm_sql_msg_io_t *writer) : writer_(writer), level_(0) {
  const char *v = os_getenv("TPELOGLEVEL");
  if (v && strcmp(v, "LOG_1") == 0) level_ = 1;
  else if (v && strcmp(v, "LOG_2") == 0) level_ = 2;
  else if (v && strcmp(v, "LOG_3") == 0) level_ = 3;
}

zm_sql_msg_buf_t::~zm_sql_msg_buf_t() { delete writer_; }

int zm_sql_msg_buf_t::vlog_msg(int level, const char *format, va_list args) {
  if (level > level_) return 0;
  if (!writer_) return -1;
  char *buf = static_cast<char *>(malloc(33023 + 512));
  if (!buf) return -1;
  int plen = 0;
  int rc = writer_->get_prefix(buf, &plen);
  if (rc == 0) {
    const int n = vsnprintf(buf + plen, 33023, format, args);
    if (n < 0) {
      rc = -1;
    } else {
      const int len = plen + (n < 33023 ? n : 33022);
      rc = writer_->log_file_write(buf, len);
    }
  }
  free(buf);
  return rc;
}

int zm_sql_msg_buf_t::log_msg(int level, const char *format, ...) {
  va_list args;
  va_start(args, format);
  const int rc = vlog_msg(level, format, args);
  va_end(args);
  return rc;
}

int zm_sql_msg_buf_t::log_msg_string(int level, const char *text) {
  if (level > level_) return 0;
  if (!writer_ || !text) return -1;
  char prefix[512];
  int plen = 0;
  int rc = writer_->get_prefix(prefix, &plen);
  if (rc != 0) return rc;
  rc = writer_->log_file_write(prefix, plen);
  if (rc != 0) return rc;
  return writer_->log_file_write(text, static_cast<int>(strlen(text)));
}

unsigned long msg_buf_key() { return env_is_server_threaded() ? os_get_threadid() : 0; }

int register_sql_msg_buf_hdls(zm_sql_msg_buf_t *buffer, unsigned long key) {
  if (msg_buf_mutex_failed()) return -20000;
  int status = 0;
  zm_mutex_lock_t lock(msg_buf_mutex(), 0, &status);
  if (status != 0) return -20000;
  for (Slot &s : g_slots) {
    if (!s.in_use.load()) {
      s.buffer = buffer;
      s.key = key;
      s.in_use = true;
      return 0;
    }
  }
  return -20000;
}

int get_sql_msg_buf_hdl(zm_sql_msg_buf_t **out) {
  const unsigned long key = msg_buf_key();
  for (Slot &s : g_slots) {
    if (s.in_use.load() && s.key.load() == key) {
      *out = s.buffer;
      return 0;
    }
  }
  return -1;
}

int destroy_sql_msg_buf() { return destroy_sql_msg_buf_key(msg_buf_key()); }

int release_sql_msg_buf(const zm_sql_msg_buf_t *buffer) {
  if (msg_buf_mutex_failed()) return -20000;
  int status = 0;
  zm_mutex_lock_t lock(msg_buf_mutex(), 0, &status);
  if (status != 0) return -20000;
  for (Slot &s : g_slots) {
    if (s.in_use.load() && s.buffer == buffer) {
      s.in_use = false;
      s.buffer = nullptr;
      s.key = 0;
      return 0;
    }
  }
  return -20000;
}

int destroy_sql_msg_buf_key(unsigned long key) {
  if (msg_buf_mutex_failed()) return -20000;
  int status = 0;
  zm_mutex_lock_t lock(msg_buf_mutex(), 0, &status);
  if (status != 0) return -20000;
  for (Slot &s : g_slots) {
    if (s.in_use.load() && s.key.load() == key) {
      s.in_use = false;
      s.buffer = nullptr;
      s.key = 0;
      return 0;
    }
  }
  return -20000;
}

int vtpe_errlog_mesg(int level, const char *format, va_list args) {
  zm_sql_msg_buf_t *buf = nullptr;
  if (vxsql::get_sql_msg_buf_hdl(&buf) == 0 && buf) return buf->vlog_msg(level, format, args) == 0 ? 0 : -1;
  char *line = static_cast<char *>(malloc(32768));
  if (!line) return -1;
  const int n = vsnprintf(line, 32768, format, args);
  int rc = -1;
  if (n >= 0) {
    fwrite(line, 1, static_cast<size_t>(n < 32768 ? n : 32767), stdout);
    fflush(stdout);
    rc = 0;
  }
  free(line);
  return rc;
}

}  // namespace vxsql

using namespace vxsql;

extern "C" {

int tpe_errlog_mesg(int level, const char *format, ...) {
  va_list args;
  va_start(args, format);
  const int rc = vtpe_errlog_mesg(level, format, args);
  va_end(args);
  return rc;
}

int tpe_errlog_flush(void) {
  zm_sql_msg_buf_t *buf = nullptr;
  if (vxsql::get_sql_msg_buf_hdl(&buf) == 0 && buf) return buf->flush_msg();
  return -1;
}

}  // extern "C"
