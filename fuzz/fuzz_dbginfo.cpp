// Fuzz target: the reader of a program's debug information. An input is an
// object image; its debug header, symbols, source files, line table and
// listing index are loaded from memory and used (address and line
// translation, paragraph lookup), never read outside the image.
#include <cstdint>
#include <cstring>
#include <string>

#include "runtime/debug/dbgsyms.h"
#include "runtime/internal/program.h"
#include "support/library/internal/objfile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  namespace o = kelmo::obj;
  if (size < o::kHeaderSize) return 0;
  ProgramRecord rec{};
  const o::Header h{data};
  rec.version = static_cast<std::uint8_t>(h.version());
  rec.old_words[0] = h.u16(o::kHdrWord16);
  rec.old_words[1] = h.u16(o::kHdrWord30);
  std::strcpy(rec.name, "FUZZ");
  DebugMemoryImage image{data, size};
  const DebugSource src = Adbg_memory_source(&image);
  char options[64];
  (void)Adbg_load_header(&rec, src, 1, options, sizeof options);
  if (rec.version < 50) {
    long block = 0, end = 0, names = 0;
    if (AgetDebugHeaderData(&rec, data, &block, &end, &names, nullptr) && block > 0)
      (void)Adbg_load_symbols(&rec, src, block, end, static_cast<std::uint64_t>(names));
  }
  const char *file = nullptr;
  int line = 0;
  (void)Adbg_translate_address(&rec, src, 2, &file, &line, 1);
  std::string name = file ? file : "dbgt.cbl";
  unsigned long address = 0;
  (void)Adbg_translate_line(&rec, src, &address, name.data(), line + 1);
  (void)Adbg_load_listing_index(&rec, src);
  char text[70];
  Adbg_paragraph_text(&rec, 3, 0, text, 1);
  Adbg_free(&rec);
  return 0;
}
