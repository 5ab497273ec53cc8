// The remote-run alias file: the keys and what each sets, the built command
// line, the sectioned text form and the XML form, the process's list with
// its reload on a new modification time, and the calls that change it.
#include <ctype.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <new>

#include "kelmo/astring.h"
#include "kelmo/config.h"
#include "kelmo/errout.h"
#include "server/include/srvadmin/srvadmin.h"
#include "srvmgmt/internal/alias.h"
#include "zxml/axml.h"

namespace srvalias {
namespace {

// Our fixed namespace of the XML form's "rcl:" elements.
const char kNamespace[] = "urn:zakcobol:zakconnect:aliases";

enum class Kind { Text, Flag, List, Number, Switches };

struct Key {
  const char *name;
  Kind kind;
  Flag flag;                              // Kind::Flag
  std::string RclAliasEntry::*text;       // Kind::Text
  std::vector<std::string> RclAliasEntry::*list;  // Kind::List
};

// In the order in which the file is written.
const Key kKeys[] = {
    {"Alias-Name", Kind::Text, {}, &RclAliasEntry::name, nullptr},
    {"Background", Kind::Flag, kBackground, nullptr, nullptr},
    {"Char2GUI", Kind::Flag, kChar2Gui, nullptr, nullptr},
    {"Import", Kind::Flag, kImport, nullptr, nullptr},
    {"Cgi-Mode", Kind::Flag, kCgiMode, nullptr, nullptr},
    {"Check-Using", Kind::Flag, kCheckUsing, nullptr, nullptr},
    {"Cobol-Argument", Kind::List, {}, nullptr, &RclAliasEntry::arguments},
    {"Cobol-Program", Kind::Text, {}, &RclAliasEntry::program, nullptr},
    {"Cobol-Switches", Kind::Switches, {}, nullptr, nullptr},
    {"Compress-Error-File", Kind::Flag, kCompressErrorFile, nullptr, nullptr},
    {"Configuration-File", Kind::Text, {}, &RclAliasEntry::config_file, nullptr},
    {"Create-Core-File", Kind::Flag, kCreateCoreFile, nullptr, nullptr},
    {"Debug", Kind::Flag, kDebug, nullptr, nullptr},
    {"Debug-Script", Kind::Text, {}, &RclAliasEntry::debug_script, nullptr},
    {"Embedded-Configuration-File", Kind::Flag, kEmbeddedConfig, nullptr, nullptr},
    {"Error-Extend", Kind::Flag, kErrorExtend, nullptr, nullptr},
    {"Error-Reopen", Kind::Flag, kErrorReopen, nullptr, nullptr},
    {"Error-File", Kind::Text, {}, &RclAliasEntry::error_file, nullptr},
    {"Free", Kind::Flag, kFree, nullptr, nullptr},
    {"Keybuf-Script", Kind::Text, {}, &RclAliasEntry::keybuf_script, nullptr},
    {"Load-Library", Kind::List, {}, nullptr, &RclAliasEntry::libraries},
    {"No-Hangup", Kind::Flag, kNoHangup, nullptr, nullptr},
    {"No-Save-Debug", Kind::Flag, kNoSaveDebug, nullptr, nullptr},
    {"Safe-Mode", Kind::Number, {}, nullptr, nullptr},
    {"Show-Configuration", Kind::Flag, kShowConfiguration, nullptr, nullptr},
    {"Show-Extended-Errors", Kind::Flag, kShowExtendedErrors, nullptr, nullptr},
    {"Show-Warnings", Kind::Flag, kShowWarnings, nullptr, nullptr},
    {"Spaces-Zero", Kind::Flag, kSpacesZero, nullptr, nullptr},
    {"Working-Directory", Kind::Text, {}, &RclAliasEntry::working_directory, nullptr},
};

std::string switch_letters(uint32_t switches) {
  std::string s;
  for (int i = 0; i < 26; ++i)
    if (switches & (1u << i)) s.push_back(static_cast<char>('A' + i));
  return s;
}

// Letters a-z and A-Z set switches A to Z, digits 1 to 9 the switch of
// that number.
uint32_t switches_of(const char *value) {
  uint32_t s = 0;
  for (const char *p = value; *p; ++p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    if (isalpha(c) && c < 128) s |= 1u << (toupper(c) - 'A');
    else if (c >= '1' && c <= '9') s |= 1u << (c - '0');
  }
  return s;
}

// The value of one key as written; false when the key has none to write.
bool key_value(const RclAliasEntry &e, const Key &k, std::vector<std::string> *values) {
  values->clear();
  switch (k.kind) {
    case Kind::Flag:
      if (!e.has(k.flag)) return false;
      values->push_back("");
      return true;
    case Kind::Text:
      if ((e.*k.text).empty()) return false;
      values->push_back(e.*k.text);
      return true;
    case Kind::List:
      *values = e.*k.list;
      return !values->empty();
    case Kind::Number:
      if (e.safe_mode() == 0) return false;
      values->push_back(std::to_string(e.safe_mode()));
      return true;
    case Kind::Switches:
      if (!(e.switches & 0x3FFFFFFu)) return false;
      values->push_back(switch_letters(e.switches));
      return true;
  }
  return false;
}

// A comment as the text form keeps it: "#" lines, each ending in a newline.
std::string as_comment_lines(const std::string &comment) {
  std::string out;
  size_t at = 0;
  while (at < comment.size()) {
    size_t end = comment.find('\n', at);
    if (end == std::string::npos) end = comment.size();
    std::string line = comment.substr(at, end - at);
    const size_t lead = line.find_first_not_of(" \t");
    if (lead == std::string::npos || line[lead] != '#') line = "#" + line;
    out += line + "\n";
    at = end + 1;
  }
  return out;
}

// An XML comment may hold no "--" and may not end in "-".
std::string as_xml_comment(const std::string &comment) {
  std::string out;
  for (char c : comment) {
    if (c == '-' && !out.empty() && out.back() == '-') out.push_back(' ');
    out.push_back(c);
  }
  if (!out.empty() && out.back() == '-') out.push_back(' ');
  return out;
}

AliasList g_list;
unsigned long g_reads = 0;
// The file (and its modification time) whose ownership was refused, so
// that the error file gets one line per refused version.
std::string g_refused_file;
struct timespec g_refused_mtime = {0, 0};

bool same_time(const struct timespec &a, const struct timespec &b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

const char *setting(const char *name) {
  const char *v = ACGetValueString(name, 0);
  return v && *v ? v : nullptr;
}

bool xml_selected() { return ACGetValueBool("ALIAS_FILE_IS_XML", 0) != 0; }

bool read_whole(const char *path, std::string *text) {
  FILE *f = fopen(path, "r");
  if (!f) return false;
  char buffer[4096];
  size_t n;
  text->clear();
  while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) text->append(buffer, n);
  const bool ok = !ferror(f);
  fclose(f);
  return ok;
}

// Writes text to a new file beside path and renames it over path, so a
// crash or a full disk leaves the old file whole: 0 or the error number.
int replace_file(const char *path, const std::string &text, mode_t mode) {
  std::string temp = std::string(path) + ".XXXXXX";
  const int fd = mkstemp(temp.data());
  if (fd < 0) return errno;
  int error = 0;
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t w = write(fd, text.data() + done, text.size() - done);
    if (w < 0) {
      if (errno == EINTR) continue;
      error = errno;
      break;
    }
    done += static_cast<size_t>(w);
  }
  if (!error && fchmod(fd, mode) != 0) error = errno;
  if (!error && fsync(fd) != 0) error = errno;
  if (close(fd) != 0 && !error) error = errno;
  if (!error && rename(temp.c_str(), path) != 0) error = errno;
  if (error) unlink(temp.c_str());
  return error;
}

// The mode a rewritten file keeps: the old file's, else rw-r--r--.
mode_t kept_mode(const char *path) {
  struct stat st;
  if (stat(path, &st) == 0) return st.st_mode & 07777;
  return 0644;
}

void note_mtime() {
  struct stat st;
  if (stat(g_list.file.c_str(), &st) != 0) {
    rcl_free_aliases();
    return;
  }
  g_list.mtime = st.st_mtim;
}

}  // namespace

AliasList &alias_list() { return g_list; }
unsigned long alias_file_reads() { return g_reads; }

RclAliasEntry *find_alias(const char *name) {
  if (!name) return nullptr;
  for (RclAliasEntry &e : g_list.entries)
    if (strcasecmp(e.name.c_str(), name) == 0) return &e;
  return nullptr;
}

void set_key(RclAliasEntry *e, const std::string &key, const std::string &value) {
  if (key.empty() || !isupper(static_cast<unsigned char>(key[0]))) return;
  for (const Key &k : kKeys) {
    if (toupper(static_cast<unsigned char>(k.name[0])) != key[0] || strcasecmp(k.name, key.c_str()) != 0) continue;
    switch (k.kind) {
      case Kind::Flag: e->set(k.flag); break;
      case Kind::Text: e->*k.text = value; break;
      case Kind::List: (e->*k.list).push_back(value); break;
      case Kind::Number: {
        const long level = strtol(value.c_str(), nullptr, 10);
        e->set_safe_mode(static_cast<int>(((level % 8) + 8) % 8));
        break;
      }
      case Kind::Switches: e->switches |= switches_of(value.c_str()); break;
    }
    return;
  }
}

void build_command_line(RclAliasEntry *e) {
  std::vector<std::string> &w = e->words;
  w.clear();
  // Option letters with the values they take, in order; an option argument
  // ends at 26 letters and where "+e" stands.
  std::string letters;
  std::vector<std::string> values;
  auto flush = [&]() {
    if (letters.empty()) return;
    w.push_back("-" + letters);
    w.insert(w.end(), values.begin(), values.end());
    letters.clear();
    values.clear();
  };
  auto letter = [&](char c, const std::string *value) {
    if (letters.size() == kLettersPerOption) flush();
    letters.push_back(c);
    if (value) values.push_back(*value);
  };
  const std::string sw = switch_letters(e->switches);
  if (!sw.empty()) letter('#', &sw);
  if (e->has(kBackground)) letter('b', nullptr);
  if (!e->config_file.empty()) letter('c', &e->config_file);
  if (!e->keybuf_script.empty()) letter('k', &e->keybuf_script);
  if (!e->debug_script.empty()) letter('r', &e->debug_script);
  if (!e->error_file.empty()) {
    if (e->has(kErrorExtend)) {
      flush();
      w.push_back("+e");
      w.push_back(e->error_file);
    } else {
      letter('e', &e->error_file);
      if (e->has(kErrorReopen)) letter('e', nullptr);
    }
  }
  if (e->has(kCgiMode)) letter('f', nullptr);
  if (e->has(kCompressErrorFile)) letter('g', nullptr);
  if (e->has(kNoHangup)) letter('h', nullptr);
  if (e->has(kShowConfiguration)) letter('l', nullptr);
  if (e->has(kSpacesZero)) letter('n', nullptr);
  for (int i = 0; i < e->safe_mode(); ++i) letter('s', nullptr);
  if (e->has(kCheckUsing)) letter('u', nullptr);
  if (e->has(kShowWarnings)) letter('w', nullptr);
  if (e->has(kShowExtendedErrors)) letter('x', nullptr);
  if (e->has(kCreateCoreFile)) letter('z', nullptr);
  if (e->has(kDebug)) letter('d', nullptr);
  for (const std::string &lib : e->libraries) letter('y', &lib);
  flush();
  if (e->has(kNoSaveDebug)) w.push_back("--no-save-debug");
  if (e->has(kFree)) w.push_back("--free");
  if (e->has(kEmbeddedConfig)) w.push_back("--embedded-config-file");
  if (e->has(kChar2Gui)) w.push_back("--char2gui");
  if (e->has(kImport)) w.push_back("-import");
  e->program_position = -1;
  if (!e->program.empty()) {
    e->program_position = static_cast<int>(w.size());
    w.push_back(e->program);
    w.insert(w.end(), e->arguments.begin(), e->arguments.end());
  }
  e->vector.clear();
  for (std::string &s : w) e->vector.push_back(s.data());
  e->vector.push_back(nullptr);
}

void read_command_line(RclAliasEntry *e, int count, char *const *arguments) {
  int i = 0;
  while (i < count && arguments[i] && (arguments[i][0] == '-' || arguments[i][0] == '+')) {
    const char *a = arguments[i];
    int next = i + 1;
    auto take = [&]() -> const char * { return next < count ? arguments[next++] : nullptr; };
    if (strcmp(a, "-import") == 0) {
      e->set(kImport);
      i = next;
      continue;
    }
    const char *letters = a + 1;
    if (a[0] == '-' && a[1] == '-') {
      const char *word = a + 2;
      if (strcmp(word, "no-save-debug") == 0) e->set(kNoSaveDebug);
      else if (strcmp(word, "free") == 0) e->set(kFree);
      else if (strcmp(word, "embedded-config-file") == 0) e->set(kEmbeddedConfig);
      else if (strcmp(word, "char2gui") == 0) e->set(kChar2Gui);
      else letters = word;
      if (letters != word) {
        i = next;
        continue;
      }
    }
    if (a[0] == '+') e->set(kErrorExtend);
    bool error_seen = false;
    for (const char *p = letters; *p; ++p) {
      const int c = tolower(static_cast<unsigned char>(*p));
      const char *v = nullptr;
      switch (c) {
        case '#':
          if ((v = take())) e->switches |= switches_of(v);
          break;
        case 'c': if ((v = take())) e->config_file = v; break;
        case 'k': if ((v = take())) e->keybuf_script = v; break;
        case 'r': if ((v = take())) e->debug_script = v; break;
        case 'y': if ((v = take())) e->libraries.push_back(v); break;
        case 'e':
          if (error_seen) {
            e->set(kErrorReopen);
          } else if ((v = take())) {
            e->error_file = v;
            error_seen = true;
          }
          break;
        case 'o': take(); break;
        case 'b': e->set(kBackground); break;
        case 'd': e->set(kDebug); break;
        case 'f': e->set(kCgiMode); break;
        case 'g': e->set(kCompressErrorFile); break;
        case 'h': e->set(kNoHangup); break;
        case 'l': e->set(kShowConfiguration); break;
        case 'n': e->set(kSpacesZero); break;
        case 's': e->set_safe_mode(e->safe_mode() + 1); break;
        case 'u': e->set(kCheckUsing); break;
        case 'w': e->set(kShowWarnings); break;
        case 'x': e->set(kShowExtendedErrors); break;
        default:
          if (c >= '1' && c <= '8') e->switches |= 1u << (c - '1');
          break;
      }
    }
    i = next;
  }
  if (i < count && arguments[i]) {
    e->program = arguments[i++];
    for (; i < count && arguments[i]; ++i) e->arguments.push_back(arguments[i]);
  }
}

std::vector<RclAliasEntry> parse_text(const std::string &text) {
  std::vector<RclAliasEntry> list;
  std::string pending_comment;
  bool comment_pending = false;
  bool in_section = false;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    // A line holds at most 1023 characters; the rest of a longer one is
    // dropped rather than read as a line of its own.
    std::string line = text.substr(at, std::min<size_t>(end - at, 1023));
    at = end + 1;
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
    const size_t lead = line.find_first_not_of(" \t");
    if (lead == std::string::npos) continue;
    line.erase(0, lead);
    if (line[0] == '#') {
      pending_comment += line + "\n";
      comment_pending = true;
      continue;
    }
    if (line[0] == '[') {
      const size_t close = line.find(']', 1);
      if (close == std::string::npos) continue;
      RclAliasEntry e;
      e.name = line.substr(1, close - 1);
      if (comment_pending) {
        e.has_comment = true;
        e.comment = pending_comment;
      }
      pending_comment.clear();
      comment_pending = false;
      if (!list.empty()) build_command_line(&list.back());
      list.push_back(std::move(e));
      in_section = true;
      continue;
    }
    pending_comment.clear();
    comment_pending = false;
    if (!in_section) continue;
    size_t k = 0;
    while (k < line.size() && line[k] != ' ' && line[k] != '\t' && line[k] != ':' && line[k] != '=') ++k;
    std::string key = line.substr(0, k);
    for (char &c : key) c = c == '_' ? '-' : static_cast<char>(toupper(static_cast<unsigned char>(c)));
    while (k < line.size() && (line[k] == ' ' || line[k] == '\t' || line[k] == ':' || line[k] == '=')) ++k;
    set_key(&list.back(), key, line.substr(k));
  }
  if (!list.empty()) build_command_line(&list.back());
  return list;
}

std::string write_text(const std::vector<RclAliasEntry> &list) {
  std::string out;
  bool first = true;
  std::vector<std::string> values;
  for (const RclAliasEntry &e : list) {
    if (!first) out += "\n";
    first = false;
    if (e.has_comment) out += as_comment_lines(e.comment);
    out += "[" + e.name + "]\n";
    for (const Key &k : kKeys) {
      if (k.text == &RclAliasEntry::name) continue;
      if (!key_value(e, k, &values)) continue;
      for (const std::string &v : values) {
        out += k.name;
        if (k.kind != Kind::Flag) out += " " + v;
        out += "\n";
      }
    }
  }
  return out;
}

bool parse_xml_file(const char *path, std::vector<RclAliasEntry> *list) {
  list->clear();
  const AxmlHandle doc =
      AxmlParser_new(path, AXML_TRIM_VALUES | AXML_SKIP_BLANKS | AXML_KEEP_COMMENTS | AXML_LATIN1, 0);
  if (!doc) return false;
  const AxmlHandle root = AxmlParser_top_element(doc);
  const char *root_name = root ? AxmlElem_name(root) : nullptr;
  if (root_name && strcmp(root_name, "Aliases") == 0) {
    for (AxmlHandle a = AxmlElem_first_child(root); a; a = AxmlElem_next_sibling(a)) {
      RclAliasEntry e;
      const char *own = AxmlElem_name(a);
      e.name = own ? own : "";
      int32_t n = 0;
      if (const char *c = AxmlElem_comment(a, &n)) {
        e.has_comment = true;
        e.comment.assign(c, static_cast<size_t>(n));
      }
      for (AxmlHandle k = AxmlElem_first_child(a); k; k = AxmlElem_next_sibling(k)) {
        const char *name = AxmlElem_name(k);
        if (!name) continue;
        if (strncasecmp(name, "rcl:", 4) == 0) name += 4;
        int32_t len = 0;
        const char *v = AxmlElem_value(k, &len);
        set_key(&e, name, v ? std::string(v, static_cast<size_t>(len)) : std::string());
      }
      build_command_line(&e);
      list->push_back(std::move(e));
    }
  }
  AxmlParser_release(doc);
  return true;
}

bool write_xml_file(const std::vector<RclAliasEntry> &list, const char *path) {
  const AxmlHandle doc = AxmlParser_new(nullptr, AXML_LATIN1, 0);
  if (!doc) return false;
  bool ok = AxmlParser_set_version(doc, "1.0") && AxmlParser_set_encoding(doc, "us-ascii");
  const AxmlHandle root = ok ? AxmlParser_set_top_element(doc, "Aliases") : 0;
  ok = root && AxmlElem_add_attribute(root, "xmlns:rcl", kNamespace) != 0;
  std::vector<std::string> values;
  for (const RclAliasEntry &e : list) {
    if (!ok) break;
    const AxmlHandle a = AxmlElem_add_child(root, "Alias");
    if (!a) {
      ok = false;
      break;
    }
    if (e.has_comment) AxmlElem_append_comment(a, as_xml_comment(e.comment).c_str());
    for (const Key &k : kKeys) {
      if (!key_value(e, k, &values)) continue;
      const std::string element = std::string("rcl:") + k.name;
      for (const std::string &v : values) {
        const AxmlHandle c = AxmlElem_add_child(a, element.c_str());
        if (!c || (!v.empty() && !AxmlElem_set_value(c, v.data(), static_cast<int32_t>(v.size()), 0))) {
          ok = false;
          break;
        }
      }
    }
  }
  const mode_t mode = kept_mode(path);
  ok = ok && AxmlParser_write(doc, path);
  AxmlParser_release(doc);
  if (ok) chmod(path, mode);
  return ok;
}

}  // namespace srvalias

using namespace srvalias;

extern "C" {

SRVADMIN_API void rcl_free_aliases(void) {
  g_list.entries.clear();
  g_list.entries.shrink_to_fit();
  g_list.loaded = false;
  g_list.file.clear();
  g_list.mtime = {0, 0};
}

SRVADMIN_API int rcl_write_alias_file(void) {
  if (g_list.file.empty()) return 2;
  const char *path = g_list.file.c_str();
  int error = 0;
  if (!xml_selected() || !write_xml_file(g_list.entries, path))
    error = replace_file(path, write_text(g_list.entries), kept_mode(path));
  note_mtime();
  return error;
}

SRVADMIN_API void rcl_load_alias_file(void) {
  const char *name = setting("SERVER_ALIAS_FILE");
  if (!name) return;
  struct stat st;
  if (stat(name, &st) != 0 || !S_ISREG(st.st_mode)) return;
  if (g_list.loaded && g_list.file == name && same_time(g_list.mtime, st.st_mtim)) return;
  // The file decides what runs as every user: only root may be able to
  // change it.
  if (!root_owned_and_writable(&st)) {
    if (g_refused_file != name || !same_time(g_refused_mtime, st.st_mtim)) {
      eprintf("Alias file '%s' is not owned by root or is writable by others: not loaded\n", name);
      g_refused_file = name;
      g_refused_mtime = st.st_mtim;
    }
    rcl_free_aliases();
    return;
  }
  rcl_free_aliases();
  try {
    g_list.file = name;
    g_list.loaded = true;
    ++g_reads;
    if (!parse_xml_file(name, &g_list.entries)) {
      std::string text;
      if (!read_whole(name, &text)) {
        rcl_free_aliases();
        return;
      }
      g_list.entries = parse_text(text);
      if (xml_selected()) {
        std::string copy = name;
        copy.back() = '~';
        if (rename(name, copy.c_str()) != 0) eprintf("Alias file '%s' not moved to '%s': %s\n", name, copy.c_str(), strerror(errno));
      }
    }
    const int error = rcl_write_alias_file();
    if (error) eprintf("Alias file '%s' not written: %s\n", name, strerror(error));
  } catch (const std::bad_alloc &) {
    rcl_free_aliases();
  }
}

SRVADMIN_API int rcl_get_argv_from_alias(char ***vector, int *program_position, char **working_directory,
                                         const char *alias_name) {
  if (!alias_name || !*alias_name) return -1;
  rcl_load_alias_file();
  RclAliasEntry *e = find_alias(alias_name);
  if (!e) return -1;
  // The words may have moved with the list since the vector was made.
  e->vector.clear();
  for (std::string &s : e->words) e->vector.push_back(s.data());
  e->vector.push_back(nullptr);
  if (vector) *vector = e->vector.data();
  if (program_position) *program_position = e->program_position;
  if (working_directory) *working_directory = e->working_directory.empty() ? nullptr : e->working_directory.data();
  return static_cast<int>(e->words.size());
}

SRVADMIN_API int rcl_add_alias_entry(const char *alias_name, const char *working_directory, int count,
                                     char **arguments) {
  if (!alias_name || !*alias_name || count < 0 || (count > 0 && !arguments)) return 22;
  rcl_load_alias_file();
  if (!g_list.loaded) {
    const char *name = setting("SERVER_ALIAS_FILE");
    if (!name) return 2;
    g_list.file = name;
    g_list.loaded = true;
  }
  try {
    RclAliasEntry e;
    e.name = alias_name;
    if (working_directory) e.working_directory = working_directory;
    read_command_line(&e, count, arguments);
    build_command_line(&e);
    if (RclAliasEntry *old = find_alias(alias_name)) {
      e.has_comment = old->has_comment;
      e.comment = old->comment;
      *old = std::move(e);
    } else {
      g_list.entries.push_back(std::move(e));
    }
  } catch (const std::bad_alloc &) {
    return 12;
  }
  return rcl_write_alias_file();
}

SRVADMIN_API void remove_alias(const char *alias_name) {
  RclAliasEntry *e = find_alias(alias_name);
  if (!e) return;
  g_list.entries.erase(g_list.entries.begin() + (e - g_list.entries.data()));
  rcl_write_alias_file();
}

SRVADMIN_API AHandle get_alias_names(void) {
  rcl_load_alias_file();
  const AHandle names = ASTRINGNew("NSP Alias list buffer", 256, __FILE__, __LINE__, nullptr);
  if (!names) return 0;
  for (const RclAliasEntry &e : g_list.entries) {
    if (!ASTRINGAddNSPChar(names, e.name.c_str(), __FILE__, __LINE__)) {
      ASTRINGDelete(names, __FILE__, __LINE__);
      return 0;
    }
  }
  return names;
}

}  // extern "C"
