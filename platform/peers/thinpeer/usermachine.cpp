// The user's machine of the scripted display host. Files live under the
// store directory: a client name ("C:\dir\x.txt", "<APPDATA>\x") loses its
// drive or its first part and takes '/' for '\'; a name with ".." stays
// outside the store and is refused. Printer requests are logged; job 1 is
// opened. The registry is a tree in memory under the predefined keys.
#include "usermachine.h"

#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <dirent.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <string>

namespace peer {
namespace {

// Empty means there is no store: local() then refuses each name, and serve_user_machine() leaves
// the file requests unanswered.
std::string g_store;

// High byte first, and bits above the low 16 are dropped: 0x1234 goes out as 12 34.
void put16(Bytes *b, unsigned v) {
  b->push_back(static_cast<unsigned char>(v >> 8));
  b->push_back(static_cast<unsigned char>(v));
}
void put32(Bytes *b, uint32_t v) {
  put16(b, v >> 16);
  put16(b, v & 0xFFFF);
}
// The length counts the closing zero: "ab" becomes 00 03 61 62 00, and an empty string 00 01 00.
void put_sz(Bytes *b, const std::string &s) {
  put16(b, static_cast<unsigned>(s.size() + 1));
  b->insert(b->end(), s.begin(), s.end());
  b->push_back(0);
}

// A cursor over bytes it does not own. A read that runs short clears ok for good, and the reads
// after it give 0 or an empty value without moving p, so a caller can read a whole request and
// test ok once at the end.
struct In {
  const unsigned char *p, *end;
  bool ok = true;
  bool need(size_t n) { return ok = ok && static_cast<size_t>(end - p) >= n; }
  int i8() { return need(1) ? static_cast<signed char>(*p++) : 0; }
  unsigned u16() {
    if (!need(2)) return 0;
    unsigned v = static_cast<unsigned>(p[0] << 8 | p[1]);
    p += 2;
    return v;
  }
  uint32_t u32() {
    // The high half is read in a statement of its own, because the order in which the two sides of
    // | are evaluated is not fixed.
    uint32_t hi = u16();
    return hi << 16 | u16();
  }
  int32_t i32() { return static_cast<int32_t>(u32()); }
  // The inverse of put_sz(): the length includes the zero, so n - 1 bytes are kept and n are
  // passed over. A length of 0 gives an empty string and leaves ok set; only ok tells that from a
  // short message.
  std::string sz() {
    const unsigned n = u16();
    if (!ok || n == 0 || !need(n)) return std::string();
    std::string s(reinterpret_cast<const char *>(p), n - 1);
    p += n;
    return s;
  }
  Bytes bytes() {
    const uint32_t n = u32();
    if (!ok || !need(n)) return Bytes();
    Bytes b(p, p + n);
    p += n;
    return b;
  }
};

// The reader points into m's payload, so m has to outlive it and stay unchanged meanwhile.
In reader(const Msg &m) { return In{m.payload.data(), m.payload.data() + m.payload.size()}; }

// The store's path of a client name, or "" when it would leave the store.
std::string local(const std::string &client) {
  std::string n = client;
  // The drive letter itself is lost: "C:\x" and "D:\x" name the same file in the store, as does
  // "<APPDATA>\x".
  if (n.size() >= 2 && n[1] == ':') n = n.substr(2);
  else if (n.compare(0, 9, "<APPDATA>") == 0) n = n.substr(9);
  for (char &c : n)
    if (c == '\\') c = '/';
  // Tested before any directory is made, so a refused name leaves no trace. Two dots in a row are
  // enough: "a..b" is refused too.
  if (g_store.empty() || n.find("..") != std::string::npos) return "";
  while (!n.empty() && n[0] == '/') n.erase(0, 1);
  // Directories along the way are made, as a user's machine would have them.
  std::string path = g_store;
  // Each part that ends in a slash is made, the last part is not: "a/b/c.txt" makes "a", then
  // "a/b". The result of mkdir is ignored because the directory may exist already; if one can't be
  // made, the caller's own file operation fails.
  for (size_t at = 0;;) {
    const size_t slash = n.find('/', at);
    if (slash == std::string::npos) break;
    path = g_store + "/" + n.substr(0, slash);
    mkdir(path.c_str(), 0755);
    at = slash + 1;
  }
  return g_store + "/" + n;
}

// The registry: keys by handle, each with its path; values by path and name.
struct Value {
  uint32_t type = 0;
  Bytes data;
};
// Filled on open and create; a close leaves the entry, so a handle keeps its path for the life of
// the process.
std::map<uint32_t, std::string> g_keys;
// A flat map by full path: a key exists when its path has an entry, even with no values, and its
// subkeys are the paths that begin with it and a backslash. The map's order is the order in which
// subkeys are listed.
std::map<std::string, std::map<std::string, Value>> g_tree;
uint32_t g_next_key = 0x100;

// The seven predefined handles become "HK0" to "HK6", so 0x80000001 is "HK1"; others are looked up
// in g_keys. known tells only that the handle has a path, not that the key still exists in g_tree.
std::string key_path(uint32_t key, bool *known) {
  *known = true;
  if (key >= 0x80000000u && key <= 0x80000006u) return "HK" + std::to_string(key - 0x80000000u);
  auto it = g_keys.find(key);
  if (it == g_keys.end()) {
    *known = false;
    return "";
  }
  return it->second;
}

Bytes status(int32_t s) {
  Bytes b;
  put32(&b, static_cast<uint32_t>(s));
  return b;
}

// Echoes the request's code, method and id with flag 1, which marks an answer. True means the
// request was dealt with, even if the send failed; that shows in *alive.
bool reply(const Msg &m, const Bytes &payload, bool *alive) {
  *alive = send(m.code, m.method, m.id, 1, payload);
  return true;
}

// Each request starts with a key handle, which is read before the code is looked at.
bool registry(const Msg &m, bool *alive) {
  In r = reader(m);
  bool known = false;
  const std::string base = key_path(r.u32(), &known);
  Bytes out;
  switch (m.code) {
    case 97:  // close: no answer
      return true;
    // 98 and 99 create the key when it is missing, 104 and 105 only open it. An empty subkey name
    // stands for the key of the handle itself.
    case 98: case 99: case 104: case 105: {
      const std::string sub = r.sz();
      const std::string path = sub.empty() ? base : base + "\\" + sub;
      const bool create = m.code == 98 || m.code == 99;
      if (!known || (!create && !g_tree.count(path))) {
        out = status(2);
        put32(&out, 0);
      } else {
        // Has to be asked before the next line, which inserts the path when it is absent and
        // leaves an existing key's values alone.
        const bool made = !g_tree.count(path);
        g_tree[path];
        // Each open gets a new handle, even for a path that is open already.
        const uint32_t key = g_next_key++;
        g_keys[key] = path;
        out = status(0);
        put32(&out, key);
        if (m.code == 99) put32(&out, made ? 1 : 2);
      }
      // Eight bytes are the status and the handle, so the third field is still due. It is added
      // here for a failed 99, which makes the answer 12 bytes in both cases; a successful one has
      // it already.
      if (m.code == 99 && out.size() == 8) put32(&out, 0);
      return reply(m, out, alive);
    }
    case 100: {
      const std::string path = base + "\\" + r.sz();
      return reply(m, status(known && g_tree.erase(path) ? 0 : 2), alive);
    }
    case 101: {
      const std::string name = r.sz();
      return reply(m, status(known && g_tree[base].erase(name) ? 0 : 2), alive);
    }
    case 102: {
      // The index counts direct subkeys only. With HK1\a, HK1\a\b and HK1\c stored, index 1 under
      // HK1 is "c", since HK1\a\b has another backslash after the prefix. Past the last one the
      // answer is 259. An unknown handle ends there too: its prefix is a lone backslash, and
      // stored paths start with "HK".
      const uint32_t index = r.u32();
      uint32_t i = 0;
      const std::string prefix = base + "\\";
      for (const auto &k : g_tree) {
        if (k.first.compare(0, prefix.size(), prefix) != 0 || k.first.find('\\', prefix.size()) != std::string::npos)
          continue;
        if (i++ == index) {
          out = status(0);
          put_sz(&out, k.first.substr(prefix.size()));
          return reply(m, out, alive);
        }
      }
      return reply(m, status(259), alive);
    }
    case 106: case 107: {
      const std::string name = r.sz();
      const uint32_t room = r.u32();
      // find() and count() come before the [] below, so asking for a missing key or value creates
      // neither.
      auto key = g_tree.find(base);
      if (!known || key == g_tree.end() || !key->second.count(name)) return reply(m, status(2), alive);
      const Value &v = key->second[name];
      out = status(0);
      if (m.code == 106) {
        // The size after the string is that of the stored bytes, without the zero put_sz() adds:
        // for "ab" the string's length field says 3 and the size says 2.
        put_sz(&out, std::string(v.data.begin(), v.data.end()));
        put32(&out, static_cast<uint32_t>(v.data.size()));
      } else {
        // The whole value whatever the buffer: its length is the answer
        // a caller without a buffer asks for.
        (void)room;
        put32(&out, v.type);
        put32(&out, static_cast<uint32_t>(v.data.size()));
        out.insert(out.end(), v.data.begin(), v.data.end());
      }
      return reply(m, out, alive);
    }
    case 108: case 109: {
      const std::string name = r.sz();
      Value v;
      v.type = r.u32();
      v.data = r.bytes();
      // One test covers the name, type and data, and nothing is stored unless all were complete.
      // The assignment below replaces an existing value and makes the key's entry if it has none.
      if (!known || !r.ok) return reply(m, status(87), alive);
      g_tree[base][name] = v;
      return reply(m, status(0), alive);
    }
    default:
      return reply(m, status(259), alive);
  }
}

// A download: the announced blocks follow the request; the file is kept in
// the store, and the copy's byte answers.
bool copy_to_client(const Msg &m, In &r, int source_on_client, bool *alive) {
  // The source name is in the request only when the source is on the client, so reading it
  // otherwise would take the destination for it.
  const std::string source = source_on_client ? r.sz() : std::string();
  const std::string dest = r.sz();
  if (source_on_client) {
    const std::string from = local(source), to = local(dest);
    bool ok = !from.empty() && !to.empty();
    if (ok) {
      // The destination is opened only once the source is open, because "wb" empties an existing
      // file and a missing source must not cost the old copy.
      FILE *in = fopen(from.c_str(), "rb"), *out = in ? fopen(to.c_str(), "wb") : nullptr;
      ok = in && out;
      int c;
      while (ok && (c = fgetc(in)) != EOF) fputc(c, out);
      if (in) fclose(in);
      if (out) fclose(out);
    }
    return reply(m, Bytes{static_cast<unsigned char>(ok ? 1 : 0)}, alive);
  }
  const int32_t count = r.i32(), size = r.i32();
  Bytes data;
  for (int32_t i = 0; i < count; ++i) {
    Msg b;
    int got;
    // Other messages that arrive between the blocks are read and dropped.
    while ((got = receive(&b)) == 1 && b.code != 57) {
    }
    // A time limit and a closed connection end alike: no answer, nothing stored, and the
    // connection is reported as gone.
    if (got != 1) {
      *alive = false;
      return true;
    }
    In br = reader(b);
    const unsigned n = br.u16();
    // A block shorter than its own length adds nothing; the total then misses the announced size
    // unless other blocks make up for it.
    if (br.need(n)) data.insert(data.end(), br.p, br.p + n);
  }
  const std::string to = local(dest);
  // The file is opened only when the total matches, so a bad transfer leaves an existing file as
  // it was. No blocks and size 0 store an empty file.
  bool ok = !to.empty() && static_cast<int32_t>(data.size()) == size;
  if (ok) {
    FILE *out = fopen(to.c_str(), "wb");
    ok = out && (data.empty() || fwrite(data.data(), 1, data.size(), out) == data.size());
    // Buffered bytes may be written only at the close, so a failure there counts as a failed
    // store.
    if (out && fclose(out) != 0) ok = false;
  }
  note(std::string("== ") + (ok ? "stored " : "could not store ") + to + " (" + std::to_string(data.size()) + " bytes)");
  return reply(m, Bytes{static_cast<unsigned char>(ok ? 1 : 0)}, alive);
}

// An upload: the answer to the request's id, then the blocks.
bool copy_from_client(const Msg &m, In &r, bool *alive) {
  // The whole file is read first, because the answer that precedes the blocks has to state their
  // count and the size.
  const std::string from = local(r.sz());
  Bytes data;
  FILE *in = from.empty() ? nullptr : fopen(from.c_str(), "rb");
  if (in) {
    int c;
    while ((c = fgetc(in)) != EOF) data.push_back(static_cast<unsigned char>(c));
    fclose(in);
  }
  note(in ? "== sending " + from + " (" + std::to_string(data.size()) + " bytes)" : "== no such file " + from);
  // Rounds up: 14336 bytes make one block, 14337 make two, and an empty file none.
  const uint32_t count = static_cast<uint32_t>((data.size() + 14335) / 14336);
  Bytes answer;
  put32(&answer, in ? count : 0);
  put32(&answer, static_cast<uint32_t>(data.size()));
  answer.push_back(in ? 1 : 0);
  // A lost connection and a missing file both stop here; the missing file has been answered with
  // count 0 and a last byte of 0.
  if (!(*alive = send(91, 0, m.id, 1, answer)) || !in) return true;
  // Each block is a two-byte length and up to 14336 bytes. A file of 20000 bytes goes out as 14336
  // and 5664.
  for (size_t at = 0; at < data.size(); at += 14336) {
    const size_t n = data.size() - at < 14336 ? data.size() - at : 14336;
    Bytes b(2 + n);
    b[0] = static_cast<unsigned char>(n >> 8);
    b[1] = static_cast<unsigned char>(n);
    memcpy(b.data() + 2, data.data() + at, n);
    if (!(*alive = send(57, 0, 0, 0, b))) return true;
  }
  return true;
}

// The client's current directory (its client form) and its open listings.
std::string g_cwd = "C:\\";
// Each handle holds the names not handed out yet.
std::map<uint32_t, std::vector<std::string>> g_listings;
// Starts at 1, as get_handle() returns 0 for a request that is too short.
uint32_t g_next_listing = 1;

bool reply0(const Msg &m, const Bytes &payload, bool *alive) {
  *alive = send(m.code, 0, m.id, 1, payload);
  return true;
}

// A name relative to the client's current directory.
std::string client_path(const std::string &name) {
  // A name with a drive, the "<APPDATA>" start or a leading backslash is whole already. Others are
  // joined to g_cwd with one backslash: "x" gives "C:\x" under "C:\" and "C:\dir\x" under
  // "C:\dir".
  if ((name.size() >= 2 && name[1] == ':') || name.compare(0, 9, "<APPDATA>") == 0 || (!name.empty() && name[0] == '\\'))
    return name;
  return g_cwd + (g_cwd.empty() || g_cwd.back() == '\\' ? "" : "\\") + name;
}

// Delete, make and remove directory: int8 flag, sz name; one byte back.
bool one_byte(const Msg &m, In &r, bool *alive) {
  // The flag has no effect here but must be read to reach the name.
  r.i8();
  const std::string name = client_path(r.sz());
  const std::string path = local(name);
  bool ok = !path.empty();
  if (ok) {
    // local() has made the parents by now, so mkdir works for a nested name; it fails when the
    // directory exists, and rmdir fails when it isn't empty.
    if (m.code == 128) ok = unlink(path.c_str()) == 0;
    else if (m.code == 129) ok = mkdir(path.c_str(), 0755) == 0;
    else ok = rmdir(path.c_str()) == 0;
  }
  static const char *const kWhat[] = {"deleted", "made", "removed"};
  note(std::string("== ") + (ok ? kWhat[m.code == 128 ? 0 : m.code == 129 ? 1 : 2] : "could not change") + " " + path);
  return reply(m, Bytes{static_cast<unsigned char>(ok ? 1 : 0)}, alive);
}

// The 16-byte file information: size, date YYYYMMDD, time HHMMSS00.
bool file_info(const Msg &m, In &r, bool *alive) {
  const std::string path = local(client_path(r.sz()));
  struct stat st;
  if (path.empty() || stat(path.c_str(), &st) != 0) return reply(m, status(2), alive);
  struct tm t;
  localtime_r(&st.st_mtime, &t);
  Bytes out = status(0);
  // The 16 counts the four 32-bit fields that follow, the size taking two of them, high half
  // first.
  put32(&out, 16);
  put32(&out, static_cast<uint32_t>(static_cast<uint64_t>(st.st_size) >> 32));
  put32(&out, static_cast<uint32_t>(st.st_size));
  // tm_year counts from 1900 and tm_mon from 0. 5 March 2024, 14:07:09 local time gives 20240305
  // and, on the next line, 14070900.
  put32(&out, static_cast<uint32_t>((t.tm_year + 1900) * 10000 + (t.tm_mon + 1) * 100 + t.tm_mday));
  put32(&out, static_cast<uint32_t>(t.tm_hour * 1000000 + t.tm_min * 10000 + t.tm_sec * 100));
  return reply(m, out, alive);
}

// Change (method 0) or ask (method 1) the current directory; answers carry
// method 0.
bool change_dir(const Msg &m, In &r, bool *alive) {
  if (m.method == 1) {
    Bytes out = status(0);
    put_sz(&out, g_cwd);
    return reply0(m, out, alive);
  }
  const std::string name = client_path(r.sz());
  const std::string path = local(name);
  struct stat st;
  const bool ok = !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  // Kept in the client's form, not as a store path, since client_path() puts it before names that
  // local() maps later. On failure the old directory stays.
  if (ok) g_cwd = name;
  return reply0(m, status(ok ? 0 : 3), alive);
}

// Handles below 0xFF00 take two bytes, whose first can't be FF, so FF is free to announce a
// four-byte handle: 65279 is FE FF and 65280 is FF 00 00 FF 00. get_handle() looks at the first
// byte to tell them apart.
void put_handle(Bytes *b, uint32_t v) {
  if (v < 65280) {
    put16(b, v);
    return;
  }
  b->push_back(0xFF);
  put32(b, v);
}
uint32_t get_handle(In &r) {
  if (!r.need(1)) return 0;
  if (*r.p != 0xFF) return r.u16();
  ++r.p;
  return r.u32();
}

// Listings: open (method 1) takes every name of the directory in order,
// next (2) hands out one with its kind, three times and size, close (3).
bool list_dir(const Msg &m, In &r, bool *alive) {
  Bytes out;
  if (m.method == 1) {
    const std::string dir = client_path(r.sz());
    // The added "\x" makes local() treat the directory itself as a parent and create it if needed;
    // the "/x" is then cut off again. "C:\dir" becomes <store>/dir/x, then <store>/dir.
    const std::string path = local(dir + "\\x");
    DIR *d = path.empty() ? nullptr : opendir(path.substr(0, path.size() - 2).c_str());
    if (!d) return reply0(m, Bytes{1}, alive);
    std::vector<std::string> names;
    while (dirent *e = readdir(d))
      if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
    closedir(d);
    // readdir promises no order; sorting makes the listing repeatable.
    std::sort(names.begin(), names.end());
    const uint32_t handle = g_next_listing++;
    // The names are fixed at the open: files added or deleted later don't change a running
    // listing.
    g_listings[handle] = names;
    out.push_back(0);
    put_handle(&out, handle);
    return reply0(m, out, alive);
  }
  const uint32_t handle = get_handle(r);
  auto it = g_listings.find(handle);
  if (m.method == 3) {
    const bool known = it != g_listings.end();
    if (known) g_listings.erase(it);
    return reply0(m, Bytes{static_cast<unsigned char>(known ? 0 : 1)}, alive);
  }
  // An unknown handle and a used-up listing get the same answer, 1. A used-up listing stays in the
  // map until it is closed.
  if (it == g_listings.end() || it->second.empty()) return reply0(m, Bytes{1}, alive);
  const std::string name = it->second.front();
  it->second.erase(it->second.begin());
  out.push_back(0);
  put_sz(&out, name);
  out.push_back('F');
  // Each time takes eight bytes: 07 EA, then 01 to 06.
  for (int t = 0; t < 3; ++t) {
    put16(&out, 2026);
    for (int i = 0; i < 6; ++i) out.push_back(static_cast<unsigned char>(i + 1));
  }
  put32(&out, 0);
  put32(&out, static_cast<uint32_t>(name.size()));
  return reply0(m, out, alive);
}

}  // namespace

void set_store(const char *directory) { g_store = directory ? directory : ""; }

bool serve_user_machine(const Msg &m, bool *alive) {
  *alive = true;
  // A set flag marks an answer, as in reply(), so it is not a request to serve.
  if (m.flag) return false;
  In r = reader(m);
  switch (m.code) {
    case 91: {
      if (g_store.empty()) return false;
      const int source_on_client = r.i8(), dest_on_client = r.i8();
      r.i8();
      r.i8();
      // Only a client source with a destination elsewhere is an upload. When both ends are on the
      // client, copy_to_client() copies within the store.
      if (source_on_client && !dest_on_client) return copy_from_client(m, r, alive);
      return copy_to_client(m, r, source_on_client, alive);
    }
    case 71:
      if (m.method == 101 && m.id) {  // job 1, no errors, device 1
        Bytes out = status(1);
        put32(&out, 0);
        put32(&out, 0);
        put32(&out, 1);
        return reply(m, out, alive);
      }
      return false;
    case 97: case 98: case 99: case 100: case 101: case 102: case 104: case 105:
    case 106: case 107: case 108: case 109:
      return registry(m, alive);
    // No program is started; only the status is sent.
    case 81: {  // a program started on the user's machine: it ran, 0
      return reply(m, status(0), alive);
    }
    case 126:
      return g_store.empty() ? false : file_info(m, r, alive);
    case 128: case 129: case 131:
      return g_store.empty() ? false : one_byte(m, r, alive);
    case 130:
      return g_store.empty() ? false : change_dir(m, r, alive);
    case 132:
      return g_store.empty() ? false : list_dir(m, r, alive);
    default:
      return false;
  }
}

// Reads m through a reader of its own, so logging takes nothing from the request. Each branch has
// to read the fields in message order, and a short message gives " <bad>".
std::string describe(const Msg &m) {
  if (m.flag) return "";
  In r = reader(m);
  char b[96];
  std::string out;
  if ((m.code == 63 || m.code == 71) && m.method == 104) {
    const int32_t form = r.i32(), advance = r.i32(), job = r.i32();
    const size_t rest = static_cast<size_t>(r.end - r.p);
    // The length shown leaves out the prefix: for text one byte, or five when more than 254 bytes
    // are left, otherwise four. Text with 101 bytes left shows 100, with 305 left 300.
    snprintf(b, sizeof b, " print job=%d advance=%d %s %zu", job, advance, form ? "text" : "bytes",
             form ? rest - (rest > 254 ? 5 : 1) : rest - 4);
    return r.ok ? b : " <bad>";
  }
  if ((m.code == 63 || m.code == 71) && (m.method == 103 || m.method == 102)) {
    const int32_t a = r.i32(), c = r.i32();
    // The two numbers come in opposite order in the two methods, so the format is chosen to label
    // them.
    snprintf(b, sizeof b, m.method == 103 ? " advance job=%d by=%d" : " close advance=%d job=%d", a, c);
    return r.ok ? b : " <bad>";
  }
  if ((m.code == 63 || m.code == 71) && m.method == 101) {
    snprintf(b, sizeof b, " open direct=%d", r.i32());
    return r.ok ? b : " <bad>";
  }
  if (m.code >= 97 && m.code <= 109) {
    snprintf(b, sizeof b, " key=0x%x", r.u32());
    out = b;
    // 97, 102 and 103 show the handle alone. The name goes into the string, not the buffer b, so
    // it isn't cut.
    if (m.code != 97 && m.code != 102 && m.code != 103) out += " \"" + r.sz() + "\"";
    return r.ok ? out : " <bad>";
  }
  if (m.code == 111) {  // TC_CALL: the routine and its count
    // Read ahead of the snprintf call, as the order in which arguments are evaluated is not fixed
    // and the name comes first in the message.
    const std::string name = r.sz();
    snprintf(b, sizeof b, " routine=\"%.40s\" count=%d", name.c_str(), r.i32());
    return r.ok ? b : " <bad>";
  }
  if (m.code == 81) {
    const std::string command = r.sz();
    snprintf(b, sizeof b, " cmd=\"%.40s\" flags=%d", command.c_str(), r.i32());
    return r.ok ? b : " <bad>";
  }
  if (m.code == 112) {
    const std::string name = r.sz();
    snprintf(b, sizeof b, " routine=\"%.40s\" flag=%d", name.c_str(), r.i8());
    return r.ok ? b : " <bad>";
  }
  if (m.code == 130 || m.code == 126 || m.code == 128 || m.code == 129 || m.code == 131) {
    // 128, 129 and 131 have a flag byte before the name; 126 and 130 start with the name.
    if (m.code != 126 && m.code != 130) r.i8();
    if (m.code == 130 && m.method == 1) return "";
    snprintf(b, sizeof b, " name=\"%.60s\"", r.sz().c_str());
    return r.ok ? b : " <bad>";
  }
  if (m.code == 92) {
    // The library is read only to get to the name behind it.
    const std::string library = r.sz(), name = r.sz();
    snprintf(b, sizeof b, " sound=\"%.40s\" flags=%d", name.c_str(), r.i32());
    return r.ok ? b : " <bad>";
  }
  return "";
}

}  // namespace peer
