// The node-kind tables of the engine, the function names and the ODBC
// type names, all generated from or checked against one list each.
#include "middleware/engine/internal/znodes.h"

#include <cstring>

const char *const ZNMDA[ZN_NKINDS] = {
#define ZNODE(num, name, size, ni, nl, nk, attrs) #name,
#include "middleware/engine/znodes.def"
#undef ZNODE
};

const unsigned short ZSZDA[ZN_NKINDS] = {
#define ZNODE(num, name, size, ni, nl, nk, attrs) size,
#include "middleware/engine/znodes.def"
#undef ZNODE
};

const unsigned char ZNDDA[3 * ZN_NKINDS] = {
#define ZNODE(num, name, size, ni, nl, nk, attrs) ni, nl, nk,
#include "middleware/engine/znodes.def"
#undef ZNODE
};

const char *const ZNFDA[ZN_NKINDS] = {
#define ZNODE(num, name, size, ni, nl, nk, attrs) attrs,
#include "middleware/engine/znodes.def"
#undef ZNODE
};

// Every kind's attribute names cover its integers, two names per list and
// its children; the sizes are those of the 32-bit layout (4 bytes per
// integer, count and pointer).
#define ZNODE(num, name, size, ni, nl, nk, attrs)                                      \
  static_assert(sizeof(attrs) - 1 == 3 * ((ni) + 2 * (nl) + (nk)), #name " attributes"); \
  static_assert(num == 0 || num == 2 || (size) == 4 + 4 * ((ni) + 2 * (nl) + (nk)), #name " size");
#include "middleware/engine/znodes.def"
#undef ZNODE

void ZNOTABS(QMBCTX *ctx) {
  ctx->ntnames = ZNMDA;
  ctx->ntsizes = ZSZDA;
  ctx->ntdesc = ZNDDA;
  ctx->ntattrs = ZNFDA;
  ctx->ntcount = ZN_NKINDS;
}

const ZFNENT ZFNDA[44] = {
    {"ABS", 35},        {"ASCII", 7},     {"BITAND", 36},  {"BITOR", 37},
    {"BITXOR", 38},     {"CHAR", 8},      {"CHARACTER_LENGTH", 14},
    {"CHAR_LENGTH", 14}, {"CHR", 8},      {"CURDATE", 23}, {"CURTIME", 24},
    {"DATABASE", 28},   {"DAYNAME", 26},  {"DECODE", 6},   {"DUMP", 33},
    {"GREATEST", 10},   {"HOUR", 27},     {"IFNULL", 13},  {"INITCAP", 12},
    {"INSTR", 17},      {"LCASE", 15},    {"LEAST", 9},    {"LEFT", 18},
    {"LENGTH", 20},     {"LOCATE", 31},   {"LTRIM", 21},   {"NOW", 25},
    {"NVL", 13},        {"REPLACE", 39},  {"REVERSE", 40}, {"RIGHT", 19},
    {"ROUND", 11},      {"RTRIM", 22},    {"SQRT", 0},     {"SUBSTR", 5},
    {"SUBSTRING", 5},   {"TO_CHAR", 1},   {"TO_DATE", 2},  {"TO_NUMBER", 3},
    {"TRANSLATE", 4},   {"TRUNC", 32},    {"TRUNCATE", 32}, {"UCASE", 16},
    {"USER", 29},
};

const ZSQENT ZSQDA[15] = {
    {"SQL_BIGINT", 19, 0, 2},  {"SQL_BIT", 1, 0, 0},       {"SQL_CHAR", 0, 0, 1},
    {"SQL_DATE", 0, 4, 12},    {"SQL_DECIMAL", 15, 6, 2},  {"SQL_DOUBLE", 16, 6, 2},
    {"SQL_FLOAT", 16, 6, 2},   {"SQL_INTEGER", 10, 0, 0},  {"SQL_NUMERIC", 15, 6, 2},
    {"SQL_REAL", 8, 6, 2},     {"SQL_SMALLINT", 5, 0, 0},  {"SQL_TIME", 0, 3, 12},
    {"SQL_TIMESTAMP", 0, 7, 12}, {"SQL_TINYINT", 3, 0, 0}, {"SQL_VARCHAR", 0, 0, 1},
};

namespace {
bool same(const char *name, const char *text, int len) {
  // The first byte first: most names differ there, and strlen is skipped.
  return (len == 0 || name[0] == text[0]) && static_cast<int>(std::strlen(name)) == len &&
         std::memcmp(name, text, static_cast<std::size_t>(len)) == 0;
}
}  // namespace

int ZFNCODE(const char *name, int len) {
  for (const ZFNENT &f : ZFNDA)
    if (same(f.name, name, len)) return f.code;
  return -1;
}

int ZSQPACK(const char *name, int len) {
  for (const ZSQENT &s : ZSQDA)
    if (same(s.name, name, len)) return s.pre | s.sca << 8 | s.dty << 16;
  return -1;
}
