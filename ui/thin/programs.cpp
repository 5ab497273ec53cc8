// Programs, routines and sounds of the display host's machine: starting a
// program there, CALL and CANCEL of a routine in its libraries, and playing
// a sound by name or after sending its file.
#include <ctype.h>
#include <stdio.h>
#include <string.h>
#include <strings.h>

#include <limits.h>

#include "kelmo/alloc.h"
#include "ui/thin/internal/clientcopy.h"
#include "ui/thin/internal/form.h"
#include "zakterm/callparam.h"
#include "zakterm/standin.h"
#include "zakterm/thinclient.h"
#include "zakterm/thinctl.h"
#include "zakterm/thinnames.h"
#include "zakterm/thintrace.h"

namespace {

// The room of the call buffer beyond the name and the parameters.
constexpr int64_t kCallRoom = 14471;
constexpr int64_t kCallMost = 16 * 1024 * 1024;

}  // namespace

extern "C" {

int Athinapp_start_program(const char *command_line, int32_t flags) {
  Athinbuf b;
  if (!Athinbuf_create(&b)) return -1;
  int result = -1;
  if (Athinbuf_pack_sz(&b, command_line) && Athinbuf_pack_int32_t(&b, flags) &&
      Athin_queue_request(TC_START_PROGRAM, 0, b.pStart, static_cast<int32_t>(b.pCur - b.pStart), 1)) {
    if (g_nTraceLevel > 0) {
      char line[600];
      snprintf(line, sizeof line, ">>flags = %d, cmd = \"%.500s\"", flags, command_line ? command_line : "");
      Athin_trace(line, 1);
    }
    unsigned char reply[4];
    const int r = Athin_wait_response(TC_START_PROGRAM, 0, reply, 4);
    if (r < 0) {
      Athinapp_quit();
    } else if (r > 0) {
      Athin_note_activity();
      thin::Unpack u(reply, 4);
      int32_t v = 0;
      if (u.i32(&v)) result = v;
    }
  }
  Athinbuf_destroy(&b);
  return result;
}

int Athinapp_call(const char *name, int argc, void *args, const long *, long *return_code, uint32_t *last_error) {
  if (!name || argc < 0 || (argc > 0 && !args)) return -1;
  CallParameter *a = static_cast<CallParameter *>(args);
  // The call buffer holds the request and then the reply: its size bounds
  // what the display host may send back.
  int64_t size = static_cast<int64_t>(strlen(name)) + 3 + 4 + kCallRoom;
  for (int i = 0; i < argc; ++i) {
    if (a[i].length < 0 || a[i].length > kCallMost || (a[i].length > 0 && !a[i].address)) return -1;
    size += 32 + 2 * a[i].length;
  }
  if (size > kCallMost) return -1;
  unsigned char *buf = static_cast<unsigned char *>(
      Amalloc(static_cast<unsigned>(size), A_MEM_CLASS_OTHER, __FILE__, __LINE__, "call buffer", nullptr));
  if (!buf) return -1;
  unsigned char *at = buf;
  const unsigned char *end = buf + size;
  bool ok = Athin_pack_sz(&at, end, name) && Athin_pack_int32_t(&at, end, argc);
  for (int i = 0; ok && i < argc; ++i) {
    PARAM_INFO p{a[i].address, a[i].length, static_cast<int16_t>(a[i].type), a[i].digits, static_cast<unsigned char>(a[i].scale), 0};
    ok = Athin_pack_PARAM_INFO(&at, end, &p, 0) != 0;
  }
  int result = -1;
  int32_t got = 0;
  if (ok && thin::request_bytes(TC_CALL, 0, buf, static_cast<int32_t>(at - buf), true, buf, 0,
                                static_cast<int32_t>(size), &got)) {
    thin::Unpack u(buf, got);
    int32_t r = 0;
    if (u.i32(&r)) {
      bool whole = true;
      // Only a routine that ran gives the parameters back, each into the
      // caller's own item and never beyond it.
      if (r == 1) {
        for (int i = 0; whole && i < argc; ++i) {
          PARAM_INFO p{a[i].address, a[i].length, 0, 0, 0, 0};
          if (!a[i].address) p.size = 0;
          whole = Athin_unpack_PARAM_INFO(&u.position(), u.end(), &p, nullptr) != 0;
          // A value for an argument without an item is read past.
          if (!a[i].address && p.addr) Afree(p.addr, __FILE__, __LINE__, nullptr);
        }
      }
      int32_t first = 0;
      uint32_t second = 0;
      if (whole && u.i32(&first) && u.u32(&second)) {
        if (return_code) *return_code = first;
        if (last_error) *last_error = second;
        result = r;
      }
    }
  }
  Afree(buf, __FILE__, __LINE__, nullptr);
  return result;
}

int Athinapp_cancel(const char *name, int flag) {
  thin::Pack p;
  p.sz(name).i8(flag);
  return thin::request(TC_CANCEL, 0, p, false);
}

int Athin_download_sound(const char *name) {
  if (!name) return 0;
  const char *p = name;
  while (*p == ' ') ++p;
  if (!*p) return 0;
  static const char *const kSystem[] = {"SystemAsterisk", "SystemExclamation", "SystemExit",
                                        "SystemHand",     "SystemQuestion",    "SystemStart"};
  for (const char *s : kSystem)
    if (strcasecmp(name, s) == 0) return 0;
  return 1;
}

int Athinapp_play_sound(const char *name, int64_t flags) {
  char library[PATH_MAX];
  int32_t time = 0, size = 0;
  const bool member = name && Athin_find_pgm_link_entry &&
                      Athin_find_pgm_link_entry(name, library, sizeof library, &time, &size);
  if (member) library[sizeof library - 1] = '\0';
  thin::Pack p;
  p.sz(member ? library : nullptr).sz(name && *name ? name : nullptr).i32(flags);
  if (!Athin_download_sound(name)) return thin::request(TC_PLAY_SOUND, 0, p, false) ? 1 : 0;
  // The display host fetches the file (TC_CACHE_FILE) before it answers.
  thin::offer_file(name);
  unsigned char reply[4];
  if (!thin::request(TC_PLAY_SOUND, 0, p, true, reply, 4, 4)) return 0;
  thin::Unpack u(reply, 4);
  int32_t v = 0;
  return u.i32(&v) ? v : 0;
}

}  // extern "C"
