// A4ParseXFD: finding a dictionary along XFD_PREFIX and XFD_DIRECTORY under
// the names the XFD map gives, then reading it in the form it is written in.
#include <errno.h>
#include <stdio.h>
#include <string.h>

#include <string>

#include "cobexec/fsi.h"
#include "kelmo/alloc.h"
#include "kelmo/config.h"
#include "kelmo/errout.h"
#include "kelmo/fileops.h"
#include "kelmo/filename.h"
#include "kelmo/pathlist.h"
#include "kelmo/statusw.h"
#include "kelmo/stdzname.h"
#include "runtime/fsi/4gl/a4support.h"
#include "runtime/fsi/4gl/xfdreader.h"

namespace xfd {
namespace {

// Paths are built in a buffer of this size; a longer one is no candidate.
constexpr size_t kPathSize = 256;

// kMissing lets the search go on to the next candidate; kStop ends it for all remaining names and
// directories.
enum class Search { kFound, kMissing, kStop };

// Why the last attempt failed.
struct Attempt {
  // Starts as "not found", so a prefix list that yields no directory at all still reports a
  // sensible error.
  int error = ENOENT;
  bool too_long = false;
};

Search try_path(const std::string &directory, const char *name, const char *suffix, char *path,
                H_LIBFILE *file, Attempt *last) {
  path[0] = '\0';
  snprintf(path, kPathSize, "%s", directory.c_str());
  // The suffix and the terminator must fit as well: with ".xfd", a path of 251 characters passes
  // and one of 252 is refused.
  if (directory.size() >= kPathSize || !AconcatPath(path, name, kPathSize) ||
      strlen(path) + strlen(suffix) >= kPathSize) {
    last->too_long = true;
    last->error = ENAMETOOLONG;
    return Search::kStop;
  }
  strcat(path, suffix);
  ATrace(0, 9, "Attempting to open XFD file '%s'", path);
  *Astdlib_f_errno() = 0;
  // Cleared so that a value left by an earlier call is not taken for this one; a failed open that
  // sets nothing counts as ENOENT.
  errno = 0;
  *file = Alib_fopen(path, "r", ALIB_TEXT_MODE);
  if (*file) return Search::kFound;
  last->error = errno ? errno : ENOENT;
  const short ferr = *Astdlib_f_errno();
  const long ierr = *Astdlib_f_int_errno();
  // Lack of memory ends the search, and so do these codes when the directory is remote. Other
  // failures only rule out this one name.
  if ((IsRemoteFilename(directory.c_str()) && ferr == 19 && ierr >= 100 && ierr <= 116) || ferr == 14 ||
      last->error == ENOMEM)
    return Search::kStop;
  return Search::kMissing;
}

// The six candidates in the current XFD_DIRECTORY.
Search search(const char *file_name, char *path, H_LIBFILE *file, Attempt *last) {
  const char *d = ACGetValueString("XFD_DIRECTORY", 0);
  const std::string directory = d ? d : ".";
  const char *base = Abasename(file_name);
  std::string b = base ? base : "";
  // The base name is tried standardised, then as it stands, then standardised in capitals, each
  // with both suffixes. It is copied afresh every time because stdz_name changes it in place.
  for (int variant = 0; variant < 3; ++variant) {
    std::string name = b;
    name.push_back('\0');
    if (variant == 0) stdz_name(name.data(), -1, STDZ_IN_PLACE);
    else if (variant == 2) stdz_name(name.data(), -1, STDZ_IN_PLACE | STDZ_UPPER);
    char mapped[129];
    A4GetXFDName(mapped, name.c_str());
    for (const char *suffix : {".xfd", ".XFD"}) {
      const Search s = try_path(directory, mapped, suffix, path, file, last);
      if (s != Search::kMissing) return s;
    }
  }
  return Search::kMissing;
}

// Opens the dictionary of file_name, trying each directory of XFD_PREFIX in
// turn (XFD_DIRECTORY given back afterwards).
H_LIBFILE find(const char *file_name, char *path, Attempt *last) {
  // Stays 0 unless a candidate opens; path then holds the name that was opened, and the caller
  // closes the file.
  H_LIBFILE file = 0;
  const char *prefix = ACGetValueRaw("XFD_PREFIX", 0);
  if (!prefix || !*prefix) {
    search(file_name, path, &file, last);
    return file;
  }
  // The list and the old directory are copied before the loop starts changing the configuration.
  const std::string list = prefix;
  const char *d = ACGetValueString("XFD_DIRECTORY", 0);
  const std::string saved = d ? d : ".";
  char element[A_PATH_ELEMENT_SIZE];
  const char *cursor = nullptr;
  for (int first = 1; Aget_path_element(element, file_name, list.c_str(), first, &cursor); first = 0) {
    // search() takes its directory from this setting, so each element of the prefix is put there
    // first. The line after the loop runs on success and failure alike; a directory that was unset
    // comes back as ".".
    ACSetValueString("XFD_DIRECTORY", 0, element);
    if (search(file_name, path, &file, last) != Search::kMissing) break;
  }
  ACSetValueString("XFD_DIRECTORY", 0, saved.c_str());
  return file;
}

}  // namespace
}  // namespace xfd

// Returns a record that passes to the caller, or null with the file status set.
extern "C" COBEXEC_API XfdRecord *A4ParseXFD(const char *file_name, int flags, int max_name) {
  using namespace xfd;
  if (!file_name) file_name = "";
  ATrace(1, 2, "A14 A4ParseXFD('%s', %d)", file_name, flags);
  a4::load_name_case();
  Reader r(flags, max_name, false);
  if (!r.rec) {
    ATrace(-1, 2, "Leaving, no memory");
    return nullptr;
  }
  char path[kPathSize];
  Attempt last;
  H_LIBFILE file = find(file_name, path, &last);
  if (!file) {
    errno = last.error;
    const bool memory = last.error == ENOMEM;
    // Lack of memory is reported as 14, any other failure to open as 19 with 3.
    r.fail(memory ? 14 : 19, memory ? 0 : 3, "Unable to open XFD file for '%s', error = %d", file_name, last.error);
    ATrace(-1, 2, "Leaving, %s", r.message);
    return nullptr;
  }
  r.rec->x_xfd_name = ASTRDUP(path, __FILE__, __LINE__);
  if (!r.rec->x_xfd_name) {
    Alib_fclose(file);
    r.fail(14, 0);
    ATrace(-1, 2, "Leaving, no memory");
    return nullptr;
  }
  const TextResult t = read_text(r, file);
  Alib_fclose(file);
  bool ok = t == TextResult::kRead;
  // The file is closed by now, so the XML reader works from the path. The status left by the text
  // attempt is cleared first.
  if (t == TextResult::kNotText) {
    r.xml = true;
    *Astdlib_f_errno() = 0;
    ok = read_xml(r, path);
  }
  // Both forms go through the same check of the record sizes before the record is handed out.
  if (ok) ok = r.check_record_sizes();
  if (!ok) {
    ATrace(-1, 2, "Leaving, error %d", *Astdlib_f_errno());
    return nullptr;
  }
  if (f_trace > 10) dump_record(r.rec);
  ATrace(-1, 2, "A2 Leaving");
  return r.release();
}
