// tk_Unix2Dos and tk_Dos2Unix: line-end conversion of a text file through a
// work file. The conversion carries one byte of state across the 8192-byte
// blocks, so a carriage return and line feed split by a block boundary are
// still seen as a pair. The file is replaced only once the converted text
// is complete in the work file: a copy of it is made beside the file and
// renamed over it in one step, so that a failure at any point leaves the
// file as it was.
#include "windows/tavkit/include/tavkit/tavkit.h"
#include "windows/tavkit/internal/tkos.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr size_t kBlock = 8192;

enum class Direction { kToDos, kToUnix };

// Converts one block into out (room for 2 * n bytes); `pending_cr` is the
// state carried between blocks: for kToUnix a carriage return held back
// from the end of the last block, for kToDos whether the last byte written
// was a carriage return.
size_t convert(Direction d, const char *in, size_t n, char *out, bool &pending_cr) {
  size_t o = 0;
  for (size_t i = 0; i < n; ++i) {
    char c = in[i];
    if (d == Direction::kToDos) {
      if (c == '\n' && !pending_cr) out[o++] = '\r';
      out[o++] = c;
      pending_cr = c == '\r';
    } else {
      if (pending_cr && c != '\n') out[o++] = '\r';
      pending_cr = c == '\r';
      if (!pending_cr) out[o++] = c;
    }
  }
  return o;
}

int convert_file(const char *file, const char *work, Direction d) {
  if (file == nullptr || work == nullptr || !tk_exist(file)) return -1;
  FILE *in = std::fopen(file, "rb");
  if (in == nullptr) return -2;
  FILE *out = std::fopen(work, "wb");
  if (out == nullptr) {
    std::fclose(in);
    return -3;
  }
  char *buffer = static_cast<char *>(std::malloc(kBlock * 3));
  if (buffer == nullptr) {
    std::fclose(in);
    std::fclose(out);
    tkos::remove_file(work);
    return -4;
  }
  char *converted = buffer + kBlock;
  bool pending_cr = false;
  int rc = 0;
  size_t n;
  while (rc == 0 && (n = std::fread(buffer, 1, kBlock, in)) > 0) {
    size_t m = convert(d, buffer, n, converted, pending_cr);
    if (std::fwrite(converted, 1, m, out) != m) rc = -5;
  }
  if (rc == 0 && std::ferror(in)) rc = -2;
  // A carriage return that ends the file stays.
  if (rc == 0 && d == Direction::kToUnix && pending_cr && std::fputc('\r', out) == EOF) rc = -5;
  std::free(buffer);
  std::fclose(in);
  if (std::fclose(out) != 0 && rc == 0) rc = -5;
  if (rc == 0) {
    // The work file may be on another volume: copy it beside the file
    // first, then rename that copy over the file.
    std::string beside = std::string(file) + ".tk~";
    if (tk_CpFile(work, beside.c_str()) != 0 || !tkos::replace_file(beside.c_str(), file)) {
      tkos::remove_file(beside.c_str());
      rc = -5;
    }
  }
  tkos::remove_file(work);
  return rc;
}

}  // namespace

extern "C" int TK_API tk_Unix2Dos(const char *file, const char *work) {
  return convert_file(file, work, Direction::kToDos);
}

extern "C" int TK_API tk_Dos2Unix(const char *file, const char *work) {
  return convert_file(file, work, Direction::kToUnix);
}
