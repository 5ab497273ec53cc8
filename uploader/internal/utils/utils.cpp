// The uploader's log, its result file and the one way a run fails.
#include "uploader/internal/utils/utils.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>

namespace orxsfw::utils {

std::string OutputFilePath;

namespace {

// The log's descriptor: standard error until LogInit. Lines go out with one
// write each, under the lock, so the two tasks' lines never interleave.
int g_log_fd = 2;
std::mutex g_log_mu;
// Held for good by the first failure of the run.
std::mutex g_exit_mu;

void WriteAll(int fd, const std::string& s) {
  size_t off = 0;
  while (off < s.size()) {
    ssize_t n = ::write(fd, s.data() + off, s.size() - off);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // a log that cannot be written loses the line
    off += static_cast<size_t>(n);
  }
}

void LogTextTo(int fd, const std::string& text) {
  char stamp[32];
  time_t now = time(nullptr);
  struct tm tm;
  localtime_r(&now, &tm);
  strftime(stamp, sizeof stamp, "%Y/%m/%d %H:%M:%S ", &tm);
  std::string line = stamp + text;
  if (text.empty() || text.back() != '\n') line += '\n';
  std::lock_guard<std::mutex> lock(g_log_mu);
  WriteAll(fd < 0 ? g_log_fd : fd, line);
}

void LogText(const std::string& text) { LogTextTo(-1, text); }

// The fatal end of a log line: status 1 without running the other task's
// destructors under it.
[[noreturn]] void Fatal(const std::string& text) {
  LogText(text);
  _exit(1);
}

// Appends the UTF-8 sequence starting at s[i] when it is well formed and
// returns its length, or returns 0.
size_t Utf8Length(const std::string& s, size_t i) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  size_t n = s.size();
  unsigned char c = p[i];
  size_t len;
  uint32_t cp;
  if (c >= 0xC2 && c <= 0xDF) {
    len = 2;
    cp = c & 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    len = 3;
    cp = c & 0x0F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    len = 4;
    cp = c & 0x07;
  } else {
    return 0;
  }
  if (i + len > n) return 0;
  for (size_t k = 1; k < len; ++k) {
    if ((p[i + k] & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (p[i + k] & 0x3F);
  }
  // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
  if ((len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) || cp > 0x10FFFF ||
      (cp >= 0xD800 && cp <= 0xDFFF))
    return 0;
  return len;
}

void AppendJsonString(std::string& out, const std::string& s) {
  static const char kHex[] = "0123456789abcdef";
  out += '"';
  for (size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
          // Control characters, and the three that could open markup
          // where the file is pasted into a page.
          if (c < 0x20 || c == '<' || c == '>' || c == '&') {
            out += "\\u00";
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
          } else {
            out += static_cast<char>(c);
          }
      }
      ++i;
      continue;
    }
    size_t len = Utf8Length(s, i);
    if (len == 0) {
      out += "\\ufffd";
      ++i;
      continue;
    }
    // U+2028 and U+2029 end lines in script sources: escaped as well.
    if (len == 3 && c == 0xE2 && static_cast<unsigned char>(s[i + 1]) == 0x80 &&
        (static_cast<unsigned char>(s[i + 2]) & 0xFE) == 0xA8) {
      out += (s[i + 2] & 1) ? "\\u2029" : "\\u2028";
    } else {
      out.append(s, i, len);
    }
    i += len;
  }
  out += '"';
}

}  // namespace

std::string FormatV(const char* fmt, va_list ap) {
  va_list ap2;
  va_copy(ap2, ap);
  char small[512];
  int n = vsnprintf(small, sizeof small, fmt, ap);
  std::string out;
  if (n < 0) {
    va_end(ap2);
    return out;
  }
  if (static_cast<size_t>(n) < sizeof small) {
    out.assign(small, static_cast<size_t>(n));
  } else {
    out.resize(static_cast<size_t>(n) + 1);
    vsnprintf(out.data(), out.size(), fmt, ap2);
    out.resize(static_cast<size_t>(n));
  }
  va_end(ap2);
  return out;
}

std::string Format(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::string s = FormatV(fmt, ap);
  va_end(ap);
  return s;
}

std::string ErrnoText(int err) {
  std::string s = strerror(err);
  if (!s.empty()) s[0] = static_cast<char>(tolower(static_cast<unsigned char>(s[0])));
  return s;
}

std::string PathError(const char* op, const std::string& path, int err) {
  return std::string(op) + " " + path + ": " + ErrnoText(err);
}

void LogInit(const std::string& logfile) {
  int fd = ::open(logfile.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) {
    // The log has no file yet: the complaint goes to standard error.
    LogTextTo(2, Format("open %s exception: %s", logfile.c_str(), PathError("open", logfile, errno).c_str()));
    _exit(1);
  }
  std::lock_guard<std::mutex> lock(g_log_mu);
  g_log_fd = fd;
}

void LogLine(const std::string& text) { LogText(text); }

void LogMsg(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::string s = FormatV(fmt, ap);
  va_end(ap);
  LogText(s);
}

std::string OutputJson(const OutputFile& out) {
  std::string json = "{\"code\":" + std::to_string(out.Code) + ",\"msg\":";
  AppendJsonString(json, out.Message);
  json += '}';
  return json;
}

void WriteOutputFile(const std::string& outputfile, int code, const std::string& msg) {
  std::string json = OutputJson(OutputFile{code, msg});
  int fd = ::open(outputfile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0777);
  if (fd < 0) {
    LogMsg("failed to write outputfile (%s)", PathError("open", outputfile, errno).c_str());
    return;
  }
  size_t off = 0;
  std::string fail;
  while (off < json.size()) {
    ssize_t n = ::write(fd, json.data() + off, json.size() - off);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      fail = PathError("write", outputfile, errno);
      break;
    }
    off += static_cast<size_t>(n);
  }
  if (::close(fd) != 0 && fail.empty()) fail = PathError("close", outputfile, errno);
  if (!fail.empty()) LogMsg("failed to write outputfile (%s)", fail.c_str());
}

void LogErrExit(int errCode, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  std::string msg = FormatV(fmt, ap);
  va_end(ap);
  // The first failure keeps the lock until the process ends; the other
  // task blocks here and never writes a second result.
  g_exit_mu.lock();
  WriteOutputFile(OutputFilePath, errCode, msg);
  LogText(msg);
  Fatal(Format("Execution failed with error code = %d", errCode));
}

}  // namespace orxsfw::utils
