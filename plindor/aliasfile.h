// The precompile server's alias file: an XML document whose root
// "Aliases" holds one element per alias, named after it, with the
// precompiler's settings as child elements.
#pragma once

#include <string>

namespace plindor {

inline constexpr const char *kDefaultAliasFile = "/etc/plindor_alias.ini";

// The four settings of an alias, in the order the file keeps them.
inline constexpr const char *kSettingNames[4] = {"Precompiler-Name", "Precompiler-Options",
                                                 "Precompiler-Directives", "Required-Precompiler-Extension"};

struct AliasSettings {
  std::string values[4];  // as kSettingNames; empty when missing
  bool present[4] = {};
};

// PLINDOR_ALIAS_FILE when set and not empty, else the default.
std::string alias_file_name();

// 0 with the settings, 6 when the file is missing or unreadable, 7 when
// it holds no such alias.
int find_alias(const std::string &file, const std::string &alias, AliasSettings *out);

// The maintenance dialogue on the console: 0, or 1 after an XML error.
int alias_dialogue();

}  // namespace plindor
