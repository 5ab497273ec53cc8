// The external file-name registry (ExtFilenameArray): elements in ascending
// byte order of the assign name. Only the registration reads it; a
// redirected file keeps its new external name for the rest of the run.
#include "runtime/fsi/fsys/extnames.h"

#include <string.h>

#include "kelmo/alloc.h"
#include "kelmo/array.h"
#include "kelmo/errout.h"
#include "runtime/fsi/fsys/fstable.h"

extern "C" {
// Null until the first registration and again after free_names(). Since an insert can put a
// different pointer here, no pointer into the array may be held across register_name().
COBEXEC_API void *ExtFilenameArray = nullptr;
}

namespace fsi {
namespace {

ExtFilename *elements() { return static_cast<ExtFilename *>(ExtFilenameArray); }

void trace(const char *what, int index, const ExtFilename &e) {
  eprintf("-->%s (%d), assign_name: %s, filesystem: %d, filetype: %d, external_name: %s\n",
          what, index, e.assign_name, e.file_system, e.file_type, e.external_name);
}

}  // namespace

// The scan stops at the first element whose assign name is not smaller, which is both where a
// match is looked for and where a new element goes in. With "a" and "c" stored, "b" stops at 1 and
// lands between them, so the order holds without a sort.
bool register_name(const char *assign_name, int file_system, const char *external_name,
                   int file_type, bool replace, ExtFilename *result) {
  if (!assign_name) assign_name = "";
  if (!external_name) external_name = "";
  if (!ExtFilenameArray) {
    static const AArrayDesc kDesc = {sizeof(ExtFilename), 0, 0, "External filename array"};
    ExtFilenameArray = ARRAY_new(&kDesc, __FILE__, __LINE__);
    if (!ExtFilenameArray) {
      set_error(kNoMemory);
      return false;
    }
  }
  const int count = static_cast<int>(Array_count(ExtFilenameArray));
  int i = 0;
  while (i < count && strcmp(elements()[i].assign_name, assign_name) < 0) ++i;
  if (i < count) {
    ExtFilename &e = elements()[i];
    if (strcmp(e.assign_name, assign_name) == 0 && e.file_system == file_system &&
        e.file_type == file_type) {
      // Without replace the external_name argument is ignored and the stored name is returned, so
      // a name redirected earlier comes back redirected.
      if (replace) {
        // The copy is made before the old text is freed: if memory runs out the element keeps its
        // old name, and the caller may even pass that old text in.
        char *copy = ASTRDUP(external_name, __FILE__, __LINE__);
        if (!copy) {
          set_error(kNoMemory);
          return false;
        }
        // Results returned earlier for this element still point at this text, so a caller that
        // needs the name past a replace must hold its own copy, as open_or_make does.
        Afree(e.external_name, __FILE__, __LINE__, nullptr);
        e.external_name = copy;
        if (f_trace) trace("replace", i, e);
      } else if (f_trace) {
        trace("use existing", i, e);
      }
      *result = e;
      return true;
    }
  }
  ExtFilename e = {ASTRDUP(assign_name, __FILE__, __LINE__), file_system,
                   ASTRDUP(external_name, __FILE__, __LINE__), file_type};
  void *grown = e.assign_name && e.external_name
                    ? ARRAY_insert(ExtFilenameArray, &e, i, __FILE__, __LINE__)
                    : nullptr;
  // A failed copy of either text and a failed insert all end here, with ExtFilenameArray still
  // holding its former pointer.
  if (!grown) {
    Afree(e.assign_name, __FILE__, __LINE__, nullptr);
    Afree(e.external_name, __FILE__, __LINE__, nullptr);
    set_error(kNoMemory);
    return false;
  }
  ExtFilenameArray = grown;
  if (f_trace) trace("insert", i, e);
  *result = e;
  return true;
}

void free_names() {
  if (!ExtFilenameArray) return;
  const int count = static_cast<int>(Array_count(ExtFilenameArray));
  for (int i = 0; i < count; ++i) {
    Afree(elements()[i].assign_name, __FILE__, __LINE__, nullptr);
    Afree(elements()[i].external_name, __FILE__, __LINE__, nullptr);
  }
  ARRAY_free(ExtFilenameArray, __FILE__, __LINE__);
  // Cleared so that a second call returns at once and a later registration starts a new array.
  ExtFilenameArray = nullptr;
}

}  // namespace fsi
