// Around CALL: the shared libraries whose functions CALL reaches, the
// DYNAMIC_FUNCTION_CALLS patterns, the members of loaded object libraries
// (the link-entry finder and the runtime's archive over them) and the
// call-stack reports.
#include <errno.h>
#include <ctype.h>
#include <stdio.h>
#include <string.h>
#include <strings.h>

#include "kelmo/alloc.h"
#include "kelmo/config.h"
#include "kelmo/errout.h"
#include "kelmo/ldesc.h"
#include "kelmo/libfile.h"
#include "kelmo/list.h"
#include "kelmo/message.h"
#include "kelmo/shlib.h"
#include "runtime/internal/program.h"
#include "runtime/internal/call.h"
#include "runtime/internal/options.h"
#include "runtime/internal/services.h"
#include "runtime/internal/startup.h"
#include "zakterm/thinctl.h"
#include "zakterm/uivars.h"

namespace {

// ---- Shared library list ----
struct SharedNode {
  // Owned by the node: release_node gives the library back before it frees the node, so a node
  // that was never linked must go through release_node too.
  SharedLibrary library;
  int user_flag;  // CANCEL may release it
};

void release_node(void *data) {
  auto *n = static_cast<SharedNode *>(data);
  if (!n) return;
  ASHLIB_RELEASE(n->library);
  Afree(n, __FILE__, __LINE__, nullptr);
}

const AListDesc kSharedList = {"Shared library list", release_node};
AList *g_shared = nullptr;

// Read from the configuration at each call; an unset or an empty SHARED_LIBRARY_EXTENSION both
// give ".so".
const char *extension() {
  const char *e = ACGetValueString("SHARED_LIBRARY_EXTENSION", 0);
  return e && *e ? e : ".so";
}

// ---- Dynamic function list ----
char **g_patterns = nullptr;
// Counts the filled slots. The array itself can be one slot longer when an allocation failed
// halfway through Aset_dynamic_functions.
int g_pattern_count = 0;
// Tells "set, but to no patterns" from "not set": it stays true when the value was null or held
// nothing but separators.
bool g_patterns_set = false;

void clear_patterns() {
  for (int i = 0; i < g_pattern_count; ++i) Afree(g_patterns[i], __FILE__, __LINE__, nullptr);
  Afree(g_patterns, __FILE__, __LINE__, nullptr);
  g_patterns = nullptr;
  g_pattern_count = 0;
}

}  // namespace

// Returns 1 when the library is open and on the list, 0 when it was refused, could not be loaded
// or memory ran out. A null path just makes sure that the list exists. The same path given twice
// is loaded and listed twice, as nothing here looks for an earlier node.
int AtestShared(const char *path, int need_extension, int user_flag, int cancel_flag) {
  if (!g_shared) {
    g_shared = L_NEW(&kSharedList, __FILE__, __LINE__, nullptr);
    if (!g_shared) return 0;
    // The first call puts the handle for a null path on the list before any named library. Its
    // user_flag is 0, so Ashared_release never drops it. The list stays usable when this handle
    // can't be had.
    SharedLibrary self = Ashlib_Load(nullptr);
    auto *n = self ? static_cast<SharedNode *>(
                         Amalloc(sizeof(SharedNode), 0, __FILE__, __LINE__, "shared library node", nullptr))
                   : nullptr;
    if (n) {
      *n = {self, 0};
      if (!L_LINK(n, g_shared, L_AT_END, __FILE__, __LINE__, nullptr)) release_node(n);
    } else if (self) {
      ASHLIB_RELEASE(self);
    }
  }
  if (!path) return 1;
  // The extension may stand anywhere in the path: with ".so", "libx.so.2" passes and "libx" is
  // refused before a load is tried.
  if (need_extension && !strstr(path, extension())) return 0;
  if (Xconfig.listing) eprintf("open library: %s\n", path);
  SharedLibrary lib = Ashlib_Load(path);
  if (!lib) {
    if (Xconfig.listing) {
      eprintf("could not open %s\n", path);
      Ashlib_Error();
    }
    return 0;
  }
  auto *n = static_cast<SharedNode *>(
      Amalloc(sizeof(SharedNode), 0, __FILE__, __LINE__, "shared library node", nullptr));
  if (!n) {
    ASHLIB_RELEASE(lib);
    return 0;
  }
  // Either flag makes the library cancelable and puts it at the end; others go to the front. As
  // Ashared_function takes the first hit, this sets the precedence: loading A plain, B flagged,
  // then C plain gives the order C, A, the null-path handle, B.
  const bool flagged = user_flag || cancel_flag;
  *n = {lib, flagged ? 1 : 0};
  // A node that could not be linked is still owned here, so both the node and its library are
  // released.
  if (!L_LINK(n, g_shared, flagged ? L_AT_END : L_AT_START, __FILE__, __LINE__, nullptr)) {
    release_node(n);
    return 0;
  }
  if (Xconfig.listing) Aprint_loaded(path);
  return 1;
}

int Ashared_list_exists(void) { return g_shared != nullptr; }

// The first library on the list that has the function wins. cancelable is written on a hit alone,
// so the caller must not read it after a null result.
void *Ashared_function(const char *name, int *cancelable) {
  if (!g_shared || !name) return nullptr;
  for (AListNode *node = g_shared->first; node; node = node->next) {
    auto *n = static_cast<SharedNode *>(node->data);
    if (void *f = Ashlib_GetFunction(n->library, name)) {
      if (cancelable) *cancelable = n->user_flag;
      return f;
    }
  }
  return nullptr;
}

// A null name releases all cancelable libraries; otherwise the name must equal the library's own
// name exactly, case included. Libraries without user_flag stay in both cases.
void Ashared_release(const char *name) {
  if (!g_shared) return;
  for (AListNode *node = g_shared->first; node;) {
    // Taken before the unlink, after which the node must not be read.
    AListNode *following = node->next;
    auto *n = static_cast<SharedNode *>(node->data);
    const char *own = Ashlib_GetName(n->library);
    if (n->user_flag && (!name || (own && strcmp(own, name) == 0))) L_UNLINK(node, __FILE__, __LINE__, nullptr);
    node = following;
  }
}

void Afree_shared_list(void) {
  if (g_shared) L_FREE(g_shared, __FILE__, __LINE__, nullptr);
  // Back to null, so that the next AtestShared builds a new list, again starting with the
  // null-path handle.
  g_shared = nullptr;
}

int Adynamic_functions_set(void) { return g_patterns_set; }

// The patterns are stored in upper case and compared case-sensitively, so the caller must pass an
// upper-case name.
int Adynamic_function_match(const char *upper) {
  for (int i = 0; i < g_pattern_count; ++i) {
    const char *p = g_patterns[i];
    const size_t n = strlen(p);
    // A star counts as a wildcard at the end of a pattern and nowhere else: "SQL*" compares three
    // characters and matches "SQLOPEN", a lone "*" compares none and matches every name, and "SQL"
    // matches nothing but "SQL".
    if (n && p[n - 1] == '*' ? strncmp(upper, p, n - 1) == 0 : strcmp(upper, p) == 0) {
      if (Atrace_level > 2) eprintf("%s matches %s in DYNAMIC_FUNCTION_CALLS\n", upper, p);
      return 1;
    }
  }
  return 0;
}

void Afree_dynamic_functions(void) {
  clear_patterns();
  g_patterns_set = false;
}

// Splits the value at runs of spaces and commas into upper-case patterns.
void Aset_dynamic_functions(const char *value) {
  g_patterns_set = true;
  // A new value replaces the old patterns, it does not add to them. "sql*, my_fn" leaves "SQL*"
  // and "MY_FN".
  clear_patterns();
  if (!value) return;
  const char *p = value;
  while (*p) {
    while (*p == ' ' || *p == ',') ++p;
    const char *start = p;
    while (*p && *p != ' ' && *p != ',') ++p;
    // Separators at the end of the value lead here with nothing left to copy; without the break an
    // empty pattern would be stored.
    if (p == start) break;
    const size_t n = static_cast<size_t>(p - start);
    const auto bytes = static_cast<unsigned>((g_pattern_count + 1) * sizeof(char *));
    auto *grown = static_cast<char **>(
        g_patterns ? Arealloc(g_patterns, bytes, __FILE__, __LINE__, nullptr)
                   : Amalloc(bytes, 0, __FILE__, __LINE__, "Dynamic function list", nullptr));
    // Out of memory keeps the patterns stored so far; the old array is still valid, since
    // g_patterns has not been changed.
    if (!grown) return;
    // Stored before the pattern is allocated, because the reallocation may have moved the array.
    // If that next allocation fails, the count has not grown and the unfilled slot is never read.
    g_patterns = grown;
    char *pattern = static_cast<char *>(Amalloc(static_cast<unsigned>(n + 1), 0, __FILE__, __LINE__,
                                                "Dynamic function list", nullptr));
    if (!pattern) return;
    for (size_t i = 0; i < n; ++i) pattern[i] = static_cast<char>(toupper(static_cast<unsigned char>(start[i])));
    pattern[n] = '\0';
    g_patterns[g_pattern_count++] = pattern;
  }
}

// ---- Library link entries ----

namespace {

// Case-insensitive, underscores in the called name read as hyphens.
bool same_member(const char *member, const char *base) {
  for (; *member && *base; ++member, ++base) {
    const char b = *base == '_' ? '-' : *base;
    if (tolower(static_cast<unsigned char>(*member)) != tolower(static_cast<unsigned char>(b))) return false;
  }
  // The loop stops at the end of the shorter name, so this is true only when both ended together:
  // "PAY" does not match "PAYROLL".
  return *member == *base;
}

// A link entry matches by its member name or by an entry point inside it; kind 0 accepts all
// kinds. On a hit, entry is null when the name is the member's alone. On a miss, index and entry
// are left as they were.
ProgramRecord *search_holder(ProgramRecord *h, const char *base, int *index, EntryPoint **entry, int kind) {
  auto *table = static_cast<ProgramLinkEntry *>(h->link_table);
  for (int i = 0; table && i < h->link_count; ++i) {
    const ProgramLinkEntry &e = table[i];
    if (kind != 0 && e.kind != kind) continue;
    EntryPoint *ep = e.entry_hash ? find_entry_point_by_name(e.entry_hash, base) : nullptr;
    if (!same_member(e.name, base) && !ep) continue;
    if (index) *index = i;
    if (entry) *entry = ep;
    return h;
  }
  return nullptr;
}

}  // namespace

// Programs that are loaded and not cancelled come before the libraries of Alibrary_list, so a
// member found in both is taken from the program. On a miss entry is null, but index is not
// written.
ProgramRecord *Afind_link_entry(const char *name, int *index, EntryPoint **entry, int kind) {
  if (entry) *entry = nullptr;
  if (!name || !*name || name[0] == '@' || name[0] == '*') return nullptr;
  const char *slash = strrchr(name, '/');
  char base[32];
  // The directory part is dropped, so "lib/sub" is looked up as "sub". The buffer keeps at most 31
  // characters.
  snprintf(base, sizeof base, "%s", slash ? slash + 1 : name);
  for (ProgramRecord *p = head_pgm; p; p = p->next)
    if (!p->cancelled && p->link_table)
      if (ProgramRecord *h = search_holder(p, base, index, entry, kind)) return h;
  for (ProgramRecord *h = Alibrary_list; h; h = h->next)
    if (ProgramRecord *found = search_holder(h, base, index, entry, kind)) return found;
  return nullptr;
}

// ---- The runtime's archive ----

namespace {

// start is the member's offset in the library file, while position counts from the start of the
// member. The descriptor belongs to this object alone, so two open members of one library don't
// disturb each other.
struct ArchiveFile {
  int descriptor;
  int64_t start;
  int64_t position;
  int64_t length;
};
// With 8-byte pointers: a 4-byte int, 4 bytes of padding and three 8-byte fields make 32. Where
// int64_t is aligned to 4 bytes the padding falls away, which makes 28.
static_assert(sizeof(ArchiveFile) == (sizeof(void *) == 8 ? 32 : 28), "archive objects are 32 bytes");

// 0 means that no type is declared; archive() then returns null for any handle, and the operations
// below fail instead of looking it up.
int g_archive_type = 0;
// Stays true after AshutdownArchive: a later AinitArchive declares the type anew but does not
// register the four functions a second time.
bool g_archive_registered = false;

ArchiveFile *archive(int handle) {
  return g_archive_type ? static_cast<ArchiveFile *>(H_get(static_cast<AHandle>(handle), g_archive_type))
                        : nullptr;
}

int archive_open(const char *name, int flags, int) {
  int index = 0;
  ProgramRecord *h = Afind_link_entry(name, &index, nullptr, 0);
  if (!h || !h->filename) {
    errno = ENOENT;
    return -1;
  }
  // The low two bits hold the access mode, and zero is read-only. Members can't be written through
  // this layer, so any other mode is refused.
  if (flags & 3) {
    errno = EACCES;
    return -1;
  }
  // The handle is built before the file is opened, so a failed open has just the handle to give
  // back.
  const AHandle handle = g_archive_type ? HBUILDV(g_archive_type, sizeof(ArchiveFile), nullptr, __FILE__, __LINE__,
                                                  "runtime's archive file", nullptr)
                                        : 0;
  ArchiveFile *a = handle ? archive(static_cast<int>(handle)) : nullptr;
  if (!a) {
    errno = ENOMEM;
    return -1;
  }
  const ProgramLinkEntry &e = static_cast<ProgramLinkEntry *>(h->link_table)[index];
  const int fd = os_open(h->filename, OS_OPEN_READ | OS_OPEN_LOCAL_ONLY);
  if (fd < 0) {
    H_FREE(handle, __FILE__, __LINE__, nullptr);
    return -1;
  }
  *a = {fd, e.offset, 0, e.size};
  os_seek_large(fd, e.offset, 0);
  return static_cast<int>(handle);
}

int archive_read(int handle, void *buffer, unsigned int n) {
  ArchiveFile *a = archive(handle);
  if (!a) {
    errno = EBADF;
    return -1;
  }
  // Keeps a read inside the member, since other members may follow in the same file. With start
  // 1000, length 50 and position 40, a request for 100 bytes reads 10 from offset 1040; the next
  // read returns 0. A position beyond the end also reads as end of file.
  int64_t left = a->length - a->position;
  if (left <= 0) return 0;
  if (static_cast<int64_t>(n) > left) n = static_cast<unsigned>(left);
  if (os_seek_large(a->descriptor, a->start + a->position, 0) < 0) return -1;
  const long got = os_read(a->descriptor, buffer, n);
  // Advances by what was really read, so a short read goes on at the right place and a failed one
  // leaves the position alone.
  if (got > 0) a->position += got;
  return static_cast<int>(got);
}

// Moves the stored position without touching the descriptor; archive_read seeks there itself. With
// length 50, whence 2 and offset -10 give 40. Positions past the end are accepted, negative ones
// are not.
long archive_seek(int handle, long offset, int whence) {
  ArchiveFile *a = archive(handle);
  if (!a) {
    errno = EBADF;
    return -1;
  }
  int64_t to;
  if (whence == 0) to = offset;
  else if (whence == 1) to = a->position + offset;
  else if (whence == 2) to = a->length + offset;
  else to = -1;
  if (to < 0) {
    errno = EINVAL;
    return -1;
  }
  a->position = to;
  return static_cast<long>(to);
}

int archive_close(int handle) {
  ArchiveFile *a = archive(handle);
  if (!a) return -1;
  // The descriptor is stored in the handle's object, so it has to be closed before the handle is
  // freed.
  os_close(a->descriptor);
  H_FREE(static_cast<AHandle>(handle), __FILE__, __LINE__, nullptr);
  return 0;
}

}  // namespace

namespace {

// The thin client's question whether a file is a member of a program
// library: the library's file name, the member's time and size.
int thin_link_finder(const char *name, char *library, int capacity, int32_t *time, int32_t *size) {
  int index = 0;
  ProgramRecord *h = Afind_link_entry(name, &index, nullptr, 0);
  if (!h || !h->filename || !h->link_table || index < 0 || index >= h->link_count) return 0;
  const ProgramLinkEntry &e = static_cast<ProgramLinkEntry *>(h->link_table)[index];
  // Each output is optional. A library name too long for the buffer is cut, but still terminated.
  if (library && capacity > 0) snprintf(library, static_cast<size_t>(capacity), "%s", h->filename);
  if (time) *time = static_cast<int32_t>(e.date);
  if (size) *size = static_cast<int32_t>(e.size);
  return 1;
}

}  // namespace

void AinitArchive(void) {
  // A display host asks for the bitmaps of this side by their library.
  if (*Aui_w_application_host()) Athin_find_pgm_link_entry = thin_link_finder;
  if (!g_archive_type) {
    static const AHandleType kArchive = {sizeof(ArchiveFile), {0, 0}, 0, nullptr, nullptr};
    g_archive_type = H_declare(&kArchive);
  }
  if (!g_archive_registered) {
    Alib_register(archive_open, archive_close, archive_read, archive_seek);
    g_archive_registered = true;
  }
}

void AshutdownArchive(void) {
  // The open members are closed by whoever opened them through the library
  // layer; their handles go with the type.
  if (g_archive_type) {
    H_undeclare(g_archive_type);
    // From here on archive() finds nothing for old handles, and a second shut-down does nothing.
    g_archive_type = 0;
  }
}

void AendArchive(void) { AshutdownArchive(); }

// ---- Reports ----

namespace {

ThreadRecord *thread_of(ThreadRecord *t) { return t ? t : ApCurThread; }

// Compares the thread's records, not the programs they point to.
bool on_call_list(ThreadRecord *t, ProgramThreadInfo *r) {
  for (auto *c = static_cast<ProgramThreadInfo *>(t->call_list); c; c = c->next)
    if (c == r) return true;
  return false;
}

}  // namespace

void ReportCallStack(ReportPrinter print, ThreadRecord *thread) {
  ThreadRecord *t = thread_of(thread);
  if (!t || !print) return;
  char line[512];
  for (auto *r = static_cast<ProgramThreadInfo *>(t->call_list); r; r = r->next) {
    if (!r->program) continue;
    snprintf(line, sizeof line, "%s %s", format_pc(r, r->program),
             r->program->callname ? r->program->callname : r->program->name);
    print(line);
  }
}

// Inactive means on the thread's program list but not on its call list. A program with a recursion
// depth shows it in parentheses, as in "SUB(2)". "(none)" is also printed when the thread has no
// program list.
void ReportInactive(ReportPrinter print, ThreadRecord *thread) {
  ThreadRecord *t = thread_of(thread);
  if (!t || !print) return;
  char line[512];
  bool any = false;
  for (AListNode *n = t->program_list ? t->program_list->first : nullptr; n; n = n->next) {
    auto *r = static_cast<ProgramThreadInfo *>(n->data);
    if (!r->program || on_call_list(t, r)) continue;
    const char *name = r->program->callname ? r->program->callname : r->program->name;
    if (r->program->rdepth) snprintf(line, sizeof line, "%s(%d)", name, r->program->rdepth);
    else snprintf(line, sizeof line, "%s", name);
    print(line);
    any = true;
  }
  if (!any) print("(none)");
}

// print must not be null here, unlike in the two reports it calls. A null thread stands for the
// current one; if there is none either, the headings appear with nothing under them.
void ReportThread(ReportPrinter print, ThreadRecord *thread) {
  print("Call stack:");
  ReportCallStack(print, thread);
  print("");
  print("Inactive programs:");
  ReportInactive(print, thread);
}

void ReportThreads(ReportPrinter print) {
  if (!AThreadList) return;
  char line[64];
  for (AListNode *n = AThreadList->first; n; n = n->next) {
    // The list holds handles, not records: a handle that no longer leads to a thread is skipped,
    // as are the runtime's internal threads.
    const AHandle h = *static_cast<AHandle *>(n->data);
    auto *t = static_cast<ThreadRecord *>(H_get(h, Athread_class));
    if (!t || (t->state_flags & kThreadInternal)) continue;
    snprintf(line, sizeof line, "** Thread %d **", static_cast<int>(h));
    print(line);
    ReportThread(print, t);
    print("");
  }
}

namespace {
// Has the form of a ReportPrinter, so that ReportThreads can write to the trace. The line goes
// through "%s", which keeps a percent sign in a program name from being read as a format.
void trace_line(const char *line) { ATrace(0, 0, "%s\n", line); }
}  // namespace

void AreportLogicalCancels(void) {
  if (!A_logical_cancels_stats) return;
  trace_line("[LC] ===== List of IN_MEMORY prog =====");
  trace_line("[LC] _____ Current Thread programs");
  // These fifteen names must stay in the order of the values printed in the loop below.
  trace_line("cacheIt, callname, cancelled, cp, file, rdepth, ncall, ncancel, nrecursecall, in_memory, "
             "in_memory_lc2, in_memory_recurse_load, in_linktbl, in_linktbl_lc2, from_disk");
  int active = 0, inactive = 0;
  char line[1024];
  for (AListNode *n = ApCurThread && ApCurThread->program_list ? ApCurThread->program_list->first : nullptr; n;
       n = n->next) {
    const ProgramRecord *p = static_cast<ProgramThreadInfo *>(n->data)->program;
    if (!p) continue;
    snprintf(line, sizeof line, "%u, %s, %u, %s, %s, %u, %u, %u, %u, %u, %u, %u, %u, %u, %u", p->cacheIt,
             p->callname ? p->callname : "", p->cancelled, p->cp ? p->cp : "", p->filename ? p->filename : "",
             p->rdepth, p->ncall, p->ncancel, p->nrecursecall, p->in_memory, p->in_memory_lc2,
             p->in_memory_recurse_load, p->in_linktbl, p->in_linktbl_lc2, p->from_disk);
    trace_line(line);
    // Inactive means cancelled here, while ReportInactive uses it for programs that are not on the
    // call list; the two counts can differ.
    if (p->cancelled) ++inactive;
    else ++active;
  }
  snprintf(line, sizeof line, "[LC] _____ active programs: %d, inactive programs: %d, total programs: %d", active,
           inactive, active + inactive);
  trace_line(line);
  snprintf(line, sizeof line, "[LC] _____ Total CALLs: %d, recurse load: %d", static_cast<int>(AnCall), 0);
  trace_line(line);
  trace_line("[LC] =========================================================");
  trace_line("[LC] _____ Threads list");
  ReportThreads(trace_line);
}
