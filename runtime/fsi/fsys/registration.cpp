// The procedure-registration list: the relational support routines, the
// support library's tracing and file routines, the interpreter's numeric
// conversions, the message box and the indexed entry points, so that a file
// system can call back into the runtime without linking it.
#include "runtime/fsi/fsys/registration.h"

#include "cobexec/fsi.h"
#include "kelmo/errout.h"
#include "kelmo/osfile.h"
#include "runtime/convert/convert.h"
#include "runtime/convert/digits.h"
#include "runtime/fsi/4gl/a4support.h"
#include "runtime/internal/move.h"

namespace fsi {

#define FSI_PROCEDURE(name) {#name, reinterpret_cast<void *>(&name)}

const Procedure kProcedures[kProcedureCount] = {
    FSI_PROCEDURE(ATrace),
    FSI_PROCEDURE(A4DBFromPath),
    FSI_PROCEDURE(A4FlattenName),
    FSI_PROCEDURE(A4XFDFree),
    FSI_PROCEDURE(A4ParseXFD),
    FSI_PROCEDURE(A4MatchFDInfotoXFD),
    FSI_PROCEDURE(A4FreeTable),
    FSI_PROCEDURE(A4MatchDBColstoXFD),
    FSI_PROCEDURE(A4TestCOBOLCond),
    FSI_PROCEDURE(A4ConvertDateTime),
    FSI_PROCEDURE(A4TestData),
    FSI_PROCEDURE(A4TestDatap),
    FSI_PROCEDURE(A4CheckExtraWhere),
    FSI_PROCEDURE(A4ParseErrorFile),
    FSI_PROCEDURE(A4DefineSuffixes),
    FSI_PROCEDURE(A4RemoveSuffix),
    FSI_PROCEDURE(A4FillWhereMagic),
    FSI_PROCEDURE(A4MatchDBKeystoXFD),
    FSI_PROCEDURE(A4FindColumn),
    FSI_PROCEDURE(A4make_sql_name),
    FSI_PROCEDURE(A4fill_nines),
    FSI_PROCEDURE(A4build_key),
    FSI_PROCEDURE(A4free_string),
    FSI_PROCEDURE(A4TransactionTrace),
    FSI_PROCEDURE(A4CurTrace),
    FSI_PROCEDURE(Aconvert),
    FSI_PROCEDURE(AconvertData),
    FSI_PROCEDURE(cvt_8_decimal),
    FSI_PROCEDURE(f_rename),
    FSI_PROCEDURE(f_remove),
    FSI_PROCEDURE(f_copy),
    FSI_PROCEDURE(w_message_box),
    FSI_PROCEDURE(i_open),
    FSI_PROCEDURE(i_close),
    FSI_PROCEDURE(i_info),
    FSI_PROCEDURE(i_write),
    FSI_PROCEDURE(i_start),
    FSI_PROCEDURE(i_next),
    FSI_PROCEDURE(i_read),
    FSI_PROCEDURE(i_delete),
};

#undef FSI_PROCEDURE

}  // namespace fsi
