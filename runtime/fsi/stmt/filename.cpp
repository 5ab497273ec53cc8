// The names the file statements open: translation, case and suffix, the
// FILE_PREFIX search and the creation of missing files.
#include "runtime/fsi/stmt/filename.h"

#include <ctype.h>
#include <stdio.h>
#include <string.h>

#include "kelmo/config.h"
#include "kelmo/filename.h"
#include "kelmo/fullname.h"
#include "kelmo/osfile.h"
#include "kelmo/pathlist.h"
#include "kelmo/errout.h"
#include "kelmo/statusw.h"

namespace cobexec::files {
namespace {

constexpr short kMissing = 15;
// A creation that keeps finding its target made by another process gives
// up after this many searches.
constexpr int kCreateTries = 8;

void apply_case(std::string *name, int mode) {
  if (mode <= 0 || mode > 4) return;
  size_t from = 0;
  if (mode >= 3) {
    const size_t slash = name->rfind('/');
    from = slash == std::string::npos ? 0 : slash + 1;
  }
  const bool lower = mode == 1 || mode == 3;
  for (size_t i = from; i < name->size(); ++i) {
    unsigned char c = static_cast<unsigned char>((*name)[i]);
    (*name)[i] = static_cast<char>(lower ? tolower(c) : toupper(c));
  }
}

const char *directories(int kind) {
  if (kind != kNameOrdinary) return ".";
  const char *p = ACGetValueRaw("FILE_PREFIX", 0);
  return p ? p : "";
}

std::string directory_of(const std::string &path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

// The translation through configuration and environment variables. With
// FILE_ALIAS_PREFIX, each prefix joined with the name is translated in turn
// until one gives something else than itself; when none does the name
// stays untranslated.
std::string alias_translation(const std::string &name, int *kind) {
  const char *aliases = ACGetValueRaw("FILE_ALIAS_PREFIX", 0);
  if (!aliases || !*aliases) {
    const char *t = ACGetValueTrans(name.c_str(), kind);
    return t && *t ? std::string(t) : name;
  }
  char element[A_PATH_ELEMENT_SIZE];
  const char *cursor = nullptr;
  for (int first = 1; Aget_path_element(element, nullptr, aliases, first, &cursor); first = 0) {
    const std::string formed = element + name;
    if (f_trace) eprintf(">>>trying alias = %s\n", formed.c_str());
    int k = kNameOrdinary;
    const char *t = ACGetValueTrans(formed.c_str(), &k);
    if (t && strcmp(t, formed.c_str()) != 0) {
      *kind = k;
      return *t ? std::string(t) : name;
    }
  }
  *kind = kNameOrdinary;
  return name;
}

}  // namespace

std::string translate_name(const std::string &name, int *kind) {
  *kind = kNameOrdinary;
  std::string out = alias_translation(name, kind);
  if (*kind != kNameOrdinary) return out;
  apply_case(&out, ACGetValueTinyint("FILE_CASE", 0));
  const char *suffix = ACGetValueString("FILE_SUFFIX", 0);
  if (suffix && *suffix) {
    char buffer[FORM_FULL_NAME_SIZE];
    snprintf(buffer, sizeof buffer, "%s", out.c_str());
    if (apply_suffix(buffer, suffix, sizeof buffer)) out = buffer;
  }
  return out;
}

void *search_and_open(const std::string &name, int kind, bool create, const FileOps &ops, bool *made,
                      std::string *opened) {
  *made = false;
  for (int attempt = 0; attempt < kCreateTries; ++attempt) {
    char candidate[FORM_FULL_NAME_SIZE];
    std::string first;
    const char *state = nullptr;
    bool begin = true;
    while (form_full_name(candidate, name.c_str(), directories(kind), begin, &state)) {
      begin = false;
      if (first.empty()) first = candidate;
      if (void *h = ops.open(candidate)) {
        *opened = candidate;
        return h;
      }
      if (*Astdlib_f_errno() != kMissing) return nullptr;
    }
    if (!create || first.empty()) return nullptr;
    if (!ACGetValueBool("ISOLATE_FILE_CREATES", 0)) {
      if (!ops.make(first.c_str())) return nullptr;
      void *h = ops.open(first.c_str());
      *made = h != nullptr;
      if (h) *opened = first;
      return h;
    }
    // Made under a temporary name and linked into place, so that no other
    // process ever opens a file that is being made, and a file another
    // process made meanwhile is opened rather than replaced.
    char temp[FORM_FULL_NAME_SIZE];
    if (!Atemp_filename(directory_of(first).c_str(), "TM", nullptr, temp, sizeof temp)) {
      *Astdlib_f_errno() = 16;
      return nullptr;
    }
    f_remove(temp);
    if (!ops.make(temp)) {
      const short err = *Astdlib_f_errno();
      ops.remove(temp);
      f_remove(temp);
      *Astdlib_f_errno() = err;
      return nullptr;
    }
    if (void *h = ops.open(temp)) ops.close(h);
    if (f_exists(first.c_str()) || !ops.rename(temp, first.c_str())) {
      ops.remove(temp);
      continue;  // another process made it: search again
    }
    if (void *h = ops.open(first.c_str())) {
      *made = true;
      *opened = first;
      return h;
    }
  }
  return nullptr;
}

int search_and_remove(const std::string &name, int kind, const std::function<int(const char *)> &remove) {
  char candidate[FORM_FULL_NAME_SIZE];
  const char *state = nullptr;
  bool begin = true;
  while (form_full_name(candidate, name.c_str(), directories(kind), begin, &state)) {
    begin = false;
    if (remove(candidate)) return 1;
    if (*Astdlib_f_errno() != kMissing) return 0;
  }
  return 0;
}

}  // namespace cobexec::files
