// The international character map: loading a map file (which may itself be
// remote, through the support library's streams) and translating bytes and
// records by the file's dictionary.
#include "client/include/remclnt/intlmap.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cobexec/xfd.h"
#include "client/internal/remfile.h"
#include "kelmo/config.h"
#include "kelmo/errout.h"
#include "kelmo/lstream.h"
#include "kelmo/statusw.h"

namespace {

constexpr int kLineSize = 512;  // 511 characters and the NUL

void map_error(int number, const char *message) {
  *Astdlib_f_errno() = REMCLNT_FERRNO;
  *Astdlib_f_int_errno() = number;
  *Astdlib_f_int2_errno() = 0;
  *Astdlib_f_errmsg() = const_cast<char *>(message);
}

// The map file's name: <HOST>_MAP_FILE, else DEFAULT_MAP_FILE; empty when none.
std::string map_file_name(const char *host, bool *server_map) {
  std::string setting = host ? host : "";
  for (char &c : setting) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  setting += "_MAP_FILE";
  const char *name = host && *host ? Agetenv(setting.c_str()) : nullptr;
  *server_map = name && *name;
  if (!*server_map) name = Agetenv("DEFAULT_MAP_FILE");
  return name && *name ? name : "";
}

// Two base-0 numbers on a line: false when there are not two.
bool parse_pair(const char *line, long *a, long *b) {
  char *end = nullptr;
  *a = std::strtol(line, &end, 0);
  if (end == line) return false;
  const char *rest = end;
  // Anything that ends the first number separates it from the second.
  while (*rest && !std::isdigit(static_cast<unsigned char>(*rest)) && *rest != '-' && *rest != '+') ++rest;
  *b = std::strtol(rest, &end, 0);
  return end != rest;
}

bool is_text_type(int type) {
  if (type >= 1 && type <= 14) return false;
  if (type == 23) return false;
  if (type >= 30 && type <= 33) return false;
  if (type >= 35 && type <= 39) return false;
  return true;
}

}  // namespace

extern "C" {

REMCLNT_API unsigned char *ParseIntlCharFile(const char *host, const char *skip_name) {
  const bool trace = remclnt::tracing();
  if (trace) eprintf("ParseIntlCharFile\n");
  bool server_map = false;
  const std::string name = map_file_name(host, &server_map);
  if (name.empty()) {
    if (trace) eprintf("Returning, no conf var\n");
    return nullptr;
  }
  if (trace) eprintf(server_map ? "Using server map %s\n" : "Using default map %s\n", name.c_str());
  if (skip_name && name == skip_name) return nullptr;
  void *stream = os_fopen(name.c_str(), "r", 1);
  if (!stream) {
    const int error = errno;
    map_error(109, "Can not open character map file");
    if (trace) eprintf("Returning, unable to open '%s', error %d\n", name.c_str(), error);
    return nullptr;
  }
  auto *map = static_cast<unsigned char *>(std::malloc(INTL_MAP_SIZE));
  if (!map) {
    os_fclose(stream);
    *Astdlib_f_errno() = 14;
    if (trace) eprintf("Returning, no mem\n");
    return nullptr;
  }
  for (int i = 0; i < 256; ++i) map[INTL_MAP_TO_SERVER + i] = map[INTL_MAP_TO_CLIENT + i] = static_cast<unsigned char>(i);
  char line[kLineSize];
  while (os_fgets(line, sizeof line, stream)) {
    const char *p = line;
    while (*p == ' ' || *p == '\t') ++p;
    size_t len = std::strlen(p);
    while (len > 0 && (p[len - 1] == '\n' || p[len - 1] == '\r')) --len;
    if (len == 0 || *p == '#') continue;
    const std::string text(p, len);
    if (trace) eprintf("Parsing map line [%s]\n", text.c_str());
    long a, b;
    if (!parse_pair(text.c_str(), &a, &b)) {
      os_fclose(stream);
      std::free(map);
      map_error(108, "Corrupt character map file");
      if (trace) eprintf("Corrupt map file\n");
      return nullptr;
    }
    const auto client = static_cast<unsigned char>(a & 0xFF), server = static_cast<unsigned char>(b & 0xFF);
    map[INTL_MAP_TO_SERVER + client] = server;
    map[INTL_MAP_TO_CLIENT + server] = client;
  }
  os_fclose(stream);
  if (*Astdlib_f_errno() == 8) *Astdlib_f_errno() = 0;
  return map;
}

REMCLNT_API int map_intl_char(unsigned char *destination, const unsigned char *source, int length,
                              const unsigned char *table) {
  if (!destination || !source || !table || length <= 0) return 0;
  for (int i = 0; i < length; ++i) destination[i] = table[source[i]];
  return length;
}

REMCLNT_API int map_intl_rec(unsigned char *destination, const unsigned char *source, int length,
                             void *dictionary, const unsigned char *table) {
  if (!destination || !source || !table || length <= 0) return 0;
  // The untranslated source is needed for the fields copied back.
  std::string copy(reinterpret_cast<const char *>(source), static_cast<size_t>(length));
  const auto *src = reinterpret_cast<const unsigned char *>(copy.data());
  map_intl_char(destination, src, length, table);
  auto *xfd = static_cast<XfdRecord *>(dictionary);
  if (!xfd) return length;
  using TestCond = int (*)(XfdRecord *, int, const char *);
  if (auto test = reinterpret_cast<TestCond>(A4TestCOBOLCondFunc); test && xfd->x_n_conditions > 0 && xfd->x_condition) {
    for (int n = 1; n <= xfd->x_n_conditions; ++n) {
      // The callback sets the condition's bit 0 itself; the result says the same.
      if (test(xfd, n, copy.data())) xfd->x_condition[n - 1].c_result |= 1;
      else xfd->x_condition[n - 1].c_result &= static_cast<std::uint8_t>(~1u);
    }
  }
  for (int i = 0; i < xfd->x_n_fields && xfd->x_fdesc; ++i) {
    const XfdField &f = xfd->x_fdesc[i];
    const int cond = f.f_condition;
    if (cond > 0 && cond <= xfd->x_n_conditions && xfd->x_condition && !(xfd->x_condition[cond - 1].c_result & 1))
      continue;
    if (f.f_offset < 0 || f.f_offset >= length) continue;
    long size = static_cast<long>(f.f_item.a_size);
    if (size <= 0) continue;
    if (f.f_offset + size > length) size = length - f.f_offset;
    if (is_text_type(f.f_item.a_type)) map_intl_char(destination + f.f_offset, src + f.f_offset, static_cast<int>(size), table);
    else std::memcpy(destination + f.f_offset, src + f.f_offset, static_cast<size_t>(size));
  }
  return length;
}

}  // extern "C"
