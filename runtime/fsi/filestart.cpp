// The start and stop of the file layer: the file limits, the process
// tables, the start of the file systems, the busy-file question and the
// local print routine handed to the indexed-file library; the rollback,
// the counted sync and the change routine of the file layer's settings.
#include "runtime/fsi/filestart.h"

#include "runtime/fsi/stmt/filedesc.h"

#include <stdlib.h>
#include <string.h>

#include "cobexec/fsi.h"
#include "cobexec/runtime.h"
#include "keldra/k5.h"
#include "kelmo/alloc.h"
#include "kelmo/astring.h"
#include "kelmo/config.h"
#include "kelmo/errout.h"
#include "kelmo/filelimits.h"
#include "kelmo/message.h"
#include "kelmo/statusw.h"
#include "runtime/fsi/busyfile.h"
#include "runtime/fsi/fsys/fstable.h"
#include "runtime/internal/filestmt.h"
#include "runtime/internal/options.h"
#include "runtime/internal/services.h"
#include "runtime/lib/localprint.h"

// These four tables live from Ainit_files to Ashutdown_files and are null outside that time;
// Arollback and Ashutdown_files test for null before they index.
void **Amisc_file_stuff = nullptr;
unsigned char *Atransaction_info = nullptr;
void **Akeymap = nullptr;
char **Aopen_filenames = nullptr;

int Afiles_initialized = 0;
int Afile_io_processes_messages = 0;
int Aicobol_file_semantics = 0;
// Both switches start at 1, the same value ASetFileVariables gives them when the setting has no
// value.
int Aecn1961 = 1;
int Aecn2667 = 1;
int Aflush_count = 0;
int Aupdate_count = 0;
// Non-zero makes the next Aidx_sync ignore the count; that call clears it.
int Async_pending = 0;

namespace {

// Set before the work starts and not reset by the shutdown, so a later Ainit_files does not
// rebuild the tables.
bool g_entered = false;  // a second call does nothing
bool g_started = false;  // the file systems started

void *table(size_t element, const char *description) {
  void *p = Amalloc(static_cast<unsigned>(element * static_cast<size_t>(f_maxfiles)), 0, __FILE__,
                    __LINE__, description, nullptr);
  if (!p) Amem_failure();
  return p;
}

// A plug-in, ActiveX or embedded-configuration run replaces whatever was configured. Otherwise
// each limit is judged alone, and only a value below 1 takes its default.
void set_limits() {
  if (*Aui_w_plugin() || *Aui_w_activex() || Aoptions.embedded_config) {
    f_maxfiles = 255;
    f_maxlocks = 512;
    f_locks_per_file = 256;
    return;
  }
  if (f_maxfiles < 1) f_maxfiles = 32;
  if (f_maxlocks < 1) f_maxlocks = 32;
  if (f_locks_per_file < 1) f_locks_per_file = 10;
}

}  // namespace

int Afiles_started(void) { return g_started ? 1 : 0; }

void Ainit_files(void) {
  if (g_entered) return;
  g_entered = true;
  k5_register_query_retry(Abusy_file_retry);
  // Must come before the tables, as table() multiplies the element size by f_maxfiles.
  set_limits();
  Amisc_file_stuff = static_cast<void **>(table(sizeof(void *), "misc file stuff"));
  Atransaction_info = static_cast<unsigned char *>(table(1, "transaction info"));
  Akeymap = static_cast<void **>(table(sizeof(void *), "keymap"));
  Aopen_filenames = static_cast<char **>(table(sizeof(char *), "open filenames"));
  // i_init runs only if FSI_r_init succeeded. The started flag is set after both, so
  // Afiles_started stays 0 while the start is under way.
  if (FSI_r_init() && i_init()) {
    Afiles_initialized = 1;
    g_started = true;
    AKeldraRegisterProcedure("Alocalprint", reinterpret_cast<void *>(&Alocalprint));
    AKeldraRegisterProcedure(nullptr, nullptr);
    return;
  }
  // Lack of memory has its own ending, ahead of the general message.
  if (*Astdlib_f_errno() == fsi::kNoMemory) Amem_failure();
  // The file system's own reason (a configuration it cannot read, say)
  // comes first: the message alone does not tell what to mend.
  const char *why = *Astdlib_f_errmsg();
  if (why && *why) eprintf("%s\n", why);
  eprintf("%s", message_get(811, 0, "Unable to start file system\n"));
  os_stop(255);
}

void Ashutdown_files(void) {
  (void)Aclose_files_left_open();
  if (!Amisc_file_stuff) return;
  // Relies on f_maxfiles being unchanged since the tables were allocated; a larger value would run
  // past their end.
  for (int i = 0; i < f_maxfiles; ++i) {
    Afree(Amisc_file_stuff[i], __FILE__, __LINE__, nullptr);
    Afree(Akeymap[i], __FILE__, __LINE__, nullptr);
    if (Aopen_filenames[i]) {
      // The warning needs the trace, but the name is freed either way.
      if (f_trace) eprintf("Warning: file %s was not closed prior to exit\n", Aopen_filenames[i]);
      Afree(Aopen_filenames[i], __FILE__, __LINE__, nullptr);
    }
  }
  Afree(Amisc_file_stuff, __FILE__, __LINE__, nullptr);
  Afree(Atransaction_info, __FILE__, __LINE__, nullptr);
  Afree(Akeymap, __FILE__, __LINE__, nullptr);
  Afree(Aopen_filenames, __FILE__, __LINE__, nullptr);
  // Null pointers make a second shutdown stop at the test above and let a late Arollback leave the
  // marks alone.
  Amisc_file_stuff = nullptr;
  Atransaction_info = nullptr;
  Akeymap = nullptr;
  Aopen_filenames = nullptr;
}

// After the file systems roll back, each slot with bit 0 also gets bit 1: 1 becomes 3, 3 stays 3
// and 0 stays 0. Before the tables exist only the file systems' rollback runs.
void Arollback(void) {
  i_rollback(0);
  if (!Atransaction_info) return;
  for (int i = 0; i < f_maxfiles; ++i)
    if (Atransaction_info[i] & 1) Atransaction_info[i] |= 2;
}

// An unforced call counts one update and returns until the limit is met. With a limit of 3 the
// third call syncs and the count starts again from 0. A limit of 0 turns the counting trigger off,
// but a pending sync still goes through.
void Aidx_sync(int force) {
  if (!force) {
    ++Aupdate_count;
    if (!((Aflush_count != 0 && Aupdate_count >= Aflush_count) || Async_pending)) return;
  }
  // A forced call with no update counted skips i_sync, yet still clears the pending flag.
  if (Aupdate_count > 0) i_sync(ACGetValueShort("FLUSH_ALL", 0));
  Aupdate_count = 0;
  Async_pending = 0;
}

// A null value handle means the setting has no value, and number is then ignored. Names not
// matched here go on to the status settings, with null text when there is no value. The result is
// null in each case.
void *ASetFileVariables(const char *name, AHandle value, long number, int report) {
  if (!name) return nullptr;
  const int v = value ? static_cast<int>(number) : 0;
  if (strcmp(name, "FILE_IO_PROCESSES_MESSAGES") == 0) Afile_io_processes_messages = v;
  else if (strcmp(name, "ICOBOL_FILE_SEMANTICS") == 0) Aicobol_file_semantics = v;
  else if (strcmp(name, "FLUSH_COUNT") == 0) Aflush_count = v;
  else if (strcmp(name, "ECN_1961") == 0) Aecn1961 = value ? v : 1;
  else if (strcmp(name, "ECN_2667") == 0) Aecn2667 = value ? (v != 0) : 1;
  else cobexec::files::status_setting_changed(name, value ? AStringGet(value) : nullptr, report);
  return nullptr;
}
