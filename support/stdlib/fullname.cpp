// Candidate paths of a name along a directory list (see kelmo/fullname.h).
#include "kelmo/fullname.h"

#include "kelmo/pathlist.h"

extern "C" {

KELMO_API int form_full_name(char *out, const char *name, const char *list, int first,
                             const char **state) {
  if (!out || !state) return 0;
  out[0] = '\0';
  for (int rc = Aget_file_path_element(out, FORM_FULL_NAME_SIZE, name, list, first, state); rc;
       rc = Aget_file_path_element(out, FORM_FULL_NAME_SIZE, name, list, 0, state)) {
    // An empty result is a join that did not fit: take the next element.
    if (out[0] || !name || !name[0]) return 1;
  }
  out[0] = '\0';
  return 0;
}

}  // extern "C"
