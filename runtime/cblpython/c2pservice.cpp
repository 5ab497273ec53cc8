// Script runs sent to the portal's local service: the decision, the JSON
// command of C2P_Call and C2P_Run, the answer and the write-back.
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "cobexec/json.h"
#include "kelmo/statusw.h"
#include "runtime/cblpython/pybind.h"
#include "runtime/cblpython/scdclient.h"
#include "runtime/internal/services.h"

extern "C" char **environ;

namespace cobexec::python {
namespace {

constexpr size_t kCommandMax = 65536;  // the command, its NUL included
constexpr size_t kTextMax = 65536;     // a text written back into an item

bool g_decided;
bool g_found;
char g_directory[1024];

// JSON's escapes for every byte below 0x20 and for the quote and the
// backslash, so that no text a program passes changes the command's shape.
void append_escaped(std::string *out, const std::string &text) {
  for (const char ch : text) {
    switch (ch) {
      case '\t': *out += "\\t"; break;
      case '\n': *out += "\\n"; break;
      case '"': *out += "\\\""; break;
      case '\\': *out += "\\\\"; break;
      default:
        if (static_cast<unsigned char>(ch) < 0x20) {
          char code[8];
          snprintf(code, sizeof code, "\\u%04x", static_cast<unsigned char>(ch));
          *out += code;
        } else {
          *out += ch;
        }
    }
  }
}

std::string quoted(const std::string &text) {
  std::string out = "\"";
  append_escaped(&out, text);
  return out + "\"";
}

// The item's text (trailing spaces removed); false when no memory.
bool item_string(ArgumentDescriptor *item, std::string *out) {
  char *text = nullptr;
  GetNewString(&text, item);
  if (!text) return false;
  *out = text;
  return true;
}

// A number as its text (logged as the bridge logs numbers), or false for a
// text item.
bool number_text(ArgumentDescriptor *item, std::string *text) {
  char number[64];
  if (integer_item(item)) {
    int v;
    GetInt(&v, item);
    snprintf(number, sizeof number, "%d", v);
    log("argI=%s", number);
  } else if (floating_item(item)) {
    double v;
    GetDouble(&v, item);
    snprintf(number, sizeof number, "%g", v);
    log("argD=%s", number);
  } else {
    return false;
  }
  *text = number;
  return true;
}

bool secret_name(const std::string &name) {
  std::string upper;
  for (const char ch : name) upper += static_cast<char>(toupper(static_cast<unsigned char>(ch)));
  return upper.find("PASSWORD") != std::string::npos;
}

// The "Env" members, then "Cwd" and the closing braces; shown is the same
// with the values of password settings replaced, for the log.
void append_environment(std::string *command, std::string *shown) {
  bool first = true;
  for (char **e = environ; e && *e; ++e) {
    const char *entry = *e;
    const char *eq = strchr(entry, '=');
    const std::string name = eq ? std::string(entry, static_cast<size_t>(eq - entry)) : std::string(entry);
    const std::string value = eq ? std::string(eq + 1) : std::string();
    std::string member = first ? "" : ",";
    member += quoted(name);
    member += ':';
    *command += member;
    *command += quoted(value);
    *shown += member;
    *shown += secret_name(name) ? std::string("\"****\"") : quoted(value);
    first = false;
  }
  char cwd[4096];
  if (!getcwd(cwd, sizeof cwd)) cwd[0] = '\0';
  log("cwd=%s", cwd);
  const std::string tail = "},\"Cwd\":" + quoted(cwd) + "}}";
  *command += tail;
  *shown += tail;
}

// The next token after token i and everything inside it.
int next_sibling(const JsmnToken *tokens, int count, int i) {
  int j = i + 1;
  while (j < count && tokens[j].start < tokens[i].end) ++j;
  return j;
}

// A JSON string's text with its escapes undone (a \u beyond one byte
// becomes "?").
std::string unescaped(const std::string &raw) {
  std::string out;
  for (size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] != '\\' || i + 1 >= raw.size()) {
      out += raw[i];
      continue;
    }
    const char c = raw[++i];
    switch (c) {
      case 'n': out += '\n'; break;
      case 't': out += '\t'; break;
      case 'r': out += '\r'; break;
      case 'b': out += '\b'; break;
      case 'f': out += '\f'; break;
      case 'u': {
        const std::string hex = raw.substr(i + 1, 4);
        const long v = strtol(hex.c_str(), nullptr, 16);
        out += v <= 0xFF ? static_cast<char>(v) : '?';
        i += hex.size();
        break;
      }
      default: out += c;
    }
  }
  return out;
}

// The answer's values into the pairs' by-reference items: 0, or -4 after
// the log line.
int write_back(const char *message, int argc, ArgumentDescriptor *args) {
  const std::string text = message ? message : "";
  JsmnParser parser;
  jsmn_init(&parser);
  const int needed = jsmn_parse(&parser, text.data(), text.size(), nullptr, 0);
  if (needed < 0) {
    log("RetCode = 0 but failed to reread parameters: %d", needed);
    return -4;
  }
  std::vector<JsmnToken> tokens(static_cast<size_t>(needed > 0 ? needed : 1));
  jsmn_init(&parser);
  const int count = jsmn_parse(&parser, text.data(), text.size(), tokens.data(), static_cast<unsigned>(tokens.size()));
  if (count < 1) {
    log("RetCode = 0 but failed to reread parameters: %d", count);
    return -4;
  }
  if (tokens[0].type != JSMN_ARRAY) {
    log("t[0].type = %d", tokens[0].type);
    log("RetCode = 0 but parameter is not an array");
    return -4;
  }
  auto token_text = [&](const JsmnToken &t) {
    return text.substr(static_cast<size_t>(t.start), static_cast<size_t>(t.end - t.start));
  };
  const int pairs = (argc - 2) / 2;
  int element = 1;
  for (int k = 0; k < tokens[0].size && k < pairs && element < count; ++k) {
    const int here = element;
    element = next_sibling(tokens.data(), count, here);
    if (tokens[here].type != JSMN_ARRAY || tokens[here].size != 2) continue;
    const int name = here + 1;
    const int value = next_sibling(tokens.data(), count, name);
    if (value >= count) continue;
    ArgumentDescriptor *item = &args[3 + 2 * k];
    if (!by_reference(item)) continue;
    std::string v = token_text(tokens[value]);
    if (tokens[value].type == JSMN_STRING) v = unescaped(v);
    if (integer_item(item)) {
      SetLong(item, strtol(v.c_str(), nullptr, 10));
    } else if (floating_item(item)) {
      SetDouble(item, strtod(v.c_str(), nullptr));
    } else {
      if (v.size() > kTextMax) v.resize(kTextMax);
      SetString(item, v.c_str());
    }
  }
  return 0;
}

}  // namespace

bool use_service(bool via_service, int argc, ArgumentDescriptor *args) {
  if (!via_service) return false;
  for (int i = 3; i < argc; i += 2)
    if (live_handle(&args[i])) return false;
  if (!g_decided) {
    g_decided = true;
    g_found = _c2p_get_velnoria_path_conf(g_directory, sizeof g_directory) > 0;
  }
  return g_found;
}

void run_via_service(bool is_run, int argc, ArgumentDescriptor *args) {
  const char *which = is_run ? "Run" : "Call";
  int64_t *rc = Astdlib_return_code();
  *rc = 0;
  auto fail = [&](const char *format) {
    log(format, which);
    *rc = -4;
    FreeAllMarshalled();
  };
  std::string path;
  if (!item_string(&args[1], &path)) return fail("C2P_%s: error building JSON");
  std::string argv = quoted(path), parameters;
  if (is_run) {
    for (int i = 2; i < argc; ++i) {
      std::string word;
      if (!number_text(&args[i], &word) && !item_string(&args[i], &word))
        return fail("C2P_%s: malloc failed su C2P_get_arg paramValue");
      argv += ',';
      argv += quoted(word);
    }
    std::string list = "[";
    list += argv;
    list += ']';
    argv = std::move(list);
    parameters = "[]";
    log("tmp_buf = %s", argv.c_str());
  } else {
    const int pairs = (argc - 2) / 2;
    for (int p = 0; p < pairs; ++p) {
      std::string name, value;
      if (!number_text(&args[2 + 2 * p], &name) && !item_string(&args[2 + 2 * p], &name))
        return fail("C2P_%s: malloc failed su C2P_get_arg paramName");
      if (!number_text(&args[3 + 2 * p], &value)) {
        if (!item_string(&args[3 + 2 * p], &value)) return fail("C2P_%s: malloc failed su C2P_get_arg paramValue");
        value = quoted(value);
      }
      parameters += (p ? ",[" : "[") + quoted(name) + "," + value + "]";
    }
    parameters = "[" + parameters + "]";
    log("tmp_buf = %s, tmp2_buf = %s", argv.c_str(), parameters.c_str());
    argv = "[" + argv + "]";
  }
  std::string command =
      "{\"cmd\":\"exec\",\"app\":\"pg\",\"fun\":\"do_cpython_call\",\"param\":{\"Argv\":" + argv +
      ",\"Parameters\":" + parameters + ",\"Env\":{";
  std::string shown = command;
  append_environment(&command, &shown);
  // A cut command would be a different command.
  if (command.size() >= kCommandMax) return fail("C2P_%s: error building JSON");
  log("jbuffer = %s", shown.c_str());
  log("C2P_Call: SCD, isrun=%d", is_run ? 1 : 0);

  ScdReply reply = {0, nullptr};
  ScdConnection connection;
  scdclient__init(&reply, &connection, 10, 1);
  const int sent = scdclient__send_cmd(command.data(), static_cast<int>(command.size()), &connection, &reply,
                                       g_directory);
  if (sent != 0) {
    // The run did not happen: the program must not take it for a success.
    log("C2P_%s: SCD client error %d: %s", which, sent, reply.msg ? reply.msg : "");
    *rc = -4;
  } else if (reply.code != 0) {
    log("Error: SCD code: %d, msg: %s", reply.code, reply.msg ? reply.msg : "");
    *rc = -4;
  } else {
    *rc = write_back(reply.msg, argc, args);
  }
  scdclient__finalize(&reply);
  FreeAllMarshalled();
}

}  // namespace cobexec::python
