// "-lib": builds or updates an object library from objects, libraries and
// resource files, with an optional comment member.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kelmo/alloc.h"
#include "kelmo/casemap.h"
#include "kelmo/fileops.h"
#include "kelmo/filename.h"
#include "kelmo/ldesc.h"
#include "kelmo/libfile.h"
#include "kelmo/lstream.h"
#include "kelmo/message.h"
#include "kelmo/resource.h"
#include "objkit/objfields.h"
#include "objkit/objkit.h"
#include "support/library/internal/objfile.h"

namespace objkit {
namespace {

namespace o = kelmo::obj;

constexpr const char kComment[] = "zak_lib.cmnt";
constexpr std::size_t kCopyPiece = 2048;
// A member header with the longest name and its terminator.
constexpr std::size_t kMemberHeadSize = o::kResourceHeaderSize + 256;

enum Mode { kCopy = 1, kAdd = 2, kReplace = 3 };

struct Entry {
  std::string source;
  std::uint64_t offset = 0;
  int mode = kAdd;
  std::string name;
  std::uint64_t size = 0;
  std::uint32_t date = 0;
  std::uint32_t type = 1;
  int file = -1;  // index into Builder::files
};

// An input file, and whether every member it gave is in the list.
struct InputFile {
  std::string name;
  int mode;
  bool all_written = true;
};

struct Options {
  std::string library;
  bool has_library = false;
  std::string comment;
  bool has_comment = false;
  bool remove = false;
  bool verbose = false;
  std::vector<std::string> files;
};

// Files that are ours only for this run, deleted on every way out: at the
// end of the command, and at an exit for too many members or no memory.
std::vector<std::string> g_temporaries;

void remove_temporaries() {
  for (const std::string &name : g_temporaries)
    if (!name.empty()) ::unlink(name.c_str());
  g_temporaries.clear();
}

struct TempFile {
  std::string name;
  TempFile() = default;
  TempFile(const TempFile &) = delete;
  TempFile &operator=(const TempFile &) = delete;
  ~TempFile() {
    forget();
    if (!name.empty()) ::unlink(name.c_str());
  }
  void set(const char *made) {
    name = made;
    static bool registered = std::atexit(remove_temporaries) == 0;
    (void)registered;
    g_temporaries.push_back(name);
  }
  void release() {
    forget();
    name.clear();
  }

 private:
  void forget() {
    for (std::string &t : g_temporaries)
      if (t == name) t.clear();
  }
};

struct StreamCloser {
  void *stream;
  ~StreamCloser() {
    if (stream) os_fclose(stream);
  }
};

struct Builder {
  Options opt;
  std::vector<Entry> entries;
  std::vector<InputFile> files;

  void append(Entry e) {
    if (entries.size() >= static_cast<std::size_t>(kMaxModules)) too_many_modules();
    entries.push_back(std::move(e));
  }

  // Resources: names without regard to case; a second one in this run is
  // skipped, a member of the library being updated is replaced in place.
  void resource_rule(Entry e, const std::string &shown) {
    for (Entry &old : entries) {
      if (old.type == 1 || stricmp(old.name.c_str(), e.name.c_str()) != 0) continue;
      if (old.mode == kCopy) {
        e.mode = kReplace;
        old = std::move(e);
      } else {
        err(message(1363, "warning: %1 duplicate name (skipped)\n", 1, shown.c_str()));
        files[static_cast<std::size_t>(e.file)].all_written = false;
      }
      return;
    }
    append(std::move(e));
  }

  // Objects: PROGRAM-IDs exactly; a later object of this run takes an
  // earlier one's place, whose file then no longer gave all its members.
  void object_rule(Entry e) {
    for (Entry &old : entries) {
      if (old.type != 1 || old.name != e.name) continue;
      if (old.mode == kCopy) {
        e.mode = kReplace;
      } else {
        out(message(510, "warning: '%1' has same PROGRAM-ID as '%2'\n", 2,
                    files[static_cast<std::size_t>(e.file)].name.c_str(), old.source.c_str()));
        if (old.file >= 0) files[static_cast<std::size_t>(old.file)].all_written = false;
      }
      old = std::move(e);
      return;
    }
    append(std::move(e));
  }

  bool add_resource(void *stream, const std::string &name, int file, const char *member_name, unsigned type) {
    // Refused here, before anything is written: the member's length byte
    // counts the terminator and would wrap for a longer name.
    const char *base = Abasename(name.c_str());
    const char *shown_name = member_name ? member_name : base;
    if (std::strlen(shown_name) > o::kMaxResourceName) {
      err(message(344, "Source name too long: %1\n", 1, shown_name));
      return false;
    }
    ResourceInfo info{};
    if (!AGetResourceInfo(&info, stream, name.c_str(), type)) out_of_memory();
    Entry e;
    e.source = name;
    e.offset = 0;
    e.mode = files[static_cast<std::size_t>(file)].mode;
    e.name = member_name ? member_name : info.name;
    e.size = info.size;
    e.date = info.mtime;
    e.type = info.type;
    e.file = file;
    Afree(info.name, __FILE__, __LINE__, nullptr);
    resource_rule(std::move(e), name);
    return true;
  }

  // The members of an object or a library, from its first header on.
  bool add_members(void *stream, const std::string &name, int file, unsigned char *head, std::size_t got) {
    o::Header first{head};
    if (first.magic() == o::kProgramMagic) {
      const int version = first.u16(o::kHdrVersion);
      if (version < 4) {
        err(message(508, "%1: object version 4+ required\n", 1, name.c_str()));
        return false;
      }
      // From version 61 the debugging field is 32 bits wide.
      const std::uint32_t debug = version >= 61 ? first.u32(o::kHdrDebug) : first.u16(o::kHdrDebug);
      if (debug) err(message(509, "%1: warning: contains debugging symbols\n", 1, name.c_str()));
    }
    const int count = GetLibraryModuleCount(head);
    std::uint64_t offset = 0;
    const int mode = files[static_cast<std::size_t>(file)].mode;
    for (int i = 0; i < count; ++i) {
      if (i > 0) {
        std::memset(head, 0, kMemberHeadSize);
        got = 0;
        if (os_fseek(stream, static_cast<long>(offset), 0) == 0) {
          long n = os_fread(head, 1, kMemberHeadSize, stream);
          got = n > 0 ? static_cast<std::size_t>(n) : 0;
        }
      }
      Entry e;
      e.source = name;
      e.mode = mode;
      e.file = file;
      bool whole;
      if (o::Header{head}.magic() == o::kResourceMagic) {
        const o::ResourceHeader r = o::decode_resource(head);
        whole = got >= o::kResourceHeaderSize + r.name_length;
        if (whole) {
          const char *at = reinterpret_cast<const char *>(head + o::kResourceHeaderSize);
          e.name.assign(at, strnlen(at, r.name_length));
          e.offset = offset + o::kResourceHeaderSize + r.name_length;
          e.size = r.data_size;
          e.type = r.type;
          e.date = r.mtime;
          offset = e.offset + e.size;
          resource_rule(std::move(e), e.name);
        }
      } else {
        const std::uint64_t bytes = member_program_bytes(head);
        whole = got >= o::kHeaderSize && bytes >= o::kHeaderSize;
        if (whole) {
          char id[32];
          o::Header{head}.program_id(id, sizeof id);
          e.name = id;
          e.offset = offset;
          e.size = bytes;
          e.type = 1;
          offset += bytes;
          object_rule(std::move(e));
        }
      }
      if (!whole) {
        // A damaged library: copying it would write a damaged one.
        err(message(506, "%1: Internal error!  Recreate object file\n", 1, name.c_str()));
        return false;
      }
    }
    return true;
  }

  // Adds the members of one file; false (reported) when it cannot be read
  // or is refused.
  bool add_file(const std::string &name, int mode, const char *member_name = nullptr, unsigned type = 0) {
    void *stream = os_fopen(name.c_str(), "rb", 1);
    if (!stream) {
      perror_name(name);
      return false;
    }
    StreamCloser closer{stream};
    files.push_back(InputFile{name, mode});
    const int file = static_cast<int>(files.size() - 1);
    unsigned char head[kMemberHeadSize] = {};
    long n = os_fread(head, 1, kMemberHeadSize, stream);
    const std::size_t got = n > 0 ? static_cast<std::size_t>(n) : 0;
    const int kind = type ? static_cast<int>(type) : GetStdFileType(stream, name.c_str());
    if (kind == 0) {
      err(message(1362, "%1: unknown file type\n", 1, name.c_str()));
      return false;
    }
    if (kind != A_FILETYPE_COBOL) return add_resource(stream, name, file, member_name, static_cast<unsigned>(kind));
    return add_members(stream, name, file, head, got);
  }

  bool write_entry(void *output, const Entry &e) {
    if (opt.verbose) {
      const char *what = e.mode == kCopy ? msg(1358, "Copying") : e.mode == kAdd ? msg(1359, "Adding")
                                                                                : msg(1360, "Replacing");
      out(format("%s %s\n", what, e.name.c_str()));
    }
    void *source = os_fopen(e.source.c_str(), "rb", 1);
    if (!source) {
      perror_name(e.source);
      return false;
    }
    StreamCloser closer{source};
    const char *disk_full = msg(512, "Error writing output; disk full?\n");
    if (os_fseek(source, static_cast<long>(e.offset), 0) != 0) {
      err(message(506, "%1: Internal error!  Recreate object file\n", 1, e.source.c_str()));
      return false;
    }
    if (e.type != 1) {
      ResourceInfo info{const_cast<char *>(e.name.c_str()), static_cast<unsigned>(e.size), e.date, e.type};
      if (!WriteResourceHeader(output, &info)) {
        err(disk_full);
        return false;
      }
    }
    unsigned char piece[kCopyPiece];
    for (std::uint64_t left = e.size; left > 0;) {
      const long want = static_cast<long>(left < kCopyPiece ? left : kCopyPiece);
      if (os_fread(piece, 1, want, source) != want) {
        err(message(506, "%1: Internal error!  Recreate object file\n", 1, e.source.c_str()));
        return false;
      }
      if (os_fwrite(piece, 1, want, output) != want) {
        err(disk_full);
        return false;
      }
      left -= static_cast<std::uint64_t>(want);
    }
    return true;
  }
};

bool parse(int count, char **args, Options *opt) {
  int i = 0;
  for (; i < count && args[i][0] == '-'; ++i) {
    const int group = i;
    for (const char *p = args[group] + 1; *p; ++p) {
      switch (*p) {
        case 'c': case 'C':
          if (++i >= count) return false;
          opt->comment = args[i];
          opt->has_comment = true;
          break;
        case 'o': case 'O':
          if (++i >= count) return false;
          opt->library = args[i];
          opt->has_library = true;
          break;
        case 'm': case 'M': break;
        case 'r': case 'R': opt->remove = true; break;
        case 'v': case 'V': opt->verbose = true; break;
        default: return false;
      }
    }
  }
  for (; i < count; ++i) opt->files.emplace_back(args[i]);
  return !opt->files.empty();
}

// The comment member's bytes, in a file of our own: a user's file named
// like the member is never touched.
bool write_comment(const std::string &comment, TempFile *temp) {
  char name[4096];
  if (!Atemp_filename(nullptr, "zakcmnt", nullptr, name, sizeof name)) {
    perror_name(name[0] ? name : "zak_lib.cmnt");
    return false;
  }
  temp->set(name);
  void *f = os_fopen(name, "wb", 0);
  if (!f) {
    perror_name(name);
    return false;
  }
  os_fputs((comment + "\n").c_str(), f);
  if (os_fclose(f) != 0) {
    perror_name(name);
    return false;
  }
  return true;
}

// A new file of a name no other run has, made beside the library (in the
// temporary directory for a library on a server), opened for writing
// without following a link put in its place.
void *open_temporary(const std::string &library, bool remote, TempFile *temp) {
  std::string directory;
  if (!remote) {
    const char *base = Abasename(library.c_str());
    const auto n = static_cast<std::size_t>(base - library.c_str());
    directory = n ? library.substr(0, n) : std::string(1, '.');
  }
  std::vector<char> name(directory.size() + 4096);
  if (!Atemp_filename(remote ? nullptr : directory.c_str(), "cbl", ".tmp", name.data(), name.size())) {
    // Built by appends: GCC 12 at -O3 takes a concatenation of temporaries
    // for overlapping copies (-Wrestrict).
    std::string shown = directory;
    if (!shown.empty()) shown += '/';
    shown += "cbl.tmp";
    perror_name(shown);
    return nullptr;
  }
  temp->set(name.data());
  int fd = ::open(name.data(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1 || st.st_size != 0) {
    if (fd >= 0) ::close(fd);
    errno = errno ? errno : EEXIST;
    perror_name(temp->name);
    return nullptr;
  }
  int layer = os_dup(fd);
  ::close(fd);
  void *stream = layer >= 0 ? os_fdopen(layer, "w+b") : nullptr;
  if (!stream) {
    if (layer >= 0) os_close(layer);
    perror_name(temp->name);
  }
  return stream;
}

// Writes the finished library over the one on the server.
bool copy_to_server(const std::string &local, const std::string &library) {
  void *in = os_fopen(local.c_str(), "rb", 0);
  if (!in) {
    perror_name(local);
    return false;
  }
  void *out = os_fopen(library.c_str(), "wb", 1);
  if (!out) {
    perror_name(library);
    os_fclose(in);
    return false;
  }
  std::vector<unsigned char> block(65536);
  bool ok = true;
  const long room = static_cast<long>(block.size());
  for (long n; ok && (n = os_fread(block.data(), 1, room, in)) > 0;)
    ok = os_fwrite(block.data(), 1, n, out) == n;
  os_fclose(in);
  if (os_fclose(out) != 0) ok = false;
  if (!ok) err(msg(512, "Error writing output; disk full?\n"));
  return ok;
}

}  // namespace

int lib_command(int count, char **args) {
  Builder b;
  if (!parse(count, args, &b.opt)) usage();
  Options &opt = b.opt;
  if (opt.verbose) out(msg(513, "Checking files...\n"));
  std::size_t next = 0;
  if (!opt.has_library) {
    opt.library = opt.files[next++];
    if (!b.add_file(opt.library, kCopy)) return 1;
  }
  TempFile comment_file;
  if (opt.has_comment) {
    if (!write_comment(opt.comment, &comment_file)) return 1;
    if (!b.add_file(comment_file.name, kAdd, kComment, A_FILETYPE_TEXT)) return 1;
    // Never among the files "-r" deletes.
    b.files.back().mode = kCopy;
  }
  for (; next < opt.files.size(); ++next)
    if (!b.add_file(opt.files[next], kAdd)) return 1;

  // A library on a server is built locally first as well: its own members
  // are read while the new library is written, so it may be replaced only
  // once the new one is whole.
  const bool remote = IsRemoteFilename(opt.library.c_str()) != 0;
  TempFile temp;
  void *output = open_temporary(opt.library, remote, &temp);
  if (!output) return 1;
  bool ok = true;
  for (const Entry &e : b.entries)
    if (!(ok = b.write_entry(output, e))) break;
  if (ok) {
    unsigned char count_bytes[2];
    kelmo::store_be16(count_bytes, static_cast<std::uint16_t>(b.entries.size()));
    const long at = b.entries.front().type == 1 ? o::kProgramCountOffset : o::kResourceCountOffset;
    ok = os_fseek(output, at, 0) == 0 && os_fwrite(count_bytes, 1, 2, output) == 2;
    if (!ok) err(msg(512, "Error writing output; disk full?\n"));
  }
  if (os_fclose(output) != 0 && ok) {
    err(msg(512, "Error writing output; disk full?\n"));
    ok = false;
  }
  if (!ok) return 1;
  if (remote) {
    if (!copy_to_server(temp.name, opt.library)) return 1;
  } else {
    // One rename replaces the library: it is never missing, and a failure
    // before this point leaves it as it was.
    if (::rename(temp.name.c_str(), opt.library.c_str()) != 0) {
      perror_name(opt.library);
      return 1;
    }
    temp.release();
  }
  if (opt.remove) {
    if (opt.verbose) out(msg(514, "Removing originals...\n"));
    for (const InputFile &f : b.files)
      if (f.mode == kAdd && f.all_written) os_unlink(f.name.c_str());
  }
  return 0;
}

}  // namespace objkit
