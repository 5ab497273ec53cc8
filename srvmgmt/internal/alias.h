// Inside libsrvadmin: the alias entries and the list, the two file forms
// and the built command line, as the dialogue and the tests reach them.
#pragma once

#include <stdint.h>
#include <sys/types.h>

#include <string>
#include <vector>

#include "srvmgmt/include/srvadmin/alias.h"

namespace srvalias {

// Flag bytes of an entry (index, bit).
struct Flag {
  int byte;
  uint8_t bit;
};
inline constexpr Flag kBackground = {0, 0x20}, kChar2Gui = {0, 0x08}, kImport = {0, 0x10}, kCgiMode = {0, 0x40},
                      kCheckUsing = {1, 0x04}, kCompressErrorFile = {2, 0x01}, kCreateCoreFile = {1, 0x20},
                      kDebug = {1, 0x40}, kEmbeddedConfig = {0, 0x04}, kErrorExtend = {1, 0x80},
                      kErrorReopen = {2, 0x02}, kFree = {0, 0x02}, kNoHangup = {0, 0x80}, kNoSaveDebug = {0, 0x01},
                      kShowConfiguration = {1, 0x01}, kShowExtendedErrors = {1, 0x10}, kShowWarnings = {1, 0x08},
                      kSpacesZero = {1, 0x02};
inline constexpr uint8_t kSafeModeMask = 0x1C;  // third byte, level << 2

// One option argument holds at most this many letters; more go on in a
// second option argument.
inline constexpr size_t kLettersPerOption = 26;

struct RclAliasEntry {
  bool has_comment = false;
  std::string comment;
  std::string name;
  std::string working_directory;  // empty: none
  uint32_t switches = 0;          // bit n: switch A + n
  uint8_t flags[3] = {0, 0, 0};
  std::string config_file, error_file, keybuf_script, debug_script;  // empty: none
  std::vector<std::string> libraries;
  std::string program;  // empty: none
  std::vector<std::string> arguments;
  // The built command line: the words, a null-terminated vector into them
  // (made again by each lookup: the words move with the list)
  // and the position of the COBOL program (-1 when none).
  std::vector<std::string> words;
  std::vector<char *> vector;
  int program_position = -1;

  bool has(Flag f) const { return flags[f.byte] & f.bit; }
  void set(Flag f) { flags[f.byte] |= f.bit; }
  int safe_mode() const { return (flags[2] & kSafeModeMask) >> 2; }
  void set_safe_mode(int level) {
    flags[2] = static_cast<uint8_t>((flags[2] & ~kSafeModeMask) | ((level & 7) << 2));
  }
};

// Sets one key of the entry from a file's key and value; unknown keys and
// keys whose first character is not an upper-case letter are ignored.
void set_key(RclAliasEntry *e, const std::string &key, const std::string &value);
// Builds e's command line from its fields.
void build_command_line(RclAliasEntry *e);
// Fills e (name and working directory already set) from a runtime command
// line of options, program and program arguments.
void read_command_line(RclAliasEntry *e, int count, char *const *arguments);

// The two forms. The text reader takes the file's lines; the XML reader
// returns false when the text is no XML document (the list is then left
// empty), true with the aliases otherwise (none when the root is not
// "Aliases").
std::vector<RclAliasEntry> parse_text(const std::string &text);
std::string write_text(const std::vector<RclAliasEntry> &list);
bool parse_xml_file(const char *path, std::vector<RclAliasEntry> *list);
bool write_xml_file(const std::vector<RclAliasEntry> &list, const char *path);

// The process's list, for the dialogue and the tests.
struct AliasList {
  bool loaded = false;
  std::string file;
  struct timespec mtime = {0, 0};
  std::vector<RclAliasEntry> entries;
};
AliasList &alias_list();
// The entry of that name (case-insensitive), or null.
RclAliasEntry *find_alias(const char *name);
// How often a load has read the file (for the reload test).
unsigned long alias_file_reads();

}  // namespace srvalias
