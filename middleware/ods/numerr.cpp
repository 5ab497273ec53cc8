// The XFD library's report of non-numeric data does nothing in the driver:
// such fields follow the column's numeric-error rules. Kept apart from the
// library's header so that the routine stays hidden in ODS4.so.
struct OperandRecord;

extern "C" void Anum_err(struct OperandRecord *) {}
