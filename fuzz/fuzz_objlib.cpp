// Fuzz target: the object-library readers. An input is a library file: the
// runtime's link-table reader, the support library's member walk and its
// object-image reader on every member the walk finds.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>

#include "fuzz/scratch.h"
#include "kelmo/alloc.h"
#include "kelmo/cobload.h"
#include "kelmo/handle.h"
#include "kelmo/libfile.h"
#include "runtime/internal/call.h"
#include "support/library/internal/objfile.h"
#include "support/library/internal/libwalk.h"

namespace {

void free_image(AHandle img) {
  if (!img) return;
  auto *im = static_cast<CobolObjectImage *>(H_get(img, H_type(img)));
  if (im) {  // the handle's release frees the rest
    Afree(im->init_data, __FILE__, __LINE__, nullptr);
    Afree(im->stds, __FILE__, __LINE__, nullptr);
    Afree(im->entry_table, __FILE__, __LINE__, nullptr);
  }
  H_FREE(img, __FILE__, __LINE__, nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const std::string path = fuzz::write_input("input.lib", data, size);
  if (size >= kelmo::obj::kHeaderSize) {
    const int fd = open(path.c_str(), O_RDONLY);
    if (fd >= 0) {
      ProgramLinkEntry *table = nullptr;
      int count = 0;
      const int expected = GetLibraryModuleCount(data);
      if (read_library(fd, &table, &count, expected)) Afree_link_table(table, count);
      close(fd);
    }
  }
  H_LIBFILE f = Alib_open(path.c_str(), 0, 0);
  if (!f) return 0;
  kelmo::lib::walk_library(f, [&](const kelmo::lib::Member &m) {
    if (!m.program) return true;
    CobolLoadRequest r{};
    r.offset = static_cast<long>(m.offset);
    r.flags = COBLOAD_INDIRECTS | COBLOAD_STDS | COBLOAD_EMBEDDED | COBLOAD_ENTRIES | COBLOAD_INIT_DATA;
    free_image(AloadCobolObject(f, &r));
    return true;
  }, nullptr);
  Alib_close(f);
  return 0;
}
