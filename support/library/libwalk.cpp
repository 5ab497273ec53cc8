// The library walk over a library file handle.
#include "support/library/internal/libwalk.h"

#include <cstring>

#include "support/library/internal/objfile.h"

namespace kelmo::lib {

namespace o = kelmo::obj;

// Walks a library front to back: each round seeks to the member's offset, reads its head, derives
// its length from the program or resource header and passes the member to visit. The number of
// rounds comes from the first member's head, so count starts at 1 just to get that far. A false
// from visit ends the walk with kStopped.
WalkStatus walk_library(H_LIBFILE file, const std::function<bool(const Member &)> &visit, unsigned *members_seen) {
  if (members_seen) *members_seen = 0;
  long file_size = Alib_lseek(file, 0, 2);
  if (file_size < 0) return WalkStatus::kReadError;
  Member m{};
  unsigned count = 1;
  for (unsigned i = 0; i < count; ++i) {
    if (m.offset >= static_cast<std::uint64_t>(file_size)) return WalkStatus::kDamaged;
    if (Alib_lseek(file, static_cast<long>(m.offset), 0) < 0) return WalkStatus::kReadError;
    // The same Member serves each round, so a short last member would otherwise keep bytes of the
    // previous head.
    std::memset(m.head, 0, sizeof m.head);
    std::size_t got = 0;
    // A read may return fewer bytes than asked. End of file is no error here: the checks on got
    // decide whether enough arrived.
    while (got < sizeof m.head) {
      int n = Alib_read(file, m.head + got, static_cast<unsigned>(sizeof m.head - got));
      if (n < 0) return WalkStatus::kReadError;
      if (n == 0) break;
      got += static_cast<std::size_t>(n);
    }
    if (i == 0) count = static_cast<unsigned>(GetLibraryModuleCount(m.head));
    m.program = kelmo::load_be32(m.head) == o::kProgramMagic;
    if (m.program) {
      if (got < o::kHeaderSize) return WalkStatus::kDamaged;
      m.length = o::Header{m.head}.program_bytes();
      // A length of 0 would leave the offset where it is and visit the same member again.
      if (m.length < o::kHeaderSize) return WalkStatus::kDamaged;
    } else {
      if (got < o::kResourceHeaderSize || kelmo::load_be32(m.head) != o::kResourceMagic) return WalkStatus::kDamaged;
      o::ResourceHeader r = o::decode_resource(m.head);
      if (r.name_length == 0) return WalkStatus::kDamaged;
      m.length = o::resource_member_bytes(r);
    }
    if (m.offset + m.length > static_cast<std::uint64_t>(file_size)) return WalkStatus::kDamaged;
    // Counted before the visit, so the member that stops the walk is included.
    if (members_seen) ++*members_seen;
    if (!visit(m)) return WalkStatus::kStopped;
    m.offset += m.length;
  }
  return WalkStatus::kOk;
}

}  // namespace kelmo::lib
