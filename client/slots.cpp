// The client's OS-file slots as one table in the record's order. Slot
// error policy: each slot answers what the local call it replaces would
// (-1, 0 or null with errno and the error words set); slot 22 stays empty,
// 29 and 30 make no request.
#include "client/internal/slots.h"

#include "client/internal/remfile.h"

namespace remclnt {
namespace {

const FileOps kClientSlots = {
    .use_count = 0,
    .flags = 0,
    .is_remote = rf_is_remote,
    .open = rf_open,
    .read = rf_read,
    .write = rf_write,
    .size = rf_size,
    .seek = rf_seek,
    .seek_large = rf_seek_large,
    .lock = rf_lock,
    .close = rf_close,
    .fopen = rf_fopen,
    .fclose = rf_fclose,
    .fwrite = rf_fwrite,
    .fread = rf_fread,
    .fseek = rf_fseek,
    .ftell = rf_ftell,
    .fflush = rf_fflush,
    .fdopen = rf_fdopen,
    .fgets = rf_fgets,
    .ftruncate = rf_ftruncate,
    .fcontrol = rf_fcontrol,
    .fprintf = rf_fprintf,
    .freopen = rf_freopen,
    .reserved = nullptr,
    .isatty = rf_isatty,
    .unlink = rf_unlink,
    .fileinfo = rf_fileinfo,
    .opendir = rf_opendir,
    .readdir = rf_readdir,
    .closedir = rf_closedir,
    .error_output_redirected = rf_error_output_redirected,
    .configuration_loaded = rf_configuration_loaded,
    .remove_or_makedir = rf_remove_or_makedir,
    .ping = rf_ping,
    .localize = rf_localize,
};

}  // namespace

void install_file_slots(FileOps *ops) {
  void *reserved = ops->reserved;
  const int count = ops->use_count;
  const unsigned int flags = ops->flags;
  *ops = kClientSlots;
  ops->reserved = reserved;
  ops->use_count = count;
  ops->flags = flags;
}

void empty_file_slots(FileOps *ops) {
  void *reserved = ops->reserved;
  const int count = ops->use_count;
  *ops = FileOps{};
  ops->reserved = reserved;
  ops->use_count = count;
}

}  // namespace remclnt
