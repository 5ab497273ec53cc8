// Dynamic memory for COBOL programs (M$ALLOC, M$FREE, M$PUT, M$GET, M$FILL,
// M$COPY): blocks with a marked header, recognised through a set of the
// live blocks so that a stale pointer never makes us read freed memory.
#include "cobexec/memblock.h"

#include <stdint.h>
#include <string.h>

#include <new>
#include <set>

#include "kelmo/alloc.h"
#include "runtime/internal/libcall.h"
#include "runtime/internal/services.h"  // the memory size map
#include "runtime/lib/routines.h"

namespace {

using Arg = ArgumentDescriptor;
constexpr const char *kTag = "runtime/stdlib.c";
constexpr int kHeader = 8;

// Header addresses of the blocks M$ALLOC handed out and M$FREE has not
// freed. Routines run on the runtime's one thread.
std::set<unsigned char *> &live_blocks() {
  static std::set<unsigned char *> blocks;
  return blocks;
}

void need_pointer_item(const char *name, const Arg &a) {
  if (!a.a_address || a.a_size <= 7) Abad_param(name);
}

unsigned char *stored_pointer(const Arg &a) {
  unsigned char *p;
  memcpy(&p, a.a_address, sizeof p);
  return p;
}

int32_t block_size(const unsigned char *header) {
  int32_t n;
  memcpy(&n, header + 4, sizeof n);
  return n;
}

// Shared by M$PUT and M$GET: the data address and count the call moves, or
// null when the pointer leads to no block.
unsigned char *block_range(const char *name, int argc, Arg *args, int64_t *count) {
  if (argc < 2 || argc > 4) Abad_param(name);
  need_pointer_item(name, args[0]);
  unsigned char *header = get_ptr(args[0].a_address);
  const long offset = argc >= 4 ? Ac_int_param(name, &args[3]) : 1;
  const long length = argc >= 3 ? Ac_int_param(name, &args[2]) : -1;
  if (!header) return nullptr;
  const int64_t size = block_size(header);
  int64_t position = 0;
  int64_t n = size;
  if (argc >= 4) {
    if (offset - 1 < 0 || offset - 1 > size - 1) Abad_param(name);
    position = offset - 1;
    n = size - position;
  }
  if (length >= 0 && length <= n) n = length;
  // Never past the COBOL item either.
  const int64_t item = args[1].a_address && args[1].a_size > 0 ? args[1].a_size : 0;
  if (n > item) n = item;
  *count = n;
  return header + kHeader + position;
}

}  // namespace

COBEXEC_API unsigned char *get_ptr(const void *pointer_item) {
  if (!pointer_item) return nullptr;
  unsigned char *data;
  memcpy(&data, pointer_item, sizeof data);
  if (!data) return nullptr;
  unsigned char *header = data - kHeader;
  if (live_blocks().count(header) == 0) return nullptr;
  return header[0] == 2 && header[1] == 7 ? header : nullptr;
}

int m_alloc(const char *name, int argc, Arg *args, int) {
  if (argc < 2) Abad_param(name);
  need_pointer_item(name, args[1]);
  const long s = Ac_int_param(name, &args[0]);
  unsigned char *data = nullptr;
  if (s + kHeader > kHeader && s + kHeader <= INT32_MAX) {
    auto *header = static_cast<unsigned char *>(
        Amalloc(static_cast<unsigned>(s + kHeader), A_MEM_CLASS_DYNAMIC, kTag, __LINE__, "M$ALLOC", nullptr));
    if (header) {
      try {
        live_blocks().insert(header);
        header[0] = 2;
        header[1] = 7;
        const int32_t n = static_cast<int32_t>(s);
        memcpy(header + 4, &n, sizeof n);
        data = header + kHeader;
      } catch (const std::bad_alloc &) {
        Afree(header, kTag, __LINE__, nullptr);
      }
    }
  }
  Arg &item = args[1];
  if (item.a_size > 8) memset(item.a_address, 0, static_cast<size_t>(item.a_size));
  // The 8-byte pointer item gets the whole address, zero-extended from a
  // 32-bit one in the i386 build.
  const uint64_t address = reinterpret_cast<uintptr_t>(data);
  memcpy(item.a_address, &address, sizeof address);
  AMapMemorySize(data, s);
  return 0;
}

int m_free(const char *name, int argc, Arg *args, int) {
  if (argc != 1) Abad_param(name);
  need_pointer_item(name, args[0]);
  unsigned char *header = get_ptr(args[0].a_address);
  if (!header) return 0;
  AUnmapMemorySize(header + kHeader);
  header[0] = ' ';
  header[1] = ' ';
  live_blocks().erase(header);
  Afree(header, kTag, __LINE__, nullptr);
  memset(args[0].a_address, 0, static_cast<size_t>(args[0].a_size));
  return 0;
}

int m_put(const char *name, int argc, Arg *args, int) {
  int64_t n = 0;
  unsigned char *at = block_range(name, argc, args, &n);
  if (at && n > 0) memmove(at, args[1].a_address, static_cast<size_t>(n));
  return 0;
}

int m_get(const char *name, int argc, Arg *args, int) {
  int64_t n = 0;
  unsigned char *at = block_range(name, argc, args, &n);
  if (at && n > 0) memmove(args[1].a_address, at, static_cast<size_t>(n));
  return 0;
}

int m_fill(const char *name, int argc, Arg *args, int) {
  if (argc < 3) Abad_param(name);
  need_pointer_item(name, args[0]);
  const long length = Ac_int_param(name, &args[2]);
  const unsigned char fill = args[1].a_address ? args[1].a_address[0] : 0;
  unsigned char *p = stored_pointer(args[0]);
  // The caller answers for the length: the pointer need not lead to a block.
  if (p && length > 0) memset(p, fill, static_cast<size_t>(length));
  return 0;
}

int m_copy(const char *name, int argc, Arg *args, int) {
  if (argc < 3) Abad_param(name);
  need_pointer_item(name, args[0]);
  need_pointer_item(name, args[1]);
  const long length = Ac_int_param(name, &args[2]);
  unsigned char *to = stored_pointer(args[0]);
  const unsigned char *from = stored_pointer(args[1]);
  if (to && from && length > 0) memmove(to, from, static_cast<size_t>(length));
  return 0;
}
