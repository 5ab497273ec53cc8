// The command line of orxsfw-stats: flags with one or two dashes, values
// after "=" or as the next argument, booleans switched off only by "=false",
// parsing stopped at the first argument that is not a flag.
#pragma once

#include <string>
#include <vector>

namespace orxsfw {

class FlagSet {
 public:
  enum class Result { kOk, kHelp, kError };

  // Defines a flag; `out` receives the default now and the value at Parse.
  void String(const std::string& name, const std::string& def, const std::string& help, std::string* out);
  void Bool(const std::string& name, bool def, const std::string& help, bool* out);

  // kHelp for "-h"/"-help" (when not defined), kError with the complaint
  // for an undefined flag, a missing or malformed value.
  Result Parse(const std::vector<std::string>& args, std::string* complaint);
  // Whether the command line set the flag, with any value.
  bool IsSet(const std::string& name) const;
  // Every flag in the order of definition, with its help text and default.
  std::string Usage(const std::string& prog) const;

 private:
  struct Flag {
    std::string name, help, def;
    bool is_bool = false;
    std::string* str = nullptr;
    bool* boolean = nullptr;
    bool set = false;
  };
  Flag* Find(const std::string& name);
  std::vector<Flag> flags_;
};

// The boolean texts the command line accepts: 1 t T TRUE true True and
// 0 f F FALSE false False.
bool ParseBool(const std::string& text, bool* value);

}  // namespace orxsfw
