// The command line of orxsfw-stats.
#include "uploader/cmd/orxsfw-stats/flags.h"

namespace orxsfw {

bool ParseBool(const std::string& t, bool* value) {
  if (t == "1" || t == "t" || t == "T" || t == "TRUE" || t == "true" || t == "True") {
    *value = true;
    return true;
  }
  if (t == "0" || t == "f" || t == "F" || t == "FALSE" || t == "false" || t == "False") {
    *value = false;
    return true;
  }
  return false;
}

void FlagSet::String(const std::string& name, const std::string& def, const std::string& help, std::string* out) {
  *out = def;
  flags_.push_back(Flag{name, help, def, false, out, nullptr, false});
}

void FlagSet::Bool(const std::string& name, bool def, const std::string& help, bool* out) {
  *out = def;
  flags_.push_back(Flag{name, help, def ? "true" : "false", true, nullptr, out, false});
}

FlagSet::Flag* FlagSet::Find(const std::string& name) {
  for (Flag& f : flags_)
    if (f.name == name) return &f;
  return nullptr;
}

bool FlagSet::IsSet(const std::string& name) const {
  for (const Flag& f : flags_)
    if (f.name == name) return f.set;
  return false;
}

FlagSet::Result FlagSet::Parse(const std::vector<std::string>& args, std::string* complaint) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg.size() < 2 || arg[0] != '-') return Result::kOk;
    size_t dashes = 1;
    if (arg[1] == '-') {
      dashes = 2;
      if (arg.size() == 2) return Result::kOk;  // "--" ends the flags
    }
    std::string name = arg.substr(dashes);
    if (name.empty() || name[0] == '-' || name[0] == '=') {
      *complaint = "bad flag syntax: " + arg;
      return Result::kError;
    }
    bool has_value = false;
    std::string value;
    if (size_t eq = name.find('='); eq != std::string::npos) {
      value = name.substr(eq + 1);
      name.resize(eq);
      has_value = true;
    }
    Flag* f = Find(name);
    if (!f) {
      if (name == "h" || name == "help") return Result::kHelp;
      *complaint = "flag provided but not defined: -" + name;
      return Result::kError;
    }
    if (f->is_bool) {
      bool b = true;
      if (has_value && !ParseBool(value, &b)) {
        *complaint = "invalid boolean value \"" + value + "\" for -" + name + ": parse error";
        return Result::kError;
      }
      *f->boolean = b;
    } else {
      if (!has_value) {
        if (i + 1 >= args.size()) {
          *complaint = "flag needs an argument: -" + name;
          return Result::kError;
        }
        value = args[++i];
      }
      *f->str = value;
    }
    f->set = true;
  }
  return Result::kOk;
}

std::string FlagSet::Usage(const std::string& prog) const {
  std::string out = "Usage of " + prog + ":\n";
  for (const Flag& f : flags_) {
    out += "  -" + f.name;
    if (!f.is_bool) out += " string";
    out += "\n    \t" + f.help;
    out += f.is_bool ? " (default " + f.def + ")" : " (default \"" + f.def + "\")";
    out += '\n';
  }
  return out;
}

}  // namespace orxsfw
