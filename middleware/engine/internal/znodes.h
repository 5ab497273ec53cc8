// The node kinds of the engine's trees and the tables that describe them
// to the runtime library's node routines.
#ifndef ZLR4_ZNODES_H
#define ZLR4_ZNODES_H

#include "qm/qctx.h"

enum ZNKIND {
#define ZNODE(num, name, size, ni, nl, nk, attrs) ZN_##name = num,
#include "middleware/engine/znodes.def"
#undef ZNODE
  ZN_NKINDS
};
static_assert(ZN_NKINDS == 102, "the engine has 102 node kinds");

// Kind tables, indexed by kind: names, sizes, three descriptor bytes per
// kind (integer attributes, child lists, single children), attribute
// names run together.
extern const char *const ZNMDA[ZN_NKINDS];
extern const unsigned short ZSZDA[ZN_NKINDS];
extern const unsigned char ZNDDA[3 * ZN_NKINDS];
extern const char *const ZNFDA[ZN_NKINDS];

// Points the library context's node-type tables at the engine's.
void ZNOTABS(QMBCTX *ctx);

// Function names and their codes, in alphabetical order.
struct ZFNENT {
  const char *name;
  int code;
};
extern const ZFNENT ZFNDA[44];
// The code of an upper-case function name, -1 when it names none.
int ZFNCODE(const char *name, int len);

// ODBC type names for CONVERT: precision, scale and data-type code.
struct ZSQENT {
  const char *name;
  int pre, sca, dty;
};
extern const ZSQENT ZSQDA[15];
// The packed value (precision bits 0-7, scale 8-15, type 16-23) of an
// upper-case ODBC type name; -1 when it names none.
int ZSQPACK(const char *name, int len);

// Built-in function codes the parser and normalisation make themselves.
enum {
  ZFN_TO_CHAR = 1,
  ZFN_DECODE = 6,
  ZFN_INSTR = 17,
  ZFN_NOW = 25,
  ZFN_CONVERT = 30,
  ZFN_CASE = 34,
};

#endif
