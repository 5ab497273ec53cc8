// vexel-standin's superfiles: hosts, their member list and the plain data
// files CREDATX8 makes.
#include "superfile.h"

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>

#include "vexel/vxifil.h"

namespace vexelsrv {

// The outputs are written only on success. "a!b!c" gives host "a" and member "b!c".
bool split_member(const std::string &name, std::string &host, std::string &member) {
  size_t at = name.find('!');
  if (at == std::string::npos || at == 0 || at + 1 >= name.size()) return false;
  host = name.substr(0, at), member = name.substr(at + 1);
  return true;
}

bool def_from_ifil(const IFIL &f, FileDef &def) {
  VRLEN len = 0;
  void *p = cptifilx(&f, nullptr, &len, "", "", nullptr, 0, nullptr, 4);
  if (!p) return false;
  // The packed bytes are copied here so that the buffer can be freed before they are read back.
  Bytes packed((unsigned char *)p, (unsigned char *)p + len);
  free(p);
  std::string back;
  return def_from_packed(packed, def, back);
}

bool plain_def(const std::string &name, int reclen, int mode, FileDef &def) {
  IFIL f;
  std::memset(&f, 0, sizeof f);
  // pfilnam needs a writable pointer, so it points into this copy, which lives until the packing
  // below is done.
  std::string n = name;
  f.pfilnam = n.data();
  f.dreclen = (UCOUNT)reclen;
  f.dfilmod = (COUNT)mode;
  f.tfilno = -1;
  return def_from_ifil(f, def);
}

bool is_host(const DataFile &f) { return (f.def.filmod & kSuperHostMode) != 0; }

// Reads the list as names each ended by a newline; a host without a "members" entry has an empty
// list.
static std::vector<std::string> members_of(Store &st, DataFile &host) {
  Bytes b;
  std::vector<std::string> out;
  if (!st.get_meta(host, "members", b)) return out;
  std::string one;
  for (unsigned char c : b) {
    if (c == '\n') out.push_back(one), one.clear();
    else one += (char)c;
  }
  return out;
}

// Rewrites the whole list with the new name at its end, which keeps the order member_name counts
// in.
void add_member(Store &st, DataFile &host, const std::string &member) {
  std::vector<std::string> m = members_of(st, host);
  for (auto &x : m)
    if (x == member) return;
  m.push_back(member);
  std::string all;
  for (auto &x : m) all += x + "\n";
  st.put_meta(host, "members", Bytes(all.begin(), all.end()));
}

int member_name(Store &st, DataFile &host, const std::string &hostname, int n, std::string &out) {
  if (n < 0) return kNotFound;
  int seen = 0;
  for (auto &m : members_of(st, host)) {
    struct stat sb;
    if (lstat((host.path + "!" + m).c_str(), &sb) != 0) continue;  // deleted since
    // Only members whose file exists are counted: with a, b and c listed and b deleted, n = 1
    // gives c.
    if (seen++ == n) {
      out = hostname + "!" + m;
      return kOk;
    }
  }
  return kNotFound;
}

}  // namespace vexelsrv
