// objasm: assembles a source text into a COBOL object file or library, or
// (with -d) lists an object file or library as assembler text.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "tools/objasm/objasm.h"

namespace {

// Binary mode keeps the bytes of an object unchanged on platforms whose text mode translates line
// ends. False means the open failed; an empty file gives true and an empty string.
bool read_file(const char *name, std::string *out) {
  std::ifstream in(name, std::ios::binary);
  if (!in) return false;
  out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

int usage() {
  std::fputs("usage: objasm source -o object\n       objasm -d object\n", stderr);
  return 2;
}

}  // namespace

// Exit status 1 reports a file or assembly error, 2 a command line that fits neither form.
int main(int argc, char **argv) {
  if (argc == 3 && std::strcmp(argv[1], "-d") == 0) {
    std::string bytes;
    if (!read_file(argv[2], &bytes)) {
      std::fprintf(stderr, "objasm: cannot read %s\n", argv[2]);
      return 1;
    }
    objasm::Result r = objasm::disassemble_file(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
    if (!r.ok) {
      std::fprintf(stderr, "objasm: %s: %s\n", argv[2], r.error.c_str());
      return 1;
    }
    std::fwrite(r.bytes.data(), 1, r.bytes.size(), stdout);
    return 0;
  }
  if (argc != 4 || std::strcmp(argv[2], "-o") != 0) return usage();
  std::string source;
  if (!read_file(argv[1], &source)) {
    std::fprintf(stderr, "objasm: cannot read %s\n", argv[1]);
    return 1;
  }
  objasm::Result r = objasm::assemble(source, argv[1]);
  if (!r.ok) {
    std::fprintf(stderr, "%s\n", r.error.c_str());
    return 1;
  }
  std::FILE *out = std::fopen(argv[3], "wb");
  // The tests run left to right: a null stream stops before fwrite, and fclose is reached once
  // fwrite has taken all bytes. fwrite may just fill a buffer, so a full disk can first show up in
  // the result of fclose.
  if (!out || std::fwrite(r.bytes.data(), 1, r.bytes.size(), out) != r.bytes.size() || std::fclose(out) != 0) {
    std::fprintf(stderr, "objasm: cannot write %s\n", argv[3]);
    return 1;
  }
  return 0;
}
