// The XDD readers' side of the COBOL value conversion: releasing the values
// that ConvertValue makes.
#include "vexel/vxcbxdd.h"

#include "internal/vxlocal.h"
#include "vexel/vxdbval.h"

extern "C" VX_API void *vxxmlPutConvertedValue(void *value) { return _vxdb_free(value); }
