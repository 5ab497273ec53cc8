// The interface's command strings: transaction letters, and the engine
// utility's command lines of which the interface runs the file-level ones
// itself (maintenance by open, copies, rename, remove, file images).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <strings.h>

#include "vxcbutil.h"

#include "internal/vxlocal.h"
#include "vexel/vxcbapi.h"
#include "vexel/vxcblog.h"
#include "vexel/vxcbstdr.h"

namespace {

// The utility's vocabulary, in its search order. Entries not run here take
// part in the name matching and are then refused.
const VXUTIL_COMMAND kCommands[] = {
    {"-profile", "_vxprofile", 1, 0, 0},   {"-info", "_vxinfo", 1, 2, 0},
    {"-param", "_vxparam", 1, 0, 0},       {"-setpath", "_vxsetpath", 1, 0, 0},
    {nullptr, "_vxresetfn", 1, 0, 0},      {"-tron", "_vxtron", 2, 0, 0},
    {"-copy", "_vxcopy", 2, 0, 1},         {"-rename", "_vxrename", 2, 1, 1},
    {"-remove", "_vxremove", 1, 0, 1},     {"-check", nullptr, 1, 2, 1},
    {"-rebuild", "_vxrebuild", 1, 2, 1},   {"-compact", "_vxcompact", 1, 2, 1},
    {"-getimg", "_vxgetimg", 1, 0, 1},     {"-makeimg", "_vxmakeimg", 2, 0, 1},
    {"-checkimg", "_vxcheckimg", 2, 0, 1}, {"-rblimg", "_vxrblimg", 2, 0, 1},
    {"-addimg", nullptr, 2, 0, 1},         {"-load", nullptr, 2, 5, 0},
    {"_vxload", "_vxload", 3, 1, 0},       {"-unload", nullptr, 2, 4, 0},
    {"_vxunload", "_vxunload", 2, 0, 0},   {"-loadtext", "_vxloadtext", 3, 1, 0},
    {"-unloadtext", "_vxunloadtext", 2, 0, 0}, {"-maxsize", nullptr, 2, 0, 0},
    {"-segment", nullptr, 3, 0, 0},        {"-sqlinfo", nullptr, 1, 2, 0},
    {"-sqllink", nullptr, 2, 5, 0},        {"-sqlunlink", nullptr, 2, 4, 0},
    {"-conv", "-sign", 2, 0, 0},           {"-xfd2xdd", nullptr, 1, 1, 0},
    {"-sqlcheck", nullptr, 2, 2, 0},       {"-sqlize", nullptr, 3, 7, 0},
    {"-make", nullptr, 2, 0, 0},           {"-compress", nullptr, 1, 0, 1},
    {"-uncompress", nullptr, 1, 0, 1},     {"-cryptconf", nullptr, 2, 0, 0},
    {"-clone", nullptr, 2, 0, 1},          {"-ddf2xdd", nullptr, 1, 1, 0},
    {"-upgrade", nullptr, 1, 1, 1},        {"-filecopy", nullptr, 2, 1, 1},
    {"-test", nullptr, 0, 1, 0},           {"-sqlrefresh", nullptr, 3, 6, 0},
    {"-fileid", nullptr, 1, 0, 0},
};
static_assert(sizeof kCommands / sizeof kCommands[0] == 43, "the utility knows 43 commands");

int32_t fail(VX_INIT *conn, int32_t line, const char *func, int32_t logical, const char *msg) {
  kobLogError(conn, "util", line, func, &conn->err, logical, 0, 0, msg);
  vxcbSetError(&conn->err, logical, 0, 0, conn->errmsg, msg);
  return 0;
}

int32_t invalid(VX_INIT *conn, int32_t line) { return fail(conn, line, "execos", 2, "invalid parameter"); }

bool begins(const char *name, const char *word, size_t n) { return name && strncasecmp(name, word, n) == 0; }

int32_t rename_default(VX_INIT *conn, const char *from, const char *to, int32_t overwrite) {
  return vxl_rename(conn, from, to, overwrite);
}
VxcbRenameFn g_rename = rename_default;
VxcbCopyFn g_copy = vxl_copy;

// A maintenance request: an open whose operation word names the work;
// the server ends it with the file closed.
int32_t maintain(VX_INIT *conn, const char *cmd, int32_t argc, char **argv) {
  int32_t operation = 0;
  if (!strcasecmp(cmd, "-check")) operation = 0x4;
  else if (!strcasecmp(cmd, "-rebuild")) operation = 0x1;
  else if (!strcasecmp(cmd, "-compact")) operation = 0x2;
  else if (!strcasecmp(cmd, "-compress")) operation = 0x40;
  else operation = 0x80;
  auto open = std::make_unique<VX_OPEN2>();
  memset(open.get(), 0, sizeof *open);
  snprintf(open->name, sizeof open->name, "%s", argv[1]);
  open->operation = operation;
  if (operation & 0x3) {
    open->mode = 0x200000;
    for (int32_t i = 2; i < argc; ++i) {
      if (!strcasecmp(argv[i], "-purgedups")) {
        open->operation |= 0x10;
      } else if (!strcasecmp(argv[i], "-delidx")) {
        open->operation |= 0x20;
        open->mode &= ~0x200000;
      } else if (!strcasecmp(argv[i], "-repairdata")) {
        open->operation |= 0x8;
      } else {
        char msg[300];
        snprintf(msg, sizeof msg, "unknown option: %s", argv[i]);
        return fail(conn, __LINE__, "execos", 2, msg);
      }
    }
  }
  VX_FILE *file = vxl_open(conn, open.get(), nullptr);
  // A maintenance reply never leaves an open file; should a server leave
  // one, it is closed rather than lost.
  if (file) vxl_close(conn, file);
  return conn->err.logical ? 0 : 1;
}

// The in-place upgrade: the file copied into a temporary name, the file
// moved aside, the copy moved into its place, the old file removed; a
// failed move undoes what was done.
int32_t upgrade_in_place(VX_INIT *conn, const char *name) {
  char tag[64];
  snprintf(tag, sizeof tag, "%16p", static_cast<const void *>(tag));
  const size_t len = strlen(name) + strlen(tag) + 4;
  std::unique_ptr<char[]> copy(new (std::nothrow) char[len]), old(new (std::nothrow) char[len]);
  if (!copy || !old) return fail(conn, __LINE__, "upgrade", 14, "out of memory");
  snprintf(copy.get(), len, "%s=%s", name, tag);
  snprintf(old.get(), len, "%s=%s=", name, tag);
  if (!g_copy(conn, name, copy.get(), VXCOPY_UPGRADE)) return 0;
  if (!g_rename(conn, name, old.get(), 0)) {
    const VX_ERROR first = conn->err;
    vxl_remove(conn, copy.get());
    conn->err = first;
    return 0;
  }
  if (!g_rename(conn, copy.get(), name, 0)) {
    const VX_ERROR first = conn->err;
    vxl_rename(conn, old.get(), name, 1);
    vxl_remove(conn, copy.get());
    conn->err = first;
    return 0;
  }
  return vxl_remove(conn, old.get());
}

}  // namespace

const VXUTIL_COMMAND *vxcb_util_command(const char *word) {
  if (!word) return nullptr;
  const size_t n = strlen(word);
  const VXUTIL_COMMAND *found = nullptr;
  for (const VXUTIL_COMMAND &c : kCommands) {
    if ((c.name && !strcasecmp(c.name, word)) || (c.oldname && !strcasecmp(c.oldname, word))) return &c;
    if (begins(c.name, word, n) || begins(c.oldname, word, n)) {
      if (found) return nullptr;  // two entries begin so: ambiguous
      found = &c;
    }
  }
  return found;
}

VxcbCopyFn vxcb_util_copy_hook(VxcbCopyFn fn) {
  VxcbCopyFn before = g_copy;
  g_copy = fn ? fn : vxl_copy;
  return before;
}

VxcbRenameFn vxcb_util_rename_hook(VxcbRenameFn fn) {
  VxcbRenameFn before = g_rename;
  g_rename = fn ? fn : rename_default;
  return before;
}

extern "C" {

VX_API int32_t vxl_runimage(IMAGEOP op, VX_INIT *conn, const char *name, char *image) {
  if (!conn || !name || !image) return 0;
  auto open = std::make_unique<VX_OPEN2>();
  memset(open.get(), 0, sizeof *open);
  switch (op) {
  case VXMAKE_FILE2IMG:
  case VXMAKE_IMGCHECK: {
    snprintf(open->name, sizeof open->name, "%s", name);
    open->mode = 0x1;
    VX_FILE *file = vxl_open(conn, open.get(), nullptr);
    if (!file) return 0;
    std::unique_ptr<char[]> text(new (std::nothrow) char[VXL_IMAGE_MAX]);
    if (!text) {
      vxl_close(conn, file);
      return fail(conn, __LINE__, "runimage", 14, "out of memory");
    }
    text[0] = '\0';
    const int32_t made = vxl_mkimage(VXMAKE_FILE2IMG, conn, file, nullptr, text.get());
    const VX_ERROR kept = conn->err;
    vxl_close(conn, file);
    conn->err = kept;
    if (!made) return 0;
    if (op == VXMAKE_FILE2IMG) {
      snprintf(image, VXL_IMAGE_TEXT, "%s", text.get());
      return 1;
    }
    return strcmp(text.get(), image) == 0 ? 1 : 0;
  }
  case VXMAKE_IMG2MAKE:
  case VXMAKE_IMG2RBL:
    if (!vxl_mkimage(VXMAKE_IMG2MAKE, conn, open.get(), nullptr, image))
      return fail(conn, __LINE__, "runimage", 2, "invalid image");
    snprintf(open->name, sizeof open->name, "%s", name);
    if (open->minlen != open->maxlen) open->mode |= 0x10000;
    if (op == VXMAKE_IMG2RBL) open->operation = 1;
    return vxl_make(conn, open.get(), nullptr);
  case VXMAKE_IMGADDIDX: {
    auto keys = std::make_unique<VX_OPEN2>();
    memset(keys.get(), 0, sizeof *keys);
    if (!vxl_mkimage(VXMAKE_IMGIDX2MAKE, conn, keys.get(), nullptr, image))
      return fail(conn, __LINE__, "runimage", 2, "invalid image");
    snprintf(open->name, sizeof open->name, "%s", name);
    open->mode = 0x11;
    VX_FILE *file = vxl_open(conn, open.get(), nullptr);
    if (!file) return 0;
    const int32_t added = vxl_addidx(conn, file, keys->key, keys->nkeys, nullptr);
    const VX_ERROR kept = conn->err;
    const int32_t closed = vxl_close(conn, file);
    if (!added) conn->err = kept;
    return added && closed ? 1 : 0;
  }
  default:
    return 0;
  }
}

VX_API int32_t vxl_execos(VX_INIT *conn, int32_t argc, char **argv, FILE *stream) {
  if (!conn || !conn->conf) return 0;
  conn->err = VX_ERROR{};
  if (!stream) stream = stdout;
  if (argc < 1 || !argv || !argv[0]) return invalid(conn, __LINE__);
  const VXUTIL_COMMAND *c = vxcb_util_command(argv[0]);
  if (!c || !c->run) return invalid(conn, __LINE__);
  const int32_t params = argc - 1;
  if (c->optional == 0 ? params != c->required : (params < c->required || params > c->required + c->optional))
    return invalid(conn, __LINE__);
  for (int32_t i = 1; i < argc; ++i)
    if (!argv[i]) return invalid(conn, __LINE__);
  const char *cmd = c->name;
  if (!strcmp(cmd, "-check") || !strcmp(cmd, "-rebuild") || !strcmp(cmd, "-compact") ||
      !strcmp(cmd, "-compress") || !strcmp(cmd, "-uncompress"))
    return maintain(conn, cmd, argc, argv);
  if (!strcmp(cmd, "-copy")) return vxl_copy(conn, argv[1], argv[2], VXCOPY_COPY_REPLACE);
  if (!strcmp(cmd, "-clone")) return vxl_copy(conn, argv[1], argv[2], VXCOPY_CLONE_REPLACE);
  const bool overwrite = params == 3 && !strcasecmp(argv[3], "-overwrite");
  if (!strcmp(cmd, "-filecopy"))
    return vxl_copy(conn, argv[1], argv[2], overwrite ? VXCOPY_FILECOPY_REPLACE : VXCOPY_FILECOPY);
  if (!strcmp(cmd, "-rename")) return vxl_rename(conn, argv[1], argv[2], overwrite ? 1 : 0);
  if (!strcmp(cmd, "-remove")) return vxl_remove(conn, argv[1]);
  if (!strcmp(cmd, "-upgrade"))
    return params == 2 ? vxl_copy(conn, argv[1], argv[2], VXCOPY_UPGRADE) : upgrade_in_place(conn, argv[1]);
  if (!strcmp(cmd, "-getimg")) {
    std::unique_ptr<char[]> image(new (std::nothrow) char[VXL_IMAGE_TEXT]);
    if (!image) return fail(conn, __LINE__, "execos", 14, "out of memory");
    image[0] = '\0';
    if (!vxl_runimage(VXMAKE_FILE2IMG, conn, argv[1], image.get())) return 0;
    fprintf(stream, "%s\n", image.get());
    fflush(stream);
    return 1;
  }
  IMAGEOP op = VXMAKE_INVALID;
  if (!strcmp(cmd, "-makeimg")) op = VXMAKE_IMG2MAKE;
  else if (!strcmp(cmd, "-checkimg")) op = VXMAKE_IMGCHECK;
  else if (!strcmp(cmd, "-rblimg")) op = VXMAKE_IMG2RBL;
  else if (!strcmp(cmd, "-addimg")) op = VXMAKE_IMGADDIDX;
  if (op == VXMAKE_INVALID) return invalid(conn, __LINE__);
  char image[VXL_IMAGE_TEXT];
  snprintf(image, sizeof image, "%s", argv[2]);
  return vxl_runimage(op, conn, argv[1], image);
}

VX_API int32_t vxl_execute(VX_INIT *conn, const char *command) {
  if (!conn || !conn->conf) return 0;
  conn->err = VX_ERROR{};
  if (!command) return fail(conn, __LINE__, "execute", 2, "invalid parameter");
  char msg[64];
  switch (command[0]) {
  case 'S':
    snprintf(msg, sizeof msg, "vxl_starttransaction() cmd=%c", command[0]);
    kobLogDebug(conn, "util", __LINE__, "execute", TranDebugEvent, msg);
    return vxl_starttransaction(conn, 0);
  case 'C':
  case 'R':
    snprintf(msg, sizeof msg, "vxl_endtransaction() cmd=%c", command[0]);
    kobLogDebug(conn, "util", __LINE__, "execute", TranDebugEvent, msg);
    return vxl_endtransaction(conn, command[0] == 'C' ? VX_COMMIT : VX_ROLLBACK, 0);
  case 'O': {
    char text[512];
    snprintf(text, sizeof text, "%s", command + 1);
    char *words[8] = {};
    const int32_t n = vxl_buildopt(conn, text, words, 8);
    if (vxl_execos(conn, n, words, stdout)) return 1;
    // The command's own failure stays in the log; the caller is told the
    // command failed, with the engine's words of the thread.
    kobLogError(conn, "util", __LINE__, "execute", &conn->err, 19, 0, 0, "command execution failed");
    vxcbSetError(&conn->err, 19, 0, 0, conn->errmsg, "command execution failed");
    return 0;
  }
  default:
    return fail(conn, __LINE__, "execute", 2, "invalid parameter");
  }
}

}  // extern "C"
