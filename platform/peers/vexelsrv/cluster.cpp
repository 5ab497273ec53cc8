// vexel-standin: the cluster-configuration request. The server list is the
// text of the --cluster file, read at every request (a test may rewrite
// it), with "currentDbEngine" set to --engine-id when the text is an object.
#include <cctype>
#include <cstdint>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>

#include "cluster.h"

namespace vexelsrv {
namespace {

struct ClusterConf {
  std::mutex mu;
  int engine_id = 0;
  std::string file;
};
ClusterConf &conf() {
  static ClusterConf *c = new ClusterConf;
  return *c;
}

uint32_t get32le(const unsigned char *p) { return p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24; }

// The list text: the file as it stands, the engine id added as the last
// member of an object (a later member wins over one of the same name).
std::string list_text(int engine_id, const std::string &file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  std::string t = ss.str();
  if (!engine_id) return t;
  size_t first = t.find_first_not_of(" \t\r\n"), last = t.find_last_not_of(" \t\r\n");
  if (first == std::string::npos || t[first] != '{' || t[last] != '}') return t;
  bool empty = t.find_first_not_of(" \t\r\n", first + 1) == last;
  std::string member = "\"currentDbEngine\": " + std::to_string(engine_id);
  return t.substr(0, last) + (empty ? "" : ", ") + member + t.substr(last);
}

}  // namespace

void cluster_setup(const Options &o) {
  std::lock_guard<std::mutex> l(conf().mu);
  conf().engine_id = o.engine_id;
  conf().file = o.cluster_file;
}

void cluster_config(const ExtRequest &q, ExtReply &r) {
  int engine_id;
  std::string file;
  {
    std::lock_guard<std::mutex> l(conf().mu);
    engine_id = conf().engine_id, file = conf().file;
  }
  if (file.empty()) {  // not a member of a cluster
    r.err = 454;
    return;
  }
  if (q.data.size() < 17 || (q.data[0] | q.data[1] << 8) != 1) {
    r.err = 43;
    return;
  }
  // the requirements text (input option 1) asks for nothing here
  if (get32le(&q.data[8]) != 1) {
    r.err = 749;
    return;
  }
  std::string t = list_text(engine_id, file);
  int32_t need = (int32_t)t.size() + 1;
  if (need > q.ol) {
    r.err = 153;
    r.qbsz = need;
    return;
  }
  r.out.assign(t.begin(), t.end());
  r.out.push_back(0);
}

}  // namespace vexelsrv
