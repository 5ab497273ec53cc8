// Writes the seed inputs of the fuzz targets, made with the project's own
// tools: objects and a library from the object assembler (the sample
// programs, the benchmark's loop), a message file from the message-file
// writer, a configuration file saved by the configuration store, remote-
// mode records from the record layer's own compressor, HTTP responses, and
// indexed files written by the indexed-file library.
// usage: fuzz_seeds SOURCE_DIR OUTPUT_DIR
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "keldra/format.h"
#include "keldra/keldra.h"
#include "kelmo/ags.h"
#include "kelmo/astring.h"
#include "kelmo/config.h"
#include "support/socks/internal/remotemode.h"
#include "tools/msgfile/writer.h"
#include "zakterm/thinpack.h"
#include "tools/objasm/objasm.h"

namespace {

std::string g_out;
int g_failures = 0;

std::string read_text(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void seed(const std::string &target, const std::string &name, const std::string &bytes) {
  const std::string dir = g_out + "/" + target;
  mkdir(g_out.c_str(), 0755);
  mkdir(dir.c_str(), 0755);
  std::ofstream out(dir + "/" + name, std::ios::binary | std::ios::trunc);
  out << bytes;
  if (!out) {
    std::fprintf(stderr, "fuzz_seeds: cannot write %s/%s\n", dir.c_str(), name.c_str());
    ++g_failures;
  }
}

std::string assembled(const std::string &source, const std::string &name) {
  objasm::Result r = objasm::assemble(source, name);
  if (!r.ok) {
    std::fprintf(stderr, "fuzz_seeds: %s: %s\n", name.c_str(), r.error.c_str());
    ++g_failures;
    return {};
  }
  return std::string(r.bytes.begin(), r.bytes.end());
}

void objects(const std::string &src) {
  const std::string interest = read_text(src + "/examples/interest/INTEREST.cas");
  const std::string calc = read_text(src + "/examples/interest/CALC.cas");
  seed("objload", "interest", assembled(interest, "INTEREST.cas"));
  seed("objload", "calc", assembled(calc, "CALC.cas"));
  seed("objload", "bizloop", assembled(read_text(src + "/bench/bizloop.cas"), "bizloop.cas"));
  // The sample as one library, with a resource between its programs.
  const std::string library = interest + "\n        .resource \"help_text\"\n        .ascii \"help\"\n" + calc;
  seed("objlib", "interest", assembled(library, "interest-lib.cas"));
  seed("objlib", "calc", assembled(calc, "CALC.cas"));
}

// The debug information fixture, each of its bytes from the debug header on
// inverted in turn, and the fixture cut every 64 bytes.
void debug_information(const std::string &src) {
  const std::string good = assembled(read_text(src + "/tests/fixtures/dbginfo.cas"), "dbginfo.cas");
  if (good.size() < 256) return;
  seed("dbginfo", "fixture", good);
  const unsigned char *h = reinterpret_cast<const unsigned char *>(good.data());
  const std::size_t from = (static_cast<std::size_t>(h[28]) << 24 | h[29] << 16 | h[30] << 8 | h[31]) * 256 - 256;
  for (std::size_t i = from; i < good.size(); ++i) {
    std::string bad = good;
    bad[i] = static_cast<char>(~bad[i]);
    seed("dbginfo", "inverted-" + std::to_string(i), bad);
  }
  for (std::size_t n = 256; n < good.size(); n += 64) seed("dbginfo", "cut-" + std::to_string(n), good.substr(0, n));
}

void messages() {
  std::istringstream list(
      "1 %6\n"
      "706 Set parameter '%1' to '%2'\\n\n"
      "12 first line\n12\tsecond\\tline\n"
      "836 Use of a LINKAGE data item not passed by the caller\\n\n");
  std::ostringstream out;
  std::string error;
  if (!msgfile::build(list, out, &error)) {
    std::fprintf(stderr, "fuzz_seeds: message file: %s\n", error.c_str());
    ++g_failures;
  }
  seed("msgfile", "messages", out.str());
}

void configuration() {
  ACInit();
  const int set = ACNewTreeType();
  const std::string text = g_out + "/config-source.txt", saved = g_out + "/config-saved.txt";
  std::ofstream(text) << "# settings\nCODE_PREFIX /usr/lib/cobol:/opt/cobol\nSWITCH_PERIOD 100\n"
                         "DEFAULT_PROGRAM=MAIN\nTEXT_1 \"quoted value\"\nLOGICAL_CANCELS 1\n";
  ACLoadFile(text.c_str(), 0, set, 0);
  ACSaveFile(saved.c_str(), set);
  seed("cfgfile", "saved", read_text(saved));
  seed("cfgfile", "source", read_text(text));
  ACFreeTreeType(set);
  std::remove(text.c_str());
  std::remove(saved.c_str());
}

void remote_records() {
  // Plain application data, an alert, and run-length compressed data.
  const std::string app = std::string("\x1a\x00\x03\x00\x01", 5) + "abc";
  const std::string alert = std::string("\x18\x4a\x00\x1e", 4);
  seed("remote", "plain", std::string(1, '\0') + app + alert);
  AHandle src = ASTRINGNew("seed source", 128, __FILE__, __LINE__, nullptr);
  AHandle dst = ASTRINGNew("seed records", 128, __FILE__, __LINE__, nullptr);
  const std::string data(300, 'x');
  ASTRINGAppendN(src, data.data(), static_cast<unsigned>(data.size()), __FILE__, __LINE__, nullptr);
  if (kelmo::socks::compress_data(nullptr, kelmo::socks::kCompressRunLength, dst, src) == 0)
    seed("remote", "runlength", std::string(1, '\0') + std::string(AStringGet(dst), AStringGetLength(dst)));
  ASTRINGDelete(src, __FILE__, __LINE__);
  ASTRINGDelete(dst, __FILE__, __LINE__);
}

void responses() {
  seed("urlfetch", "length", "HTTP/1.0 200 OK\r\nContent-Type: text/xml\r\nContent-Length: 7\r\n\r\n<a></a>");
  seed("urlfetch", "close", "HTTP/1.1 200 OK\r\n\r\n<doc>until the server closes</doc>\n");
  seed("urlfetch", "short", "HTTP/1.0 200 OK\r\nContent-Length: 100\r\n\r\nshort");
  seed("urlfetch", "status", "HTTP/1.0 404 Not Found\r\n\r\n");
}

// An indexed-file input: the file's length (4 bytes, big-endian), the file,
// then its index segment.
void indexed(const char *name, const char *storage, const char *keys, int records) {
  char dir[] = "/tmp/cobenv-seeds-XXXXXX";
  if (!mkdtemp(dir)) {
    ++g_failures;
    return;
  }
  const std::string path = std::string(dir) + "/f";
  const std::string index = ki_segment_name(path.c_str(), K_SEGMENT_INDEX, 0);
  if (!k5_make(path.c_str(), "seed", storage, "60,20", keys, nullptr)) {
    std::fprintf(stderr, "fuzz_seeds: indexed file %s not made\n", name);
    ++g_failures;
  } else if (void *h = k5_open(path.c_str(), 2, "0,0,0")) {
    char rec[61];
    for (int i = 0; i < records; ++i) {
      // Keys in an order that is not the order written; a few deleted
      // and rewritten, so that the chains and moved records show.
      std::snprintf(rec, sizeof rec, "%08d%04dBODY %-38d", (i * 7919) % 100000, i % 13, i);
      k5_write(h, rec, 20 + i % 40);
      if (i % 5 == 4) k5_delete(h, rec);
      if (i % 6 == 5) k5_rewrite(h, rec, 60);
    }
    k5_close(h);
    const std::string file = read_text(path), idx = read_text(index);
    const unsigned n = static_cast<unsigned>(file.size());
    const char len[4] = {static_cast<char>(n >> 24), static_cast<char>(n >> 16), static_cast<char>(n >> 8),
                         static_cast<char>(n)};
    seed("keldra", name, std::string(len, 4) + file + idx);
    // The raw reader's: a control byte (compressed, the 600-byte maximum
    // for the compressed file) and the file alone.
    const bool packed = std::string(storage).find(",70,") != std::string::npos;
    seed("kutil", name, std::string(1, static_cast<char>(packed ? 0x05 : 0x04)) + file);
  }
  for (int n = 0; n < 8; ++n)
    if (const char *s = ki_segment_name(path.c_str(), n == 0 ? K_SEGMENT_DATA : K_SEGMENT_INDEX, n ? n - 1 : 0))
      unlink(s);
  unlink(path.c_str());
  rmdir(dir);
}

void indexed_files() {
  indexed("plain", "0,0,0,0,0", "1,0,8,0", 20);
  indexed("compressed", "0,0,0,70,1", "1,0,8,0,1,1,4,8", 40);
  indexed("deep", "1,0,0,0,0", "1,0,8,0,1,1,4,8", 300);
}

// A request as the servers read it: code, 4-byte big-endian length, payload.
std::string request(int code, const std::string &payload) {
  const auto n = static_cast<unsigned>(payload.size());
  return std::string{static_cast<char>(code), static_cast<char>(n >> 24), static_cast<char>(n >> 16),
                     static_cast<char>(n >> 8), static_cast<char>(n)} +
         payload;
}

std::string be32(unsigned v) {
  return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                     static_cast<char>(v)};
}
std::string be16(unsigned v) { return std::string{static_cast<char>(v >> 8), static_cast<char>(v)}; }
// A handle on the wire: the number in host order, then four zeros.
std::string handle(int n) {
  std::string f(8, '\0');
  std::memcpy(f.data(), &n, 4);
  return f;
}
std::string text(const char *t) { return std::string(t) + '\0'; }
// A file name in the directory the server targets' logged-in state writes.
std::string file(const char *t) { return text((std::string("/tmp/cobenv-fuzz-files/") + t).c_str()); }

// The handshake and login of a peer that is not logged in (first byte 0),
// then the requests of a logged-in one (first byte 1) for each server.
void server_requests() {
  const std::string hello = request(1, be32(0x19990624u) + be16(1) + std::string(1, '\2') + be16(0)) +
                            request(5, be32(0x20001) + be32(0)) + request(6, "") + request(7, "") +
                            request(2, be32(4242) + text("fuzzer") + text("machine") + text("extra")) +
                            request(3, std::string(64, 'p')) + request(4, "");
  const std::string legacy = std::string("\x01\x00\x04", 3) + be32(0x19990624u);
  const std::string os_files =
      request(101, file("os-file") + be16(0x42)) + request(104, handle(1) + be16(5) + "bytes") +
      request(105, handle(1) + be32(0) + be16(0)) + request(102, handle(1) + be16(5)) + request(107, file("os-file")) +
      request(108, handle(1)) + request(106, handle(1)) + request(109, text("*") + text("/tmp/cobenv-fuzz-files")) +
      request(110, handle(2)) + request(111, handle(2)) + request(112, text("/tmp/cobenv-fuzz-files")) +
      request(121, file("stream") + text("w+")) + request(123, handle(3) + be16(4) + "data") +
      request(124, handle(3) + be32(0) + be16(0)) + request(122, handle(3) + be16(4)) + request(126, handle(3)) +
      request(127, handle(3)) + request(129, handle(3) + be16(80)) + request(131, handle(3) + be32(2)) +
      request(125, handle(3)) + request(130, file("stream")) + request(130, file("os-file"));
  for (const char *t : {"kfsrv", "zakrcl", "plindor"}) {
    seed(t, "login", std::string(1, '\0') + hello);
    seed(t, "legacy", std::string(1, '\0') + legacy);
    seed(t, "refused", std::string(1, '\0') + request(12, text("f") + be32(0) + text("") + be16(0)));
    seed(t, "os-files", std::string(1, '\1') + os_files);
  }
  const std::string indexed =
      request(11, file("idx") + text("") + text("0,0,0,0,0") + text("40,10") + text("1,0,8,0") + "0") +
      request(12, file("idx") + be32(0x22) + text("0,0,0") + be16(8)) +
      request(16, handle(1) + std::string(40, 'r')) + request(14, handle(1) + be16(0) + "\0\0" + std::string(40, 'r')) +
      request(17, handle(1) + std::string(40, 'r')) + request(13, handle(1)) + request(24, file("idx") + file("idx2")) +
      request(22, file("idx2"));
  const std::string relative = request(41, file("rel") + text("") + be32(40) + be32(10)) +
                               request(42, file("rel") + be32(2) + text("") + be16(0)) + request(44, handle(1));
  const std::string sequential = request(72, file("seq") + text("")) +
                                 request(73, file("seq") + text("") + be32(2) + be32(80) + be16(0) + be16(0) +
                                             be16(0) + be16(0) + be16(4)) +
                                 request(78, handle(1));
  seed("kfsrv", "indexed", std::string(1, '\1') + indexed);
  seed("kfsrv", "relative", std::string(1, '\1') + relative);
  seed("kfsrv", "sequential", std::string(1, '\1') + sequential);
  seed("kfsrv", "redirect", std::string(1, '\0') + request(9, ""));
  const std::string starts = request(141, be16(2) + text("PROGRAM") + text("-x") + be16(3)) +
                             request(143, be16(1) + text("/tmp/cobenv-fuzz-files") + text("ARG")) +
                             request(206, "") + request(201, std::string("\0\1", 2)) + request(207, be32(4242));
  seed("zakrcl", "starts", std::string(1, '\1') + starts);
  const std::string aliases =
      request(172, text("ALIAS1") + text("/tmp/cobenv-fuzz-files") + be16(2) + text("prog") + text("arg")) +
      request(171, text("ALIAS1")) + request(142, text("ALIAS1")) + request(144, text("ALIAS1 -x")) +
      request(151, text("ALIAS1"));
  seed("zakrcl", "aliases", std::string(1, '\1') + aliases);
  seed("zakrcl", "pairing", std::string(1, '\0') + request(161, be32(4242) + be32(1)) + request(162, "data") +
                                request(163, be32(1) + "st") + request(164, ""));
  // A job: request 220, then alias, argument and file counts, the
  // arguments and each file as a counted name and counted chunks.
  auto counted = [](const std::string &t) { return be16(static_cast<unsigned>(t.size() + 1)) + t + '\0'; };
  const std::string job = request(220, "") + counted("cobol") + be16(3) + be16(2) + counted("-o") +
                          counted("out.cbl") + counted("-k") + counted("COPYBOOK.cpy") + be16(5) + "01 X." +
                          be16(0) + counted("PROG.cbl") + be16(9) + "MOVE 1 TO" + be16(0);
  seed("plindor", "job", std::string(1, '\1') + job);
  seed("plindor", "status", std::string(1, '\1') + request(201, std::string("\0\1", 2)) + request(206, "") +
                                request(207, ""));
  seed("zakrcl", "client-side", std::string(1, '\1') + request(152, be32(1)) + request(153, "x") +
                                    request(154, be32(0)) + request(155, "") + request(156, ""));
}

// JSON texts with a path: control byte, text, NUL, path.
void json_texts() {
  struct Seed {
    const char *name;
    std::string text, path;
  };
  const Seed kSeeds[] = {
      {"object", "{\"a\":{\"b\":[1,2.5e3,-0.25]},\"s\":\"x\\\"y\\u00e9\",\"t\":true,\"n\":null}", "$.a.b[1]"},
      {"table", "{\"t\":[{\"v\":\"a\"},{\"v\":\"b\"},{\"v\":\"c\"}]}", "$.t[%d].v"},
      {"base64", "{\"b\":\"aGVsbG8gd29ybGQ=\",\"h\":\"0a0b\"}", "$.b"},
      {"trailing comma", "[1,[2,[3,]],{\"k\":{},},]", "$[1][1][0]"},
      {"deep", std::string(25, '[') + std::string(25, ']'), "$[0]"},
      {"escaped key", "{\"a.b\":{\"c\\\\d\":5}}", "$.a\\.b"},
  };
  int i = 0;
  for (const Seed &k : kSeeds) seed("json", k.name, std::string(1, static_cast<char>(i++)) + k.text + '\0' + k.path);
  seed("json", "base64 only", std::string(1, '\0') + "SGVsbG8sIFdvcmxkIQ==-_+/");
}

// Thin-client messages framed and packed by the library's own writers: a
// control byte, then headers and payloads of both forms.
void thin_messages() {
  for (int protocol : {26, 25}) {
    std::string out(1, static_cast<char>(protocol == 25 ? 1 : 0));
    Athinbuf b;
    if (!Athinbuf_create(&b)) return;
    Athinbuf_pack_uint8_t(&b, 0);  // the order of the readers
    Athinbuf_pack_int8_t(&b, -3);
    Athinbuf_pack_uint16_t(&b, 513);
    Athinbuf_pack_int32_t(&b, -70000);
    Athinbuf_compress_int32_t(&b, 300);
    Athinbuf_pack_handle(&b, 77);
    Athinbuf_pack_sz(&b, "a string");
    THIN_TEXT t = {"a text value", 12};
    Athinbuf_pack_text_value(&b, &t);
    PARAM_INFO_EX ex = {{1, 2, 3, 4}};
    Athinbuf_pack_PARAM_INFO_EX(&b, &ex);
    const int n = static_cast<int>(b.pCur - b.pStart);
    for (int id : {0, 5}) {
      THIN_REQUEST req = {};
      req.code = 12;
      req.method = 3;
      req.id = static_cast<int16_t>(id);
      req.length = n;
      unsigned char header[THIN_MAX_HEADER];
      const int h = Athin_frame_header(header, protocol, &req);
      out += std::string(reinterpret_cast<char *>(header), static_cast<std::size_t>(h));
      out += std::string(reinterpret_cast<char *>(b.pStart), static_cast<std::size_t>(n));
    }
    Athinbuf_destroy(&b);
    seed("thin", "protocol-" + std::to_string(protocol), out);
  }
}

// Engine client replies: for each replication payload unpacker a version-1
// header, a length and bytes; for rcvblk a function, an output size and a
// reply message (four length words, the response block, the data) of the
// short and the long form.
void engine_replies() {
  auto le32 = [](unsigned v) {
    return std::string{static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                       static_cast<char>(v >> 24)};
  };
  for (int u = 0; u < 23; ++u)
    seed("vexel", "payload-" + std::to_string(u),
         std::string(1, static_cast<char>(u)) + le32(1) + le32(5) + "abcde" + std::string(64, '\0') + "name\0word\0");
  struct Reply {
    unsigned fn, out;
  };
  const Reply kReplies[] = {{10455, 1024}, {10264, 144}, {682, 0}, {59 | 0x2600, 600}, {12, 64}};
  for (const Reply &r : kReplies)
    for (int form : {0, 1, 5, 9}) {
      const bool huge = form & 1;
      const std::size_t off = huge ? 72 : 48;
      std::string m(off + 32, '\0');
      m[16] = static_cast<char>(r.fn), m[17] = static_cast<char>(r.fn >> 8);
      m[32] = 32;  // the data's length
      for (std::size_t i = off; i < m.size(); ++i) m[i] = static_cast<char>(i);
      seed("vexel", "reply-" + std::to_string(r.fn) + "-" + std::to_string(form),
           std::string(1, static_cast<char>(23 + form)) + be16(r.fn) + be16(r.out) + m);
    }
}

// Replies as the remote-access client reads them: a count of requests, a
// field program per request, then the success form with its status words
// and data, and both error forms.
void client_replies() {
  auto ok = [](const std::string &d) { return be32(static_cast<unsigned>(d.size() + 6)) + be16(0) + be32(0) + d; };
  const std::string error1 = be32(static_cast<unsigned>(-4)) + be16(1) + be16(13);
  const std::string error2 = be32(static_cast<unsigned>(-8)) + be16(2) + be16(19) + be32(106);
  seed("client", "mixed", std::string{4, 0x1b, 0x00, static_cast<char>(0xff), 0x4e} + ok("\x01\x00\x02\x00\x00\x00\x03text") +
                              error1 + ok(std::string(200, 'd')) + error2);
  seed("client", "long", std::string{2, static_cast<char>(0xff), 0x55} + ok(std::string(70000, 'x')) + ok(""));
}

// The string constants of a C or C++ source, each run of adjacent
// literals joined and its escapes resolved (raw strings as they stand);
// comments and character constants are passed over.
std::vector<std::string> c_strings(const std::string &src) {
  std::vector<std::string> out;
  std::string run;
  bool in_run = false;
  std::size_t i = 0;
  auto end_run = [&] {
    if (in_run) out.push_back(run);
    run.clear();
    in_run = false;
  };
  while (i < src.size()) {
    const char c = src[i];
    if (c == '/' && i + 1 < src.size() && src[i + 1] == '/') {
      i = src.find('\n', i);
      if (i == std::string::npos) break;
      continue;
    }
    if (c == '/' && i + 1 < src.size() && src[i + 1] == '*') {
      const std::size_t e = src.find("*/", i + 2);
      i = e == std::string::npos ? src.size() : e + 2;
      continue;
    }
    if (c == 'R' && src.compare(i, 3, "R\"(") == 0) {
      const std::size_t e = src.find(")\"", i + 3);
      if (e == std::string::npos) break;
      run += src.substr(i + 3, e - i - 3);
      in_run = true;
      i = e + 2;
      continue;
    }
    if (c == '\'') {
      i += (i + 1 < src.size() && src[i + 1] == '\\') ? 2 : 1;
      const std::size_t e = src.find('\'', i + 1);
      i = e == std::string::npos ? src.size() : e + 1;
      continue;
    }
    if (c == '"') {
      in_run = true;
      for (++i; i < src.size() && src[i] != '"'; ++i) {
        if (src[i] != '\\' || i + 1 >= src.size()) {
          run += src[i];
          continue;
        }
        const char e = src[++i];
        if (e == 'n') run += '\n';
        else if (e == 't') run += '\t';
        else if (e == 'r') run += '\r';
        else if (e == '0' && !(i + 1 < src.size() && src[i + 1] >= '0' && src[i + 1] <= '7')) run += '\0';
        else if (e == 'x' || (e >= '0' && e <= '7')) {
          const bool hex = e == 'x';
          std::size_t j = hex ? i + 1 : i;
          int v = 0, digits = 0;
          while (j < src.size() && digits < (hex ? 2 : 3) &&
                 (hex ? std::isxdigit(static_cast<unsigned char>(src[j])) != 0 : (src[j] >= '0' && src[j] <= '7'))) {
            v = v * (hex ? 16 : 8) + (std::isdigit(static_cast<unsigned char>(src[j])) ? src[j] - '0'
                                                                                       : (src[j] | 0x20) - 'a' + 10);
            ++j, ++digits;
          }
          run += static_cast<char>(v);
          i = j - 1;
        } else run += e;
      }
      ++i;
      continue;
    }
    if (!std::isspace(static_cast<unsigned char>(c))) end_run();
    ++i;
  }
  end_run();
  return out;
}

// Whether a text's first word (case aside) is one of the words.
bool starts_with_word(const std::string &text, std::initializer_list<const char *> words) {
  std::size_t a = 0;
  while (a < text.size() && std::isspace(static_cast<unsigned char>(text[a]))) ++a;
  std::size_t b = a;
  while (b < text.size() && std::isalpha(static_cast<unsigned char>(text[b]))) ++b;
  std::string w = text.substr(a, b - a);
  for (char &ch : w) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  for (const char *x : words)
    if (w == x) return true;
  return false;
}

// The middleware engine's statements: every SQL text and XML tree of its
// tests.
void engine_statements(const std::string &src) {
  int n = 0;
  for (const char *file : {"zexec_test.c", "zdll_test.c", "zpa_test.cpp", "zbi_test.cpp", "zno_test.cpp"})
    for (const std::string &text : c_strings(read_text(src + "/middleware/engine/" + file))) {
      std::size_t lead = text.find_first_not_of(" \n\t");
      const bool xml = lead != std::string::npos && text[lead] == '<';
      if (xml || starts_with_word(text, {"SELECT", "INSERT", "UPDATE", "DELETE", "CREATE", "DROP", "ALTER",
                                         "GRANT", "REVOKE", "SET", "RENAME", "COMMENT", "WITH"}))
        seed("sql", "test-" + std::to_string(n++), text);
    }
}

// Dictionaries for xfdcat: those its tests and the engine's catalogue (a
// control byte of 0, and one with the alias name and the conversion flags
// "n"), the texts of its tests, and the XFD reader's test texts.
void catalog_dictionaries(const std::string &src) {
  std::vector<std::string> dicts;
  for (const char *dir : {"/middleware/tools/testdata/", "/middleware/engine/testdata/"})
    for (const char *name : {"cust", "multi", "orders", "pair", "rel", "customer", "kcust"}) {
      const std::string text = read_text(src + dir + name + ".xfd");
      if (!text.empty()) dicts.push_back(text);
    }
  for (const char *file : {"/middleware/tools/xfdcat_test.cpp", "/runtime/fsi/4gl/xfdparse_test.cpp"})
    for (const std::string &text : c_strings(read_text(src + file)))
      if (text.compare(0, 4, "XFD,") == 0 || text.find("<?xml") != std::string::npos) dicts.push_back(text);
  int n = 0;
  for (const std::string &d : dicts)
    for (char control : {'\0', '\x51'}) seed("xfdcat", "dict-" + std::to_string(n++), std::string(1, control) + d);
}

// Connection strings: those of the ODBC driver's tests (control byte 0,
// and 0x70 for a 449-byte buffer), and those of the middleware drivers'
// tests, each with every odbc.ini text of those tests, for both drivers.
void connection_strings(const std::string &src) {
  std::vector<std::string> strings, inis;
  for (const char *file : {"/odbc/connstr_test.cpp", "/odbc/connect_test.cpp"})
    for (const std::string &t : c_strings(read_text(src + file)))
      if (t.find('=') != std::string::npos && t.size() < 2000) strings.push_back(t);
  int n = 0;
  for (const std::string &t : strings)
    for (char control : {'\0', '\x70'}) seed("odbcconn", "connstr-" + std::to_string(n++), std::string(1, control) + t);
  std::vector<std::string> qod;
  for (const std::string &t : c_strings(read_text(src + "/middleware/odbc/qod_test.cpp"))) {
    if (t.find("dsn_") != std::string::npos) inis.push_back(t);
    else if (t.find("DSN=") != std::string::npos) qod.push_back(t);
  }
  for (const std::string &t : qod)
    for (const std::string &ini : inis)
      for (char control : {'\x01', '\x03'})
        seed("odbcconn", "qod-" + std::to_string(n++), std::string(1, control) + t + std::string(1, '\0') + ini);
}

// The uploader's replies as the local cloud peers send them (token
// services, the key vault's secret, its challenge and errors), the texts
// of its tests (JSON bodies, connection strings in a secret, challenges),
// and statistics files sent raw and compressed.
void cloud_replies(const std::string &src) {
  const char *const kTokens[] = {
      R"({"token_type": "Bearer", "expires_in": 3600, "access_token": "tok-123"})",
      R"({"access_token": "tok", "expires_on": "4102444800", "resource": "https://vault.azure.net"})",
      R"({"accessToken": "cli-token", "expiresOn": "2099-01-01 00:00:00"})",
      R"({"error": "invalid_client", "error_description": "AADSTS7000215: bad secret"})",
      R"({"error": {"code": "Forbidden", "message": "no access", "innererror": {"code": "AccessDenied"}}})"};
  int n = 0;
  for (const char *t : kTokens) seed("uploader", "token-" + std::to_string(n++), std::string(1, '\0') + t);
  std::vector<std::string> secrets = {
      "Endpoint=sb://localhost:5671/;SharedAccessKeyName=send;SharedAccessKey=c2VjcmV0;EntityPath=stats",
      "endpoint=sb://127.0.0.1:40001/;sharedaccesskeyname=a;sharedaccesskey=b;entitypath=c"};
  std::vector<std::string> challenges = {
      R"(Bearer authorization="https://login.microsoftonline.com/tenant", resource="https://vault.azure.net")",
      R"(Bearer authorization="https://login.example/t", scope="https://vault.azure.net/.default")"};
  for (const char *file : {"/uploader/internal/azure/connstring_test.cpp", "/uploader/internal/azure/keyvault_test.cpp"})
    for (const std::string &t : c_strings(read_text(src + file))) {
      if (t.find("Endpoint=") != std::string::npos || t.find("endpoint=") != std::string::npos) secrets.push_back(t);
      else if (t.compare(0, 6, "Bearer") == 0) challenges.push_back(t);
      else if (t.find('{') != std::string::npos) seed("uploader", "json-" + std::to_string(n++), std::string(1, '\0') + t);
    }
  for (const std::string &s : secrets) {
    std::string escaped;
    for (char c : s) escaped += (c == '"' || c == '\\') ? std::string("\\") + c : std::string(1, c);
    seed("uploader", "secret-" + std::to_string(n++),
         std::string(1, '\1') + "{\"value\": \"" + escaped + "\", \"id\": \"https://localhost/secrets/azhub-conn-string/1\"}");
  }
  for (const std::string &c : challenges) seed("uploader", "challenge-" + std::to_string(n++), std::string(1, '\2') + c);
  const std::string stats = "{\"program\":\"INTEREST\",\"calls\":12,\"files\":[{\"name\":\"CUST\",\"reads\":25}]}\n";
  for (char selector : {'\3', '\7'}) {
    seed("uploader", "stats-" + std::to_string(n++), std::string(1, selector) + stats);
    seed("uploader", "stats-" + std::to_string(n++), std::string(1, selector));
  }
}

// The installer: the scripts of its tests (selector 0), and the archives
// its tests extract (1 zip, 2 7z), when the build could make them.
void installer_inputs(const std::string &src) {
  int n = 0;
  for (const std::string &t : c_strings(read_text(src + "/windows/installer/script_test.cpp")))
    if (t.find('\n') != std::string::npos) seed("installer", "script-" + std::to_string(n++), std::string(1, '\0') + t);
  const std::string dir = g_out + "/../archives/";
  for (const char *name : {"p.zip", "e.zip", "p.7z", "l.7z", "e.7z"}) {
    const std::string bytes = read_text(dir + name);
    if (bytes.empty()) continue;
    const char selector = std::strstr(name, ".zip") ? '\1' : '\2';
    seed("installer", std::string("archive-") + name, std::string(1, selector) + bytes);
  }
}

// The SQL stand-in's requests in the target's framing (interface byte,
// function, conversion byte, 2-byte length, body), strings as the client
// writes them (a 4-byte length in the conversion's order, the bytes padded
// to 4): a server lookup, an attach under each logon with its next step,
// requests refused before an attach, the routine and shutdown interfaces.
std::string wire_string(const std::string &text, bool big) {
  std::string out(4, '\0');
  const uint32_t n = static_cast<uint32_t>(text.size());
  for (int i = 0; i < 4; ++i) out[static_cast<size_t>(i)] = static_cast<char>(n >> (big ? 24 - 8 * i : 8 * i));
  out += text;
  out.append((4 - text.size() % 4) % 4, '\0');
  return out;
}

std::string standin_request(int iface, int func, bool big, const std::string &body) {
  std::string r;
  r += static_cast<char>(iface);
  r += static_cast<char>(func);
  r += static_cast<char>(big ? 1 : 0);
  r += static_cast<char>(body.size() >> 8);
  r += static_cast<char>(body.size() & 0xFF);
  return r + body;
}

void standin_requests() {
  int n = 0;
  for (bool big : {false, true}) {
    auto str = [big](const std::string &t) { return wire_string(t, big); };
    const std::string lookup = standin_request(0, 2, big, str("demo") + str("admin"));
    const std::string attach = standin_request(1, 1, big, str("demo") + str("admin") + str("") + str(""));
    const std::string proof = standin_request(1, 1, big, std::string(64, 'p') + "VXSQLLGN");
    const std::string tls = standin_request(0, 2, big, str("") + str(std::string(1, '\1')));
    const std::string sql = standin_request(1, 2, big, str("select 1"));
    const std::string others = standin_request(1, 8, big, std::string(8, '\0')) + standin_request(1, 9, big, "") +
                               standin_request(2, 1, big, "") + standin_request(2, 2, big, std::string(16, '\0')) +
                               standin_request(4, 0, big, "") + standin_request(3, 2, big, "");
    for (char logon : {'\0', '\1', '\2', '\3'}) {
      seed("sqlsrv", "attach-" + std::to_string(n++), std::string(1, logon) + lookup + attach + proof + sql + others);
      seed("sqlsrv", "tls-" + std::to_string(n++), std::string(1, logon) + tls + attach);
    }
    // A dh attach's second step with a public value of the prime's length.
    seed("sqlsrv", "dh-" + std::to_string(n++),
         std::string(1, '\1') + attach + standin_request(1, 1, big, std::string(256, '\x5a') + std::string(12, '\0')));
  }
  // Requests as the bytes stand: a header cut short, a length below it.
  seed("sqlsrv", "raw-short", std::string("\4") + std::string(40, '\0'));
  std::string low(69, '\0');
  low[0] = '\4';
  low[1 + 8] = 10;
  seed("sqlsrv", "raw-low", low);
}

// Embedded-SQL sources in both formats: declarations, cursors, host
// variables with indicators, strings over continuation lines, WHENEVER.
void sql_sources() {
  const std::string ansi =
      "       IDENTIFICATION DIVISION.\n       PROGRAM-ID. G.\n       DATA DIVISION.\n"
      "       WORKING-STORAGE SECTION.\n           EXEC SQL BEGIN DECLARE SECTION END-EXEC.\n"
      "       01  H-NAME PIC X(20).\n       01  H-IND  PIC S9(4) COMP-5.\n"
      "       01  H-AMT  PIC S9(7)V99 COMP-3.\n           EXEC SQL END DECLARE SECTION END-EXEC.\n"
      "           EXEC SQL INCLUDE SQLCA END-EXEC.\n       PROCEDURE DIVISION.\n"
      "           EXEC SQL WHENEVER SQLERROR GO TO FAILED END-EXEC.\n"
      "           EXEC SQL DECLARE C1 CURSOR FOR SELECT NAME, AMT FROM T\n"
      "               WHERE NAME = :H-NAME:H-IND AND X = 'a long string that\n"
      "      -    ' continues' END-EXEC.\n           EXEC SQL OPEN C1 END-EXEC.\n"
      "           EXEC SQL FETCH C1 INTO :H-NAME, :H-AMT END-EXEC.\n"
      "           EXEC SQL CLOSE C1 END-EXEC.\n           EXEC SQL COMMIT END-EXEC.\n"
      "       FAILED.\n           STOP RUN.\n";
  seed("preproc", "ansi", std::string(1, '\x01') + ansi);
  seed("preproc", "ansi-echo", std::string(1, '\x05') + ansi);
  std::string terminal;
  for (std::size_t at = 0; at < ansi.size();) {
    const std::size_t nl = ansi.find('\n', at);
    const std::string line = ansi.substr(at, nl - at);
    terminal += (line.size() > 7 && line[6] != '-' ? line.substr(7) : line) + "\n";
    at = nl + 1;
  }
  seed("preproc", "terminal", std::string(1, '\x0a') + terminal);
  seed("preproc", "procedure", std::string(1, '\x12') +
                                   "EXEC SQL SELECT A INTO :X FROM T WHERE B = \"q\" END-EXEC.\n"
                                   "EXEC SQL UPDATE T SET A = A + 1 WHERE CURRENT OF C1 END-EXEC.\n");
}

// Take files of the sort utility on the file its target makes.
void take_files() {
  const std::string in = "/tmp/cobenv-fuzz-files/sort-in.dat", out = "/tmp/cobenv-fuzz-files/sort-out.dat";
  seed("zaksort", "sort", "SORT FIELDS=(1,8,CH,A,9,4,NU,D)\n  USE " + in + " ORG LS RECORD V 14\n  GIVE " + out +
                              " ORG LS\n");
  seed("zaksort", "include", "SORT FIELDS=(9,4,CH,A)\n  INCLUDE COND=(1,5,CH,EQ,C'alpha',OR,(9,4,ZD,GT,2))\n  USE " + in +
                                 " ORG LS RECORD V 14\n  GIVE " + out + " ORG LS\n");
  seed("zaksort", "merge", "* a comment\nMERGE FIELDS=(1,8,CH,A) USE " + in + " ORG LS USE " + in +
                               " ORG LS GIVE " + out + " ORG LS\n  OMIT COND=(14,1,CH,NE,X'0a')\n");
  seed("zaksort", "options", "CHAR-ASCII SIGN-EBCDIC\nSORT FIELDS=COPY USE " + in + " ORG SQ RECORD F 15 GIVE " + out +
                                 " ORG SQ RECORD F 15\n");
}

// XML documents: declaration, instructions, doctype with internal
// entities, comments, attributes, mixed content, CDATA, Latin-1.
void xml_documents() {
  const char *kDocs[] = {
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<?style sheet?>\n"
      "<!DOCTYPE a [<!ENTITY e \"entity text\">]>\n<!-- top -->\n"
      "<a x=\"1\" y='&amp;&lt;'><!-- in a --><b>text &e; &#233;</b><c/><b>two<![CDATA[<raw>]]></b>tail</a>",
      "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r><v>\xe9t\xe9</v><w a=\"\xe0\"/></r>",
      "<r>\n  <i>  padded  </i>\n  <i>\n  </i>\n</r>",
  };
  int n = 0;
  for (const char *d : kDocs)
    for (char options : {'\0', '\x07', '\x10'}) seed("xmldoc", "doc-" + std::to_string(n++), std::string(1, options) + d);
  // XML PARSE: the type byte, then the document (an alphanumeric item,
  // one of national kind with the text entry asked for, one cut short).
  n = 0;
  for (const char *d : kDocs) {
    seed("xmlparse", "doc-" + std::to_string(n++), std::string(1, '\0') + d);
    seed("xmlparse", "doc-" + std::to_string(n++), std::string(1, '\x81') + d);
    seed("xmlparse", "doc-" + std::to_string(n++), std::string(1, '\x02') + std::string(d).substr(0, std::strlen(d) / 2));
  }
}

// Dictionaries in both forms: the fixture of the remote-file tests and
// the texts of the reader's tests (each raw string of its test file).
void dictionaries(const std::string &src) {
  seed("xfd", "remdict", std::string(1, '\0') + read_text(src + "/tests/fixtures/remdict.xfd"));
  const std::string tests = read_text(src + "/runtime/fsi/4gl/xfdparse_test.cpp");
  int n = 0;
  for (std::size_t at = tests.find("R\"("); at != std::string::npos; at = tests.find("R\"(", at + 3)) {
    const std::size_t end = tests.find(")\"", at + 3);
    if (end == std::string::npos) break;
    const std::string text = tests.substr(at + 3, end - at - 3);
    for (char flags : {'\0', '\x0b'}) seed("xfd", "test-" + std::to_string(n++), std::string(1, flags) + text);
  }
}

// SQL client replies: a selector byte (the reader), a byte-order byte (bit
// 0 set: big-endian; its upper bits pick a get-data item), then the body as the records' golden forms give it.
std::string hexbytes(const char *hex) {
  std::string out;
  for (const char *p = hex; p[0] && p[1];) {
    if (*p == ' ') {
      ++p;
      continue;
    }
    out += static_cast<char>(std::stoi(std::string(p, 2), nullptr, 16));
    p += 2;
  }
  return out;
}

void sql_wire_replies() {
  struct Seed { const char *name; int reader, flag; const char *body; };
  const Seed kSeeds[] = {
      {"uuid", 0, 1, "01020304 00000506 00000708 090A0B0C"},
      {"attach id 1", 2, 1, "00000001"},
      {"cost", 4, 1, "3FF0000000000000 3FF0000000000000 00000005"},
      {"sqlca 0", 5, 1,
       "00000000 " "0000000000000000000000000000000000000000000000000000000000000000 "
       "00000001 20000000 " "3FF0000000000000 0000000000000000 00000000 00000000 00000000"},
      {"sqlca error", 5, 1,
       "FFFFB1BC 00000003 00000003 61626300 00000005 34323030 30000000 00000008 49534F2039303735 "
       "00000000 00000000 00000000 " "0000000000000000000000000000000000000000000000000000000000000000 "
       "00000008 5720202020202020 " "0000000000000000 0000000000000000 00000000 00000000 00000000"},
      {"adm reply", 6, 1, "00000000 00000000 00000003 616263"},
      {"date", 7, 1, "06E8021D"},
      {"insqlda", 8, 1, "00000001 00000004 00000001 00000004 00000000 00000001"},
      {"describe empty", 10, 0, "00000000 00000000 00000000 00000000 00000000"},
      {"fetch 100", 11, 1, "00000064 00000000"},
      {"fetch row", 11, 1, "00000000 00000000 00000001 00000001 00000000 0000002A"},
      {"fetch2 raw", 12, 0, "00000000 00000000 01000000 01000000 0000 2A000000"},
      {"string", 14, 1, "00000003 61626300"},
      {"iosqlda output", 15, 1,
       "00000000 00000000 00000003 00000003 00000001 00000000 00000001 "
       "00000000 00000000 00000000 00000000 00000000 FFFFFFFF "
       "00000007 00000008 00000009 3FF0000000000000 4000000000000000"},
      {"iosqlda no area", 16, 1, "00000064 00000000 00000000 00000000"},
      {"putdata reply", 17, 1, "00000000 00000000"},
      {"putdata request", 17, 1, "00000000 00000001 00000001 0000000A 00000000 0000000A 6162636465666768696A0000 00000002 6C760000"},
      {"getdata piece", 18, 64, "00000000 00000000 0F000000 05000000 05000000 3031323334000000"},
      {"charptr new", 19, 3, "00000003 61626300"},
  };
  for (const Seed &k : kSeeds)
    seed("sqlwire", k.name, std::string(1, static_cast<char>(k.reader)) + std::string(1, static_cast<char>(k.flag)) +
                                hexbytes(k.body));
}

// Remote files as a program drives them: a selector, eight call bytes,
// then the server's replies after its handshake, each with a 2-byte
// length: an OS file opened, read, written, sought, locked and closed;
// an indexed file opened with read-ahead, a batch of records and its end.
void remote_file_replies() {
  auto ok = [](const std::string &d) { return be32(static_cast<unsigned>(d.size() + 6)) + be16(0) + be32(0) + d; };
  auto step = [](const std::string &r) { return be16(static_cast<unsigned>(r.size())) + r; };
  const std::string handle("\x07\0\0\0\0\0\0\0", 8);
  std::string os = std::string(1, '\0') + std::string{0, 9, 0x45, static_cast<char>(0x80), static_cast<char>(0xc1), 0x10, 3, 2};
  for (const std::string &r : {ok(handle), ok(be16(5) + "hello"), ok(be16(6)), ok(be32(9)), ok(be32(42)), ok(be16(0)),
                               ok(be16(3) + "abc"), ok(be16(2) + "de"), ok(be16(0)), ok(handle),
                               ok(be16(4) + std::string("ab\n\0", 4)), ok(be16(2) + be16(0) + "abcdef")})
    os += step(r);
  seed("remfiles", "os-file", os);
  seed("remfiles", "short-read", std::string(1, '\0') + std::string(8, 0x20) + step(ok(handle)) +
                                    step(ok(be16(20) + std::string(20, 'z'))) + step(ok(be16(8) + "abc")));
  auto rec = [](const std::string &d) { return be32(static_cast<unsigned>(d.size())) + d; };
  std::string batch = be16(3) + rec("record0") + rec("record1") + rec("rec2");
  std::string ix = std::string(1, '\1') + std::string{0, 0x10, 0x10, 0x4f, 0x60, static_cast<char>(0xa3), 0x20, static_cast<char>(0x90)};
  for (const std::string &r : {ok(handle + be32(20) + be32(4) + be16(10)), ok(batch),
                               ok(be16(0) + be16(8) + be32(0) + be32(0)), ok(rec("keyed")), ok(rec("started")),
                               ok(be32(4) + "info"), ok(""), ok(""), ok(handle + be32(40) + be32(1) + be16(0)),
                               ok(rec("relative")), ok("")})
    ix += step(r);
  seed("remfiles", "indexed", ix);
}


// The engine client's file table: a size and byte-order byte, then steps
// of an operation, a 2-byte length and bytes: an open reply's 16-byte
// file records (a data file, an index naming it, a pair), a segment list
// made and filled, a transaction file list, closes.
void file_table_replies() {
  auto rec = [](int fno, int len, int typ, int mode, int key, int rev) {
    std::string r(16, '\0');
    for (int i = 0; i < 4; ++i) r[i] = static_cast<char>(fno >> 8 * i), r[12 + i] = static_cast<char>(rev >> 8 * i);
    r[4] = static_cast<char>(len), r[5] = static_cast<char>(len >> 8);
    r[6] = static_cast<char>(typ), r[7] = static_cast<char>(typ >> 8);
    r[8] = static_cast<char>(mode), r[10] = static_cast<char>(key);
    return r;
  };
  auto step = [](int op, const std::string &b) { return std::string(1, static_cast<char>(op)) + be16(static_cast<unsigned>(b.size())) + b; };
  const std::string opened = rec(2, 100, 0, 1, 0, -1) + rec(3, 10, 0x0841, 1, 0, 2) + rec(4, 20, 1, 1, 101, 2) + rec(6, 30, 0x10, 0, 0, -1);
  std::string list = std::string("\0\0", 2) + std::string("\2\0\0\0", 4) + std::string("\2\0", 2) +
                     std::string("\1\0", 2) + rec(5, 8, 0, 0, 0, -1);
  seed("vxfiles", "open-close", std::string(1, '\x27') + step(0x78, opened) + step(0xd3, "") + step(0xe3, std::string("\0\1\4\6", 4)) +
                                    step(0x82, list) + step(0xa2, "") + step(0xc4, ""));
  seed("vxfiles", "other-order", std::string(1, '\x17') + step(0x18, opened) + step(0x6f, opened) + step(0xf2, ""));
}


// Requests a display host sends on its own: a byte choosing the request
// (its place in the target's list), a response id, a 2-byte length and
// the payload in the thin client's big-endian forms.
void thin_requests() {
  auto msg = [](int which, const std::string &p) { return std::string{static_cast<char>(which), 1} + be16(static_cast<unsigned>(p.size())) + p; };
  const std::string user = be16(5) + std::string("anna\0", 5);
  const std::string event = be16(3) + be32(7) + be32(9) + be16(1) + be16(2) + be32(3) + std::string(1, '\0') + be32(0) + be32(0) + be32(0);
  seed("thinreq", "version-event", msg(1, std::string{6, 1, 0, 2} + user) + msg(6, event) + msg(9, be32(9) + "value") +
                                        msg(10, be32(9) + std::string{0, 5, 0, 1} + be32(4) + "text") +
                                        msg(11, be32(9) + be16(2) + be16(3) + be32(3) + be32(1) + be32(8)));
  seed("thinreq", "files-log", msg(16, be32(0) + be32(0) + be16(6) + std::string("a.acu\0", 6)) + msg(17, be32(1) + be32(2) + "\1") +
                                    msg(19, std::string("host.one\0log text", 17)) + msg(2, be32(12)) + msg(4, be32(1) + be32(2)));
  seed("thinreq", "window-font", msg(7, std::string(24, '\1')) + msg(13, be32(3) + be16(5) + std::string("Sans\0", 5)) +
                                      msg(14, be32(5) + be32(1)) + msg(15, be32(5) + be16(3) + std::string("no\0", 3)) +
                                      msg(8, be32(5) + be16(2)) + msg(0, std::string(1, '\0')));
}


// A remote CALL's answers after the login and start: a shape byte, then
// the runtime's messages (a type byte, a 4-byte length, the payload), each
// with a 2-byte length: results of the items' data and a return code, the
// remote call error, the end with its message, a result cut short.
void remote_call_replies() {
  auto message = [](int type, const std::string &p) { return std::string(1, static_cast<char>(type)) + be32(static_cast<unsigned>(p.size())) + p; };
  auto step = [](const std::string &r) { return be16(static_cast<unsigned>(r.size())) + r; };
  seed("remcall", "results", std::string(1, '\x20') + step(message(23, std::string(10, 'A') + std::string("\0\0\0\x2a", 4) + be32(9))) +
                                 step(message(23, std::string(10, 'B') + be32(3))));
  seed("remcall", "error-end", std::string(1, '\x61') + step(message(24, be16(1))) + step(message(25, "gone!")));
  seed("remcall", "short", std::string(1, '\x42') + step(message(23, "AB")) + step(message(23, "ABCD" + be32(5) + "junk")) +
                               step(message(22, "zz")));
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: fuzz_seeds SOURCE_DIR OUTPUT_DIR\n");
    return 2;
  }
  g_out = argv[2];
  objects(argv[1]);
  debug_information(argv[1]);
  messages();
  configuration();
  remote_records();
  responses();
  indexed_files();
  server_requests();
  json_texts();
  thin_messages();
  dictionaries(argv[1]);
  xml_documents();
  engine_replies();
  client_replies();
  remote_file_replies();
  remote_call_replies();
  file_table_replies();
  thin_requests();
  sql_sources();
  take_files();
  sql_wire_replies();
  engine_statements(argv[1]);
  catalog_dictionaries(argv[1]);
  connection_strings(argv[1]);
  cloud_replies(argv[1]);
  installer_inputs(argv[1]);
  standin_requests();
  return g_failures ? 1 : 0;
}
