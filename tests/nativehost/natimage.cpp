// natimage: writes the image of the first program of a translated object
// for the 32-bit test host: its native code area (code, operand stream and
// its length), the data segment with its initial values and the
// descriptor area, as the support library's loader gives them for the
// target's native-integer sizes: 2, 4, 4 and 4 bytes for size codes 1 to 4,
// or 2, 4, 8 and 8 for a translation for a 64-bit target (byte 101 of the
// object names the target: 5 SPARC v9, 8 PowerPC 64, 9 PA-RISC 2.0).
//
// Image layout, every number 32-bit little-endian:
//   "NHI1", code length, code bytes, data length, data bytes,
//   descriptor-area length, descriptor-area bytes, address-table length,
//   address-table entries (entry n at 4n: the data offset of a plain data
//   entry, all ones for any other kind; entry 0 unused), descriptor-table
//   length, descriptor-table entries (the same for each descriptor).
// usage: natimage object image
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "kelmo/alloc.h"
#include "kelmo/cobload.h"
#include "kelmo/handle.h"
#include "kelmo/libfile.h"
#include "support/library/internal/objfile.h"

namespace o = kelmo::obj;

namespace {
void put32(std::FILE *f, std::uint32_t v) {
  std::uint8_t b[4] = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
                       static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)};
  std::fwrite(b, 1, 4, f);
}
void section(std::FILE *f, const std::uint8_t *p, std::uint32_t n) {
  put32(f, n);
  if (n) std::fwrite(p, 1, n, f);
}
}  // namespace

int main(int argc, char **argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: natimage object image\n");
    return 2;
  }
  std::FILE *in = std::fopen(argv[1], "rb");
  if (!in) {
    std::perror(argv[1]);
    return 1;
  }
  std::vector<std::uint8_t> bytes;
  std::uint8_t piece[4096];
  std::size_t n;
  while ((n = std::fread(piece, 1, sizeof piece, in)) > 0) bytes.insert(bytes.end(), piece, piece + n);
  std::fclose(in);
  if (bytes.size() < 256) {
    std::fprintf(stderr, "%s: too short\n", argv[1]);
    return 1;
  }
  o::Header h{bytes.data()};
  std::uint32_t code_size = h.code_size();
  std::size_t code_at = o::block_offset(h.u16(o::kHdrCodeBlock));
  if (code_at + code_size > bytes.size()) {
    std::fprintf(stderr, "%s: code outside the file\n", argv[1]);
    return 1;
  }
  H_LIBFILE lib = Alib_open(argv[1], 0, 1);
  CobolLoadRequest req{};
  req.min_version = 50;
  req.max_version = 81;
  req.native_sizes[0] = 2;
  req.native_sizes[1] = 4;
  bool wide = bytes[101] == 5 || bytes[101] == 8 || bytes[101] == 9;
  req.native_sizes[2] = wide ? 8 : 4;
  req.native_sizes[3] = wide ? 8 : 4;
  req.flags = COBLOAD_NO_CODE | COBLOAD_INIT_DATA | COBLOAD_NATIVE_SIZES | COBLOAD_INDIRECTS | COBLOAD_STDS;
  AHandle img = lib ? AloadCobolObject(lib, &req) : 0;
  if (!img) {
    char text[128];
    AloadCobolObjectErrorText(req.result, text, sizeof text);
    std::fprintf(stderr, "%s: %s\n", argv[1], text);
    return 1;
  }
  auto *im = static_cast<CobolObjectImage *>(H_get(img, H_type(img)));
  std::vector<std::uint8_t> data(h.data_size32(), h.fill_char());
  if (im->init_data && im->init_offset + static_cast<std::size_t>(im->init_length) <= data.size())
    std::memcpy(data.data() + im->init_offset, im->init_data, im->init_length);
  std::int64_t extra = h.extra_size();
  std::FILE *out = std::fopen(argv[2], "wb");
  if (!out) {
    std::perror(argv[2]);
    return 1;
  }
  std::fwrite("NHI1", 1, 4, out);
  section(out, bytes.data() + code_at, code_size);
  section(out, data.data(), static_cast<std::uint32_t>(data.size()));
  section(out, im->extra_segment, extra > 0 ? static_cast<std::uint32_t>(extra) : 0);
  std::uint32_t indirects = h.u16(o::kHdrIndirectCount);
  std::vector<std::uint8_t> table(4 * (std::size_t{indirects} + 1), 0);
  for (std::uint32_t i = 1; im->indirects && i <= indirects; ++i) {
    std::uint32_t v = im->indirects[i].kind == 0 ? im->indirects[i].value : 0xFFFFFFFFu;
    for (int k = 0; k < 4; ++k) table[4 * i + k] = static_cast<std::uint8_t>(v >> (8 * k));
  }
  section(out, table.data(), static_cast<std::uint32_t>(table.size()));
  std::uint32_t stds = h.u16(o::kHdrDescriptorCount);
  std::vector<std::uint8_t> std_table(4 * (std::size_t{stds} + 1), 0);
  for (std::uint32_t i = 1; im->stds && i <= stds; ++i) {
    const CobolStdDescriptor &d = im->stds[i];
    std::uint32_t v = d.kind == 0 && !d.thread_data ? d.value : 0xFFFFFFFFu;
    for (int k = 0; k < 4; ++k) std_table[4 * i + k] = static_cast<std::uint8_t>(v >> (8 * k));
  }
  section(out, std_table.data(), static_cast<std::uint32_t>(std_table.size()));
  bool ok = std::fclose(out) == 0;
  // The loader leaves these to the caller.
  if (im->init_data) Afree(im->init_data, __FILE__, __LINE__, nullptr);
  if (im->stds) Afree(im->stds, __FILE__, __LINE__, nullptr);
  if (im->entry_table) Afree(im->entry_table, __FILE__, __LINE__, nullptr);
  H_FREE(img, __FILE__, __LINE__, nullptr);
  Alib_close(lib);
  return ok ? 0 : 1;
}
