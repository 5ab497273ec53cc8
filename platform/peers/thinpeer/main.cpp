// thinpeer: a scripted display host for the thin client's tests. It speaks
// the display host's side of the handshake, frames and reads messages with
// code of its own, answers the requests that want an answer, logs one
// decoded line per message and follows a script (send, wait, stay silent,
// close). The socket layer of libkelmo carries the packet layer only.
//
// usage: thinpeer [options] --port-file FILE         listen on 127.0.0.1
//        thinpeer [options] -- COBEXEC ARGUMENTS...  start the runtime with
//                                                    a connected USE_SOCKET
// The control table: every CONTROL_CREATE is logged decoded (presence word,
// kind, title, tag) and its handle, kind and tag kept for CTLn.
// options: --kind N (2), --version N (81), --protocol N (26), --trace N (0),
//   --log FILE (stdout), --wire FILE (raw bytes the runtime sent),
//   --script FILE, --limit SECONDS (30: the whole run), --stay (after
//   TC_QUIT keep the connection open instead of closing it), --rendering
//   (answer grid cells as a rendering display host: CONTROL_GET_PROP 4099
//   of a cell the program set gives its text), --store DIR (the user's
//   machine: its files under DIR, a registry, the printer's job),
//   --cgi-port-file FILE (also a CGI server on 127.0.0.1 for
//   "--rcl-port:PORT", its port in FILE, that answers every request).
// Objects: TC_OBJECT_CREATE is answered with the next object number (from
// 1); TC_SETORGETPROP with object 0, flags 129 and "CTOR" is the
// constructor's call (the creation's log line says "ctor=N" after it);
// other calls set (flags 0) or get a property of the object named by the
// call's second value, by member number or name, and the answer carries
// the parameters back and the value as the result reference.
// Script lines (in order; '#' starts a comment):
//   answer CODE HEX      the payload answering requests of CODE
//   defer CODE           hold the next answer to CODE until after the next
//                        answer to any other request (out of order)
//   release              send a held answer now
//   wait CODE            serve messages until one of CODE has arrived
//   send CODE METHOD HEX send a request of the display host's own
//   request CODE METHOD ID HEX  the same, asking for an answer to ID
//   answer CODE/METHOD HEX  the same for one method only (before CODE's)
//   lines V:TEXT...      the line block answering CONTROL_GET_LINE_VALUE:
//                        one line per word, value V and TEXT ("_" a space)
// In HEX, MAIN stands for the handle of the first canvas the runtime made,
// CTLn for that of the n-th control it created (from 1), TAGn for its tag,
// ITEMn for the n-th tree-view item of a CONTROL_SET_PROP 4097; answers
// read them when they are sent.
//   sleep MS             serve nothing for a while
//   silent               from here on read but never answer
//   close                close the connection
// After the script the peer serves until the runtime closes; on TC_QUIT it
// closes itself unless --stay. With a runtime of its own it ends with the
// runtime's exit status (and logs "exit N").
#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <map>
#include <string>
#include <thread>
#include <vector>

#include "kelmo/ags.h"
#include "usermachine.h"

namespace {

using Bytes = std::vector<unsigned char>;

struct Options {
  int kind = 2, version = 81, protocol = 26, trace = 0, limit = 30;
  bool stay = false;
  const char *port_file = nullptr, *log = nullptr, *wire = nullptr, *script = nullptr;
  const char *cgi_port_file = nullptr;
  char **command = nullptr;
};

struct Message {
  int code = 0, method = 0, id = 0, flag = 0, header = 0;
  Bytes payload;
};

Options g_opt;
FILE *g_log = stdout;
AHandle g_conn = 0;
int g_protocol = 26;
pid_t g_child = -1;
bool g_silent = false;
bool g_closed = false;
// Answers as the script gave them: their HEX is read when they are sent, so
// that CTLn, TAGn and ITEMn name what the runtime made by then.
std::map<int, std::string> g_answers;
std::map<std::pair<int, int>, std::string> g_method_answers;
// Answers built by the script (the line block).
std::map<std::pair<int, int>, Bytes> g_method_blocks;
// The tree-view items the runtime named in CONTROL_SET_PROP 4097, in order.
std::vector<uint32_t> g_items;
// The display host's objects: numbers from 1 in creation order, each with a
// store of property values (by member number and name) that a set fills
// and a get answers from.
struct Property {
  int32_t type = 0;
  Bytes value;
};
std::map<uint32_t, std::map<std::string, Property>> g_objects;
uint32_t g_next_object = 1;
// A constructor's parameters arrived (TC_SETORGETPROP "CTOR") and wait for
// the creation that follows them.
int g_ctor_pending = -1;
// The rendering display host's grid: cell texts by grid, column and row,
// from the program's CONTROL_SET_PROP 4099, answering CONTROL_GET_PROP.
std::map<std::string, std::string> g_cells;
bool g_rendering = false;
// The controls the runtime created, in order.
struct Control {
  uint32_t handle = 0, tag = 0;
  int kind = 0;
};
std::vector<Control> g_controls;
int g_defer_code = -1;
bool g_have_deferred = false;
// The first canvas the runtime created (its main window), for scripts.
uint32_t g_main_canvas = 0;
Message g_deferred;

const std::map<int, const char *> kNames = {
    {1, "TC_W_CANVAS"},       {3, "TC_W_CLEAR"},          {4, "TC_QUIT"},           {6, "TC_W_INIT"},
    {8, "TC_TERMINATION_STATUS"}, {10, "TC_KEY_AVAIL"},   {11, "TC_W_CONTEXT"},     {12, "TC_QUEUE_EVENT"},
    {13, "TC_W_TRAVEL_OK"},   {17, "TC_W_TERMINAL"},      {18, "TC_W_BEGIN_ACCEPT"}, {19, "TC_W_SET_ATTR"},
    {20, "TC_W_WIND"},        {21, "TC_W_SET_FGBG"},      {24, "TC_W_SET_TERM"},    {25, "TC_W_RESET_TERM"},
    {26, "TC_W_XDISPLAY"},    {27, "TC_W_BOX"},           {31, "TC_W_WINDOW_H"},    {32, "TC_W_FLUSH"},
    {35, "TC_W_PUTCH"},       {36, "TC_W_PUTS"},          {38, "TC_W_GOTO"},        {39, "TC_W_HERE"},
    {40, "TC_W_GETC"},        {43, "TC_TRACE_LEVEL"},     {44, "TC_CFG_SHORT"},     {45, "TC_CFG_BOOL"},
    {46, "TC_CFG_TINYINT"},   {47, "TC_CFG_BYTE"},        {53, "TC_W_MAP_KEY"},     {54, "TC_W_MAP_EXC"},
    {58, "TC_HOST_INFO"},     {68, "TC_WIN_VERSION"},     {69, "TC_ENTRY_ERR"},     {75, "TC_W_MOUSE"},       {76, "TC_WANT_KEY_AVAIL"},
    {80, "TC_PREFETCHED_VALUE"}, {84, "TC_W_KEYBUF"},     {86, "TC_W_SET_SEMANTICS"}, {88, "TC_W_PROCESS_INPUT"},
    {90, "TC_SET_CHARS"},     {114, "TC_BEGIN_EVENT"},    {115, "TC_PING"},         {116, "TC_CFG_RAW"},
    {117, "TC_TERMINATE"},    {121, "TC_SEND_FIELD_INFO"}, {122, "TC_CLEAR_FIELD_INFO"},
    {123, "TC_SAVE_FIELD_INFO"}, {124, "TC_RESTORE_FIELD_INFO"}, {134, "TC_W_SETCOLOR"},
    {5, "TC_W_CONTROL"},      {7, "TC_W_FONT"},           {15, "TC_INIT_FONT"},     {16, "TC_W_BITMAP"},
    {29, "TC_W_MENU"},        {42, "TC_W_PALETTE2"},        {110, "TC_ECHO_PROP"},      {119, "TC_W_PROGRESS_DIALOG"},
    {120, "TC_PROGRESS_DIALOG_CANCELLED"}, {133, "TC_LM_CTL_UPDATE"},
    {59, "TC_OBJECT_CREATE"}, {60, "TC_OBJECT_ADDREF"}, {61, "TC_OBJECT_RELEASE"}, {62, "TC_SETORGETPROP"},
    {64, "TC_C_RESOURCE_LOAD"}, {65, "TC_C_RESOURCE_DESTROY"}, {67, "TC_SAVE_RESTORE_W_WIND"},
    {73, "TC_W_SIGNAL"}, {74, "TC_FIRE_SIGNAL"}, {77, "TC_WINHELP"}, {82, "TC_SETORGETEVENTDATA"},
    {83, "TC_SETORGETEVENTPARAM"}, {87, "TC_SET_OBJ_EXCEPTION"}, {113, "TC_FINAL_OBJECT_RELEASE"},
    {125, "TC_VARIANT"}, {135, "TC_POST_MSG"}, {28, "TC_W_MESSAGE_BOX"},
    {56, "TC_CACHE_FILE"}, {57, "TC_CACHE_BLOCK"}, {63, "TC_SPOOLER"}, {71, "TC_SPOOLER2"},
    {81, "TC_START_PROGRAM"}, {91, "TC_C_COPY"}, {92, "TC_PLAY_SOUND"}, {93, "TC_ENTER_DEBUG"}, {94, "TC_EXIT_DEBUG"}, {97, "TC_REG_CLOSE_KEY"},
    {98, "TC_REG_CREATE_KEY"}, {99, "TC_REG_CREATE_KEY_EX"}, {100, "TC_REG_DELETE_KEY"},
    {101, "TC_REG_DELETE_VALUE"}, {102, "TC_REG_ENUM_KEY"}, {103, "TC_REG_ENUM_VALUE"},
    {104, "TC_REG_OPEN_KEY"}, {105, "TC_REG_OPEN_KEY_EX"}, {106, "TC_REG_QUERY_VALUE"},
    {107, "TC_REG_QUERY_VALUE_EX"}, {108, "TC_REG_SET_VALUE"}, {109, "TC_REG_SET_VALUE_EX"},
    {111, "TC_CALL"}, {112, "TC_CANCEL"}, {118, "TC_AUTO_UPDATE"}, {126, "TC_C_FILEINFO"},
    {127, "TC_AUTO_UPDATE_LOG"}, {128, "TC_C_DEL_FILE"}, {129, "TC_C_MKDIR"}, {130, "TC_C_CHDIR"},
    {131, "TC_C_RMDIR"}, {132, "TC_C_LISTDIR"},
};

[[noreturn]] void die(const char *what) {
  fprintf(stderr, "thinpeer: %s\n", what);
  if (g_child > 0) kill(g_child, SIGKILL);
  exit(3);
}

void on_alarm(int) {
  static const char text[] = "thinpeer: time limit reached\n";
  (void)!write(2, text, sizeof text - 1);
  if (g_child > 0) kill(g_child, SIGKILL);
  _exit(3);
}

std::string name_of(int code) {
  auto it = kNames.find(code);
  return it != kNames.end() ? it->second : "code " + std::to_string(code);
}

// HEX may name the main window with MAIN: its four bytes.
Bytes from_hex(const char *text) {
  Bytes out;
  int half = -1;
  for (const char *p = text; *p; ++p) {
    if (strncmp(p, "ITEM", 4) == 0 && p[4] >= '1' && p[4] <= '9' && half < 0) {
      char *after = nullptr;
      const unsigned long n = strtoul(p + 4, &after, 10);
      const uint32_t h = n >= 1 && n <= g_items.size() ? g_items[n - 1] : 0;
      for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<unsigned char>(h >> shift));
      p = after - 1;
      continue;
    }
    if ((strncmp(p, "CTL", 3) == 0 || strncmp(p, "TAG", 3) == 0) && p[3] >= '1' && p[3] <= '9' && half < 0) {
      char *after = nullptr;
      const unsigned long n = strtoul(p + 3, &after, 10);
      const Control c = n >= 1 && n <= g_controls.size() ? g_controls[n - 1] : Control{};
      const uint32_t h = *p == 'C' ? c.handle : c.tag;
      for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<unsigned char>(h >> shift));
      p = after - 1;
      continue;
    }
    if (strncmp(p, "MAIN", 4) == 0 && half < 0) {
      for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<unsigned char>(g_main_canvas >> shift));
      p += 3;
      continue;
    }
    int v;
    if (*p >= '0' && *p <= '9') v = *p - '0';
    else if (*p >= 'a' && *p <= 'f') v = *p - 'a' + 10;
    else if (*p >= 'A' && *p <= 'F') v = *p - 'A' + 10;
    else continue;
    if (half < 0) {
      half = v;
    } else {
      out.push_back(static_cast<unsigned char>(half << 4 | v));
      half = -1;
    }
  }
  return out;
}

// ---- Framing, written from the wire format, not from the runtime's code ----

void put16(unsigned char *p, unsigned v) {
  p[0] = static_cast<unsigned char>(v >> 8);
  p[1] = static_cast<unsigned char>(v);
}
void put32(unsigned char *p, uint32_t v) {
  put16(p, v >> 16);
  put16(p + 2, v & 0xFFFF);
}
unsigned get16(const unsigned char *p) { return static_cast<unsigned>(p[0] << 8 | p[1]); }
uint32_t get32(const unsigned char *p) { return uint32_t{get16(p)} << 16 | get16(p + 2); }

Bytes frame(int code, int method, int id, int flag, const Bytes &payload) {
  Bytes h;
  const bool is_long = id || flag || payload.size() >= 256;
  if (g_protocol == 25) {
    h.push_back(static_cast<unsigned char>(code | (is_long ? 0x80 : 0)));
    h.push_back(static_cast<unsigned char>(method));
    if (!is_long) {
      h.push_back(static_cast<unsigned char>(payload.size()));
    } else {
      h.resize(9);
      put16(&h[2], static_cast<unsigned>(id));
      h[4] = static_cast<unsigned char>(flag);
      put32(&h[5], static_cast<uint32_t>(payload.size()));
    }
  } else {
    h.resize(is_long ? 11 : 5);
    h[0] = is_long ? 1 : 0;
    put16(&h[1], static_cast<unsigned>(code));
    h[3] = static_cast<unsigned char>(method);
    if (!is_long) {
      h[4] = static_cast<unsigned char>(payload.size());
    } else {
      put16(&h[4], static_cast<unsigned>(id));
      h[6] = static_cast<unsigned char>(flag);
      put32(&h[7], static_cast<uint32_t>(payload.size()));
    }
  }
  h.insert(h.end(), payload.begin(), payload.end());
  return h;
}

// Field decoding of the messages the tests look at; the others show their
// bytes only.
struct Reader {
  const unsigned char *p, *end;
  std::string out;
  bool ok = true;
  bool need(size_t n) { return ok = ok && static_cast<size_t>(end - p) >= n; }
  void number(long v) {
    char b[24];
    snprintf(b, sizeof b, " %ld", v);
    out += b;
  }
  void i8() {
    if (need(1)) number(static_cast<signed char>(*p++));
  }
  void u8() {
    if (need(1)) number(*p++);
  }
  void i16() {
    if (need(2)) number(static_cast<int16_t>(get16(p))), p += 2;
  }
  void i32() {
    if (need(4)) number(static_cast<int32_t>(get32(p))), p += 4;
  }
  // A compressed int32: two bytes, or 0x80 and four.
  void c32() {
    if (!need(2)) return;
    if (*p != 0x80) {
      number(static_cast<int16_t>(get16(p)));
      p += 2;
    } else if (need(5)) {
      number(static_cast<int32_t>(get32(p + 1)));
      p += 5;
    }
  }
  bool at_end() const { return p >= end; }
  uint32_t take32() {
    if (!need(4)) return 0;
    const uint32_t v = get32(p);
    p += 4;
    return v;
  }
  // A handle: two bytes below 65280, else 0xFF and four.
  uint32_t take_handle() {
    if (!need(2)) return 0;
    if (*p != 0xFF) return take16();
    ++p;
    return take32();
  }
  unsigned take16() {
    if (!need(2)) return 0;
    const unsigned v = get16(p);
    p += 2;
    return v;
  }
  // A text value: one length byte (0 none, 255: four more), the length
  // counting one more than the characters.
  void text() {
    if (!need(1)) return;
    uint32_t n = *p++;
    if (n == 0) {
      out += " <none>";
      return;
    }
    if (n == 255) n = take32();
    if (!ok || n == 0 || !need(n - 1)) {
      ok = false;
      return;
    }
    out += " \"";
    out.append(reinterpret_cast<const char *>(p), n - 1);
    out += "\"";
    p += n - 1;
  }
  void skip(size_t n) {
    if (need(n)) p += n;
  }
  void sz() {
    if (!need(2)) return;
    const unsigned n = get16(p);
    p += 2;
    if (n == 0) {
      out += " <none>";
      return;
    }
    if (!need(n) || p[n - 1] != 0) {
      ok = false;
      return;
    }
    out += " \"";
    out.append(reinterpret_cast<const char *>(p), n - 1);
    out += "\"";
    p += n;
  }
};

// CONTROL_CREATE: "presence=0x.... kind=K [title] tag=T"; the control goes
// into the table.
std::string control_create(const Message &m) {
  Reader r{m.payload.data(), m.payload.data() + m.payload.size(), ""};
  const unsigned w = r.take16();
  Control c;
  c.handle = r.take_handle();
  if (r.need(1)) c.kind = static_cast<signed char>(*r.p++);
  r.skip(4 + 2 + 2);  // style, line, column
  r.c32();            // height
  r.c32();            // width
  r.skip(1);          // the decimal point
  if (w & 0x0100) r.skip(2);
  if (w & 0x0004) r.c32();
  if (w & 0x0008) r.c32();
  if (w & 0x0200) {
    r.c32();
    r.text();
  }
  if (w & 0x0020) r.skip(2);
  if (w & 0x0400) r.skip(2);
  if (w & 0x0010) r.skip(2);
  if (w & 0x0800) r.take_handle();
  if (w & 0x0040) r.take_handle();
  r.out.clear();
  if (w & 0x1000) r.text();
  const std::string title = r.out;
  if (w & 0x2000) r.skip(2);
  if (w & 0x4000) r.skip(1);
  if (c.kind == 16) {
    r.text();
    r.text();
    r.text();
    r.skip(4);
    r.text();
  }
  std::string block;
  if (c.kind == 19) {
    // The object-creation block: nine texts, the event handle and value.
    const std::string before = r.out;
    r.out.clear();
    for (int i = 0; i < 9; ++i) r.text();
    r.skip(8);
    block = " block:" + r.out;
    if (g_ctor_pending >= 0) block += " ctor=" + std::to_string(g_ctor_pending);
    g_ctor_pending = -1;
    r.out = before;
  }
  r.skip(4);  // the value's extra word
  c.tag = r.take32();
  if (!r.ok) return " <bad>";
  g_controls.push_back(c);
  char b[64], t[32];
  snprintf(b, sizeof b, " presence=0x%04x kind=%d", w, c.kind);
  snprintf(t, sizeof t, " tag=%u", c.tag);
  return b + title + block + t;
}

// CONTROL_SET_PROP: "H property g i number [text]", and the tree-view item
// of a 4097 ("item=N"), which goes into the item table.
std::string set_prop(const Message &m) {
  Reader r{m.payload.data(), m.payload.data() + m.payload.size(), ""};
  r.number(static_cast<long>(r.take_handle()));
  const size_t before = r.out.size();
  r.i32();
  const long property = r.ok ? strtol(r.out.c_str() + before, nullptr, 10) : 0;
  r.i8();
  r.i8();
  r.c32();
  r.text();
  if (r.ok && property == 4097 && static_cast<size_t>(r.end - r.p) >= 2) {
    const uint32_t item = r.take_handle();
    g_items.push_back(item);
    r.out += " item=" + std::to_string(item);
  }
  return r.ok ? r.out : r.out + " <bad>";
}

// A parameter record of an object call.
struct Param {
  int32_t type = 0;
  Bytes data;
  int16_t ex_type = 0;
};
// TC_SETORGETPROP as the runtime sends it.
struct PropCall {
  bool ok = false;
  int32_t object = 0, flags = 0, member = 0;
  std::vector<Param> params;
  uint32_t value1 = 0, value2 = 0;
  std::string name;
};

PropCall prop_call(const Message &m) {
  PropCall c;
  Reader r{m.payload.data(), m.payload.data() + m.payload.size(), ""};
  c.object = static_cast<int32_t>(r.take32());
  c.flags = static_cast<int32_t>(r.take32());
  if (r.need(1) && *r.p++ == 1) r.skip(2);  // the conversion mark
  c.member = static_cast<int32_t>(r.take32());
  const int32_t count = static_cast<int32_t>(r.take32());
  for (int32_t i = 0; r.ok && i < count && i < 1000; ++i) {
    Param p;
    const uint32_t pointed = r.take32(), size = r.take32();
    p.type = static_cast<int16_t>(r.take16());
    r.skip(2);
    if (!r.need(size + pointed + 2)) break;
    p.data.assign(r.p, r.p + size);
    r.p += size + pointed + 2;
    p.ex_type = static_cast<int16_t>(r.take16());
    r.skip(6);
    c.params.push_back(p);
  }
  c.value1 = r.take32();
  c.value2 = r.take32();
  r.skip(1);
  if (r.ok) c.name.assign(reinterpret_cast<const char *>(r.p), static_cast<size_t>(r.end - r.p));
  c.ok = r.ok && static_cast<int32_t>(c.params.size()) == count;
  return c;
}

std::string describe(const PropCall &c) {
  if (!c.ok) return " <bad>";
  std::string out = " object=" + std::to_string(c.object) + " flags=" + std::to_string(c.flags) +
                    " member=" + std::to_string(c.member) + " count=" + std::to_string(c.params.size());
  for (const Param &p : c.params)
    out += " [" + std::to_string(p.type) + "/" + std::to_string(p.ex_type) + " \"" +
           std::string(p.data.begin(), p.data.end()) + "\"]";
  out += " values=" + std::to_string(c.value1) + "," + std::to_string(c.value2);
  if (!c.name.empty()) out += " name=\"" + c.name + "\"";
  return out;
}

// TC_OBJECT_CREATE: its four texts, the two values, and whether the
// creation block came (and its constructor's parameters before it).
std::string object_create(const Message &m) {
  Reader r{m.payload.data(), m.payload.data() + m.payload.size(), ""};
  for (int i = 0; i < 4; ++i) r.text();
  r.i32();
  r.i32();
  r.skip(1);
  if (r.ok && r.end - r.p == 1) {
    r.out += " block=none";
  } else {
    r.out += " block:";
    for (int i = 0; i < 9; ++i) r.text();
    r.i32();
    r.i32();
  }
  if (g_ctor_pending >= 0) r.out += " ctor=" + std::to_string(g_ctor_pending);
  return r.ok ? r.out : r.out + " <bad>";
}

std::string fields(const Message &m) {
  {
    const std::string user = peer::describe(peer::Msg{m.code, m.method, m.id, m.flag, m.payload});
    if (!user.empty()) return user;
  }
  Reader r{m.payload.data(), m.payload.data() + m.payload.size(), ""};
  // Of the answers the display host sends, the event's and the entry
  // error's say what it was told.
  if (m.flag && m.code != 12 && m.code != 69) return "";
  if (m.code == 5 && m.method == 100) return control_create(m);
  if (m.code == 5 && m.method == 115) return set_prop(m);
  if (m.code == 62) return describe(prop_call(m));
  if (m.code == 59) return object_create(m);
  if (m.code == 1 && m.method == 100) {  // the handle, the sizes and words, the title
    r.i32();
    r.skip(44);
    r.sz();
    return r.ok ? r.out : r.out + " <bad>";
  }
  if (m.code == 91) {  // the four flags, the name; to the client the count and size
    for (int i = 0; i < 4; ++i) r.i8();
    r.sz();
    if (m.payload.size() >= 2 && m.payload[1] == 1 && m.payload[0] == 0) r.i32(), r.i32();
    return r.ok ? r.out : r.out + " <bad>";
  }
  if (m.code == 57) {
    r.i16();
    return r.ok ? r.out : r.out + " <bad>";
  }
  if (m.code == 16 && (m.method == 3 || m.method == 10)) {  // flags, file, handle, library, time, size
    r.i16(), r.sz(), r.i32(), r.sz(), r.i32(), r.i32();
    return r.ok ? r.out : r.out + " <bad>";
  }
  switch (m.code) {
    case 12: if (m.flag) { r.i32(); r.i32(); } break;
    case 69: r.i32(); break;
    case 26: r.sz(); for (int i = 0; i < 5; ++i) r.c32(); break;
    case 36: case 28: r.sz(); break;
    case 35: case 3: case 134: r.i32(); break;
    case 38: r.i32(); r.i32(); break;
    case 18: r.sz(); for (int i = 0; i < 7; ++i) r.i32(); r.i8(); r.i8(); r.i8(); r.i16(); r.i32(); break;
    case 1: case 11: r.i32(); break;
    case 53: r.i16(); r.i16(); r.i16(); break;
    case 121:
      while (r.ok && !r.at_end()) {
        const size_t before = r.out.size();
        r.i16();
        if (r.out.compare(before, std::string::npos, " -1") == 0) break;
        r.i32(); r.i32(); r.i16();
      }
      break;
    case 58: r.i16(); r.sz(); for (int i = 0; i < 5; ++i) r.i32(); r.i8(); break;
    case 44: r.sz(); r.i16(); break;
    case 45: case 46: r.sz(); r.i8(); break;
    case 47: r.sz(); r.u8(); break;
    case 116: r.sz(); r.sz(); break;
    case 32: r.i32(); break;
    case 6: for (int i = 0; i < 6; ++i) r.i32(); break;
    default: return "";
  }
  return r.ok ? r.out : r.out + " <bad>";
}

void log_message(const char *direction, const Message &m) {
  std::string hex;
  char b[4];
  for (size_t i = 0; i < m.payload.size() && i < 64; ++i) {
    snprintf(b, sizeof b, "%02x", m.payload[i]);
    hex += b;
  }
  if (m.payload.size() > 64) hex += "...";
  fprintf(g_log, "%s %s/%d id=%d flag=%d hdr=%d len=%zu |%s | %s\n", direction, name_of(m.code).c_str(), m.method,
          m.id, m.flag, m.header, m.payload.size(), fields(m).c_str(), hex.c_str());
  fflush(g_log);
}

bool write_message(int code, int method, int id, int flag, const Bytes &payload) {
  if (g_closed) return false;
  Bytes wire = frame(code, method, id, flag, payload);
  Message m{code, method, id, flag, static_cast<int>(wire.size() - payload.size()), payload};
  log_message("->", m);
  if (AGS_write(g_conn, wire.data(), static_cast<int>(wire.size())) != static_cast<int>(wire.size())) return false;
  return AGS_write_flush(g_conn, nullptr) == 0;
}

// 1 a message; 0 nothing within the connection's time limit; -1 closed.
int read_message(Message *m) {
  unsigned char h[11];
  const int compact = g_protocol == 25 ? 3 : 5;
  int r = AGS_read(g_conn, h, compact, 0);
  if (r == 0) return 0;
  if (r < compact) return -1;
  bool is_long = g_protocol == 25 ? (h[0] & 0x80) != 0 : h[0] == 1;
  if (g_protocol == 26 && h[0] > 1) die("a header of no known form arrived");
  if (is_long && AGS_read(g_conn, h + compact, 6, 0) != 6) return -1;
  *m = Message{};
  uint32_t length;
  if (g_protocol == 25) {
    m->code = h[0] & 0x7F;
    m->method = h[1];
    if (is_long) {
      m->id = static_cast<int16_t>(get16(h + 2)), m->flag = h[4], length = get32(h + 5);
    } else {
      length = h[2];
    }
  } else {
    m->code = static_cast<int>(get16(h + 1));
    m->method = h[3];
    if (is_long) {
      m->id = static_cast<int16_t>(get16(h + 4)), m->flag = h[6], length = get32(h + 7);
    } else {
      length = h[4];
    }
  }
  if (length > 16u * 1024 * 1024) die("a message longer than 16 MB arrived");
  m->header = compact + (is_long ? 6 : 0);
  m->payload.resize(length);
  if (length && AGS_read(g_conn, m->payload.data(), static_cast<int>(length), 0) != static_cast<int>(length))
    return -1;
  log_message("<-", *m);
  if (m->code == 1 && m->method == 100 && !m->flag && m->payload.size() >= 4 && !g_main_canvas)
    g_main_canvas = get32(m->payload.data());
  return 1;
}

void close_connection() {
  if (g_closed) return;
  g_closed = true;
  fprintf(g_log, "== close\n");
  fflush(g_log);
  AGS_close_socket(g_conn);
}

void put_be32(Bytes *b, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) b->push_back(static_cast<unsigned char>(v >> shift));
}

// The answer of an object call: a set stores the first parameter's value
// under the object (the call's second value) and the member or name, a get
// gives it back as the result reference; the parameters go back as they
// came. The constructor's call is only remembered.
Bytes object_answer(const Message &m) {
  const PropCall c = prop_call(m);
  Bytes out;
  if (!c.ok) {
    put_be32(&out, 0);
    return out;
  }
  if (c.object == 0 && c.flags == 129 && c.name == "CTOR") {
    g_ctor_pending = static_cast<int>(c.params.size());
    put_be32(&out, 0);
    return out;
  }
  const std::string key = c.name.empty() ? std::to_string(c.object) : c.name;
  std::map<std::string, Property> &store = g_objects[c.value2];
  Property value;
  if ((c.flags & 0x7F) == 0) {
    if (!c.params.empty()) store[key] = Property{c.params[0].type, c.params[0].data};
  } else {
    auto it = store.find(key);
    if (it != store.end()) value = it->second;
  }
  put_be32(&out, 1);
  for (const Param &p : c.params) {
    put_be32(&out, 0);
    put_be32(&out, static_cast<uint32_t>(p.data.size()));
    out.push_back(static_cast<unsigned char>(p.type >> 8));
    out.push_back(static_cast<unsigned char>(p.type));
    out.push_back(0);
    out.push_back(0);
    out.insert(out.end(), p.data.begin(), p.data.end());
    out.insert(out.end(), 10, 0);  // the extra word, the extension
  }
  // The result reference: size, digits before, digits, type, low word.
  put_be32(&out, static_cast<uint32_t>(value.value.size()));
  put_be32(&out, 0);
  out.push_back(0);
  out.push_back(0);
  out.push_back(static_cast<unsigned char>(value.type));
  put_be32(&out, 0);
  out.insert(out.end(), value.value.begin(), value.value.end());
  out.push_back(0);  // the output byte
  return out;
}

// The grids of a rendering display host: the program's current cell and
// the cell texts it set.
std::map<uint32_t, std::pair<int32_t, int32_t>> g_grid_cell;

std::string cell_key(uint32_t grid) {
  const auto &xy = g_grid_cell[grid];
  return std::to_string(grid) + ":" + std::to_string(xy.first) + ":" + std::to_string(xy.second);
}

// Keeps what a CONTROL_SET_PROP says about a grid cell.
void grid_set(const Message &m) {
  Reader r{m.payload.data(), m.payload.data() + m.payload.size(), ""};
  const uint32_t grid = r.take_handle();
  const int32_t property = static_cast<int32_t>(r.take32());
  r.skip(2);
  const size_t before = r.out.size();
  r.c32();
  const long number = r.ok ? strtol(r.out.c_str() + before, nullptr, 10) : 0;
  r.out.clear();
  r.text();
  if (!r.ok) return;
  if (property == 12) g_grid_cell[grid].first = static_cast<int32_t>(number);
  else if (property == 11) g_grid_cell[grid].second = static_cast<int32_t>(number);
  else if (property == 4099 && r.out.size() >= 3)
    g_cells[cell_key(grid)] = r.out.substr(2, r.out.size() - 3);
}

// CONTROL_GET_PROP 4099 of a grid: the cell's text (result 1, number 0).
bool grid_get(const Message &m, Bytes *out) {
  Reader r{m.payload.data(), m.payload.data() + m.payload.size(), ""};
  const uint32_t grid = r.take32();
  r.skip(2);
  const int32_t property = static_cast<int32_t>(r.take32());
  if (!r.ok || property != 4099) return false;
  auto it = g_cells.find(cell_key(grid));
  if (it == g_cells.end()) return false;
  out->clear();
  put_be32(out, 1);
  put_be32(out, 0);
  out->push_back(static_cast<unsigned char>(it->second.size() + 1));
  out->insert(out->end(), it->second.begin(), it->second.end());
  return true;
}

Bytes default_answer(int code, int method) {
  auto by_method = g_method_answers.find({code, method});
  if (by_method != g_method_answers.end()) return from_hex(by_method->second.c_str());
  auto block = g_method_blocks.find({code, method});
  if (block != g_method_blocks.end()) return block->second;
  auto it = g_answers.find(code);
  if (it != g_answers.end()) return from_hex(it->second.c_str());
  if (code == 17) {  // colour, 25 rows, 80 columns, four sizes
    Bytes t(13, 0);
    t[0] = 1;
    put16(&t[1], 25);
    put16(&t[3], 80);
    return t;
  }
  return {};
}

// Answers and quits as a display host would. False once the link is gone.
bool serve(const Message &m) {
  if (m.code == 4 && !m.flag) {
    if (!g_opt.stay) close_connection();
    return !g_closed;
  }
  if (g_rendering && m.code == 5 && m.method == 115 && !m.flag) grid_set(m);
  if (!g_silent && !m.flag && !g_method_answers.count({m.code, m.method}) && !g_answers.count(m.code)) {
    bool alive = true;
    if (peer::serve_user_machine(peer::Msg{m.code, m.method, m.id, m.flag, m.payload}, &alive)) return alive;
  }
  if (g_silent || m.id <= 0 || m.flag) return true;
  if (m.code == g_defer_code && !g_have_deferred) {
    g_deferred = m;
    g_have_deferred = true;
    g_defer_code = -1;
    fprintf(g_log, "== holding the answer to %s (%d)\n", name_of(m.code).c_str(), m.id);
    return true;
  }
  Bytes reply;
  const bool scripted = g_method_answers.count({m.code, m.method}) || g_answers.count(m.code);
  if (!scripted && m.code == 62) {
    reply = object_answer(m);
  } else if (!scripted && m.code == 59) {
    put_be32(&reply, g_next_object++);
    g_ctor_pending = -1;
  } else if (!(g_rendering && m.code == 5 && m.method == 116 && grid_get(m, &reply))) {
    reply = default_answer(m.code, m.method);
  }
  bool ok = write_message(m.code, m.method, m.id, 1, reply);
  if (ok && g_have_deferred) {
    g_have_deferred = false;
    ok = write_message(g_deferred.code, g_deferred.method, g_deferred.id, 1, default_answer(g_deferred.code, g_deferred.method));
  }
  return ok;
}

// Serves until a message of code arrives (code -1: until the link closes).
bool serve_until(int code) {
  for (;;) {
    if (g_closed) return false;
    Message m;
    int r = read_message(&m);
    if (r < 0) {
      fprintf(g_log, "== the runtime closed the connection\n");
      fflush(g_log);
      g_closed = true;
      AGS_close_socket(g_conn);
      return false;
    }
    if (r == 0) continue;
    if (!serve(m)) return false;
    if (m.code == code && !m.flag) return true;
  }
}

void run_script() {
  if (!g_opt.script) return;
  FILE *f = fopen(g_opt.script, "r");
  if (!f) die("the script cannot be read");
  char line[4096];
  while (fgets(line, sizeof line, f)) {
    if (char *hash = strchr(line, '#')) *hash = '\0';
    char word[32] = "";
    int a = 0, b = 0, c = 0, used = 0;
    if (sscanf(line, "%31s%n", word, &used) != 1) continue;
    const char *rest = line + used;
    if (strcmp(word, "answer") == 0 && sscanf(rest, "%d/%d%n", &a, &b, &used) == 2) {
      g_method_answers[{a, b}] = rest + used;
    } else if (strcmp(word, "lines") == 0) {
      // {1, int32 value, text} per line, then 0.
      Bytes block;
      char item[1024];
      for (const char *q = rest; sscanf(q, "%1023s%n", item, &used) == 1; q += used) {
        char *colon = strchr(item, ':');
        if (!colon) die("a line of a line block lacks its value");
        *colon = '\0';
        std::string text = colon + 1;
        for (char &ch : text)
          if (ch == '_') ch = ' ';
        const uint32_t v = static_cast<uint32_t>(strtol(item, nullptr, 10));
        block.push_back(1);
        for (int shift = 24; shift >= 0; shift -= 8) block.push_back(static_cast<unsigned char>(v >> shift));
        const uint32_t n = static_cast<uint32_t>(text.size()) + 1;
        if (n < 255) {
          block.push_back(static_cast<unsigned char>(n));
        } else {
          block.push_back(255);
          for (int shift = 24; shift >= 0; shift -= 8) block.push_back(static_cast<unsigned char>(n >> shift));
        }
        block.insert(block.end(), text.begin(), text.end());
      }
      block.push_back(0);
      g_method_blocks[{5, 107}] = block;
    } else if (strcmp(word, "answer") == 0 && sscanf(rest, "%d%n", &a, &used) == 1) {
      g_answers[a] = rest + used;
    } else if (strcmp(word, "defer") == 0 && sscanf(rest, "%d", &a) == 1) {
      g_defer_code = a;
    } else if (strcmp(word, "wait") == 0 && sscanf(rest, "%d", &a) == 1) {
      if (!serve_until(a)) break;
    } else if (strcmp(word, "send") == 0 && sscanf(rest, "%d %d%n", &a, &b, &used) == 2) {
      if (!write_message(a, b, 0, 0, from_hex(rest + used))) break;
    } else if (strcmp(word, "request") == 0 && sscanf(rest, "%d %d %d%n", &a, &b, &c, &used) == 3) {
      if (!write_message(a, b, c, 0, from_hex(rest + used))) break;
    } else if (strcmp(word, "sleep") == 0 && sscanf(rest, "%d", &a) == 1) {
      usleep(static_cast<useconds_t>(a) * 1000);
    } else if (strcmp(word, "release") == 0) {
      if (g_have_deferred) {
        g_have_deferred = false;
        if (!write_message(g_deferred.code, g_deferred.method, g_deferred.id, 1,
                           default_answer(g_deferred.code, g_deferred.method)))
          break;
      }
    } else if (strcmp(word, "silent") == 0) {
      g_silent = true;
    } else if (strcmp(word, "close") == 0) {
      close_connection();
      break;
    } else {
      die("a script line is not understood");
    }
  }
  fclose(f);
}

// The wire as the runtime wrote it: a relay between the real socket and
// the layer's end of a socket pair keeps a copy of what comes in.
void relay(int outside, int inside, FILE *wire) {
  pollfd p[2] = {{outside, POLLIN, 0}, {inside, POLLIN, 0}};
  unsigned char buf[8192];
  for (;;) {
    if (poll(p, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (!(p[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      ssize_t n = read(p[i].fd, buf, sizeof buf);
      if (n <= 0) {
        shutdown(p[1 - i].fd, SHUT_WR);
        return;
      }
      if (i == 0) {
        fwrite(buf, 1, static_cast<size_t>(n), wire);
        fflush(wire);
      }
      for (ssize_t at = 0; at < n;) {
        ssize_t w = write(p[1 - i].fd, buf + at, static_cast<size_t>(n - at));
        if (w <= 0) return;
        at += w;
      }
    }
  }
}

// A listening socket on 127.0.0.1 whose port is written to port_file.
int listen_here(const char *port_file) {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  if (s < 0) die("no socket");
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t n = sizeof a;
  if (bind(s, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || listen(s, 1) != 0 ||
      getsockname(s, reinterpret_cast<sockaddr *>(&a), &n) != 0)
    die("cannot listen on 127.0.0.1");
  char tmp[4096];
  snprintf(tmp, sizeof tmp, "%s.tmp", port_file);
  FILE *f = fopen(tmp, "w");
  if (!f) die("the port file cannot be written");
  fprintf(f, "%d\n", ntohs(a.sin_port));
  fclose(f);
  rename(tmp, port_file);
  return s;
}

int accept_one(const char *port_file) {
  const int s = listen_here(port_file);
  sockaddr_in a{};
  socklen_t n = sizeof a;
  int c = accept(s, reinterpret_cast<sockaddr *>(&a), &n);
  if (c < 0) die("no connection came");
  close(s);
  fprintf(g_log, "== connected from port %d\n", ntohs(a.sin_port));
  return c;
}

bool read_all(int fd, unsigned char *buffer, size_t n) {
  for (size_t at = 0; at < n;) {
    const ssize_t r = read(fd, buffer + at, n - at);
    if (r <= 0) return false;
    at += static_cast<size_t>(r);
  }
  return true;
}

// The CGI server a runtime started with "--rcl-port" pairs with: every
// request (a code byte, a 32-bit length, the data) is answered with an
// empty success (length 6, the two status words 0) until the runtime
// closes.
void cgi_server(int listener) {
  const int c = accept(listener, nullptr, nullptr);
  close(listener);
  if (c < 0) return;
  for (;;) {
    unsigned char header[5];
    if (!read_all(c, header, sizeof header)) break;
    const uint32_t length = static_cast<uint32_t>(header[1]) << 24 | header[2] << 16 | header[3] << 8 | header[4];
    if (length > (1u << 20)) break;
    std::vector<unsigned char> data(length);
    if (length && !read_all(c, data.data(), length)) break;
    fprintf(g_log, "== cgi request %d (%u bytes)\n", header[0], length);
    fflush(g_log);
    static const unsigned char kOk[10] = {0, 0, 0, 6, 0, 0, 0, 0, 0, 0};
    if (write(c, kOk, sizeof kOk) != static_cast<ssize_t>(sizeof kOk)) break;
  }
  close(c);
}

int start_runtime(char **command) {
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) die("no socket pair");
  g_child = fork();
  if (g_child < 0) die("cannot start the runtime");
  if (g_child == 0) {
    close(fds[0]);
    char number[16];
    snprintf(number, sizeof number, "%d", fds[1]);
    setenv("USE_SOCKET", number, 1);
    execv(command[0], command);
    _exit(127);
  }
  close(fds[1]);
  return fds[0];
}

int parse(int argc, char **argv) {
  for (int i = 1; i < argc; ++i) {
    const char *a = argv[i];
    auto value = [&]() -> const char * {
      if (i + 1 >= argc) die("an option lacks its value");
      return argv[++i];
    };
    if (strcmp(a, "--") == 0) {
      if (i + 1 >= argc) die("no runtime to start");
      g_opt.command = argv + i + 1;
      return 0;
    }
    if (strcmp(a, "--kind") == 0) g_opt.kind = atoi(value());
    else if (strcmp(a, "--version") == 0) g_opt.version = atoi(value());
    else if (strcmp(a, "--protocol") == 0) g_opt.protocol = atoi(value());
    else if (strcmp(a, "--trace") == 0) g_opt.trace = atoi(value());
    else if (strcmp(a, "--limit") == 0) g_opt.limit = atoi(value());
    else if (strcmp(a, "--port-file") == 0) g_opt.port_file = value();
    else if (strcmp(a, "--cgi-port-file") == 0) g_opt.cgi_port_file = value();
    else if (strcmp(a, "--log") == 0) g_opt.log = value();
    else if (strcmp(a, "--wire") == 0) g_opt.wire = value();
    else if (strcmp(a, "--script") == 0) g_opt.script = value();
    else if (strcmp(a, "--stay") == 0) g_opt.stay = true;
    else if (strcmp(a, "--rendering") == 0) g_rendering = true;
    else if (strcmp(a, "--store") == 0) peer::set_store(value());
    else die("unknown option");
  }
  if (!g_opt.port_file) die("give --port-file FILE or -- COBEXEC ...");
  return 0;
}

}  // namespace

// The user's machine answers through the same framing and log.
bool peer::send(int code, int method, int id, int flag, const peer::Bytes &payload) {
  return write_message(code, method, id, flag, payload);
}
void peer::note(const std::string &line) { fprintf(g_log, "%s\n", line.c_str()); }
int peer::receive(peer::Msg *m) {
  Message got;
  const int r = read_message(&got);
  if (r == 1) *m = peer::Msg{got.code, got.method, got.id, got.flag, got.payload};
  return r;
}

int main(int argc, char **argv) {
  parse(argc, argv);
  signal(SIGPIPE, SIG_IGN);
  signal(SIGALRM, on_alarm);
  alarm(static_cast<unsigned>(g_opt.limit > 0 ? g_opt.limit : 30));
  if (g_opt.log && !(g_log = fopen(g_opt.log, "w"))) die("the log cannot be written");
  if (g_opt.cgi_port_file) std::thread(cgi_server, listen_here(g_opt.cgi_port_file)).detach();
  int fd = g_opt.command ? start_runtime(g_opt.command) : accept_one(g_opt.port_file);
  if (g_opt.wire) {
    FILE *wire = fopen(g_opt.wire, "wb");
    if (!wire) die("the wire file cannot be written");
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) die("no socket pair");
    std::thread(relay, fd, pair[1], wire).detach();
    fd = pair[0];
  }
  AGS_startup();
  g_conn = AGS_create_from_socket(fd, nullptr);
  if (!g_conn) die("the socket layer does not take the connection");
  int limit = g_opt.limit;
  AGS_control(g_conn, AGS_CTL_SET_TIMEOUT, &limit);

  // The handshake: the runtime's zero byte, then this host's kind.
  unsigned char hello = 0xFF;
  if (AGS_read(g_conn, &hello, 1, 0) != 1 || hello != 0) die("no handshake byte came");
  unsigned char answer[4] = {static_cast<unsigned char>(g_opt.kind), static_cast<unsigned char>(g_opt.version),
                             static_cast<unsigned char>(g_opt.protocol), static_cast<unsigned char>(g_opt.trace)};
  const int n = g_opt.kind == 2 ? 4 : 1;
  AGS_write(g_conn, answer, n);
  AGS_write_flush(g_conn, nullptr);
  g_protocol = g_opt.kind == 2 ? 26 : g_opt.kind == 1 ? 26 : 25;
  fprintf(g_log, "== handshake kind %d protocol %d\n", g_opt.kind, g_opt.kind == 2 ? g_opt.protocol : g_protocol);
  fflush(g_log);
  bool refused = g_opt.kind == 2 && g_opt.protocol != 26;
  if (!refused && g_opt.kind != 1) {
    int mode = 1;  // the runtime negotiates
    if (AGS_control(g_conn, AGS_CTL_REMOTE, &mode) != 0) die("the packet layer did not start");
  }
  if (!refused) {
    run_script();
    serve_until(-1);
  } else {
    serve_until(-1);  // the runtime leaves at once
  }
  int status = 0;
  if (g_child > 0) {
    int st = 0;
    while (waitpid(g_child, &st, 0) < 0 && errno == EINTR) {
    }
    status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    fprintf(g_log, "exit %d\n", status);
  }
  fflush(g_log);
  AGS_shutdown();
  return status;
}
