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

#include <cstdio>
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
  return g_failures ? 1 : 0;
}
