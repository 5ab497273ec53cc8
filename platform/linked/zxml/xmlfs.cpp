// The "XML" file system's dispatch table. The start and end slots succeed
// with nothing to do; the file operations are not built yet and fail with
// the support library's file error word set, so the file layer reports them
// like any unsupported operation.
#include "zxml/xmlfs.h"

#include <string.h>

#include "kelmo/statusw.h"

namespace {

// One helper serves all the failing slots because the failure value of each is the zero of its
// return type: int and long slots give 0, and the slots that hand out a pointer give null. Both
// error words are written before returning, so a caller that looks at the file error after the
// zero finds this call's reason and not one left by an earlier operation.
template <typename T>
T unsupported() {
  *Astdlib_f_errno() = ZXML_E_NO_SUPPORT;
  *Astdlib_f_int_errno() = 0;
  // Value initialisation makes the zero for any scalar type, so unsupported<void *>() is a null
  // pointer and unsupported<long>() is 0L.
  return T{};
}

// Interface version 0: the file system takes no part in transactions, so
// its failing transaction slots never fail a BEGIN or COMMIT of the others.
int x_init(int, int32_t *inner_version) {
  // The out parameter may be null, in which case only the success result is given.
  if (inner_version) *inner_version = 0;
  return 1;
}
void x_exit(void) {}
// Returns nothing and leaves the error words alone, so a caller can't tell it from a sync that had
// nothing to write.
void x_sync(int32_t) {}
void x_version(char *product, char *file_version, char *interface_version, int32_t, int64_t *) {
  // Each buffer is optional and gets just a terminator, so one byte of room is enough. The two
  // trailing arguments are ignored and whatever the last one points to stays as the caller set it.
  if (product) product[0] = '\0';
  if (file_version) file_version[0] = '\0';
  if (interface_version) interface_version[0] = '\0';
}
// The caller's buffer is left untouched, so it keeps the bytes it had before the call.
void x_abilities(unsigned char *) {}
// Takes no routines yet; the closing call keeps the file system (0).
int x_register_procedure(const char *, void *) { return 0; }
void x_init_cfg(void) {}
int x_r_init(void) { return 1; }
void x_r_exit(void) {}

// From here to x_trigger_dictionary no argument is looked at, so null names, handles and records
// are accepted and give the same failure. The parameter lists still matter: the table below takes
// these functions without casts, so each must match the type of its slot exactly or the build
// stops.
int x_make(const char *, const char *, const char *, const char *, const char *, const char *) { return unsupported<int>(); }
void *x_open(const char *, int32_t, const char *) { return unsupported<void *>(); }
// Closing fails as well. No open in this table gives out a handle, so there is none that would
// need releasing.
int x_close(void *) { return unsupported<int>(); }
int x_read(void *, char *, int) { return unsupported<int>(); }
int x_next(void *, char *) { return unsupported<int>(); }
int x_previous(void *, char *) { return unsupported<int>(); }
int x_start(void *, char *, int, int, int) { return unsupported<int>(); }
int x_write(void *, char *, int) { return unsupported<int>(); }
int x_rewrite(void *, char *, int) { return unsupported<int>(); }
int x_remove_record(void *, char *) { return unsupported<int>(); }
int x_unlock(void *) { return unsupported<int>(); }
int x_info(void *, int32_t, char *) { return unsupported<int>(); }
int x_remove(const char *) { return unsupported<int>(); }
int x_rename(const char *, const char *) { return unsupported<int>(); }
int x_execute(const char *, const char *) { return unsupported<int>(); }
int x_copy(const char *, const char *) { return unsupported<int>(); }
int x_begin(void) { return unsupported<int>(); }
int x_commit(int32_t) { return unsupported<int>(); }
int x_rollback(int32_t) { return unsupported<int>(); }
int x_recover(void) { return unsupported<int>(); }
int x_r_make(const char *, void *, void *) { return unsupported<int>(); }
void *x_r_open(const char *, int32_t, int32_t, int32_t, void *) { return unsupported<void *>(); }
int x_r_unlock(void *) { return unsupported<int>(); }
int x_r_close(void *) { return unsupported<int>(); }
int x_r_read(void *, char *, long) { return unsupported<int>(); }
int x_r_next(void *, char *) { return unsupported<int>(); }
int x_r_previous(void *, char *) { return unsupported<int>(); }
int x_r_start(void *, long, int) { return unsupported<int>(); }
int x_r_write(void *, char *, int, long) { return unsupported<int>(); }
int x_r_delete(void *, long) { return unsupported<int>(); }
int x_r_rewrite(void *, char *, int, long) { return unsupported<int>(); }
int x_r_remove(const char *) { return unsupported<int>(); }
int x_r_rename(const char *, const char *) { return unsupported<int>(); }
int x_r_copy(const char *, const char *) { return unsupported<int>(); }
int x_r_info(void *, int32_t, void *, long) { return unsupported<int>(); }
int x_s_make(const char *, void *) { return unsupported<int>(); }
void *x_s_open(const char *, int32_t, int32_t, int32_t, int32_t, int32_t, int64_t, int32_t) { return unsupported<void *>(); }
int x_s_close(void *, int) { return unsupported<int>(); }
int x_s_read(void *, char *) { return unsupported<int>(); }
int x_s_write(void *, char *, int, int) { return unsupported<int>(); }
int x_s_rewrite(void *, char *, int) { return unsupported<int>(); }
int x_s_remove(const char *) { return unsupported<int>(); }
int x_s_rename(const char *, const char *) { return unsupported<int>(); }
int x_s_copy(const char *, const char *) { return unsupported<int>(); }
// The one slot with a long result. The zero is the same failure value as in the int slots, with
// the reason in the file error word.
long x_s_seek(void *, long, int) { return unsupported<long>(); }
int x_s_info(void *, int32_t, void *, long) { return unsupported<int>(); }
void *x_trigger_dictionary(void *) { return unsupported<void *>(); }

}  // namespace

extern "C" {

// Designated initialisers must follow the order in which the struct declares its members, so a new
// slot has to be added at the matching place here. A member left out would still compile and
// become a null pointer, which the size check below can't see; the test that walks the slots
// catches it.
const ZxmlDispatch xml_dispatch = {
    .init = x_init,
    .exit = x_exit,
    .make = x_make,
    .open = x_open,
    .close = x_close,
    .read = x_read,
    .next = x_next,
    .previous = x_previous,
    .start = x_start,
    .write = x_write,
    .rewrite = x_rewrite,
    .remove_record = x_remove_record,
    .unlock = x_unlock,
    .info = x_info,
    .sync = x_sync,
    .remove = x_remove,
    .rename = x_rename,
    .version = x_version,
    .abilities = x_abilities,
    .execute = x_execute,
    .copy = x_copy,
    .begin = x_begin,
    .commit = x_commit,
    .rollback = x_rollback,
    .recover = x_recover,
    .register_procedure = x_register_procedure,
    .init_cfg = x_init_cfg,
    .r_init = x_r_init,
    .r_exit = x_r_exit,
    .r_make = x_r_make,
    .r_open = x_r_open,
    .r_unlock = x_r_unlock,
    .r_close = x_r_close,
    .r_read = x_r_read,
    .r_next = x_r_next,
    .r_previous = x_r_previous,
    .r_start = x_r_start,
    .r_write = x_r_write,
    .r_delete = x_r_delete,
    .r_rewrite = x_r_rewrite,
    .r_remove = x_r_remove,
    .r_rename = x_r_rename,
    .r_copy = x_r_copy,
    .r_info = x_r_info,
    .s_make = x_s_make,
    .s_open = x_s_open,
    .s_close = x_s_close,
    .s_read = x_s_read,
    .s_write = x_s_write,
    .s_rewrite = x_s_rewrite,
    .s_remove = x_s_remove,
    .s_rename = x_s_rename,
    .s_copy = x_s_copy,
    .s_seek = x_s_seek,
    .s_info = x_s_info,
    .trigger_dictionary = x_trigger_dictionary,};

// Ties the slot count to the struct: with 8-byte pointers, 56 slots must take exactly 448 bytes.
// Adding a member without raising the constant stops the build. Code that copies the table into a
// plain array of pointers, as the test does, depends on this equality.
static_assert(sizeof(ZxmlDispatch) == ZXML_DISPATCH_SLOTS * sizeof(void *), "one pointer per slot");

}  // extern "C"
