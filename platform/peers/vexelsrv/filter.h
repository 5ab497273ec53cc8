// vexel-standin's record conditions: filter and conditional-index
// expressions compiled and evaluated with libvxlink's own expression
// engine against the data file's record schema.
#ifndef PLATFORM_VEXELSRV_FILTER_H
#define PLATFORM_VEXELSRV_FILTER_H

#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "store.h"

struct tagPTREE;
struct vxgvars;

namespace vexelsrv {

class Condition {
 public:
  ~Condition();
  Condition(const Condition &) = delete;
  Condition &operator=(const Condition &) = delete;
  // Compiles text against the schema (a conversion map) and its field
  // names: 0, 596 without a schema, 597 when the text does not compile.
  static int compile(const Bytes &schema, const Bytes &names, const std::string &text,
                     std::shared_ptr<Condition> &out);
  // Whether a record image satisfies it (a failed evaluation: no).
  bool match(const Bytes &rec);
  const std::string &text() const { return text_; }

 private:
  Condition() = default;
  Bytes schema_, names_;
  std::string text_;
  tagPTREE *tree_ = nullptr;
  vxgvars *eval_ = nullptr;  // the evaluator's own value stack
  std::mutex mu_;
};

// Conditional indexes: the condition of index idx set from text (empty:
// removed), kept in the file (meta row "cidx.N") and the index rebuilt
// with the records that satisfy it; 0 or the compile error.
int set_condition(Store &store, DataFile &f, int idx, const std::string &text);
// Compiles the conditions the file keeps, once per open file.
void load_conditions(DataFile &f);
// The conditions compiled again from what the file keeps now (after a
// rollback took back a change made inside a transaction).
void reload_conditions(DataFile &f);
// The conditional-index resource: counts of static and dynamic
// conditions (16-bit), an 8-byte entry per condition (relative index,
// text length with its zero, kind 0), then the texts.
Bytes condition_resource(DataFile &f);

// A resource as PUTCRES sends it, read into (index, text) pairs; 597
// when it announces more than it holds or names no index of ours.
int parse_condition_resource(const Bytes &res, std::vector<std::pair<int, std::string>> &out);

// A resource turned between our order and the other one (--flavour 1):
// counts and entries; arriving: the counts are read after turning them.
// false when the counts lead past the bytes.
bool turn_condition_resource(Bytes &res, bool arriving);

// The data file's record schema (in our order, 6-byte blocks) and field
// names, from the bodies PUTDODAX stored; false when it has none.
bool file_schema(DataFile &f, Bytes &schema, Bytes &names);
// The schema alone (no names needed); false when none is stored.
bool file_map(DataFile &f, Bytes &schema);
// The same for a caller that holds the file's lock.
bool file_map_held(DataFile &f, Bytes &schema);

}  // namespace vexelsrv

#endif
