// The requests that start runtimes (141 to 144 and 151), read and write
// aliases (171, 172) and list, count and stop the child runtimes (201, 206,
// 207): each payload checked where it enters, then the argument vector the
// runtime gets.
#include <stdio.h>
#include <string.h>

#include <string>
#include <utility>
#include <vector>

#include "kelmo/cmdscan.h"
#include "kelmo/config.h"
#include "kelmo/errout.h"
#include "rcl/children_internal.h"
#include "srvadmin/alias.h"
#include "srvadmin/server.h"
#include "support/stdlib/internal/endian.h"

namespace rcl {
namespace {

// The product version of the banner.
const char kVersion[] = "1.0.0";

using Environment = std::vector<std::pair<std::string, std::string>>;

bool traced() { return srv_debug & SRV_TRACE_MESSAGES; }

client_info *record_of(AHandle connection) {
  return reinterpret_cast<client_info *>(AGS_get_user_data(connection));
}

// Bounded reading of a payload.
struct Reader {
  const char *p;
  long left;
  bool u16(int *value) {
    if (left < 2) return false;
    *value = kelmo::load_be16(reinterpret_cast<const unsigned char *>(p));
    p += 2;
    left -= 2;
    return true;
  }
  // A NUL-terminated text that ends within the payload.
  bool text(std::string *out) {
    const void *nul = memchr(p, '\0', static_cast<size_t>(left > 0 ? left : 0));
    if (!nul) return false;
    const long n = static_cast<const char *>(nul) - p;
    out->assign(p, static_cast<size_t>(n));
    p += n + 1;
    left -= n + 1;
    return true;
  }
};

// Names whose values the server sets itself, and names the dynamic loader
// reads: a client sets none of them.
bool server_owned(const std::string &name) {
  if (name.compare(0, 3, "LD_") == 0 || name == "USE_SOCKET" || name == "CLIENT_HOST") return true;
  if (ACGetValueBool("USE_UNIX_SHELL", 0))
    return name == "HOME" || name == "SHELL" || name == "PATH" || name == "TERM" || name == "LOGNAME";
  return false;
}

// Drops the client's "--setenv:NAME=..." words for the server's names: the
// runtime would put them into its environment.
std::vector<std::string> filtered(std::vector<std::string> words) {
  std::vector<std::string> out;
  for (std::string &w : words) {
    if (w.compare(0, 8, "--setenv") == 0) {
      const size_t colon = w.find(':', 8);
      if (colon != std::string::npos) {
        const size_t eq = w.find('=', colon + 1);
        const std::string name = w.substr(colon + 1, eq == std::string::npos ? std::string::npos : eq - colon - 1);
        if (server_owned(name)) {
          if (traced()) eprintf("  Client argument '%s' dropped\n", w.c_str());
          continue;
        }
      }
    }
    out.push_back(std::move(w));
  }
  return out;
}

// The environment pairs after the text of 142, 144 and 151.
Environment environment_pairs(Reader r) {
  Environment env;
  bool first = true;
  while (r.left > 0) {
    if (!first) {
      ++r.p;
      --r.left;
      if (r.left <= 0) break;
    }
    first = false;
    if (*r.p == '\0') break;
    std::string name, value;
    if (!r.text(&name) || !r.text(&value)) break;
    if (name.find('=') != std::string::npos || server_owned(name)) {
      if (traced()) eprintf("  Environment setting '%s' from the client refused\n", name.c_str());
      continue;
    }
    env.emplace_back(std::move(name), std::move(value));
  }
  return env;
}

const char *runtime_program() {
  const char *p = ACGetValueString("SERVER_RUNTIME", 0);
  return p && *p ? p : nullptr;
}

std::string default_directory() {
  const char *d = ACGetValueString("SERVER_RUNTIME_WORK_DIR", 0);
  return d && *d ? d : ".";
}

// The empty success, record mode off and the shared mark, then the launch.
void start(AHandle connection, const std::string *directory, const char *program, const std::vector<std::string> &args,
           int kind, const Environment &env, bool alias_kind) {
  if (traced()) {
    eprintf(alias_kind ? "start runtime alias: '%s', '%s', %d,\n" : "start runtime: '%s', '%s', %d,\n", program,
            directory ? directory->c_str() : "", static_cast<int>(args.size()));
    for (size_t i = 0; i < args.size(); ++i) eprintf("  argv[%d] = '%s'\n", static_cast<int>(i), args[i].c_str());
  }
  send_ok(connection, nullptr, 0);
  AGS_flush(connection, nullptr, nullptr);
  if (kind != kKindPassThrough) {
    int off = 0;
    AGS_control(connection, AGS_CTL_REMOTE, &off);
    AGS_dup_socket(connection, 1);
  }
  std::vector<std::string> copy = args;
  std::vector<char *> argv;
  for (std::string &a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  rcl_launch(connection, directory ? directory->c_str() : nullptr, program, static_cast<int>(copy.size()), argv.data(),
             kind, env);
}

void start_program_call(AHandle connection, const char *payload, long length) {
  reap_children();
  Reader r{payload, length};
  int n = 0;
  std::vector<std::string> words;
  if (!r.u16(&n)) {
    send_errno(connection, 110);
    return;
  }
  for (int i = 0; i < n; ++i) {
    std::string w;
    if (!r.text(&w)) {
      send_errno(connection, 110);
      return;
    }
    words.push_back(std::move(w));
  }
  int trailing = 0;
  const bool thin_debug = r.u16(&trailing) && trailing == 3;
  const char *program = runtime_program();
  if (!program) {
    send_errno(connection, 108);
    return;
  }
  std::vector<std::string> args = {"--zakconnect-server"};
  if (rcl_debug) args.push_back("-d");
  for (std::string &w : filtered(std::move(words))) args.push_back(std::move(w));
  if (thin_debug) args.push_back("--debug-using-thin");
  const std::string directory = default_directory();
  start(connection, &directory, program, args, kKindProgramCall, {}, false);
}

void start_vector(AHandle connection, const char *payload, long length) {
  reap_children();
  if (traced()) eputs("Request to start a runtime on the server\n");
  Reader r{payload, length};
  int n = 0;
  std::string directory;
  std::vector<std::string> words;
  if (!r.u16(&n) || !r.text(&directory)) {
    send_errno(connection, 110);
    return;
  }
  for (int i = 0; i < n; ++i) {
    std::string w;
    if (!r.text(&w)) {
      send_errno(connection, 110);
      return;
    }
    words.push_back(std::move(w));
  }
  const char *program = runtime_program();
  if (!program) {
    send_errno(connection, 108);
    return;
  }
  std::vector<std::string> args = {"--zak-socket"};
  for (std::string &w : filtered(std::move(words))) args.push_back(std::move(w));
  if (directory.empty()) directory = default_directory();
  start(connection, &directory, program, args, kKindVector, {}, false);
}

void start_by_alias(AHandle connection, const char *payload, long length, int kind) {
  reap_children();
  if (traced()) eputs("Request to start a runtime on the server\n");
  Reader r{payload, length};
  std::string text;
  if (!r.text(&text)) {
    if (traced()) eputs("Bad arguments\n");
    send_errno(connection, 110);
    return;
  }
  const Environment env = environment_pairs(r);
  std::vector<std::string> words;
  if (kind == kKindPassThrough) words.push_back("--rcl-port:" + std::to_string(srv_port));
  size_t at = 0;
  while (at < text.size()) {
    const size_t begin = text.find_first_not_of(" \t", at);
    if (begin == std::string::npos) break;
    size_t end = text.find_first_of(" \t", begin);
    if (end == std::string::npos) end = text.size();
    words.push_back(text.substr(begin, end - begin));
    at = end;
  }
  words = filtered(std::move(words));
  if (traced()) {
    eputs("Checking arguments from the client:\n");
    for (size_t i = 0; i < words.size(); ++i) eprintf("  argv[%d] = '%s'\n", static_cast<int>(i), words[i].c_str());
  }
  // The runtime's own option scanner finds the alias name.
  std::vector<char *> scan = {const_cast<char *>("runtime")};
  for (std::string &w : words) scan.push_back(w.data());
  scan.push_back(nullptr);
  const int index = CheckRuntimeArgs(static_cast<int>(words.size()) + 1, scan.data(), 0) - 1;
  if (index < 0 || index >= static_cast<int>(words.size())) {
    if (traced()) eputs("Bad arguments\n");
    send_errno(connection, 110);
    return;
  }
  const std::string alias = words[static_cast<size_t>(index)];
  if (traced()) eprintf("Alias: '%s'\n", alias.c_str());
  const char *program = runtime_program();
  if (!program) {
    if (traced()) eputs("Don't know which runtime to use\n");
    send_errno(connection, 108);
    return;
  }
  char **alias_words = nullptr;
  int position = -1;
  char *alias_directory = nullptr;
  const int count = rcl_get_argv_from_alias(&alias_words, &position, &alias_directory, alias.c_str());
  if (count < 0) {
    if (traced()) eputs("Unknown alias\n");
    send_errno(connection, 110);
    return;
  }
  std::vector<std::string> args;
  const int before = position >= 0 ? position : count;
  for (int i = 0; i < before; ++i) args.push_back(alias_words[i]);
  args.push_back(kind == kKindJavaHost ? "--java-host" : "--app-host");
  for (int i = 0; i < index; ++i) args.push_back(words[static_cast<size_t>(i)]);
  if (position >= 0) {
    args.push_back(alias_words[position]);
    if (static_cast<size_t>(index) + 1 < words.size()) {
      for (size_t i = static_cast<size_t>(index) + 1; i < words.size(); ++i) args.push_back(words[i]);
    } else {
      for (int i = position + 1; i < count; ++i) args.push_back(alias_words[i]);
    }
  }
  const std::string directory = alias_directory ? alias_directory : "";
  start(connection, alias_directory ? &directory : nullptr, program, args, kind, env, true);
}

void put16(std::string *out, int v) {
  unsigned char b[2];
  kelmo::store_be16(b, static_cast<uint16_t>(v));
  out->append(reinterpret_cast<char *>(b), 2);
}

void read_alias(AHandle connection, const char *payload, long length) {
  Reader r{payload, length};
  std::string name;
  if (!r.text(&name)) name.assign(payload, static_cast<size_t>(length > 0 ? length : 0));
  char **words = nullptr;
  int position = -1;
  char *directory = nullptr;
  const int count = rcl_get_argv_from_alias(&words, &position, &directory, name.c_str());
  if (count < 0) {
    send_errno(connection, 110);
    return;
  }
  std::string out;
  const std::string d = directory ? directory : "";
  if (d.size() > 0xFFFF || count > 0xFFFF) {
    send_errno(connection, 7);
    return;
  }
  put16(&out, static_cast<int>(d.size()));
  out += d;
  out.push_back('\0');
  put16(&out, count);
  put16(&out, position);
  for (int i = 0; i < count; ++i) {
    const size_t n = strlen(words[i]);
    if (n > 0xFFFF) {
      send_errno(connection, 7);
      return;
    }
    put16(&out, static_cast<int>(n));
    out.append(words[i], n);
    out.push_back('\0');
  }
  send_ok(connection, out.data(), static_cast<long>(out.size()));
}

// 172 changes what every user's runtimes start with: root's logins only.
void write_alias(AHandle connection, const char *payload, long length) {
  const client_info *info = record_of(connection);
  if (!info || info->uid != 0) {
    if (traced()) eputs("  Alias change from a login that is not root refused\n");
    send_errno(connection, 13);
    return;
  }
  Reader r{payload, length};
  std::string name, directory;
  int n = 0;
  if (!r.text(&name) || !r.text(&directory) || !r.u16(&n)) {
    send_errno(connection, 22);
    return;
  }
  std::vector<std::string> words;
  for (int i = 0; i < n; ++i) {
    std::string w;
    if (!r.text(&w)) {
      send_errno(connection, 22);
      return;
    }
    words.push_back(std::move(w));
  }
  std::vector<char *> argv;
  for (std::string &w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  const int rc = rcl_add_alias_entry(name.c_str(), directory.c_str(), n, argv.data());
  if (rc) send_errno(connection, rc);
  else send_ok(connection, nullptr, 0);
}

void status(AHandle connection, const char *payload, long length) {
  Reader r{payload, length};
  int separator = 0, detail = 1;
  r.u16(&separator);
  r.u16(&detail);
  const std::string report = status_report(separator & 0xFF, detail, srv_port, kVersion);
  send_ok(connection, report.data(), static_cast<long>(report.size()));
}

void count(AHandle connection) {
  unsigned char b[2];
  kelmo::store_be16(b, static_cast<uint16_t>(child_count()));
  send_ok(connection, b, 2);
}

}  // namespace

bool runtime_request(AHandle connection, int code, const char *payload, long length) {
  switch (code) {
    case 141: start_program_call(connection, payload, length); return true;
    case 142: start_by_alias(connection, payload, length, kKindAlias); return true;
    case 143: start_vector(connection, payload, length); return true;
    case 144: start_by_alias(connection, payload, length, kKindJavaHost); return true;
    case 151: start_by_alias(connection, payload, length, kKindPassThrough); return true;
    case 171: read_alias(connection, payload, length); return true;
    case 172: write_alias(connection, payload, length); return true;
    case 201: status(connection, payload, length); return true;
    case 206: count(connection); return true;
    case 207: stop_one(connection, payload, length); return true;
    default: return false;
  }
}

}  // namespace rcl
