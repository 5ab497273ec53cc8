// The SQL presentation of a file when it is opened: the file's XDD (or its
// XFD, made an XDD) stored in the file and the file linked into the SQL
// catalog, so that SQL tools see it as a table.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "vxcblocl.h"

#include "internal/vxlocal.h"
#include "vexel/vxcbapi.h"
#include "vexel/vxcblog.h"
#include "vexel/vxcbstdr.h"
#include "vexel/vxcbxfd.h"

namespace {

// The most a dictionary or rule file may hold before it sizes an area.
constexpr off_t kMostText = 64 << 20;

void cut(char *dst, const char *src, size_t room) {
  size_t n = strnlen(src, room - 1);
  memcpy(dst, src, n);
  dst[n] = '\0';
}

int32_t fail(VX_INIT *conn, CONFFILE *rule, int32_t line, int32_t logical, int32_t vexel, int32_t system,
             const char *msg) {
  kobFLogError(conn, rule, "api", line, "sqlize", logical, vexel, system, msg);
  vxcbSetError(&conn->err, logical, vexel, system, conn->errmsg, msg);
  conn->err.vexel = vexel, conn->err.system = system;
  return 0;
}

// A failure of a step that set no logical code of its own.
int32_t unexpected(VX_INIT *conn, CONFFILE *rule, int32_t line, const char *msg) {
  if (conn->err.logical) return 0;
  return fail(conn, rule, line, 19, conn->err.vexel, conn->err.system, msg);
}


// A setting expanded with the file's name, cut to room.
void expanded(VX_INIT *conn, const char *pattern, const char *name, char *out, int32_t room) {
  out[0] = '\0';
  if (!pattern[0]) return;
  if (vxl_expandname(conn, pattern, out, room, name) < 0) cut(out, pattern, static_cast<size_t>(room));
  out[room - 1] = '\0';
}

bool is_dir(const char *path) {
  struct stat st;
  return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

// The whole text of a file; false with the connection's error set.
bool read_whole(VX_INIT *conn, CONFFILE *rule, const char *path, std::string &text) {
  char msg[400];
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    snprintf(msg, sizeof msg, "sqlize: open(\"%s\")", path);
    return fail(conn, rule, __LINE__, 1, 0, errno, msg);
  }
  struct Closer {
    int fd;
    ~Closer() { close(fd); }
  } closer{fd};
  const off_t size = lseek(fd, 0, SEEK_END);
  if (size < 0 || size > kMostText || lseek(fd, 0, SEEK_SET) != 0) {
    snprintf(msg, sizeof msg, "sqlize: lseek(\"%s\")", path);
    return fail(conn, rule, __LINE__, 1, 0, size < 0 ? errno : EFBIG, msg);
  }
  text.assign(static_cast<size_t>(size), '\0');
  size_t got = 0;
  while (got < text.size()) {
    const ssize_t r = read(fd, &text[got], text.size() - got);
    if (r <= 0) {
      snprintf(msg, sizeof msg, "sqlize: read(\"%s\")", path);
      return fail(conn, rule, __LINE__, 1, 0, r < 0 ? errno : EIO, msg);
    }
    got += static_cast<size_t>(r);
  }
  return true;
}

// The dictionary file of the name: the rule's sqlxdd when that file opens,
// else its sqlxfd; a directory names the file of the name's last part
// with the dictionary's extension inside it. Empty when neither is set.
std::string dictionary_path(VX_INIT *conn, CONFFILE *rule, const char *name) {
  const char *base = vxl_filename(name);
  char path[512];
  if (rule->opt.sqlxdd[0]) {
    expanded(conn, rule->opt.sqlxdd, name, path, sizeof path);
    std::string p = path;
    if (is_dir(path)) p += std::string("/") + base + (conn->intf == INTF_ILVAR ? ".iss" : ".xdd");
    if (access(p.c_str(), R_OK) == 0 || !rule->opt.sqlxfd[0]) return p;
  }
  if (!rule->opt.sqlxfd[0]) return "";
  expanded(conn, rule->opt.sqlxfd, name, path, sizeof path);
  std::string p = path;
  if (is_dir(path)) p += std::string("/") + base + ".xfd";
  return p;
}

// Whether a dictionary text is an XDD already: its first element, after
// an XML declaration and comments, is a table.
bool is_xdd(const std::string &text) {
  size_t at = 0;
  for (;;) {
    at = text.find_first_not_of(" \t\r\n", at);
    if (at == std::string::npos) return false;
    if (text.compare(at, 2, "<?") == 0 || text.compare(at, 4, "<!--") == 0) {
      const size_t end = text.find('>', at);
      if (end == std::string::npos) return false;
      at = end + 1;
      continue;
    }
    return text.compare(at, 6, "<table") == 0;
  }
}

// The XDD text of a dictionary text: an XDD as it is, an XFD converted.
bool xdd_text(VX_INIT *conn, CONFFILE *rule, const char *path, const std::string &text, std::string &xdd) {
  if (is_xdd(text)) {
    xdd = text;
    return true;
  }
  char msg[600];
  VXXFD *x = XFDInit();
  if (!x) return fail(conn, rule, __LINE__, 14, 0, 0, "sqlize: XFDInit()");
  struct Freer {
    VXXFD *x;
    ~Freer() { XFDFree(x); }
  } freer{x};
  if (XFDParse(x, text.c_str(), static_cast<int32_t>(text.size())) != 0) {
    snprintf(msg, sizeof msg, "sqlize: XFDParse(\"%s\"): error at line %d: %s", path, x->lineno, x->errmsg);
    return fail(conn, rule, __LINE__, 2, 0, 0, msg);
  }
  const size_t need = XFDGetXMLText(x, nullptr, 0);
  if (!need) {
    snprintf(msg, sizeof msg, "sqlize: XFDGetXMLText(): %s", x->errmsg);
    return fail(conn, rule, __LINE__, 2, 0, 0, msg);
  }
  std::unique_ptr<char[]> buf(new (std::nothrow) char[need]());
  if (!buf) {
    snprintf(msg, sizeof msg, "sqlize: out of memory allocating %u bytes", static_cast<unsigned>(need));
    return fail(conn, rule, __LINE__, 14, 0, 0, msg);
  }
  if (XFDGetXMLText(x, buf.get(), need) != 0) {
    snprintf(msg, sizeof msg, "sqlize: XFDGetXMLText(): %s", x->errmsg);
    return fail(conn, rule, __LINE__, 2, 0, 0, msg);
  }
  xdd = buf.get();
  return true;
}

}  // namespace

extern "C" {

VX_API int32_t vxl_sqlize(VX_INIT *conn, VX_OPEN2 *open, char *name, int32_t n, CONFFILE *rule, int32_t refresh) {
  if (!conn || !open || !name || !rule || n < 0 || n >= VX_MAX_INSTANCES) return 0;
  conn->err = VX_ERROR{};
  char msg[600];
  const std::string path = dictionary_path(conn, rule, name);
  if (path.empty()) return fail(conn, rule, __LINE__, 1, 0, ENOENT, "sqlize: open(\"\")");
  std::string text, xdd;
  if (!read_whole(conn, rule, path.c_str(), text)) return 0;
  char db[64], pw[64], symb[64], owner[64], prefix[64], rulefile[256];
  expanded(conn, rule->opt.sqldb, name, db, sizeof db);
  expanded(conn, rule->opt.sqlpw, name, pw, sizeof pw);
  expanded(conn, rule->opt.sqlsymb, name, symb, sizeof symb);
  expanded(conn, rule->opt.sqlowner, name, owner, sizeof owner);
  expanded(conn, rule->opt.sqlprefix, name, prefix, sizeof prefix);
  expanded(conn, rule->opt.sqlrules, name, rulefile, sizeof rulefile);
  std::string rules;
  if (rulefile[0] && !read_whole(conn, rule, rulefile, rules)) return 0;
  if (!xdd_text(conn, rule, path.c_str(), text, xdd)) return 0;
  if (refresh && !conn->instance[n].trlevel)
    return fail(conn, rule, __LINE__, 39, 0, 0, "sqlize: refresh with no transaction running");
  const char *dbp = db[0] ? db : nullptr, *symp = symb[0] ? symb : nullptr, *ownp = owner[0] ? owner : nullptr,
             *prep = prefix[0] ? prefix : nullptr;
  // The old table first.
  const bool skip = vxcbStructverHas(conn->instance[n].structver, 0x10000) != 0;
  if (skip) {
    if (!vxl_sqllink(conn, name, dbp, pw, 1, symp, ownp, 0, prep, 1, refresh, refresh ? 0 : 1)) {
      snprintf(msg, sizeof msg, "sqlize: unexpected error in vxl_sqllink(%s,%s,YES)", name, db);
      return unexpected(conn, rule, __LINE__, msg);
    }
  } else if (!vxl_sqllink(conn, name, dbp, pw, 1, symp, ownp, 0, prep, refresh ? 1 : 0, refresh, 0)) {
    if (refresh) return unexpected(conn, rule, __LINE__, "sqlize: unexpected error in vxl_sqllink()");
    if (conn->err.logical != 36) {
      snprintf(msg, sizeof msg, "sqlize: error unlinking SQL table '%s' from database '%s'", name, db);
      return fail(conn, rule, __LINE__, conn->err.logical ? conn->err.logical : 19, conn->err.vexel,
                  conn->err.system, msg);
    }
    conn->err = VX_ERROR{};
  }
  // The XDD goes into the file, opened input-output.
  auto io = std::make_unique<VX_OPEN2>(*open);
  io->mode = (io->mode & ~0x8F) | 0x02;
  VX_FILE *file = vxl_open2(conn, io.get(), nullptr, name, n, rule);
  if (!file) {
    snprintf(msg, sizeof msg, "sqlize: unexpected error in vxl_open(%s)", name);
    return unexpected(conn, rule, __LINE__, msg);
  }
  std::string xml = xdd;
  std::string rtext = rules;
  if (!vxl_sqlinfo(conn, file, &xml[0], static_cast<char>(rule->opt.sqlnumfmt & 0x7F),
                   rules.empty() ? nullptr : &rtext[0])) {
    const VX_ERROR e = conn->err;
    vxl_close2(conn, file, 1);
    conn->err = e;
    return unexpected(conn, rule, __LINE__, "sqlize: unexpected error in vxl_sqlinfo()");
  }
  if (!vxl_close2(conn, file, 1)) return 0;
  if (!vxl_sqllink(conn, name, dbp, pw, 0, symp, ownp, static_cast<char>(rule->opt.sqlpublic & 0x7F), prep, 1,
                   refresh, 0)) {
    snprintf(msg, sizeof msg, "sqlize: unexpected error in vxl_sqllink(%s,%s,NO)", name, db);
    return unexpected(conn, rule, __LINE__, msg);
  }
  return 1;
}

}  // extern "C"
