// The writer of kutil's test files: Keldra files made through the library
// with chosen keys, compression, encryption, collating table, segment size,
// deleted and abandoned records; copies damaged at named places; holders
// of a file (exclusive, or killed while open).
//
//   kutil_fixture make FILE [name=value...]
//     record=MAX,MIN,KEYS  storage=BF,PRE,EXT,COMPRESS,ENCRYPT  keys=LIST
//     comment=TEXT  table=rot  segment=BYTES  records=N  delete=N  abandon=N
//   kutil_fixture damage FILE COPY WHAT   (deleted-live, abandoned-plus1,
//     long-record, loop, flip=OFFSET)
//   kutil_fixture killed FILE     opens FILE for update and dies by SIGKILL
//   kutil_fixture hold FILE       opens FILE exclusively, prints "held",
//                                 keeps it until standard input ends
//   kutil_fixture weights FILE CHARS  prints the collating weight of each
//                                 character ("c=w" a line; "none" without
//                                 a table)
// make's wide=1 keys the records "K%09d" (10 bytes at offset 0).
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "keldra/format.h"
#include "keldra/k5.h"
#include "kelmo/config.h"
#include "kutil/internal/rawread.h"
#include "support/stdlib/internal/endian.h"

namespace {

int fail(const char *what, const std::string &name) {
  fprintf(stderr, "kutil_fixture: %s: %s\n", what, name.c_str());
  ki_error(name.c_str());
  return 1;
}

// Record i: its key digits at offset 0, then a body that compresses (runs
// of one letter and of blanks).
bool g_wide = false;

std::vector<char> record(int i, unsigned max, unsigned min) {
  unsigned length = min < max ? min + static_cast<unsigned>(i) % (max - min + 1) : max;
  std::vector<char> r(length, ' ');
  char key[16];
  snprintf(key, sizeof key, g_wide ? "K%09d" : "%08d", i);
  const unsigned klen = g_wide ? 10 : 8;
  memcpy(r.data(), key, length < klen ? length : klen);
  if (g_wide) {
    for (unsigned j = klen; j < length && j < klen + length / 3; ++j) r[j] = static_cast<char>('A' + i % 26);
    return r;
  }
  for (unsigned j = 8; j < length && j < 8 + length / 3; ++j) r[j] = static_cast<char>('A' + i % 26);
  // Codes 0 and 255 start some keys of the second key (offset 8) so that a
  // collating table that weighs them lowest is exercised.
  if (length > 8 && i % 7 == 0) r[8] = static_cast<char>(i % 2 ? 0xFF : 0x00);
  return r;
}

int make(int argc, char **argv) {
  std::string path = argv[2];
  std::map<std::string, std::string> o = {{"record", "64,64,1"}, {"storage", "8,0,0,0,0"},
                                          {"keys", "1,0,8,0"},   {"comment", ""},
                                          {"records", "20"},     {"delete", "0"},
                                          {"abandon", "0"},      {"table", ""},
                                          {"segment", "0"},      {"wide", "0"}};
  for (int i = 3; i < argc; ++i) {
    const char *eq = strchr(argv[i], '=');
    if (!eq) return fail("bad option", argv[i]);
    o[std::string(argv[i], static_cast<size_t>(eq - argv[i]))] = eq + 1;
  }
  g_wide = o["wide"] == "1";
  if (o["segment"] != "0") ACSetValueLong("K_SEGMENT_SIZE", 0, atoi(o["segment"].c_str()));
  unsigned char table[256];
  const unsigned char *tp = nullptr;
  if (o["table"] == "rot") {
    // Code 255 weighs least and code 0 is not the lowest weight.
    for (int c = 0; c < 256; ++c) table[c] = static_cast<unsigned char>((c + 1) & 0xFF);
    tp = table;
  }
  const char *comment = o["comment"].empty() ? nullptr : o["comment"].c_str();
  if (!k5_make(path.c_str(), comment, o["storage"].c_str(), o["record"].c_str(), o["keys"].c_str(), tp))
    return fail("make", path);
  unsigned max = 0, min = 0;
  sscanf(o["record"].c_str(), "%u,%u", &max, &min);
  int n = atoi(o["records"].c_str()), del = atoi(o["delete"].c_str()), ab = atoi(o["abandon"].c_str());
  void *h = k5_open(path.c_str(), 2, "0,0,0");
  if (!h) return fail("open", path);
  for (int i = 0; i < n; ++i) {
    std::vector<char> r = record(i, max, min);
    if (!k5_write(h, r.data(), static_cast<int>(r.size()))) return fail("write", path);
  }
  for (int i = 0; i < del; ++i) {
    std::vector<char> r = record(i, max, min);
    r.resize(max);
    if (!k5_read(h, r.data(), 0) || !k5_delete(h, r.data())) return fail("delete", path);
  }
  // A rewrite to the longest record, of bytes that do not compress, no
  // longer fits its place: the old place is abandoned.
  for (int i = del; i < del + ab; ++i) {
    std::vector<char> r = record(i, max, min);
    r.resize(max);
    if (!k5_read(h, r.data(), 0)) return fail("read", path);
    for (unsigned j = 8; j < max; ++j) r[j] = static_cast<char>('a' + (j * 7 + i) % 26);
    if (!k5_rewrite(h, r.data(), static_cast<int>(max))) return fail("rewrite", path);
  }
  if (!k5_close(h)) return fail("close", path);
  return 0;
}

bool load(const std::string &path, std::vector<unsigned char> &bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

bool save(const std::string &path, const std::vector<unsigned char> &bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

void put32(std::vector<unsigned char> &b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + static_cast<size_t>(i)] = static_cast<unsigned char>(v >> (24 - 8 * i));
}

// Copies the file's other segments and its journal beside the copy.
bool copy_companions(const std::string &path, const std::string &copy) {
  for (int kind : {K_SEGMENT_DATA, K_SEGMENT_INDEX}) {
    for (int n = kind == K_SEGMENT_DATA ? 1 : 0;; ++n) {
      const char *from = ki_segment_name(path.c_str(), kind, n);
      std::vector<unsigned char> b;
      if (!from || !load(from, b)) break;
      std::string to = ki_segment_name(copy.c_str(), kind, n);
      if (!save(to, b)) return false;
    }
  }
  std::vector<unsigned char> j;
  if (load(path + ".jnl", j) && !save(copy + ".jnl", j)) return false;
  return true;
}

// The position of the first live record of segment 0 (0 when none).
uint32_t first_live(const std::string &path, const KHeaderSummary &s) {
  void *h = k5_open(path.c_str(), 0, "0,0,0");
  if (!h) return 0;
  char text[256] = {};
  unsigned max = 0, min = 0, keys = 0, bf, pre, ext, comp = 0, enc = 0;
  k5_info(h, -1, text);
  sscanf(text, "%u,%u,%u", &max, &min, &keys);
  k5_info(h, -2, text);
  sscanf(text, "%u,%u,%u,%u,%u", &bf, &pre, &ext, &comp, &enc);
  k5_close(h);
  kutil::RawReader r(path, s, ki_check_record_size(5, static_cast<int>(max)), comp != 0, enc != 0);
  if (!r.start_walk()) return 0;
  for (;;) {
    long n = r.walk_next();
    if (n > 0 && r.segment() == 0) return static_cast<uint32_t>(r.record_position());
    if (n != kutil::kRawDeleted && n != kutil::kRawAbandoned) return 0;
  }
}

int damage(const std::string &path, const std::string &copy, const std::string &what) {
  std::vector<unsigned char> b;
  if (!load(path, b) || b.size() < K_HEADER_SIZE) return fail("read", path);
  KHeaderSummary s;
  if (!kutil::decode_header_summary(b.data(), s) || s.version != 5) return fail("not a version-5 file", path);
  const uint32_t live = first_live(path, s);
  const int16_t *o = K_offsets[2];
  if (what == "deleted-live") {
    // The deleted chain's head names the first record, which is live.
    if (!live) return fail("no live record", path);
    put32(b, static_cast<size_t>(o[KO_DELETED_POS]), live);
    b[static_cast<size_t>(o[KO_DELETED_SEG])] = 0;
    b[static_cast<size_t>(o[KO_DELETED_SEG]) + 1] = 0;
  } else if (what == "abandoned-plus1") {
    put32(b, static_cast<size_t>(o[KO_ABANDONED]), s.abandoned + 1);
  } else if (what == "long-record") {
    // A live record's stored length beyond any record of the file.
    if (!live) return fail("no live record", path);
    put32(b, live, 0x00FFFFFFu);
  } else if (what == "loop") {
    // The first deleted record's link names itself.
    if (s.deleted_pos == 0 || s.deleted_pos + K_REC_HEADER_V5 > b.size()) return fail("no deleted record", path);
    put32(b, s.deleted_pos + 9, s.deleted_pos);
  } else if (what.rfind("flip=", 0) == 0) {
    size_t at = strtoul(what.c_str() + 5, nullptr, 10);
    if (at >= b.size()) return fail("offset beyond the file", path);
    b[at] ^= 0xFF;
  } else {
    return fail("unknown damage", what);
  }
  return save(copy, b) && copy_companions(path, copy) ? 0 : fail("write", copy);
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: kutil_fixture make|damage|killed|hold FILE ...\n");
    return 2;
  }
  ACInit();
  k5_init_cfg();
  ACCheckEnvironment(0);
  if (!k5_init()) return fail("library", "k5_init");
  std::string cmd = argv[1];
  int rc = 2;
  if (cmd == "make") {
    rc = make(argc, argv);
  } else if (cmd == "damage" && argc == 5) {
    rc = damage(argv[2], argv[3], argv[4]);
  } else if (cmd == "killed") {
    if (!k5_open(argv[2], 2, "0,0,0")) return fail("open", argv[2]);
    raise(SIGKILL);
  } else if (cmd == "weights" && argc == 4) {
    void *h = k5_open(argv[2], 0, "0,0,0");
    if (!h) return fail("open", argv[2]);
    char table[512];
    if (!k5_info(h, -5, table)) {
      printf("none\n");
    } else {
      for (const char *c = argv[3]; *c; ++c)
        printf("%c=%d\n", *c, static_cast<unsigned char>(table[static_cast<unsigned char>(*c)]));
    }
    k5_close(h);
    rc = 0;
  } else if (cmd == "hold") {
    void *h = k5_open(argv[2], 0x202, "0,0,0");
    if (!h) return fail("open", argv[2]);
    printf("held\n");
    fflush(stdout);
    char buf[64];
    while (fgets(buf, sizeof buf, stdin)) {
    }
    k5_close(h);
    rc = 0;
  }
  k5_exit(rc);
  return rc;
}
