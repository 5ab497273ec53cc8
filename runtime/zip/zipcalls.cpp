// C$ZIP and C$UNZIP: the library routines over the zip front end; the
// result goes to RETURN-CODE.
#include "runtime/zip/zipcalls.h"

#include <memory>
#include <new>

#include "kelmo/statusw.h"
#include "runtime/internal/libcall.h"
#include "runtime/zip/zipfront.h"

using namespace cobexec::zip;

namespace {

// Both entry points read their arguments into one Texts on the stack, run the zip front end on it
// and store the outcome through Astdlib_return_code. They return 0 even when the archive work
// failed, so that stored code is the only sign of failure.
constexpr int kTextSize = 512;

struct Texts {
  long mode = 0;
  char archive[kTextSize] = "", path[kTextSize] = "", password[kTextSize] = "";
  // The password only when exactly four arguments came, and not all spaces.
  const char *pass() const { return password[0] ? password : nullptr; }
};

// Argument 0 is the mode, 1 the archive, 2 the source path or target directory; a fifth argument
// or more makes the password be left out.
void read_args(const char *name, int argc, ArgumentDescriptor *args, Texts &t) {
  if (argc < 3) Abad_param(name);
  t.mode = Ac_int_param(name, &args[0]);
  Ac_full_str_param(name, &args[1], t.archive, kTextSize);
  Ac_full_str_param(name, &args[2], t.path, kTextSize);
  if (argc == 4) Ac_full_str_param(name, &args[3], t.password, kTextSize);
}

int make_archive(const Texts &t) {
  if (t.mode != 1 && t.mode != 2) return kBadMode;
  std::unique_ptr<char *[]> files(new (std::nothrow) char *[kTableSize]);
  std::unique_ptr<char *[]> names(new (std::nothrow) char *[kTableSize]);
  if (!files || !names) return kNoMemory;
  const int count = zip_prepare_source_files(static_cast<int>(t.mode), t.path, files.get(), names.get(), kTableSize);
  if (count <= 0) {
    // A negative count does not tell how many entries were filled, so the cleanup gets the full
    // capacity and stops at the first null.
    if (count < 0) zip_clean_sources(files.get(), names.get(), kTableSize);
    return count;
  }
  const int r = zip_compress(files.get(), count, names.get(), count, t.archive, -1, t.pass(), 1);
  // The unique_ptrs release only the two arrays; the strings they point to must be freed here,
  // after zip_compress has used them.
  zip_clean_sources(files.get(), names.get(), count);
  return r;
}

}  // namespace

int c_zip(const char *name, int argc, ArgumentDescriptor *args, int) {
  Texts t;
  read_args(name, argc, args, t);
  *Astdlib_return_code() = make_archive(t);
  return 0;
}

int c_unzip(const char *name, int argc, ArgumentDescriptor *args, int) {
  Texts t;
  read_args(name, argc, args, t);
  long r = kBadMode;
  // Mode 2 extracts without the entries' directories; any mode but 1 and 2 leaves kBadMode in r.
  if (t.mode == 1 || t.mode == 2) r = zip_uncompress(t.archive, t.pass(), t.path, t.mode == 2);
  *Astdlib_return_code() = r;
  return 0;
}
