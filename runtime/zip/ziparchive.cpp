// The zip front end: source tables, entry names, writing an archive and
// extracting one. Extraction builds every output path under the target
// directory and never changes the process's working directory.
#include "runtime/zip/zipfront.h"

#include <dirent.h>
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <utime.h>

#include <minizip/unzip.h>
#include <minizip/zip.h>
#include <zlib.h>

#include <memory>
#include <string>
#include <vector>

#include "kelmo/alloc.h"
#include "kelmo/errout.h"
#include "runtime/zip/zipcrypt.h"

using namespace cobexec::zip;

namespace {

constexpr const char *kTag = "runtime/zip.c";
// The unit in which source files are read and deflated output is written. The buffer passed to
// add_one must hold at least this much.
constexpr size_t kWriteBlock = 16384;
constexpr size_t kReadBlock = 8192;
constexpr size_t kEntryNameSize = 256;

// unique_ptr does not call this for a null pointer, so a failed fopen needs no special care. The
// result of fclose is lost here, which is why extract_one closes its output by hand.
struct FileCloser {
  void operator()(FILE *f) const { fclose(f); }
};
using File = std::unique_ptr<FILE, FileCloser>;

// A view of the caller's two arrays, which run in parallel: names[i] belongs to files[i]. The last
// place is never filled, so a capacity of 3 takes two sources and files always ends in a null.
struct Tables {
  char **files, **names;
  int capacity, count;
};

// Adds one source; -203 when the table is full (its last entry stays null).
int add(Tables &t, const std::string &file, const std::string &name) {
  if (t.count >= t.capacity - 1) return kTableFull;
  char *f = ASTRDUP(file.c_str(), kTag, __LINE__);
  char *n = ASTRDUP(name.c_str(), kTag, __LINE__);
  // Both copies must exist before either is stored. If one fails the other is freed, so the table
  // never holds half a source.
  if (!f || !n) {
    if (f) Afree(f, kTag, __LINE__, nullptr);
    if (n) Afree(n, kTag, __LINE__, nullptr);
    return kNoMemory;
  }
  t.files[t.count] = f;
  t.names[t.count] = n;
  ++t.count;
  return 0;
}

// An empty dir gives the bare name, which stays relative to the working directory. "/" and "x"
// give "/x", without a doubled slash.
std::string joined(const std::string &dir, const char *name) {
  if (dir.empty()) return name;
  return dir.back() == '/' ? dir + name : dir + "/" + name;
}

// Adds every file below dir, named by its directory without base's leading
// part. A symbolic link to a directory is not followed (a loop would never
// end); one to a file is added.
int scan_directory(Tables &t, const std::string &dir, const std::string &base) {
  ATrace(0, 10, "[%-16.16s:%3d] DIR: %s", "scan_directory", __LINE__, dir.c_str());
  DIR *d = opendir(dir.c_str());
  // For a subdirectory this result reaches the caller's loop as a negative number and ends the
  // whole scan, not just that branch.
  if (!d) return kNoSource;
  int r = 0;
  while (const dirent *e = readdir(d)) {
    if (!e->d_name[0]) break;
    if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0) continue;
    const std::string path = joined(dir, e->d_name);
    struct stat link, st;
    // lstat looks at the link itself and stat, below, at what it points to. Both are needed to
    // tell a real directory from a link to one. An entry that vanished in the meantime is skipped.
    if (lstat(path.c_str(), &link) != 0) continue;
    if (S_ISDIR(link.st_mode)) {
      r = scan_directory(t, path, base);
    } else if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
      ATrace(0, 10, "[%-16.16s:%3d] FILE: <%s> %s", "scan_directory", __LINE__, e->d_name, path.c_str());
      // dir always starts with base, since the recursion only appends to it. With base "/data",
      // files in "/data/rep/sub" get the name part "/rep/sub".
      r = add(t, path, dir.substr(base.size()));
    }
    // Leaves the loop rather than the function, so that the directory is closed after an error
    // too.
    if (r < 0) break;
  }
  closedir(d);
  return r;
}

// A file named directly: its entry is named by its base name.
int add_file(Tables &t, const std::string &path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return kNoSource;
  ATrace(0, 10, "[%-16.16s:%3d] FILE: %s", "get_file", __LINE__, path.c_str());
  // The empty name part makes entry_name use the base name alone.
  return add(t, path, "");
}

int add_path(Tables &t, std::string path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return kNoSource;
  if (!S_ISDIR(st.st_mode)) return add_file(t, path);
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  const size_t slash = path.rfind('/');
  // The parent of the scanned directory, so the directory's own name stays in the entries:
  // "/data/rep" gives "/data". A plain "rep" gives an empty base.
  const std::string base = slash == std::string::npos ? "" : path.substr(0, slash);
  ATrace(0, 10, "[%-16.16s:%3d] BASEPATH: %s - BASEDIR: %s", "get_directory", __LINE__, path.c_str(), base.c_str());
  return scan_directory(t, path, base);
}

// The entry's name: the base name behind the name part and its separator,
// or the path without its leading separators.
std::string entry_name(const char *file, const char *name_part, bool use_names) {
  // In this form "/data/a.txt" becomes "data/a.txt".
  if (!use_names) {
    while (*file == '/' || *file == '\\') ++file;
    return file;
  }
  const char *base = file;
  for (const char *p = file; *p; ++p)
    if (*p == '/' || *p == '\\') base = p + 1;
  while (*name_part == '/' || *name_part == '\\') ++name_part;
  std::string name = name_part;
  if (!name.empty()) {
    // Follows the separator the name part already uses and falls back to "/". The name part
    // "/rep/sub" with a file ending in "/b.txt" gives "rep/sub/b.txt".
    const char *sep = strchr(name_part, '/') ? "/" : strchr(name_part, '\\') ? "\\" : "/";
    if (name.back() != *sep) name += sep;
  }
  return name + base;
}

// Writes the rest of the entry opened raw: the cipher header, then the file
// deflated (or stored) and enciphered block by block.
int write_encrypted(zipFile zf, FILE *in, const char *password, uint32_t crc, int level, unsigned char *buffer,
                    uint64_t &size) {
  // The cipher's state advances with each byte, so the header and then the data must pass through
  // it exactly once and in the order they are written.
  ZipCipher cipher(password);
  unsigned char header[kCryptHeaderSize];
  cipher.header(crc, header);
  if (zipWriteInFileInZip(zf, header, kCryptHeaderSize) < 0) return kFailed;
  const bool deflated = level != 0;
  z_stream z = {};
  // The negative window size produces bare deflate data without a zlib header, which is the form
  // zip entries hold.
  if (deflated && deflateInit2(&z, level, Z_DEFLATED, -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY) != Z_OK)
    return kNoMemory;
  std::unique_ptr<unsigned char[]> out(new (std::nothrow) unsigned char[kWriteBlock]);
  // From here on errors are carried in r instead of returned, so that deflateEnd below is reached.
  int r = out ? 0 : kNoMemory;
  for (bool end = false; r == 0 && !end;) {
    const size_t n = fread(buffer, 1, kWriteBlock, in);
    if (ferror(in)) r = kFailed;
    // A short read marks the end. A file of exactly 32,768 bytes therefore takes a third read of 0
    // bytes, which still has to run deflate once with Z_FINISH.
    end = n < kWriteBlock;
    // Counts the plain bytes. The caller needs the total to close the entry, because minizip sees
    // only the enciphered ones.
    size += n;
    if (!deflated) {
      cipher.encrypt(buffer, n);
      if (n > 0 && zipWriteInFileInZip(zf, buffer, static_cast<unsigned>(n)) < 0) r = kFailed;
      continue;
    }
    z.next_in = buffer;
    z.avail_in = static_cast<uInt>(n);
    int zr;
    // Repeats while the output block comes back full, as deflate may hold more, and on the last
    // block until the stream has ended. A call that finds nothing left to do may return
    // Z_BUF_ERROR, which is not treated as a failure.
    do {
      z.next_out = out.get();
      z.avail_out = static_cast<uInt>(kWriteBlock);
      zr = deflate(&z, end ? Z_FINISH : Z_NO_FLUSH);
      const size_t produced = kWriteBlock - z.avail_out;
      cipher.encrypt(out.get(), produced);
      if (produced > 0 && zipWriteInFileInZip(zf, out.get(), static_cast<unsigned>(produced)) < 0) r = kFailed;
    } while (r == 0 && (z.avail_out == 0 || (end && zr != Z_STREAM_END)) && zr != Z_STREAM_ERROR);
    if (zr == Z_STREAM_ERROR) r = kFailed;
  }
  if (deflated) deflateEnd(&z);
  return r;
}

int add_one(zipFile zf, const char *file, const std::string &name, int level, const char *password,
            unsigned char *buffer) {
  zip_fileinfo info = {};
  filetime(file, &info.tmz_date, &info.dosDate);
  unsigned long crc = 0;
  // The cipher header depends on the CRC and is written before the data, so an enciphered file is
  // read twice: once here and once for its content.
  if (password && getFileCrc(file, buffer, kWriteBlock, &crc) != 0) return kFailed;
  File in(fopen(file, "rb"));
  if (!in) return kFailed;
  // Only level 0 stores. The default level of -1 counts as deflated.
  const int method = level != 0 ? Z_DEFLATED : 0;
  // Has to be known before the entry is opened, because it decides how minizip lays out the
  // entry's header.
  const int zip64 = isLargeFile(file);
  if (password) {
    // Raw: the data written is the entry's as it is stored; flag bit 0
    // marks it enciphered.
    if (zipOpenNewFileInZip4_64(zf, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, method, level, 1,
                                -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr, 0, 0, 1, zip64) != ZIP_OK)
      return kFailed;
    uint64_t size = 0;
    int r = write_encrypted(zf, in.get(), password, static_cast<uint32_t>(crc), level, buffer, size);
    // In raw mode minizip cannot work out the plain size and CRC itself, so they are supplied
    // here. The entry is closed even after a failed write, and the earlier error is kept.
    if (zipCloseFileInZipRaw64(zf, size, crc) != ZIP_OK && r == 0) r = kFailed;
    return r;
  }
  if (zipOpenNewFileInZip3_64(zf, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, method, level, 0,
                              -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr, 0, zip64) != ZIP_OK)
    return kFailed;
  int r = 0;
  for (;;) {
    const size_t n = fread(buffer, 1, kWriteBlock, in.get());
    if (n > 0 && zipWriteInFileInZip(zf, buffer, static_cast<unsigned>(n)) < 0) r = kFailed;
    // fread returns a short count both at the end and on an error, and only ferror tells them
    // apart.
    if (ferror(in.get())) r = kFailed;
    if (r != 0 || n < kWriteBlock) break;
  }
  if (zipCloseFileInZip(zf) != ZIP_OK) r = kFailed;
  return r;
}

// ---- Extraction ----

// An entry name with "\\" read as "/"; false for a name that would leave
// the target directory: absolute, or with a ".." component.
bool safe_name(const char *raw, std::string &name) {
  name = raw;
  // Separators are unified before the checks, so "sub\..\x" is judged by the same components as
  // "sub/../x". The caller builds its path from this converted name.
  for (char &c : name)
    if (c == '\\') c = '/';
  if (!name.empty() && name[0] == '/') return false;
  size_t start = 0;
  // Walks the components one by one. "a/../x" yields "a" and then "..", which refuses the name,
  // while "..x" is an ordinary component and passes.
  while (start <= name.size()) {
    size_t end = name.find('/', start);
    if (end == std::string::npos) end = name.size();
    if (name.compare(start, end - start, "..") == 0 && end - start == 2) return false;
    start = end + 1;
  }
  return true;
}

// Makes target/relative and its parents (0775).
void make_directories(const std::string &target, const std::string &relative) {
  std::string path = target;
  size_t start = 0;
  while (start < relative.size()) {
    size_t end = relative.find('/', start);
    if (end == std::string::npos) end = relative.size();
    // Empty components, as from "a//b" or a trailing slash, are skipped.
    if (end > start) {
      path = joined(path, relative.substr(start, end - start).c_str());
      // The result is ignored because the directory often exists already. If it really could not
      // be made, opening a file in it fails later.
      mkdir(path.c_str(), 0775);
    }
    start = end + 1;
  }
}

int entry_info(unzFile uf, unz_file_info64 &info, char (&name)[kEntryNameSize + 1]) {
  const int r = unzGetCurrentFileInfo64(uf, &info, name, kEntryNameSize, nullptr, 0, nullptr, 0);
  // minizip adds no terminator when the name fills the space it was given. For a 300-byte name
  // this ends the text after the first 256 bytes.
  name[info.size_filename < kEntryNameSize ? info.size_filename : kEntryNameSize] = '\0';
  return r;
}

// Every name is checked before anything is written.
int check_names(unzFile uf) {
  for (int r = unzGoToFirstFile(uf); r != UNZ_END_OF_LIST_OF_FILE; r = unzGoToNextFile(uf)) {
    if (r != UNZ_OK) return r;
    unz_file_info64 info;
    char name[kEntryNameSize + 1];
    if ((r = entry_info(uf, info, name)) != UNZ_OK) return r;
    std::string clean;
    if (!safe_name(name, clean)) return kFailed;
  }
  // Goes back to the first entry, because zip_uncompress starts extracting from wherever this
  // leaves the archive.
  return unzGoToFirstFile(uf);
}

// The plain bytes of the current entry. An enciphered entry is read raw
// and deciphered and inflated here; its CRC is checked at the end.
class EntryReader {
 public:
  EntryReader(unzFile uf, const unz_file_info64 &info) : uf_(uf), info_(info) {}
  // Not copyable: z_ owns zlib's state, which must be released once, and its input pointer refers
  // to this object's own in_.
  EntryReader(const EntryReader &) = delete;
  EntryReader &operator=(const EntryReader &) = delete;
  ~EntryReader() {
    if (inflating_) inflateEnd(&z_);
  }

  // minizip's code, or -1 for an enciphered entry without the right
  // password.
  int open(const char *password) {
    // Without flag bit 0 the password is ignored and cipher_ stays null. That null is what later
    // sends read() and close() down the plain minizip path.
    if (!(info_.flag & 1)) return unzOpenCurrentFile(uf_);
    int method = 0, level = 0;
    // The last argument asks for the stored bytes as they are, since minizip must not inflate data
    // that is still enciphered.
    int r = unzOpenCurrentFile2(uf_, &method, &level, 1);
    if (r != UNZ_OK) return r;
    // Set before the remaining checks, so that the caller knows to close the entry when one of
    // them refuses it.
    opened_raw_ = true;
    if (!password || (method != 0 && method != Z_DEFLATED)) return kFailed;
    cipher_ = std::make_unique<ZipCipher>(password);
    unsigned char header[kCryptHeaderSize];
    if (unzReadCurrentFile(uf_, header, kCryptHeaderSize) != static_cast<int>(kCryptHeaderSize)) return kFailed;
    // Besides revealing the check byte, this moves the cipher to the state in which the entry's
    // data begins.
    cipher_->decrypt(header, kCryptHeaderSize);
    // With a data descriptor the check byte comes from the time instead.
    const unsigned check = (info_.flag & 8) ? (info_.dosDate >> 8) & 0xff : (info_.crc >> 24) & 0xff;
    // For a CRC of 0x12345678 the last header byte must decipher to 0x12.
    if (header[kCryptHeaderSize - 1] != check) return kFailed;
    if (method == Z_DEFLATED) {
      if (inflateInit2(&z_, -MAX_WBITS) != Z_OK) return kNoMemory;
      inflating_ = true;
    }
    return UNZ_OK;
  }

  // Bytes read into out (0 at the end), or a negative code.
  int read(unsigned char *out, size_t n) {
    if (!cipher_) return unzReadCurrentFile(uf_, out, static_cast<unsigned>(n));
    int got;
    if (!inflating_) {
      got = unzReadCurrentFile(uf_, out, static_cast<unsigned>(n));
      if (got > 0) cipher_->decrypt(out, static_cast<size_t>(got));
    } else {
      z_.next_out = out;
      z_.avail_out = static_cast<uInt>(n);
      // Keeps going until there is at least one byte of output, since inflate may consume input
      // without producing anything. A result of 0 can then mean the end of the data.
      while (z_.avail_out == n && !ended_) {
        // Input left over from the previous call is used up first. It lives in the member in_,
        // because z_.next_in still points there between calls.
        if (z_.avail_in == 0) {
          const int k = unzReadCurrentFile(uf_, in_, sizeof in_);
          if (k < 0) return k;
          // The stored data ran out before the deflate stream ended. The shortened output is left
          // for the CRC check in close() to catch.
          if (k == 0) break;
          cipher_->decrypt(in_, static_cast<size_t>(k));
          z_.next_in = in_;
          z_.avail_in = static_cast<uInt>(k);
        }
        const int zr = inflate(&z_, Z_NO_FLUSH);
        if (zr == Z_STREAM_END) ended_ = true;
        else if (zr != Z_OK) return Z_DATA_ERROR;
      }
      got = static_cast<int>(n - z_.avail_out);
    }
    // The CRC covers the plain bytes, after deciphering and inflating.
    if (got > 0) crc_ = crc32(crc_, out, static_cast<uInt>(got));
    return got;
  }

  // minizip's closing code; for an enciphered entry the CRC check.
  int close() {
    const int r = unzCloseCurrentFile(uf_);
    // minizip does not check the CRC of an entry opened raw, so it is compared here.
    if (cipher_ && r == UNZ_OK && crc_ != info_.crc) return UNZ_CRCERROR;
    return r;
  }
  bool opened_raw() const { return opened_raw_; }

 private:
  unzFile uf_;
  // A reference, so the caller's info must outlive the reader. In extract_one both are locals,
  // with info declared first.
  const unz_file_info64 &info_;
  std::unique_ptr<ZipCipher> cipher_;
  z_stream z_ = {};
  bool inflating_ = false, ended_ = false, opened_raw_ = false;
  unsigned long crc_ = crc32(0L, Z_NULL, 0);
  unsigned char in_[kReadBlock];
};

int extract_one(unzFile uf, const std::string &target, const char *password, bool flat, unsigned char *buffer) {
  unz_file_info64 info;
  char raw[kEntryNameSize + 1];
  int r = entry_info(uf, info, raw);
  if (r != UNZ_OK) return r;
  std::string name;
  if (!safe_name(raw, name)) return kFailed;
  if (name.empty() || name.back() == '/') {
    // A directory entry carries no data. With flat set there is no tree to build, so it is passed
    // over.
    if (!flat) make_directories(target, name);
    return 0;
  }
  const size_t slash = name.rfind('/');
  // Flat extraction turns "rep/sub/b.txt" into "b.txt". Entries with the same base name go to the
  // same path, and the later one replaces the earlier.
  const std::string relative = flat && slash != std::string::npos ? name.substr(slash + 1) : name;
  const std::string path = target.empty() ? relative : joined(target, relative.c_str());
  EntryReader entry(uf, info);
  // The entry is opened before the output file, so a password refused here neither creates a file
  // nor truncates an existing one.
  if ((r = entry.open(password)) != UNZ_OK) {
    if (info.flag & 1 && entry.opened_raw()) unzCloseCurrentFile(uf);
    return r;
  }
  File out(fopen(path.c_str(), "wb"));
  // An archive need not hold entries for its directories. They are made when the first open fails,
  // and the open is tried once more.
  if (!out && !flat && slash != std::string::npos) {
    make_directories(target, name.substr(0, slash));
    out.reset(fopen(path.c_str(), "wb"));
  }
  // Remembered separately because out gives up its pointer when the file is closed, and the
  // clean-up below must know whether the file was opened.
  const bool made = out != nullptr;
  if (out) {
    for (;;) {
      const int n = entry.read(buffer, kReadBlock);
      if (n < 0) r = n;
      if (n > 0 && fwrite(buffer, 1, static_cast<size_t>(n), out.get()) != static_cast<size_t>(n)) r = kFailed;
      if (r != 0 || n <= 0) break;
    }
    // Buffered data may fail to reach the disk only at fclose, so its result counts as a write
    // error.
    if (fclose(out.release()) != 0 && r == 0) r = kFailed;
    // Must follow the close, as writing out the last buffered data would set the modification time
    // anew.
    change_file_date(path.c_str(), info.dosDate, &info.tmu_date);
  }
  // A file that cannot be made is skipped.
  const int closed = entry.close();
  // The check byte lets one wrong password in 256 through; its data then
  // fails to inflate or to match the CRC. That is a wrong password too, and
  // what it wrote is garbage.
  const int result = r != 0 ? r : closed;
  if ((info.flag & 1) && (result == UNZ_CRCERROR || result == Z_DATA_ERROR)) {
    if (made) remove(path.c_str());
    return kFailed;
  }
  return result;
}

}  // namespace

int zip_prepare_source_files(int mode, const char *path, char **files, char **names, int capacity) {
  if (!files || !names || capacity < 1 || !path) return 0;
  Tables t{files, names, capacity, 0};
  // Nulling both arrays first gives the table its end mark and lets zip_clean_sources run on it
  // after an error.
  for (int i = 0; i < capacity; ++i) files[i] = names[i] = nullptr;
  if (mode == 1) {
    const int r = add_path(t, path);
    // On a negative result the sources added so far stay in the table, and the caller frees them
    // with zip_clean_sources.
    return r < 0 ? r : t.count;
  }
  if (mode != 2) return 0;
  File list(fopen(path, "r"));
  if (!list) return kNoSource;
  char line[512];
  int r = 0;
  while (fgets(line, sizeof line, list.get())) {
    // Cuts the line at the first CR or LF, so lists with either kind of line end work.
    line[strcspn(line, "\r\n")] = '\0';
    if (!line[0]) continue;
    // A line whose file or directory is missing is passed over; a full table
    // ends the list.
    r = strncmp(line, "dir:", 4) == 0 ? add_path(t, line + 4) : add_file(t, line);
    if (r == kTableFull || r == kNoMemory) return r;
  }
  return t.count;
}

int zip_compress(char **files, int count, char **names, int name_count, const char *archive, int level,
                 const char *password, int use_names) {
  if (!files || !archive) return kFailed;
  std::unique_ptr<unsigned char[]> buffer(new (std::nothrow) unsigned char[kWriteBlock]);
  if (!buffer) return kFailed;
  zipFile zf = zipOpen64(archive, APPEND_STATUS_CREATE);
  if (!zf) return kFailed;
  int r = 0;
  // Stops at the first null entry even when count is larger, and at the first file that fails.
  for (int i = 0; i < count && files[i] && r == 0; ++i) {
    const char *part = use_names && names && i < name_count && names[i] ? names[i] : "";
    std::string name;
    // Running out of memory while building the name must not skip the zipClose below, so the
    // exception is turned into a code here.
    try {
      name = entry_name(files[i], part, use_names != 0);
    } catch (const std::bad_alloc &) {
      r = kNoMemory;
      break;
    }
    r = add_one(zf, files[i], name, level, password, buffer.get());
  }
  // Closing writes the archive's directory and releases zf, so it also happens after a failure.
  if (zipClose(zf, nullptr) != ZIP_OK) r = kFailed;
  return r;
}

int zip_uncompress(const char *archive, const char *password, const char *target, int without_directories) {
  if (!archive) return kFailed;
  unzFile uf = unzOpen64(archive);
  if (!uf) return kFailed;
  // Without a target, the empty string makes the output paths relative to the working directory.
  const std::string dir = target ? target : "";
  struct stat st;
  // An existing directory is used as it is. Otherwise one level is created, and the second stat
  // confirms the result. A missing parent or an empty target name ends in kNoTarget.
  if (target && !(stat(target, &st) == 0 && S_ISDIR(st.st_mode)) &&
      (mkdir(target, 0775) != 0 || stat(target, &st) != 0 || !S_ISDIR(st.st_mode))) {
    unzClose(uf);
    return kNoTarget;
  }
  std::unique_ptr<unsigned char[]> buffer(new (std::nothrow) unsigned char[kReadBlock]);
  unz_global_info64 global;
  int r = unzGetGlobalInfo64(uf, &global);
  if (r == UNZ_OK) r = check_names(uf);
  if (r == UNZ_OK && !buffer && global.number_entry > 0) r = kNoMemory;
  for (ZPOS64_T i = 0; r == UNZ_OK && i < global.number_entry; ++i) {
    r = extract_one(uf, dir, password, without_directories != 0, buffer.get());
    // Moves on only while entries remain. Stepping past the last one would return the end-of-list
    // code as if the extraction had failed.
    if (r == UNZ_OK && i + 1 < global.number_entry) r = unzGoToNextFile(uf);
  }
  unzClose(uf);
  return r;
}

void zip_clean_sources(char **files, char **names, int count) {
  // Ends at the first null, which relies on the tables being filled without gaps. Entries are
  // nulled as they are freed, so a second call does nothing.
  for (int i = 0; i < count && files && files[i]; ++i) {
    Afree(files[i], kTag, __LINE__, nullptr);
    files[i] = nullptr;
    if (names && names[i]) Afree(names[i], kTag, __LINE__, nullptr);
    if (names) names[i] = nullptr;
  }
}

int filetime(const char *path, tm_zip *date, unsigned long *dos_date) {
  struct stat st;
  // With a DOS date of 0 minizip takes the time from the separate date fields filled in below.
  if (dos_date) *dos_date = 0;
  if (!date || stat(path, &st) != 0) return -1;
  struct tm t;
  localtime_r(&st.st_mtime, &t);
  date->tm_sec = static_cast<uInt>(t.tm_sec);
  date->tm_min = static_cast<uInt>(t.tm_min);
  date->tm_hour = static_cast<uInt>(t.tm_hour);
  date->tm_mday = static_cast<uInt>(t.tm_mday);
  date->tm_mon = static_cast<uInt>(t.tm_mon);
  // struct tm counts years from 1900 and minizip expects the full year, so 120 becomes 2020.
  // Months start at 0 in both and need no change.
  date->tm_year = static_cast<uInt>(t.tm_year + 1900);
  return 0;
}

int getFileCrc(const char *path, void *buffer, unsigned long size, unsigned long *crc) {
  File in(fopen(path, "rb"));
  unsigned long value = crc32(0L, Z_NULL, 0);
  // crc is written only on success, so the caller's value is untouched after a failure. An empty
  // file succeeds with a CRC of 0.
  if (!in || !buffer || size == 0) return kFailed;
  size_t n;
  while ((n = fread(buffer, 1, size, in.get())) > 0) value = crc32(value, static_cast<const Bytef *>(buffer), static_cast<uInt>(n));
  if (ferror(in.get())) return kFailed;
  *crc = value;
  return 0;
}

int isLargeFile(const char *path) {
  struct stat st;
  // The limit is 0xffffffff itself because zip's 32-bit size field reserves that value to point to
  // the zip64 one. A file that cannot be examined counts as small.
  return stat(path, &st) == 0 && static_cast<uint64_t>(st.st_size) >= 0xffffffffULL ? 1 : 0;
}

void change_file_date(const char *path, unsigned long, const tm_unz *date) {
  if (!date) return;
  struct tm t = {};
  t.tm_sec = static_cast<int>(date->tm_sec);
  t.tm_min = static_cast<int>(date->tm_min);
  t.tm_hour = static_cast<int>(date->tm_hour);
  t.tm_mday = static_cast<int>(date->tm_mday);
  t.tm_mon = static_cast<int>(date->tm_mon);
  t.tm_year = static_cast<int>(date->tm_year) - 1900;
  // Lets mktime decide whether daylight saving time applied on that date, as zip dates are local
  // times without that information.
  t.tm_isdst = -1;
  struct utimbuf times;
  times.actime = times.modtime = mktime(&t);
  utime(path, &times);
}
