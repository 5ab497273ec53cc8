// The file and directory routines: copy, delete, rename and describe
// files, find a file along FILE_PREFIX, make, remove and change
// directories, list a directory, enumerate the file systems and load
// resource files. A "@[DISPLAY]:" name is the display host's while one is
// attached; otherwise the routine works locally.
#include <errno.h>
#include <string.h>
#include <strings.h>
#include <unistd.h>

#include <set>
#include <string>

#include "cobexec/fsi.h"
#include "kelmo/config.h"
#include "kelmo/dirlist.h"
#include "kelmo/fileops.h"
#include "kelmo/fullname.h"
#include "kelmo/ldesc.h"
#include "kelmo/statusw.h"
#include "runtime/fsi/stmt/filename.h"
#include "runtime/lib/displayhost.h"
#include "runtime/lib/routines.h"
#include "zakterm/thinclient.h"
#include "zakterm/thinctl.h"

namespace {

constexpr char kDisplayPrefix[] = "@[DISPLAY]:";
// sizeof counts the terminating null, hence the minus 1: the prefix is 11 characters long.
constexpr size_t kPrefixLength = sizeof kDisplayPrefix - 1;

// The match is case-sensitive and only at the start of the name.
bool has_prefix(const char *name) { return strncmp(name, kDisplayPrefix, kPrefixLength) == 0; }
const char *strip(const char *name) { return has_prefix(name) ? name + kPrefixLength : name; }
// Both conditions count. With no display host attached, "@[DISPLAY]:a.txt" is not a host name, and
// a caller that wants to work locally has to strip the prefix itself.
bool on_host(const char *name) { return has_prefix(name) && Adisplay_host(); }

// The file name of an argument, at most limit bytes.
std::string file_name(const char *routine, ArgumentDescriptor *arg, int limit) {
  // The extra byte leaves room for the terminator after limit characters. The buffer starts as
  // nulls and is then cut at the first null, so the string's size is that of the name and not of
  // the buffer.
  std::string buffer(static_cast<size_t>(limit) + 1, '\0');
  c_filename_param(routine, arg, buffer.data(), limit + 1);
  buffer.resize(strlen(buffer.c_str()));
  return buffer;
}

// The first letter of the kind argument, 0 without one.
char kind_letter(const char *routine, int argc, int index, ArgumentDescriptor *args) {
  // Returning 0 before touching args[index] lets callers pass an index beyond the arguments given;
  // 0 matches no case and selects their default.
  if (argc <= index) return 0;
  char text[8];
  Ac_str_param(routine, &args[index], text, sizeof text);
  // Lower case ASCII letters are folded, so 'i' (105) becomes 'I' (73) and selects the same case.
  return static_cast<char>(text[0] >= 'a' && text[0] <= 'z' ? text[0] - 32 : text[0]);
}

// Stores the high byte first whatever the machine's byte order: 2 becomes 00 00 00 02.
void put_be32(unsigned char *p, uint32_t v) {
  p[0] = static_cast<unsigned char>(v >> 24);
  p[1] = static_cast<unsigned char>(v >> 16);
  p[2] = static_cast<unsigned char>(v >> 8);
  p[3] = static_cast<unsigned char>(v);
}

// A 4-byte big-endian binary status argument.
void check_status_arg(const char *routine, const ArgumentDescriptor &a) {
  // Type, size and address are all checked because put_be32 later writes four bytes there with no
  // check of its own.
  if (a.a_type != BinaryUnsigned || a.a_size != 4 || !a.a_address) Abad_param(routine);
}

// Fills the whole field without a terminator. A 6-character text in a 10-byte field gets four
// spaces; a text longer than the field is cut. An empty text blanks the field.
void fill_text(const ArgumentDescriptor &a, const char *text) {
  if (!a.a_address || a.a_size <= 0) return;
  const size_t room = static_cast<size_t>(a.a_size);
  const size_t n = strnlen(text, room);
  memcpy(a.a_address, text, n);
  memset(a.a_address + n, ' ', room - n);
}

// The return code of a failed copy: 2 for a remote source the file layer
// could not reach (file error 19).
long copy_failure(const char *source) {
  return IsRemoteFilename(source) && *Astdlib_f_errno() == 19 ? 2 : 1;
}

// Shared by C$COPY, which passes any_kind as true, and CBL_COPY_FILE, which passes false. The
// outcome goes into the return code; the function's own result stays 0 even when the copy fails.
int copy_files(const char *routine, int argc, ArgumentDescriptor *args, bool any_kind) {
  const std::string source = file_name(routine, &args[0], 1024);
  const std::string target = file_name(routine, &args[1], 1024);
  int64_t *rc = Astdlib_return_code();
  const bool source_on_host = on_host(source.c_str()), target_on_host = on_host(target.c_str());
  // One end on the display host is enough to hand over the copy. For "@[DISPLAY]:a.txt" to "b.txt"
  // the flags are true and false, and both names go out without the prefix.
  if (source_on_host || target_on_host) {
    // The kind argument has no counterpart in the display host call, so it is refused here and not
    // ignored.
    if (argc > 2) Abad_param(routine);
    *rc = Athinapp_c_copy(strip(source.c_str()), strip(target.c_str()), source_on_host, target_on_host, 0, 0) ? 0 : 1;
    return 0;
  }
  // C$COPY gets here with a prefixed name when no display host is attached, and then copies the
  // local file of that name. With any_kind false the names are used as given.
  const char *from = any_kind ? strip(source.c_str()) : source.c_str();
  const char *to = any_kind ? strip(target.c_str()) : target.c_str();
  os_prefetch_obj_invalidate(to);
  int ok;
  // A missing or unknown kind letter ends in the default, the same FSI_s_copy that any_kind false
  // uses.
  switch (any_kind ? kind_letter(routine, argc, 2, args) : 0) {
    case 'I': ok = i_copy(from, to); break;
    case 'R': ok = FSI_r_copy(from, to); break;
    case 'T': ok = os_copy(from, to, OS_COPY_TEXT); break;
    default: ok = FSI_s_copy(from, to); break;
  }
  *rc = ok ? 0 : copy_failure(from);
  return 0;
}

// Serves C$DELETE and CBL_DELETE_FILE. The latter admits just one argument, so kind_letter gives 0
// and its local deletes go through FSI_s_remove.
int delete_file(const char *routine, int argc, ArgumentDescriptor *args) {
  const std::string name = file_name(routine, &args[0], 1024);
  int64_t *rc = Astdlib_return_code();
  if (on_host(name.c_str())) {
    if (argc != 1) Abad_param(routine);
    *rc = Athinapp_c_del_file(strip(name.c_str()), 0) ? 0 : 1;
    return 0;
  }
  int ok;
  switch (kind_letter(routine, argc, 1, args)) {
    case 'I': ok = i_remove(name.c_str()); break;
    case 'R': ok = FSI_r_remove(name.c_str()); break;
    default: ok = FSI_s_remove(name.c_str()); break;
  }
  *rc = ok ? 0 : 1;
  return 0;
}

// The test of C$FILEINFO on one name: 0 found (record filled), 1 not
// found, 2 a remote name the remote access could not serve.
long file_info(const char *name, unsigned char *record) {
  // A remote name is passed on unchanged, while a local one goes through LocalizeFilename. Code 2
  // needs both file error 19 and an internal error of 100 or more; other remote failures count as
  // not found.
  if (IsRemoteFilename(name)) {
    if (os_fileinfo(name, record)) return 0;
    return *Astdlib_f_errno() == 19 && *Astdlib_f_int_errno() >= 100 ? 2 : 1;
  }
  return os_fileinfo(LocalizeFilename(name), record) ? 0 : 1;
}

// The C$FILESYS enumeration position.
int g_fs_position;
// The configuration sets C$RESOURCE loaded: only these can be released, so
// a wrong handle never frees the runtime's own configuration.
std::set<int> g_resource_sets;
// The last successful C$LIST-DIRECTORY open was made on the display host.
bool g_listing_on_host;

}  // namespace

int c_copy(const char *name, int argc, ArgumentDescriptor *args, int) {
  // The code after such a check relies on Abad_param not returning: it indexes args without
  // testing argc again.
  if (argc < 2 || argc > 3) Abad_param(name);
  return copy_files(name, argc, args, true);
}

int cbl_copy_file(const char *name, int argc, ArgumentDescriptor *args, int) {
  if (argc != 2) Abad_param(name);
  return copy_files(name, argc, args, false);
}

int c_delete(const char *name, int argc, ArgumentDescriptor *args, int) {
  if (argc < 1 || argc > 2) Abad_param(name);
  return delete_file(name, argc, args);
}

int cbl_delete_file(const char *name, int argc, ArgumentDescriptor *args, int) {
  if (argc != 1) Abad_param(name);
  return delete_file(name, argc, args);
}

int c_rename(const char *name, int argc, ArgumentDescriptor *args, int) {
  if (argc < 2 || argc > 4) Abad_param(name);
  // Checked before the names are read and the file is renamed, so that a bad status argument
  // leaves the file where it was.
  if (argc >= 3) check_status_arg(name, args[2]);
  const std::string from = file_name(name, &args[0], 1024);
  const std::string to = file_name(name, &args[1], 1024);
  int ok;
  // The kind is the fourth argument, so a program that gives one has to pass a status field too.
  switch (kind_letter(name, argc, 3, args)) {
    case 'I': ok = i_rename(from.c_str(), to.c_str()); break;
    case 'R': ok = FSI_r_rename(from.c_str(), to.c_str()); break;
    default: ok = FSI_s_rename(from.c_str(), to.c_str()); break;
  }
  // A rename reports through the status field alone: 0 on success, otherwise the file error
  // number. The return code is not set here, and without a third argument a failure is not
  // reported.
  if (argc >= 3) put_be32(args[2].a_address, ok ? 0u : static_cast<uint32_t>(*Astdlib_f_errno()));
  return 0;
}

int c_fileinfo(const char *name, int argc, ArgumentDescriptor *args, int) {
  // The record takes 16 bytes: the size in eight, the date in four and the time in four. A shorter
  // field would be overrun.
  if (argc < 2 || !args[1].a_address || args[1].a_size < 16) Abad_param(name);
  const std::string file = file_name(name, &args[0], 1024);
  int64_t *rc = Astdlib_return_code();
  // The display host's result becomes the return code as it is, unlike the copy and delete calls,
  // which reduce theirs to 0 or 1.
  if (on_host(file.c_str())) {
    *rc = Athinapp_c_fileinfo(strip(file.c_str()), args[1].a_address);
    return 0;
  }
  *rc = file_info(file.c_str(), args[1].a_address);
  return 0;
}

int c_fullname(const char *name, int argc, ArgumentDescriptor *args, int) {
  if (argc < 2 || argc > 3) Abad_param(name);
  if (argc == 3 && (!args[2].a_address || args[2].a_size < 16)) Abad_param(name);
  const std::string given = file_name(name, &args[0], 1024);
  int kind = 0;
  const std::string translated = cobexec::files::translate_name(given, &kind);
  const char *list = ACGetValueString("FILE_PREFIX", 0);
  // Stands in for the caller's record when that argument is absent, because file_info needs
  // somewhere to write 16 bytes.
  unsigned char own[16];
  unsigned char *record = argc == 3 ? args[2].a_address : own;
  int64_t *rc = Astdlib_return_code();
  char candidate[FORM_FULL_NAME_SIZE];
  const char *state = nullptr;
  // Stays 1, not found, if there is no candidate to test.
  long result = 1;
  // Tries one candidate per pass; first is 1 only for the opening call, and state carries the
  // position between calls. With FILE_PREFIX "/one:/two" and a file only in /two, the first pass
  // misses and the second fills args[1] and stops. After a full miss args[1] is untouched and the
  // return code is that of the last candidate.
  for (int first = 1; form_full_name(candidate, translated.c_str(), list ? list : "", first, &state); first = 0) {
    result = file_info(candidate, record);
    if (result == 0) {
      fill_text(args[1], candidate);
      break;
    }
  }
  *rc = result;
  return 0;
}

// Aremove_or_makedir does both jobs: a first argument of 0 makes the directory and 1, as in
// cbl_delete_dir, removes it.
int c_makedir(const char *name, int argc, ArgumentDescriptor *args, int) {
  if (argc < 1 || argc > 2) Abad_param(name);
  const std::string dir = file_name(name, &args[0], 1024);
  int64_t *rc = Astdlib_return_code();
  if (on_host(dir.c_str())) {
    *rc = Athinapp_c_mkdir(strip(dir.c_str()), 0) ? 0 : 1;
    return 0;
  }
  *rc = Aremove_or_makedir(0, strip(dir.c_str())) == 0 ? 0 : 1;
  return 0;
}

int cbl_delete_dir(const char *name, int argc, ArgumentDescriptor *args, int) {
  if (argc < 1 || argc > 2) Abad_param(name);
  const std::string dir = file_name(name, &args[0], 255);
  int64_t *rc = Astdlib_return_code();
  if (on_host(dir.c_str())) {
    *rc = Athinapp_c_rmdir(strip(dir.c_str()), 0) ? 0 : 1;
    return 0;
  }
  *rc = Aremove_or_makedir(1, dir.c_str()) == 0 ? 0 : 1;
  return 0;
}

int c_chdir(const char *name, int argc, ArgumentDescriptor *args, int) {
  if (argc < 1 || argc > 2) Abad_param(name);
  if (argc == 2) check_status_arg(name, args[1]);
  const std::string dir = file_name(name, &args[0], 255);
  // The first argument is output as well as input: an empty name is a question, and the answer
  // replaces the whole field, padded with spaces.
  if (on_host(dir.c_str())) {
    // An empty name asks the display host for its current directory.
    const char *asked = strip(dir.c_str());
    const char *current = nullptr;
    const int result = Athinapp_c_chdir(*asked ? asked : nullptr, &current);
    // The field is overwritten only if a name was asked for and delivered, so a failed query
    // leaves it as it was.
    if (!*asked && result == 0 && current) fill_text(args[0], current);
    if (argc == 2) put_be32(args[1].a_address, static_cast<uint32_t>(result));
    return 0;
  }
  const char *local = strip(dir.c_str());
  if (!*local) {
    char cwd[201];
    // A path that does not fit in 200 characters and a terminator makes getcwd fail; the empty
    // string then blanks the field.
    if (!getcwd(cwd, sizeof cwd)) cwd[0] = '\0';
    fill_text(args[0], cwd);
    return 0;
  }
  // The change applies to the whole process, so relative names in later calls resolve from the new
  // directory. errno is read at once, before another call can alter it.
  const int result = chdir(local) == 0 ? 0 : errno;
  if (argc == 2) put_be32(args[1].a_address, static_cast<uint32_t>(result));
  return 0;
}

int c_list_directory(const char *name, int argc, ArgumentDescriptor *args, int) {
  if (argc < 1) Abad_param(name);
  const long op = Ac_int_param(name, &args[0]);
  int64_t *rc = Astdlib_return_code();
  switch (op) {
    // Op 1 opens a listing and returns its handle in the return code; op 2 reads one entry and op
    // 3 closes it, both taking that handle.
    case 1: {
      if (argc != 3) Abad_param(name);
      char dir[255], pattern[127];
      Ac_full_str_param(name, &args[1], dir, sizeof dir);
      Ac_full_str_param(name, &args[2], pattern, sizeof pattern);
      if (on_host(dir)) {
        const uint32_t handle = Athinapp_c_listdir_open(strip(dir), pattern);
        // A handle of 0 means the open failed, and the flag then keeps its earlier value.
        if (handle) g_listing_on_host = true;
        *rc = static_cast<long>(handle);
        return 0;
      }
      // From here on ops 2 and 3 go to Areaddir and Aclosedir.
      g_listing_on_host = false;
      *rc = Aopendir(pattern, dir);
      return 0;
    }
    case 2: {
      if (argc < 3 || argc > 4) Abad_param(name);
      // The entry record fills 33 bytes, so a field of 32 or fewer is refused before an entry is
      // read.
      if (argc == 4 && (!args[3].a_address || args[3].a_size <= 32)) Abad_param(name);
      const AHandle handle = static_cast<AHandle>(Ac_int_param(name, &args[1]));
      // Entry and info start out empty, so that reading past the end gives a name of spaces and,
      // with no type set, the kind 'U'.
      char entry[1025] = "";
      DirEntryInfo info = {};
      if (g_listing_on_host && Adisplay_host()) {
        // The display host's entry comes in the record Areaddir fills.
        static_assert(sizeof(DirEntryInfo) == 36, "the client listing's entry record");
        if (!Athinapp_c_listdir_next(static_cast<uint32_t>(handle), entry, sizeof entry, &info)) return 0;
      } else {
        Areaddir(handle, entry, sizeof entry, &info);
      }
      fill_text(args[2], entry);
      if (argc == 4) {
        // The record of 33 bytes: the kind, three times of 8 bytes, the
        // size in two big-endian halves.
        unsigned char *p = args[3].a_address;
        p[0] = static_cast<unsigned char>(info.type ? info.type : 'U');
        const ADirEntryTime *times[3] = {&info.changed, &info.accessed, &info.modified};
        // The times land at offsets 1, 9 and 17 and end at 25, where the size begins.
        for (int i = 0; i < 3; ++i) memcpy(p + 1 + 8 * i, times[i], 8);
        put_be32(p + 25, info.size_high);
        put_be32(p + 29, info.size_low);
      }
      return 0;
    }
    case 3: {
      if (argc != 2) Abad_param(name);
      // The same test as in op 2, so a handle is closed on the side that has been reading it.
      if (g_listing_on_host && Adisplay_host()) {
        Athinapp_c_listdir_close(static_cast<uint32_t>(Ac_int_param(name, &args[1])));
        return 0;
      }
      Aclosedir(static_cast<AHandle>(Ac_int_param(name, &args[1])));
      return 0;
    }
    default:
      Abad_param(name);
  }
}

int c_filesys(const char *name, int argc, ArgumentDescriptor *args, int) {
  if (argc < 1 || argc > 2) Abad_param(name);
  const long op = Ac_int_param(name, &args[0]);
  int64_t *rc = Astdlib_return_code();
  *rc = 0;
  switch (op) {
    case 0:
    case 1:
      if (argc != 2 || !args[1].a_address || args[1].a_size <= 4) Abad_param(name);
      // Set to -1 because the increment below comes before the use: op 0 thus returns entry 0, and
      // each op 1 the one after.
      if (op == 0) g_fs_position = -1;
      if (++g_fs_position >= num_file_systems) {
        // Holding the position at the count keeps repeated op 1 calls returning 0 without the
        // index growing further.
        g_fs_position = num_file_systems;
        return 0;
      }
      *rc = 1;
      // Exactly five bytes are copied, without a terminator; the rest of a longer field keeps its
      // contents.
      memcpy(args[1].a_address, file_table[g_fs_position].name, 5);
      return 0;
    case 2: {
      if (argc != 2) Abad_param(name);
      char wanted[10];
      Ac_str_param(name, &args[1], wanted, sizeof wanted);
      // The comparison ignores case but looks no further than the size of the table's name field.
      // The length test that goes with it rejects a longer name that merely begins with a table
      // entry.
      for (int i = 0; i < num_file_systems; ++i)
        if (strncasecmp(file_table[i].name, wanted, sizeof file_table[i].name) == 0 &&
            strlen(wanted) <= sizeof file_table[i].name)
          *rc = 1;
      return 0;
    }
    case 3:
      *rc = num_file_systems;
      return 0;
    default:
      Abad_param(name);
  }
}

int c_resource(const char *name, int argc, ArgumentDescriptor *args, int) {
  if (argc < 2) Abad_param(name);
  const long op = Ac_int_param(name, &args[0]);
  int64_t *rc = Astdlib_return_code();
  if (op == 1) {
    const std::string file = file_name(name, &args[1], 256);
    // With a display host attached, both load and release are its business, and g_resource_sets is
    // not consulted.
    if (Adisplay_host()) {
      int32_t handle = 0;
      *rc = Athinapp_c_resource_load(file.c_str(), &handle) ? handle : 0;
      return 0;
    }
    const int set = ACNewTreeType();
    if (set > 0 && ACLoadFile(file.c_str(), 0, set, 1)) {
      // Recorded only after a successful load, so the release below accepts just the sets that
      // were handed to the program.
      g_resource_sets.insert(set);
      *rc = set;
      return 0;
    }
    // A file that cannot be read leaves no set behind.
    if (set > 0) ACFreeTreeType(set);
    *rc = 0;
  } else if (op == 2) {
    const long handle = Ac_int_param(name, &args[1]);
    // 0 is what a failed load returns, so a program may release its handle without testing it
    // first.
    if (!handle) return 0;
    if (Adisplay_host()) Athinapp_c_resource_destroy(static_cast<int32_t>(handle));
    else if (g_resource_sets.erase(static_cast<int>(handle)))
      ACFreeTreeType(static_cast<int>(handle));
  }
  return 0;
}
