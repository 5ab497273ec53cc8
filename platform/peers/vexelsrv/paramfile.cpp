// vexel-standin: parameter files. A line is a keyword and its numbers and
// names separated by blanks; "#" starts a comment. "FILES n" asks for n
// file numbers; "SET datno name reclen mode" starts a file set;
// "INDEX keylen keytyp keydup [nulkey empchr]" adds an index to it and
// "SEG offset length mode" a segment to that index.
#include "paramfile.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <fstream>
#include <memory>
#include <sstream>

#include "vexel/vxifil.h"

namespace vexelsrv {
namespace {

// Limits of what one line may say: file numbers and lengths as the
// client's blocks carry them.
constexpr long kMaxFileNo = 32767, kMaxLen = 65535, kMaxFiles = 32767;
constexpr size_t kMaxName = 255, kMaxSegs = 32;

// Word i of a line as a number within lo..hi.
bool number(const std::vector<std::string> &w, size_t i, long lo, long hi, long &v) {
  if (i >= w.size()) return false;
  char *end = nullptr;
  errno = 0;
  v = std::strtol(w[i].c_str(), &end, 0);
  return errno == 0 && end && end != w[i].c_str() && *end == 0 && v >= lo && v <= hi;
}

// The packed form of a set, made by libvxlink's packer, and the definition
// the store reads back from it.
bool pack(ParamSet &s) {
  std::vector<IIDX> ix(s.def.idx.size());
  std::vector<std::vector<ISEG>> segs(s.def.idx.size());
  for (size_t i = 0; i < ix.size(); i++) {
    const IndexDef &d = s.def.idx[i];
    for (const SegDef &g : d.segs) segs[i].push_back({(COUNT)g.off, (COUNT)g.len, (COUNT)g.mode});
    ix[i] = IIDX{(COUNT)d.keylen, (COUNT)d.keytyp, (COUNT)d.keydup, (COUNT)d.nulkey,
                 (COUNT)d.empchr, (COUNT)segs[i].size(), segs[i].data(), nullptr, nullptr,
                 nullptr, nullptr};
  }
  IFIL f{};
  std::string name = s.name;
  f.pfilnam = &name[0];
  f.dfilno = s.datno;
  f.dreclen = (UCOUNT)s.def.reclen;
  f.dfilmod = (COUNT)s.def.filmod;
  f.dnumidx = (COUNT)ix.size();
  f.ix = ix.empty() ? nullptr : ix.data();
  f.tfilno = -1;
  VRLEN len = 0;
  void *b = cptifilx(&f, nullptr, &len, nullptr, nullptr, nullptr, 0, nullptr, 4);
  if (!b) return false;
  Bytes packed((unsigned char *)b, (unsigned char *)b + len);
  free(b);
  std::string back;
  return def_from_packed(packed, s.def, back) && back == s.name;
}

}  // namespace

int ParamFile::count() const {
  int n = files;
  for (const ParamSet &s : sets) n = std::max(n, s.datno + 1 + (int)s.def.idx.size());
  return n;
}

int parse_param_file(const std::string &text, ParamFile &pf, int &bad_line) {
  pf = ParamFile();
  std::istringstream all(text);
  std::string line;
  int at = 0;
  auto bad = [&]() {
    bad_line = at;
    return 198;
  };
  while (std::getline(all, line)) {
    at++;
    size_t hash = line.find('#');
    if (hash != std::string::npos) line.resize(hash);
    std::istringstream in(line);
    std::vector<std::string> w;
    for (std::string t; in >> t;) w.push_back(t);
    if (w.empty()) continue;
    const std::string &key = w[0];
    long a = 0, b = 0, c = 0, d = 0, e = 0;
    if (key == "FILES") {
      if (w.size() != 2 || !number(w, 1, 1, kMaxFiles, a)) return bad();
      pf.files = (int)a;
    } else if (key == "SET") {
      if (w.size() != 5 || !number(w, 1, 0, kMaxFileNo, a) || w[2].size() > kMaxName ||
          !number(w, 3, 1, kMaxLen, b) || !number(w, 4, 0, 0xFFFF, c))
        return bad();
      ParamSet s;
      s.datno = (int)a, s.name = w[2], s.def.reclen = (int)b, s.mode = (int)c;
      s.def.filmod = (int)c;
      pf.sets.push_back(s);
    } else if (key == "INDEX") {
      if (pf.sets.empty() || (w.size() != 4 && w.size() != 6) || !number(w, 1, 1, kMaxLen, a) ||
          !number(w, 2, 0, 0xFFFF, b) || !number(w, 3, 0, 1, c) ||
          (w.size() == 6 && (!number(w, 4, 0, 2, d) || !number(w, 5, 0, 255, e))))
        return bad();
      IndexDef x;
      x.keylen = (int)a, x.keytyp = (int)b, x.keydup = (int)c, x.nulkey = (int)d, x.empchr = (int)e;
      pf.sets.back().def.idx.push_back(x);
    } else if (key == "SEG") {
      if (pf.sets.empty() || pf.sets.back().def.idx.empty() || w.size() != 4 ||
          !number(w, 1, 0, kMaxLen, a) || !number(w, 2, 1, kMaxLen, b) || !number(w, 3, 0, 0xFFFF, c))
        return bad();
      IndexDef &x = pf.sets.back().def.idx.back();
      if (x.segs.size() >= kMaxSegs) return bad();
      x.segs.push_back({(int)a, (int)b, (int)c});
    } else {
      return bad();
    }
  }
  for (ParamSet &s : pf.sets) {
    for (const IndexDef &x : s.def.idx) {
      int sum = 0;
      for (const SegDef &g : x.segs) sum += g.len;
      bool inside = true;
      for (const SegDef &g : x.segs) inside = inside && g.off + g.len <= s.def.reclen;
      if (x.segs.empty() || sum > x.keylen || !inside) {
        bad_line = 0;
        return 198;
      }
    }
    if (!pack(s)) {
      bad_line = 0;
      return 198;
    }
  }
  return 0;
}

int read_param_file(const std::string &path, ParamFile &pf, int &sys, int &bad_line) {
  sys = 0;
  std::ifstream f(path);
  if (!f) {
    sys = errno ? errno : ENOENT;
    return 12;
  }
  std::stringstream s;
  s << f.rdbuf();
  return parse_param_file(s.str(), pf, bad_line);
}

}  // namespace vexelsrv
