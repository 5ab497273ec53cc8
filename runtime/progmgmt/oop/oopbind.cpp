// Binding a method's linkage and local data: its buffers, the arguments of
// the INVOKE, the RETURNING item, and the stacks of methods in execution
// and of resume addresses.
#include <string.h>

#include "kelmo/alloc.h"
#include "kelmo/handle.h"
#include "runtime/internal/oop.h"
#include "runtime/internal/program.h"
#include "support/stdlib/internal/endian.h"

namespace {

// Returns zeroed storage, or null when the allocation fails. A request for 0 bytes becomes 1, so
// that a null result means failure and not an empty buffer.
void *zalloc(size_t bytes, const char *what) {
  if (bytes == 0) bytes = 1;
  void *p = Amalloc(static_cast<unsigned>(bytes), A_MEM_CLASS_PROGRAMS, __FILE__, __LINE__, what, nullptr);
  if (p) memset(p, 0, bytes);
  return p;
}

// Points the item's slots, indirect entries and descriptors at address.
void bind_item(ProgramRecord *p, OopDataItem &it, unsigned char *address) {
  for (uint16_t k = 0; k < it.slot_count; ++k) {
    // A slot is four bytes and must lie wholly inside xseg; the sum is taken in 64 bits so that a
    // large offset cannot wrap and pass the check.
    if (!p->xseg || uint64_t{it.slots[k]} + 4 > p->xseg_size) continue;
    AHandle h = H_pointer_to_handle(address);
    // The program reads the handle high half first: 0x00012345 is stored as the bytes 00 01 23 45.
    kelmo::store_be16(p->xseg + it.slots[k], static_cast<uint16_t>(h >> 16));
    kelmo::store_be16(p->xseg + it.slots[k] + 2, static_cast<uint16_t>(h & 0xFFFF));
  }
  for (uint16_t k = 0; k < it.indirect_count; ++k) p->indirects[it.indirects[k]] = address + it.indirect_offsets[k];
  for (uint16_t k = 0; k < it.std_count; ++k) p->std[it.stds[k]].address = reinterpret_cast<uintptr_t>(address);
  it.bound = address;
}

void bind_range(ProgramRecord *p, OopDataItem *items, uint16_t first, uint16_t last, unsigned char *buffer) {
  if (first == kOopNone || !items) return;
  // The range includes last. The counter is wider than the 16-bit bounds, so stepping past the
  // highest possible last still ends the loop.
  for (unsigned i = first; i <= last; ++i) bind_item(p, items[i], buffer + items[i].offset);
}

// Descriptor types whose storage takes a copied BY CONTENT or BY VALUE
// argument.
bool copies_into(uint8_t type) {
  switch (type) {
    case 0: case 1: case 8: case 16: case 17: case 18: case 19: case 20: case 22: case 24: case 31: case 34:
    case 38:
      return true;
    default:
      return false;
  }
}

// Finds a method by number, or by key when method is -1, where the first match wins. Entries
// without a name count as absent either way, and callers turn the null result into their code 1.
OopMethod *method_of(ProgramRecord *p, uint32_t key, int method) {
  if (!p || !p->methods) return nullptr;
  if (method == -1) {
    for (uint16_t i = 0; i < p->method_count; ++i)
      if (p->methods[i].name && p->methods[i].key == key) return &p->methods[i];
    return nullptr;
  }
  if (method < 0 || method >= p->method_count || !p->methods[method].name) return nullptr;
  return &p->methods[method];
}

}  // namespace

// Records m as the innermost method in execution and counts the activation. Returns 1, with the
// stack and the count unchanged, when the stack cannot grow.
int push_oop_entry_stack(ProgramRecord *p, OopMethod *m) {
  if (p->entry_used == p->entry_cap) {
    // The capacity is a 16-bit field: growth stops before adding 10 could wrap it to a small
    // number.
    if (p->entry_cap > 0xFFFF - 10) return 1;
    const uint16_t cap = static_cast<uint16_t>(p->entry_cap + 10);
    auto *s = static_cast<OopMethod **>(zalloc(sizeof(OopMethod *) * cap, "Entry stack"));
    if (!s) return 1;
    if (p->entry_stack) memcpy(s, p->entry_stack, sizeof(OopMethod *) * p->entry_used);
    Afree(p->entry_stack, __FILE__, __LINE__, nullptr);
    p->entry_stack = s;
    p->entry_cap = cap;
  }
  p->entry_stack[p->entry_used++] = m;
  ++m->active;
  return 0;
}

// Ends the innermost activation. The link and locals buffers are freed when the method's count
// reaches 0, so addresses bound into them must not be used after that.
OopMethod *pop_oop_entry_stack(ProgramRecord *p) {
  if (!p || p->entry_used == 0) return nullptr;
  OopMethod *m = p->entry_stack[--p->entry_used];
  // A method still active further down (a recursive INVOKE) keeps its
  // buffers: they hold that activation's data.
  if (m->active) --m->active;
  if (m->active == 0) {
    Afree(m->link_buffer, __FILE__, __LINE__, nullptr);
    Afree(m->locals_buffer, __FILE__, __LINE__, nullptr);
    m->link_buffer = m->locals_buffer = nullptr;
  }
  return m;
}

// Saves a resume address; the stack grows by 5 under the same 16-bit limit as the entry stack, and
// the old stack stays in place if growth fails.
int push_oop_pc_stack(ProgramRecord *p, unsigned char *pc) {
  if (p->pc_used == p->pc_cap) {
    if (p->pc_cap > 0xFFFF - 5) return 1;
    const uint16_t cap = static_cast<uint16_t>(p->pc_cap + 5);
    auto *s = static_cast<unsigned char **>(zalloc(sizeof(unsigned char *) * cap, "Method stack"));
    if (!s) return 1;
    if (p->pc_stack) memcpy(s, p->pc_stack, sizeof(unsigned char *) * p->pc_used);
    Afree(p->pc_stack, __FILE__, __LINE__, nullptr);
    p->pc_stack = s;
    p->pc_cap = cap;
  }
  p->pc_stack[p->pc_used++] = pc;
  return 0;
}

unsigned char *pop_oop_pc_stack(ProgramRecord *p) {
  if (!p || p->pc_used == 0) return nullptr;
  return p->pc_stack[--p->pc_used];
}

// Binds the linkage of a call and pushes the method. Returns 0 when done, 1 for no such method, 2
// for no memory and 3 for a wrong argument count. Once the method is found, the entry address is
// set, even if a later step fails.
int patch_oop_linkage(ProgramRecord *p, uint32_t key, int method, unsigned char **entry_address, int argc,
                      const CallParameter *args, unsigned char *returning) {
  OopMethod *m = method_of(p, key, method);
  if (!m) return 1;
  if (entry_address) *entry_address = p->cseg[0] ? p->cseg[0] + m->entry : nullptr;
  // A method without linkage items is not pushed here; patch_oop_locals pushes it if it has
  // locals.
  if (m->link_first == kOopNone) return 0;
  // A recursive call finds the buffer already there and shares it with the outer activation.
  if (!m->link_buffer) {
    m->link_buffer = static_cast<unsigned char *>(zalloc(m->link_size, "OOP linkage buffer"));
    if (!m->link_buffer) return 2;
  }
  // The RETURNING item is not an argument: DEPOSIT has three parameters but expects argc to be 2.
  int using_count = 0;
  for (uint16_t k = 0; k < m->param_count; ++k)
    if (m->params[k].position != kOopReturning) ++using_count;
  if (using_count != argc) return 3;
  // Points every linkage item back at the buffer before the arguments are applied. Otherwise an
  // item bound by reference in an earlier call would still address that caller's storage, and a
  // by-value copy now would overwrite it.
  bind_range(p, p->oop_link_data, m->link_first, m->link_last, m->link_buffer);
  for (uint16_t k = 0; k < m->param_count; ++k) {
    OopDataItem &it = p->oop_link_data[m->params[k].link_index];
    if (m->params[k].position == kOopReturning) {
      if (returning && it.std_count) p->std[it.stds[0]].address = reinterpret_cast<uintptr_t>(returning);
      continue;
    }
    // Positions count from 1, the argument array from 0.
    const CallParameter &a = args[m->params[k].position - 1];
    // Mode 0 binds by reference: the item is moved onto the caller's bytes. With a null address it
    // stays on the method's own buffer.
    if (a.mode == 0) {
      if (a.address) bind_item(p, it, a.address);
      continue;
    }
    if (!it.std_count) continue;
    StdDescriptor &d = p->std[it.stds[0]];
    if (!copies_into(d.type) || !a.address || a.length <= 0) continue;
    // The copy stays inside the parameter's storage: a longer argument is
    // cut, never written past the item.
    uint64_t room = d.size < it.size ? d.size : it.size;
    // A 20-byte argument for a 6-byte item copies 6. A 3-byte argument copies 3 and leaves the
    // remaining bytes as they were, without padding.
    uint64_t n = static_cast<uint64_t>(a.length) < room ? static_cast<uint64_t>(a.length) : room;
    memcpy(reinterpret_cast<unsigned char *>(static_cast<uintptr_t>(d.address)), a.address, n);
  }
  // The push comes last, so the failures above leave the entry stack untouched.
  return push_oop_entry_stack(p, m) ? 2 : 0;
}

// Binds the method's local data after patch_oop_linkage has run. An existing buffer is reused
// without being cleared, so a recursive activation sees the values already there.
int patch_oop_locals(ProgramRecord *p, uint32_t key, int method) {
  OopMethod *m = method_of(p, key, method);
  if (!m) return 1;
  if (p->locals_data && m->locals_size && m->locals_first != kOopNone) {
    if (!m->locals_buffer) {
      m->locals_buffer = static_cast<unsigned char *>(zalloc(m->locals_size, "OOP locals buffer"));
      if (!m->locals_buffer) return 2;
    }
    bind_range(p, p->locals_data, m->locals_first, m->locals_last, m->locals_buffer);
    // A method with linkage items was pushed by patch_oop_linkage; pushing it again would count
    // one call twice and keep its buffers after the exit.
    if (m->link_first == kOopNone && push_oop_entry_stack(p, m)) return 2;
  }
  return 0;
}

// Looks up an item of the innermost method of the running program by its exact name, linkage
// before locals. The result is the address bound now, which for a by-reference argument is the
// caller's own storage.
unsigned char *oop_getdebug_sym(const char *name) {
  ProgramRecord *p = Apgm;
  if (!p || !name || p->entry_used == 0) return nullptr;
  OopMethod *m = p->entry_stack[p->entry_used - 1];
  auto find = [&](OopDataItem *items, uint16_t first, uint16_t last) -> unsigned char * {
    if (!items || first == kOopNone) return nullptr;
    for (unsigned i = first; i <= last; ++i)
      if (items[i].name && strcmp(items[i].name, name) == 0 && items[i].std_count)
        return reinterpret_cast<unsigned char *>(static_cast<uintptr_t>(p->std[items[i].stds[0]].address));
    return nullptr;
  };
  if (unsigned char *a = find(p->oop_link_data, m->link_first, m->link_last)) return a;
  return find(p->locals_data, m->locals_first, m->locals_last);
}
