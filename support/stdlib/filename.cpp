// File names: joining, base names, extensions, name templates, unique
// temporary files, finding programs along PATH and MPE-style names.
#include "kelmo/filename.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "kelmo/alloc.h"
#include "kelmo/clock.h"
#include "kelmo/random.h"
#include "kelmo/username.h"
#include "support/stdlib/internal/osseam.h"

namespace {

// Last position of any of the separators in path, stepping over double-byte
// characters of the current set so that a trail byte is never a separator.
const char *last_separator(const char *path, const char *separators) {
  const char *last = nullptr;
  bool dbc = kelmo::osseam::dbc_set() != 0;
  for (const char *p = path; *p;) {
    // With no double-byte set chosen each byte is one character, so 0x5C counts as a backslash
    // wherever it stands. With a set chosen, lead and trail byte are passed in one step.
    int len = dbc ? kelmo::osseam::dbc_char_length(reinterpret_cast<const unsigned char *>(p)) : 1;
    // The loop condition keeps the terminator away from strchr, which would otherwise find it at
    // the end of separators and report a match.
    if (len == 1 && std::strchr(separators, *p)) last = p;
    p += len;
  }
  return last;
}

// Appends text to out (length *len, buffer size) and cuts it at size - 1.
void append_cut(char *out, size_t *len, size_t size, const char *text, size_t n) {
  // One byte is kept for the terminator, so a full buffer, or one of size 0, is left alone. With
  // size 8 at most 7 characters are stored: "longer-than-eight" becomes "longer-".
  if (*len + 1 >= size) return;
  size_t room = size - 1 - *len;
  if (n > room) n = room;
  std::memcpy(out + *len, text, n);
  *len += n;
  out[*len] = '\0';
}

}  // namespace

extern "C" {

// The caller must provide room for both parts, a slash and the terminator, as nothing is checked
// here. The result points to where name was copied inside path, not to the start of path. An empty
// path gets no slash, so the name stays relative.
KELMO_API char *concat_path(char *path, const char *name) {
  size_t len = std::strlen(path);
  if (len == 0) return std::strcpy(path, name);
  if (path[len - 1] == '/' && name[0] == '/') {
    // Stepping back one lets name's own slash overwrite the one in path: "/usr/" and "/bin" give
    // "/usr/bin".
    --len;
  } else if (path[len - 1] != ':' && name[0] != '/' && path[len - 1] != '/') {
    // This overwrites the terminator of path; the strcpy below ends the string again. An empty
    // name still gets the slash, so "a" becomes "a/".
    path[len++] = '/';
  }
  return std::strcpy(path + len, name);
}

KELMO_API int AconcatPath(char *path, const char *name, size_t size) {
  if (!path || !name) return 0;
  // The test asks for one byte more than slash and terminator need: "ab" and "cd" make "ab/cd", 6
  // bytes, but size must be at least 7. A refusal empties path, so its old content is lost.
  if (std::strlen(path) + std::strlen(name) + 3 > size) {
    if (size) path[0] = '\0';
    return 0;
  }
  concat_path(path, name);
  return 1;
}

KELMO_API char *Abasename(const char *path) {
  if (!path) return nullptr;
  const char *sep = last_separator(path, "/");
  // The result points into path and lives only as long as it. After a trailing slash it is the
  // empty string at the terminator.
  return const_cast<char *>(sep ? sep + 1 : path);
}

KELMO_API char *ADOSbasename(const char *path) {
  if (!path) return nullptr;
  const char *sep = last_separator(path, "/\\:");
  return const_cast<char *>(sep ? sep + 1 : path);
}

KELMO_API int apply_suffix(char *name, const char *suffix, size_t size) {
  if (!name || !suffix || !*suffix) return 0;
  // Only the base name is searched, so the dot in "dir.old/prog" does not stop the suffix.
  if (std::strchr(Abasename(name), '.')) return 0;
  // The dot is added below in any case, so "cbl" and ".cbl" give the same name.
  if (*suffix == '.') ++suffix;
  size_t len = std::strlen(name);
  // The sum is name, dot, suffix and terminator: "prog" with "cbl" needs 4 + 1 + 3 + 1 = 9 bytes.
  // If it does not fit, name stays unchanged.
  if (len + 1 + std::strlen(suffix) + 1 > size) return 0;
  name[len] = '.';
  std::strcpy(name + len + 1, suffix);
  return 1;
}

KELMO_API char *Areplace_filename_extension(char *output, const char *name,
                                            const char *extension, size_t size) {
  if (!output || size == 0) return output;
  if (!name || !extension) {
    output[0] = '\0';
    return output;
  }
  const char *base = Abasename(name);
  const char *dot = std::strrchr(base, '.');
  // A dot that opens the base name does not start an extension, so ".profile" becomes
  // ".profile.rej" and not ".rej".
  if (dot == base) dot = nullptr;
  // Keep the old extension's case-blind match before output overwrites name.
  bool same = dot && strcasecmp(dot + 1, extension) == 0;
  // The dot is part of what is kept: for "in.dat" keep is 3, "in.". Without a dot the whole name
  // is kept and the dot is appended below.
  size_t keep = dot ? static_cast<size_t>(dot - name) + 1 : std::strlen(name);
  if (keep > size - 1) keep = size - 1;
  // output may be the same buffer as name, so the regions can overlap. From here on dot serves
  // only as a flag, because the text it points to may have changed.
  std::memmove(output, name, keep);
  size_t len = keep;
  output[len] = '\0';
  if (!dot) append_cut(output, &len, size, ".", 1);
  append_cut(output, &len, size, extension, std::strlen(extension));
  // Putting back the same extension would name the input itself, so the last character is dropped:
  // "in.REJ" with "rej" gives "in.re".
  if (same && len > 0) output[--len] = '\0';
  return output;
}

// Returns 1 only for a template that starts with "+", whose sign is not part of the name; 0 does
// not mean failure, since output is filled in that case too.
KELMO_API int AformatFileName(char *output, const char *tmpl, int make_unique, size_t size) {
  if (!output || size == 0) return 0;
  output[0] = '\0';
  if (!tmpl) return 0;
  bool plus = *tmpl == '+';
  if (plus) ++tmpl;
  size_t len = 0;
  long dot = -1;  // position in output of the last "." of the template itself
  bool had_pid = false;
  char field[300];
  for (const char *p = tmpl; *p; ++p) {
    // A "%" at the very end must be caught by its own test, because strchr would match the
    // terminator of the letter list. An unknown letter stays in the name together with its "%".
    if (*p != '%' || p[1] == '\0' || !std::strchr("dtphu", p[1])) {
      // The position is noted only if the dot still fits, so it never points past the stored text.
      if (*p == '.' && len < size - 1) dot = static_cast<long>(len);
      append_cut(output, &len, size, p, 1);
      continue;
    }
    ++p;
    field[0] = '\0';
    switch (*p) {
      case 'd': std::snprintf(field, sizeof field, "%06ld", os_date()); break;
      case 't': std::snprintf(field, sizeof field, "%09ld", os_time()); break;
      case 'p':
        std::snprintf(field, sizeof field, "%d", static_cast<int>(getpid()));
        had_pid = true;
        break;
      case 'h':
        if (os_hostname(field, 256) != 0) field[0] = '\0';
        break;
      case 'u': {
        int n = 256;
        os_username(field, &n);
        break;
      }
    }
    append_cut(output, &len, size, field, std::strlen(field));
  }
  // A process id or a leading "+" switches the numbering off, even when make_unique is set.
  if (had_pid || plus) return plus ? 1 : 0;
  if (!make_unique) return 0;
  // Candidates need their own buffer, since output supplies their parts on each turn. If the
  // allocation fails, the plain name stays in output.
  char *candidate = static_cast<char *>(
      Amalloc(static_cast<unsigned>(size), 0, __FILE__, __LINE__, "Unique file name", nullptr));
  if (!candidate) return 0;
  for (int n = 1; n > 0; ++n) {
    // The number goes in front of the template's last dot: "trace.log" gives "trace.1.log", and
    // "trace" without a dot gives "trace.1".
    int w = dot < 0 ? std::snprintf(candidate, size, "%s.%d", output, n)
                    : std::snprintf(candidate, size, "%.*s.%d%s", static_cast<int>(dot), output, n,
                                    output + dot);
    if (w < 0 || static_cast<size_t>(w) >= size) break;  // no numbered name fits: keep the plain one
    if (!kelmo::osseam::file_info_ok(candidate)) {
      std::memcpy(output, candidate, static_cast<size_t>(w) + 1);
      break;
    }
  }
  Afree(candidate, __FILE__, __LINE__, nullptr);
  return 0;
}

KELMO_API int Atemp_filename(const char *directory, const char *prefix, const char *suffix,
                             char *output, size_t output_size) {
  static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  if (!output || output_size == 0) return 0;
  if (!directory) directory = std::getenv("A_TMPDIR");
  if (!directory) directory = std::getenv("TMPDIR");
  if (!directory) directory = ".";
  if (!prefix) prefix = "";
  if (!suffix) suffix = "";
  size_t suffix_len = std::strlen(suffix);
  // The 8 covers a slash, six random characters and the terminator: "." with "a" needs exactly 10
  // bytes.
  if (std::strlen(directory) + std::strlen(prefix) + 8 + suffix_len > output_size) {
    output[0] = '\0';
    return 0;
  }
  // directory may be the output buffer itself, which memmove allows.
  std::memmove(output, directory, std::strlen(directory) + 1);
  concat_path(output, prefix);
  size_t stem = std::strlen(output);
  Asrand_once(0);
  for (int attempt = 0; attempt < 32768; ++attempt) {
    // Multiplying by 36 and shifting right by 31 bits scales a rand() value from 0 to 2^31 - 1
    // onto 0 to 35. A value of 2^30 gives 18, the letter "S". The product needs more than 32 bits,
    // hence the long long.
    for (int i = 0; i < 6; ++i)
      output[stem + i] = kAlphabet[(static_cast<long long>(rand()) * 36) >> 31];
    std::memcpy(output + stem + 6, suffix, suffix_len + 1);
    // O_EXCL makes the open fail if the name exists, so testing and creating are one step and
    // success means this call made the file. It is left behind empty for the caller.
    int fd = open(output, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      close(fd);
      return 1;
    }
    // Only a name already taken is worth another try; a missing directory, for example, would fail
    // for each name.
    if (errno != EEXIST) return 0;
  }
  output[0] = '\0';
  return 0;
}

KELMO_API int file_exists(const char *path) {
  struct stat st;
  if (!path || stat(path, &st) != 0) return 0;
  return (st.st_mode & 0x8000) != 0;
}

// name is both input and result, and must have A_FIND_EXECUTABLE_SIZE bytes. Each candidate is
// built in it, so after a failed search it holds the last one tried.
KELMO_API int find_executable(char *name) {
  if (!name) return 0;
  if (name[0] == '.' || std::strchr(name, '/')) return file_exists(name);
  const char *search = std::getenv("PATH");
  if (!search) search = std::getenv("HPPATH");
  if (!search) return 0;
  // Both strings are copied: the search cuts its list into pieces, which must not happen to the
  // environment's own string, and name is overwritten by the candidates.
  char *list = ASTRDUP(search, __FILE__, __LINE__);
  char *file = ASTRDUP(name, __FILE__, __LINE__);
  if (!list || !file) {
    Afree(list, __FILE__, __LINE__, nullptr);
    Afree(file, __FILE__, __LINE__, nullptr);
    return 0;
  }
  size_t file_len = std::strlen(file);
  int found = 0;
  // Walk the elements in place: every ";", "," and ":" ends one.
  for (char *elem = list;;) {
    char *end = elem + std::strcspn(elem, ";,:");
    // This must be read before the separator is overwritten, as afterwards every element looks
    // like the last one.
    bool last = *end == '\0';
    *end = '\0';
    size_t elem_len = std::strlen(elem);
    bool slash = elem_len > 0 && elem[elem_len - 1] != '/';
    if (elem_len + (slash ? 1 : 0) + file_len < A_FIND_EXECUTABLE_SIZE) {
      if (elem_len == 0) {
        // An empty element stands for the current directory, so the bare name is tried without a
        // slash; adding one would search the root directory.
        std::memcpy(name, file, file_len + 1);
      } else {
        std::snprintf(name, A_FIND_EXECUTABLE_SIZE, "%s%s%s", elem, slash ? "/" : "", file);
      }
      if (file_exists(name)) {
        found = 1;
        break;
      }
    }
    if (last) break;
    elem = end + 1;
  }
  Afree(list, __FILE__, __LINE__, nullptr);
  Afree(file, __FILE__, __LINE__, nullptr);
  return found;
}

KELMO_API void Ampe_path(char *name, size_t size) {
  if (!name) return;
  // The cut comes before the slash test, so a slash after the comma does not count. It also
  // remains when the rest of the name is not converted.
  if (char *comma = std::strchr(name, ',')) *comma = '\0';
  if (std::strchr(name, '/')) return;
  char *last = std::strrchr(name, '.');
  if (!last || last == name) return;
  char *middle = nullptr;
  for (char *p = last - 1; p >= name; --p) {
    if (*p == '.') {
      middle = p;
      break;
    }
  }
  if (!middle) return;
  size_t len = std::strlen(name);
  if (len + 2 > size) return;  // "/A/G/F" is one byte longer than "F.G.A"
  // Build in a scratch block: the parts overlap their new places.
  char *scratch = static_cast<char *>(
      Amalloc(static_cast<unsigned>(len + 2), 0, __FILE__, __LINE__, "MPE path", nullptr));
  if (!scratch) return;
  *last = '\0';
  *middle = '\0';
  // The two dots are now terminators, so the three parts print as separate strings. Dots further
  // left stay in the file part: "A.B.C.D" becomes "/D/C/A.B".
  std::snprintf(scratch, len + 2, "/%s/%s/%s", last + 1, middle + 1, name);
  std::memcpy(name, scratch, len + 2);
  Afree(scratch, __FILE__, __LINE__, nullptr);
}

}  // extern "C"
