// The "KELDR" file system's table: the indexed-file library's routines in
// slot order. Slots 25 (it takes no registration) and 55 (no dictionaries)
// stay empty. Error policy: every slot is the library's routine, so its
// failures are the library's (0 or null with the file error words set).
#include "cobexec/fsi.h"
#include "keldra/k5.h"
#include "keldra/relseq.h"

namespace {

// The library's end takes a status that it ignores; the slot takes none.
void k5_exit_slot(void) { k5_exit(0); }

// The library's sixth make argument is its collating table, which it reads
// only where it is given as such: a text passes through unchanged.
int k5_make_slot(const char *name, const char *comment, const char *physical, const char *logical,
                 const char *keys, const char *transaction) {
  return k5_make(name, comment, physical, logical, keys,
                 reinterpret_cast<const unsigned char *>(transaction));
}

}  // namespace

extern "C" {

const FileSystemOps k5_dispatch = {
    .init = k5_init_vers,
    .exit = k5_exit_slot,
    .make = k5_make_slot,
    .open = k5_open,
    .close = k5_close,
    .read = k5_read,
    .next = k5_next,
    .previous = k5_previous,
    .start = k5_start,
    .write = k5_write,
    .rewrite = k5_rewrite,
    .remove_record = k5_delete,
    .unlock = k5_unlock,
    .info = k5_info,
    .sync = k5_sync,
    .remove = k5_remove,
    .rename = k5_rename,
    .version = k5_version,
    .abilities = k5_abilities,
    .execute = k5_execute,
    .copy = k5_copy,
    .begin = k5_begin,
    .commit = k5_commit,
    .rollback = k5_rollback,
    .recover = k5_recover,
    .register_procedure = nullptr,
    .init_cfg = k5_init_cfg,
    .r_init = Ar_init,
    .r_exit = Ar_exit,
    .r_make = Ar_make,
    .r_open = Ar_open,
    .r_unlock = Ar_unlock,
    .r_close = Ar_close,
    .r_read = Ar_read,
    .r_next = Ar_next,
    .r_previous = Ar_previous,
    .r_start = Ar_start,
    .r_write = Ar_write,
    .r_delete = Ar_delete,
    .r_rewrite = Ar_rewrite,
    .r_remove = Ar_remove,
    .r_rename = Ar_rename,
    .r_copy = Ar_copy,
    .r_info = Ar_info,
    .s_make = As_make,
    .s_open = As_open,
    .s_close = As_close,
    .s_read = As_read,
    .s_write = As_write,
    .s_rewrite = As_rewrite,
    .s_remove = As_remove,
    .s_rename = As_rename,
    .s_copy = As_copy,
    .s_seek = As_seek,
    .s_info = As_info,
    .trigger_dictionary = nullptr,
};

}  // extern "C"

static_assert(sizeof(FileSystemOps) == FSI_SLOTS * sizeof(void *), "one pointer per slot");
static_assert(sizeof(FileTableEntry) == sizeof(void *) + 8, "table, name, flag and filler");
