// Checks of an SQL database's catalog against the tables it describes,
// and the comparison of a structure dump of the system tables with the
// reference dumps of the known catalog versions.
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <ctime>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "internal/vxlocal.h"
#include "vexel/sqllink/vxsqlint.h"
#include "vexel/vxdbdbas.h"
#include "vexel/vxdbindx.h"
#include "vexel/vxdbrecd.h"
#include "vexel/vxdbtabl.h"
#include "vexel/vxdbtalt.h"
#include "vexel/vxsec.h"
#include "vexel/vxsqlimp.h"

namespace {

using namespace vxsql;

// The limit is also a demand on the caller: its array must have room for this many pointers, as no
// size is passed along.
constexpr int32_t kMaxErrors = 100;
// Stands for a table name once a dump has run out. It sorts after ordinary lower-case names under
// strcmp, so Compare::run goes on taking tables from the other dump until both have ended.
const char kEndName[] = "zzzzzzzzzzzzzzzzzzzz";

// A null text becomes an allocated empty string, so a null result means that memory ran out.
// _getDictError relies on this to tell the two apart.
char *dup(const char *s) {
  const size_t n = s ? std::strlen(s) : 0;
  auto *c = static_cast<char *>(std::malloc(n + 1));
  if (c) {
    if (n) std::memcpy(c, s, n);
    c[n] = 0;
  }
  return c;
}

// The caller's error list (room for 100); null when none is kept.
struct Errors {
  // Both pointers belong to the caller. Copies of this struct share the one counter, so it can be
  // passed by value without losing count.
  DICTERROR **list;
  int32_t *count;
  // False when no list is kept, so a check without a list runs through to its end.
  bool full() const { return list && count && *count >= kMaxErrors; }
  void add(const char *tbl, const char *idx, const char *fld, int32_t uid, int32_t code, const char *msg) {
    if (!list || !count || *count >= kMaxErrors) return;
    // The count moves only when an entry was made, so the list has no null gaps. The entry and its
    // texts are on the heap and pass to the caller.
    if (DICTERROR *e = _getDictError(tbl, idx, fld, uid, code, msg)) list[(*count)++] = e;
  }
};

// ---- Dump comparison ----

struct Dump {
  // The dump is held in memory as lines with a read position. The readers only move forward, and
  // the comparison depends on the two dumps having their lines in the same order.
  std::vector<std::string> lines;
  size_t at = 0;
  bool read(const std::string &path) {
    std::ifstream f(path);
    if (!f) return false;
    std::string l;
    while (std::getline(f, l)) {
      // Longer lines are cut. A carriage return at the end of a line stays in, and Compare::text
      // trims it from its values.
      if (l.size() > 1024) l.resize(1024);
      lines.push_back(l);
    }
    return true;
  }
  bool end() const { return at >= lines.size(); }
  // The next table's name, or kEndName at the end.
  std::string next_table() {
    // Whatever is left of the table before is passed over, so a comparison that stopped partway
    // picks up again at the next header.
    while (at < lines.size()) {
      char name[64] = {0}, active[8] = {0};
      const std::string &l = lines[at++];
      // %49s stops at a blank and takes the comma along: "name: abc, active: YES" gives "abc,".
      // Tables that are not active are skipped as if they were absent.
      if (std::sscanf(l.c_str(), "   Table status => name: %49s active: %3s", name, active) == 2 &&
          !std::strcmp(active, "YES")) {
        std::string n = name;
        if (!n.empty()) n.pop_back();  // the comma
        return n;
      }
    }
    return kEndName;
  }
  // The pointer goes into the stored line and stays good after the position moves on, as long as
  // lines itself is not changed.
  const char *line() { return at < lines.size() ? lines[at++].c_str() : nullptr; }
  void skip(int n) {
    for (int i = 0; i < n && at < lines.size(); i++) at++;
  }
};

// Matches a run of at least this many hyphens anywhere in the line. A null line, the end of the
// dump, does not count as a separator.
bool separator(const char *l, size_t hyphens) {
  return l && std::string(l).find(std::string(hyphens, '-')) != std::string::npos;
}

struct Compare {
  // cur is the dump being checked and ref the reference. Messages say that the value from cur
  // should be the one from ref.
  Dump cur, ref;
  Errors errs;
  std::string table;
  VXDBRET result = VXDBRET_OK;
  void diff(const char *idx, const char *fld, VXDBRET code, const char *msg) {
    // The first code is kept as the result, while later differences still go to the list if there
    // is one.
    if (!result) result = code;
    errs.add(table.c_str(), idx, fld, 0, code, msg);
  }
  void fields() {
    // The four lines ahead of the first field are headings and are not compared.
    cur.skip(4);
    ref.skip(4);
    bool recorded = false;
    for (;;) {
      const char *a = cur.line();
      if (!a || separator(a, 60)) break;
      const char *b = ref.line();
      if (!b || separator(b, 60)) break;
      // Zeroed first, so columns missing from a line compare as empty or 0. The widths in the
      // formats are smaller than the buffers and leave room for the terminator.
      char an[40] = {0}, aa[16] = {0}, at[16] = {0}, bn[40] = {0}, ba[16] = {0}, bt[16] = {0};
      int al = 0, bl = 0;
      std::sscanf(a, "%32s %8s %12s %d", an, aa, at, &al);
      std::sscanf(b, "%32s %8s %12s %d", bn, ba, bt, &bl);
      // Only the first difference of a table is reported, since one inserted field would shift the
      // fields after it. The loop still reads on to bring both dumps past their field lists.
      if (recorded) continue;
      char m[256];
      if (std::strcmp(an, bn)) {
        std::snprintf(m, sizeof m, "Mismatch field name - [%s] should be [%s]", an, bn);
      } else if (std::strcmp(aa, ba)) {
        std::snprintf(m, sizeof m, "Mismatch field address - [%s] should be [%s]", aa, ba);
      } else if (std::strcmp(at, bt)) {
        std::snprintf(m, sizeof m, "Mismatch field type - [%s] should be [%s]", at, bt);
      } else if (al != bl) {
        std::snprintf(m, sizeof m, "Mismatch field length - [%d] should be [%d]", al, bl);
      } else {
        continue;
      }
      diff("", an, VXDBRET_DIFFERENT, m);
      recorded = true;
    }
    // The reference's list ends too.
    while (!ref.end() && !separator(ref.lines[ref.at].c_str(), 60)) ref.at++;
    if (!ref.end()) ref.at++;
  }
  bool number(Dump &d, const char *fmt, int *v) {
    // The line is used up even when it does not match. The callers give up on a failure, so
    // nothing tries to read it again.
    const char *l = d.line();
    return l && std::sscanf(l, fmt, v) == 1;
  }
  // A "prefix value" line: the value after the prefix, blanks trimmed.
  bool text(Dump &d, const char *prefix, std::string *v) {
    const char *l = d.line();
    const size_t n = std::strlen(prefix);
    // The prefix has to match exactly, leading blanks included, because those blanks show the
    // nesting level in the dump.
    if (!l || std::strncmp(l, prefix, n) != 0) return false;
    std::string r = l + n;
    while (!r.empty() && r.front() == ' ') r.erase(r.begin());
    while (!r.empty() && (r.back() == ' ' || r.back() == '\r')) r.pop_back();
    *v = r;
    return true;
  }
  // Returns the indexes to compare, or -1 for a dump that does not read.
  int ifil() {
    cur.skip(2);
    ref.skip(2);
    std::string ap, bp;
    int a[4] = {0}, b[4] = {0};
    // The -1 says that a dump has an unexpected layout, which run turns into VXDBRET_INTERNAL.
    // Differing values are recorded through diff and do not stop the reading.
    if (!text(cur, "    pfilnam:", &ap) || !text(ref, "    pfilnam:", &bp)) return -1;
    // Reads four of the ten numbers and steps over the others by line count, so the skips must
    // match the order in which the dump prints them. Both dumps go through the same steps and stay
    // aligned.
    auto read = [&](Dump &d, int *v) {
      // dfilno, dreclen, dxtdsiz, dfilmod, ixtdsiz, ifilmod, rfstfld,
      // tlstfld, tfilno, dnumidx
      d.skip(1);
      if (!number(d, "    dreclen: %d", &v[0]) || !number(d, "    dxtdsiz: %d", &v[1])) return false;
      d.skip(1);
      if (!number(d, "    ixtdsiz: %d", &v[2])) return false;
      // Steps over ifilmod, rfstfld, tlstfld and tfilno to reach the index count.
      d.skip(4);
      return number(d, "    dnumidx: %d", &v[3]);
    };
    if (!read(cur, a) || !read(ref, b)) return -1;
    // Cuts a name after its first '!', so "x!abc" and "y!abc" count as equal. The message still
    // shows both names uncut.
    auto after_bang = [](const std::string &s) {
      const size_t p = s.find('!');
      return p == std::string::npos ? s : s.substr(p + 1);
    };
    char m[512];
    if (after_bang(ap) != after_bang(bp)) {
      std::snprintf(m, sizeof m, "Mismatch IFIL (pfilnam) info - [%s] should be [%s]", ap.c_str(), bp.c_str());
      diff("", "", VXDBRET_DIFFERENT, m);
    }
    const char *names[] = {"dreclen", "dxtdsiz", "ixtdsiz", "dnumidx"};
    for (int i = 0; i < 4; i++) {
      if (a[i] == b[i]) continue;
      std::snprintf(m, sizeof m, "Mismatch IFIL (%s) info - [%d] should be [%d]", names[i], a[i], b[i]);
      diff("", "", VXDBRET_DIFFERENT, m);
    }
    // With different counts the indexes cannot be paired by position, so 0 makes the index
    // comparison a no-op. The unread lines are passed over by the next call of next_table.
    return a[3] == b[3] ? a[3] : 0;
  }
  bool indexes(int n) {
    for (int j = 0; j < n; j++) {
      // Passes the three lines ahead of the values of an index, which are not compared.
      cur.skip(3);
      ref.skip(3);
      const char *keys[] = {"ikeylen", "ikeytyp", "ikeydup", "inulkey", "iempchr"};
      int a[5], b[5];
      for (int k = 0; k < 5; k++) {
        // Gives for example "        ikeylen: %d". The keys must be listed in the order of the
        // dump, as each call reads just the next line.
        const std::string f = std::string("        ") + keys[k] + ": %d";
        if (!number(cur, f.c_str(), &a[k]) || !number(ref, f.c_str(), &b[k])) return false;
      }
      std::string ar, br, aa, ba;
      if (!text(cur, "        ridxnam:", &ar) || !text(ref, "        ridxnam:", &br)) return false;
      if (!text(cur, "        aidxnam:", &aa) || !text(ref, "        aidxnam:", &ba)) return false;
      int as = 0, bs = 0;
      if (!number(cur, "        inumseg: %d", &as) || !number(ref, "        inumseg: %d", &bs)) return false;
      char m[512];
      for (int k = 0; k < 5; k++) {
        if (a[k] == b[k]) continue;
        std::snprintf(m, sizeof m, "Mismatch IIDX (%s) info - [%d] should be [%d]", keys[k], a[k], b[k]);
        diff("", "", VXDBRET_DIFFERENT, m);
      }
      if (ar != br) {
        std::snprintf(m, sizeof m, "Mismatch IIDX (ridxnam) info - [%s] should be [%s]", ar.c_str(), br.c_str());
        diff(ar.c_str(), "", VXDBRET_DIFFERENT, m);
      }
      if (aa != ba) {
        std::snprintf(m, sizeof m, "Mismatch IIDX (aidxnam) info - [%s] should be [%s]", aa.c_str(), ba.c_str());
        diff(ar.c_str(), "", VXDBRET_DIFFERENT, m);
      }
      if (as != bs) {
        std::snprintf(m, sizeof m, "Mismatch IIDX (inumseg) info - [%d] should be [%d]", as, bs);
        diff(ar.c_str(), "", VXDBRET_DIFFERENT, m);
        continue;
      }
      // The segments are reached only when both indexes have the same number of them, so line
      // pairs belong to the same segment.
      for (int sg = 0; sg < as; sg++) {
        cur.skip(3);
        ref.skip(3);
        const char *segs[] = {"soffset", "slength", "segmode"};
        for (const char *sname : segs) {
          const std::string f = std::string("            ") + sname + ": %d";
          int x = 0, y = 0;
          if (!number(cur, f.c_str(), &x) || !number(ref, f.c_str(), &y)) return false;
          if (x == y) continue;
          std::snprintf(m, sizeof m, "Mismatch ISEG (%s) info - [%d] should be [%d]", sname, x, y);
          diff(ar.c_str(), "", VXDBRET_DIFFERENT, m);
        }
      }
    }
    return true;
  }
  VXDBRET run() {
    std::string a = cur.next_table(), b = ref.next_table();
    // A merge of two lists that must both be in strcmp order; vxdbDumpSysTablesSQLStruct sorts its
    // names for this. With a, c in the current dump and a, b, c in the reference, c meets b: b is
    // reported missing, only the reference moves on, and then c meets c.
    while (a != kEndName || b != kEndName) {
      // Without an error list one difference settles the answer, so the rest of the dumps is not
      // read.
      if (result && !errs.list) return result;
      const int c = std::strcmp(a.c_str(), b.c_str());
      char m[128];
      if (c > 0) {
        // diff reports under this name, so it must be set before the call, here to the table that
        // only the reference has.
        table = b;
        std::snprintf(m, sizeof m, "Missing table - [%s]", b.c_str());
        diff("", "", VXDBRET_DIFFERENT, m);
        b = ref.next_table();
        continue;
      }
      if (c < 0) {
        table = a;
        std::snprintf(m, sizeof m, "Unexpected table - [%s]", a.c_str());
        diff("", "", VXDBRET_DIFFERENT, m);
        a = cur.next_table();
        continue;
      }
      table = a;
      fields();
      // Fields, file description and indexes follow each other in the dump, so they have to be
      // read in this order. The guards end the work early once a difference is known and nobody
      // collects a list.
      if (!(result && !errs.list)) {
        const int n = ifil();
        if (n < 0) return VXDBRET_INTERNAL;
        if (!(result && !errs.list) && !indexes(n)) return VXDBRET_INTERNAL;
      }
      a = cur.next_table();
      b = ref.next_table();
    }
    return result;
  }
};

// The path is relative, so the reference dumps are looked for under the working directory of the
// process.
std::string reference_dir() {
  return std::string(".") + "/" + "stversion" + "/";
}

VXDBRET compare_dumps(const char *current, const std::string &reference, Errors errs) {
  Compare c;
  c.errs = errs;
  // Each side is read whole before comparing. A null name and a file that does not open, on either
  // side, give the same code, so the caller cannot tell which one was the cause.
  if (!current || !c.cur.read(current) || !c.ref.read(reference_dir() + reference)) return VXDBRET_NOSUCHPATH;
  return c.run();
}

// ---- Catalog check ----

struct TableRow {
  std::string tbl, owner, type;
  uint32_t id = 0;
  // Rows of these two types are looked up by name like the others, but the checks do not look for
  // a file or open a table for them.
  bool view() const { return type == "V" || type == "C"; }
};

// The systables row of a table and owner (ignoring case), or null.
const TableRow *find_row(const std::vector<TableRow> &rows, const std::string &tbl, const std::string &owner) {
  // The pointer goes into the vector, so rows must not grow while it is in use. check_tables fills
  // the vector and the later checks take it as const.
  for (const TableRow &r : rows)
    if (!strcasecmp(r.tbl.c_str(), tbl.c_str()) && !strcasecmp(r.owner.c_str(), owner.c_str())) return &r;
  return nullptr;
}

// Text without a leading number gives 0.
uint32_t to_uid(const std::string &s) { return static_cast<uint32_t>(std::strtoul(s.c_str(), nullptr, 10)); }

// Brings synonyms to one spelling. Both the type stored in the catalog and the one derived from
// the field pass through here, so "float" and "double" compare as equal.
std::string adjust(const char *t) {
  std::string r = t;
  if (!strcasecmp(r.c_str(), "decimal")) r = "numeric";
  if (!strcasecmp(r.c_str(), "float")) r = "double";
  return r;
}

// A table of the database opened by its UID.
struct Opened {
  // Ties the handle and the opened table to a scope. The loops below leave early in many places
  // and depend on the destructor to close the table.
  VXHANDLE t = nullptr;
  bool open = false;
  Opened(VXHANDLE db, uint32_t uid) {
    t = vxdbAllocTable(db);
    // On failure t may still be a valid handle that has to be freed. Callers must look at open,
    // not at t.
    open = t && vxdbOpenTableByUID(t, uid, VXOPEN_NORMAL) == VXDBRET_OK;
  }
  ~Opened() {
    // Close comes before free, and only for a table that was really opened.
    if (open) (void)vxdbCloseTable(t);
    if (t) (void)vxdbFreeTable(t);
  }
  Opened(const Opened &) = delete;
  Opened &operator=(const Opened &) = delete;
};

VXDBRET check_tables(VXHANDLE db, std::vector<TableRow> &rows, Errors &e) {
  SysTable st;
  if (st.open(db, "systables")) return VXDBRET_OK;  // nothing to check
  VXDBRET first = VXDBRET_OK;
  for (VXDBRET r = vxdbFirstRecord(st.record()); r == VXDBRET_OK && !e.full(); r = vxdbNextRecord(st.record())) {
    TableRow row{st.get("tbl"), st.get("owner"), st.get("tbltype"), to_uid(st.get("id"))};
    // Views are kept as well, because rights, index and column rows are looked up in this list and
    // would otherwise seem to have no table.
    rows.push_back(row);
    if (row.view()) continue;
    char name[256], path[512];
    if (VXDBRET f = vxdbFindTableByUID(db, row.id, name, sizeof name, path, sizeof path)) {
      e.add(row.tbl.c_str(), "", "", static_cast<int32_t>(row.id), f, "Missing table");
      // The earliest code is returned, but the loop goes on to collect more errors. If a full list
      // ends it early, first is set too, so the caller does not continue with a partial set of
      // rows.
      if (!first) first = f;
    }
  }
  return first;
}

VXDBRET check_auth(VXHANDLE db, const std::vector<TableRow> &rows, Errors &e) {
  SysTable a;
  // Unlike systables, whose absence is accepted, a missing rights table is itself an error.
  if (VXDBRET r = a.open(db, "systabauth")) {
    e.add("systabauth", "", "", 0, r, "Could not open systabauth table");
    return r;
  }
  VXDBRET first = VXDBRET_OK;
  for (VXDBRET r = vxdbFirstRecord(a.record()); r == VXDBRET_OK && !e.full(); r = vxdbNextRecord(a.record())) {
    // The owners' own rights rows.
    if (std::strcmp(a.get("exe").c_str(), " ") > 0 || a.get("grantee") != a.get("tblowner")) continue;
    const std::string tbl = a.get("tbl"), owner = a.get("tblowner");
    // The name and owner are matched without regard to case. A row with no match is recorded, and
    // the scan goes on to the next.
    if (find_row(rows, tbl, owner)) continue;
    char m[300];
    std::snprintf(m, sizeof m, "Table name/owner [%s/%s] doesn't exists in systables", tbl.c_str(), owner.c_str());
    e.add(tbl.c_str(), "", "", 0, VXDBRET_NOSUCHTABLE, m);
    if (!first) first = VXDBRET_NOSUCHTABLE;
  }
  return first;
}

VXDBRET check_indexes(VXHANDLE db, const std::vector<TableRow> &rows, Errors &e) {
  SysTable x;
  if (VXDBRET r = x.open(db, "sysindexes")) {
    e.add("sysindexes", "", "", 0, r, "Could not open sysindexes table");
    return r;
  }
  VXDBRET first = VXDBRET_OK;
  auto record = [&](const std::string &t, const std::string &i, const char *f, uint32_t uid, VXDBRET code,
                    const char *m) {
    e.add(t.c_str(), i.c_str(), f, static_cast<int32_t>(uid), code, m);
    if (!first) first = code;
  };
  // A start value that no numeric id equals, so the first row is taken as a new index.
  std::string last_id = "\x01";
  std::unique_ptr<Opened> table;
  VXHANDLE index = nullptr;
  bool checked = false;
  for (VXDBRET r = vxdbFirstRecord(x.record()); r == VXDBRET_OK && !e.full(); r = vxdbNextRecord(x.record())) {
    const std::string id = x.get("id"), tbl = x.get("tbl");
    // The catalog has one row for each column of an index. Table and index are opened on the first
    // row of an id and reused while the id stays the same, so the rows of an index are expected
    // next to each other.
    if (id != last_id) {
      last_id = id;
      // The index handle came from the table that is about to be closed, so it is cleared together
      // with it.
      index = nullptr;
      checked = false;
      table.reset();
      const TableRow *row = find_row(rows, tbl, x.get("tblowner"));
      if (!row) {
        char m[300];
        std::snprintf(m, sizeof m, "Table name/owner [%s/%s] doesn't exists in systables", tbl.c_str(),
                      x.get("tblowner").c_str());
        record(tbl, "", "", to_uid(id), VXDBRET_NOSUCHTABLE, m);
        // Leaves checked false, so the remaining rows of this id are passed over and the problem
        // is recorded once instead of once per column.
        continue;
      }
      if (row->view()) continue;
      table = std::make_unique<Opened>(db, row->id);
      if (!table->open) {
        record(tbl, "", "", to_uid(id), VXDBRET_NOSUCHTABLE, "Could not open table");
        continue;
      }
      DICTDATA d;
      // The lookup takes two steps: the dictionary turns the UID into a name, and the open table
      // gives the handle for that name. A failure of either is reported alike.
      if (_vxdbDictFindIndexByUID(db, to_uid(id), &d) != VXDBRET_OK ||
          !(index = vxdbGetIndexByName(table->t, d.name))) {
        record(tbl, "", "", to_uid(id), VXDBRET_NOSUCHINDEX, "Missing index or invalid index UID");
        continue;
      }
      checked = true;
    }
    if (!checked) continue;
    const int32_t seq = static_cast<int32_t>(std::strtol(x.get("idxseq").c_str(), nullptr, 10));
    const std::string col = x.get("colname");
    // The sequence number from the catalog is used as the segment number without a shift, so the
    // two are expected to count from the same base.
    VXHANDLE sg = vxdbGetSegment(index, seq);
    const char *fname = sg ? vxdbGetSegmentFieldName(sg) : nullptr;
    if (!sg) {
      record(tbl, x.get("idxname"), "", to_uid(id), VXDBRET_NOSUCHSEGMENT, "Missing index segment");
    } else if (!fname) {
      record(tbl, x.get("idxname"), "", to_uid(id), VXDBRET_NOSUCHSEGMENT, "Could not retrieve index segment field name");
    } else if (strcasecmp(fname, col.c_str()) != 0) {
      char m[300];
      std::snprintf(m, sizeof m, "Invalid index column name: from [%s] to [%s]", fname, col.c_str());
      record(tbl, x.get("idxname"), "colname", to_uid(id), VXDBRET_NOSUCHSEGMENT, m);
    }
  }
  return first;
}

VXDBRET check_columns(VXHANDLE db, const std::vector<TableRow> &rows, Errors &e) {
  SysTable c;
  if (VXDBRET r = c.open(db, "syscolumns")) {
    e.add("syscolumns", "", "", 0, r, "Could not open syscolumns table");
    return r;
  }
  VXDBRET first = VXDBRET_OK;
  // No real table name equals this, so the first row opens its table. The open table is then
  // shared by the column rows that follow with the same name and owner.
  std::string last_tbl = "\x01", last_owner;
  std::unique_ptr<Opened> table;
  const TableRow *row = nullptr;
  const int32_t maxfld = GetMaxFieldLen(db);
  for (VXDBRET r = vxdbFirstRecord(c.record()); r == VXDBRET_OK && !e.full(); r = vxdbNextRecord(c.record())) {
    const std::string tbl = c.get("tbl"), owner = c.get("owner");
    if (strcasecmp(tbl.c_str(), last_tbl.c_str()) || strcasecmp(owner.c_str(), last_owner.c_str())) {
      last_tbl = tbl, last_owner = owner;
      table.reset();
      row = find_row(rows, tbl, owner);
      if (!row) {
        char m[300];
        std::snprintf(m, sizeof m, "Table name/owner [%s/%s] doesn't exists in systables", tbl.c_str(), owner.c_str());
        e.add(tbl.c_str(), "", "", 0, VXDBRET_NOSUCHTABLE, m);
        if (!first) first = VXDBRET_NOSUCHTABLE;
        continue;
      }
      if (row->view()) {
        // A null row is the sign to skip the remaining columns of this table at the test below,
        // without a second report.
        row = nullptr;
        continue;
      }
      table = std::make_unique<Opened>(db, row->id);
      if (!table->open) {
        e.add(tbl.c_str(), "", "", static_cast<int32_t>(row->id), VXDBRET_NOSUCHTABLE, "Could not open table");
        if (!first) first = VXDBRET_NOSUCHTABLE;
        row = nullptr;
        continue;
      }
    }
    if (!row || !table) continue;
    const std::string col = c.get("col");
    const int32_t n = vxdbGetFieldNumber(table->t, col.c_str());
    // A negative number means that the field was not found, so the field is not asked for. The
    // null handle is then reported as a mismatch.
    VXHANDLE f = n >= 0 ? vxdbGetField(table->t, n) : nullptr;
    auto mismatch = [&](const char *m) {
      e.add(tbl.c_str(), "", col.c_str(), static_cast<int32_t>(row->id), VXDBRET_INVTYPE, m);
      if (!first) first = VXDBRET_INVTYPE;
    };
    if (!f) {
      char m[80];
      std::snprintf(m, sizeof m, "Missing field information. Current field number [%d]", n);
      mismatch(m);
      continue;
    }
    const VXDBTYPE ft = vxdbGetFieldType(f);
    const int32_t len = vxdbGetFieldLength(f);
    // These field types are left out of the comparison altogether, including null flag, width and
    // scale.
    if (ft == VX_MONEY || ft == VX_CURRENCY || ft == VX_F2STRING || ft == VX_2STRING || ft == VX_4STRING) continue;
    SQLType want = MapVexelType(ft, len, 0, maxfld, vxdbGetFieldBinaryFlag(f));
    // The text type is decided by length alone: 1 to 8191 is a VARCHAR, other lengths an LVARCHAR.
    if (want == ID_SQL_VARCHAR || want == ID_SQL_LVARCHAR) want = len >= 1 && len < 8192 ? ID_SQL_VARCHAR : ID_SQL_LVARCHAR;
    const std::string got = adjust(c.get("coltype").c_str());
    std::string expect = adjust(sqltype_name(want));
    // At exactly 8192 the type name is not compared.
    const bool skip_type = (want == ID_SQL_VARCHAR || want == ID_SQL_LVARCHAR) && len == 8192;
    bool type_ok = skip_type || !strcasecmp(expect.c_str(), got.c_str());
    // Unsigned fields may be stored under the next wider SQL type, since a signed type of the same
    // size cannot hold the upper half: 65535 from a VX_INT2U needs an integer, not a smallint.
    if (!type_ok && ((ft == VX_CHARU && !strcasecmp(got.c_str(), "smallint")) ||
                     (ft == VX_INT2U && !strcasecmp(got.c_str(), "integer")) ||
                     (ft == VX_INT4U && !strcasecmp(got.c_str(), "bigint"))))
      type_ok = true;
    char m[300];
    if (!type_ok) {
      std::snprintf(m, sizeof m, "Mismatch column type. From [%s] to [%s]", expect.c_str(), got.c_str());
      mismatch(m);
      // With the wrong type the width and scale would be measured against the wrong rules, so only
      // the type is reported.
      continue;
    }
    if (vxdbHasNullFieldSupport(table->t)) {
      const bool notnull = static_cast<pVXDBFIELD>(f)->nonull != 0;
      // "N" in the catalog means that nulls are not allowed and must go with a set nonull in the
      // field. Tables without null support are not compared.
      if ((c.get("nullflag") == "N") != notnull) mismatch("Mismatch column nullflag");
    }
    const int32_t width = static_cast<int32_t>(std::strtol(c.get("width").c_str(), nullptr, 10));
    const int32_t scale = static_cast<int32_t>(std::strtol(c.get("scale").c_str(), nullptr, 10));
    // Numeric columns are compared by scale and others by width. Long text has no width check, and
    // the two P-string types may show one less than the field length: a length of 21 goes with a
    // width of 21 or 20.
    if (want == ID_SQL_NUMERIC || want == ID_SQL_DECIMAL) {
      if (scale != vxdbGetFieldScale(f)) {
        std::snprintf(m, sizeof m, "Mismatch column scale (field type [%s]). From [%d] to [%d]", got.c_str(), scale,
                      vxdbGetFieldScale(f));
        mismatch(m);
      }
    } else if (want != ID_SQL_LVARCHAR && width != len && !((ft == VX_FPSTRING || ft == VX_PSTRING) && width == len - 1)) {
      std::snprintf(m, sizeof m, "Mismatch column width (field type [%s]). From [%d] to [%d]", got.c_str(), width, len);
      mismatch(m);
    }
  }
  return first;
}

}  // namespace

extern "C" {

VX_API VXDBRET vxdbCheckSysTablesSQLInfo(VXHANDLE pDatabase, DICTERROR **Error, int32_t *ErrorCount) {
  // Cleared before the handle is checked, so the caller can read the count after an early error
  // too. It also gives the error list its first free slot.
  if (ErrorCount) *ErrorCount = 0;
  if (kind_of(pDatabase) != VXDB_DATABASE_HANDLE) return VXDBRET_NOTDATABASE;
  Errors e{Error, ErrorCount};
  std::vector<TableRow> rows;
  // Has to come first, because it fills the rows that the three other checks search. A stage that
  // fails ends the run, so its errors are listed without those of the later stages.
  VXDBRET r = check_tables(pDatabase, rows, e);
  if (!r) r = check_auth(pDatabase, rows, e);
  if (!r) r = check_indexes(pDatabase, rows, e);
  if (!r) r = check_columns(pDatabase, rows, e);
  if (r) (void)vxdbSetError(pDatabase, r);
  return r;
}

VX_API DICTERROR *_getDictError(const char *tblnam, const char *idxnam, const char *fldnam, int32_t uid,
                                int32_t errorcd, const char *errormsg) {
  // calloc leaves the text pointers null, so the clean-up below can free them whichever copy
  // failed.
  auto *e = static_cast<DICTERROR *>(std::calloc(1, sizeof(DICTERROR)));
  if (!e) return nullptr;
  e->tblnam = dup(tblnam);
  e->idxnam = dup(idxnam);
  e->fldnam = dup(fldnam);
  e->errormsg = dup(errormsg);
  e->uid = uid;
  e->errorcd = errorcd;
  // Either the entry has all its texts or there is no entry, so readers of the list need no null
  // checks on them.
  if (!e->tblnam || !e->idxnam || !e->fldnam || !e->errormsg) {
    std::free(e->tblnam), std::free(e->idxnam), std::free(e->fldnam), std::free(e->errormsg), std::free(e);
    return nullptr;
  }
  return e;
}

VX_API VXDBRET vxdbCheckSysTablesSQLStructVersion(const char *currDumpFileName, VXSQL_VERSION *checkedVersion,
                                                  DICTERROR **Error, int32_t *ErrorCount) {
  if (ErrorCount) *ErrorCount = 0;
  if (!checkedVersion) return VXDBRET_NULARG;
  // A given version is compared with its own reference dump and the differences are listed. With
  // VXSQL_NOTMATCH the reference directory is searched instead, and the version found is written
  // back.
  if (*checkedVersion != VXSQL_NOTMATCH) {
    char name[64];
    std::snprintf(name, sizeof name, "sqldict_fdd_v%d.dmp", static_cast<int>(*checkedVersion));
    return compare_dumps(currDumpFileName, name, Errors{Error, ErrorCount});
  }
  VXDBFF ff{};
  VXDBRET last = VXDBRET_OK;
  const std::string dir = reference_dir();
  for (const char *f = vxdbFindFirstFile(&ff, dir.c_str()); f; f = vxdbFindNextFile(&ff)) {
    const char *base = std::strrchr(f, '/');
    // Handles a result with or without a directory in front, as compare_dumps adds the directory
    // itself.
    base = base ? base + 1 : f;
    if (!std::strstr(base, "sqldict_fdd_v")) continue;
    // No list is passed: a reference of another version is expected to differ, so this is not an
    // error to report. It also lets the comparison stop at the first difference.
    const VXDBRET r = compare_dumps(currDumpFileName, base, Errors{nullptr, nullptr});
    int v = 0;
    // The version comes from the file name: "sqldict_fdd_v3.dmp" gives 3. A matching file whose
    // name holds no number does not end the search.
    if (r == VXDBRET_OK && std::sscanf(base, "sqldict_fdd_v%d.dmp", &v) == 1) {
      *checkedVersion = static_cast<VXSQL_VERSION>(v);
      (void)vxdbFindClose(&ff);
      return VXDBRET_OK;
    }
    // A plain difference is the normal outcome of a trial. Other codes, such as a reference that
    // does not read, are remembered for the return value.
    if (r != VXDBRET_DIFFERENT) last = r;
  }
  (void)vxdbFindClose(&ff);
  // VXDBRET_NOTFOUND means that no reference matched and no comparison failed for another reason.
  return last ? last : VXDBRET_NOTFOUND;
}

VX_API VXDBRET vxdbDumpSysTablesSQLStruct(VXHANDLE dbHandle, char *currDumpFileName) {
  auto *db = kind_of(dbHandle) == VXDB_DATABASE_HANDLE ? static_cast<pVXDBDATABASE>(dbHandle) : nullptr;
  if (!db) return VXDBRET_NOTDATABASE;
  if (!currDumpFileName) return VXDBRET_NULARG;
  // The members are listed through the open superfile of the dictionary, so without it, or with a
  // negative file number, there is nothing to walk.
  if (!db->pDict || !db->pDict->hSuper || db->pDict->hSuper->datno < 0) return VXDBRET_NOTACTIVE;
  const char sep = _vxdbGetPathSeparator(db->pSession);
  // The directory: the server's own, the database path from its third
  // character on, and "STRUCT_DUMP", with one kind of separator.
  char server[VXDB_MAXPATH + 1] = {0};
  if (const int16_t e = GETNAM(0, server, sizeof server, 129)) return e;
  const char *dbpath = vxdbGetDatabasePath(db);
  std::string raw = server;
  if (dbpath && std::strlen(dbpath) > 2) raw += dbpath + 2;
  raw += sep;
  raw += "STRUCT_DUMP";
  std::string dir;
  for (char ch : raw) {
    // Both kinds of slash become sep, and a repeated one is dropped: with '/' the text "/a//b\c"
    // becomes "/a/b/c". The loop that makes the directories depends on this, since it splits at
    // sep only.
    if (ch == '/' || ch == '\\') ch = sep;
    if (ch == sep && !dir.empty() && dir.back() == sep) continue;
    dir += ch;
  }
  // Every missing level is made.
  for (size_t at = 1; at <= dir.size(); at++) {
    // Stops at each separator and at the end: "/a/b" gives "/a" and then "/a/b". Starting at 1
    // keeps a leading separator from producing an empty name.
    if (at < dir.size() && dir[at] != sep) continue;
    const std::string level = dir.substr(0, at);
    struct stat st {};
    if (stat(level.c_str(), &st) == 0) continue;
    // The directory may have appeared since the stat call, for example through another process, so
    // EEXIST counts as success.
    if (vxdbCreateDir(level.c_str()) != VXDBRET_OK && errno != EEXIST) return VXDBRET_CANTCREATE;
  }
  const time_t now = std::time(nullptr);
  struct tm t {};
  localtime_r(&now, &t);
  char stamp[64];
  std::snprintf(stamp, sizeof stamp, "%d%d%d%d%d%d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min,
                t.tm_sec);
  const std::string file = dir + sep + "sqldict_fdd_" + stamp + ".dmp";
  // The caller's buffer must hold VXDBDUMP_NAMESIZE bytes. The name is written before the file is
  // made, so it is set even when a later step fails.
  std::snprintf(currDumpFileName, VXDBDUMP_NAMESIZE, "%s", file.c_str());
  if (FILE *f = std::fopen(file.c_str(), "a")) {
    std::fclose(f);  // a database without system tables has an empty dump
  } else {
    return VXDBRET_CANTCREATE;
  }
  // The members of the dictionary's superfile, but the dictionary itself.
  std::vector<std::string> names;
  // Members are asked for by number from 0 on. Code 101 ends the list and another nonzero code is
  // returned as an error.
  for (COUNT n = 0;; n++) {
    char name[VXDB_MAXPATH + 1] = {0};
    const int16_t e = GETMNAME(db->pDict->hSuper->datno, name, sizeof name, n);
    if (e == 101) break;
    if (e) return e;
    if (std::strstr(name, "vxdbdict") || std::strstr(name, ".idx")) continue;
    // The member's name without its host and extension is the table's.
    std::string m = name;
    // A member "x!abc.dat" becomes "abc". The test for a dot beyond position 0 keeps a name that
    // starts with its only dot from being cut to nothing.
    if (const size_t bang = m.rfind('!'); bang != std::string::npos) m = m.substr(bang + 1);
    if (const size_t dot = m.rfind('.'); dot != std::string::npos && dot > 0) m.resize(dot);
    names.push_back(m);
  }
  // Compare::run merges the tables in this order, so the sort must stay bytewise like strcmp.
  // Names that became equal when shortened are then dropped, so a table is dumped once.
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  for (const std::string &n : names) {
    VXHANDLE tb = vxdbAllocTable(db);
    if (!tb) return VXDBRET_NOMEMORY;
    VXDBRET r = vxdbOpenTable(tb, n.c_str(), VXOPEN_NORMAL);
    if (r == VXDBRET_NOSUCHTABLE) {
      // A member the database does not list: opened as a member of the
      // dictionary's superfile.
      (void)vxdbFreeTable(tb);
      // The second handle is made from the session and not from the database, so the superfile and
      // the path have to be set on it before it is opened.
      if (!(tb = vxdbAllocTable(db->pSession))) return VXDBRET_NOMEMORY;
      r = vxdbSetTableSuperFile(tb, db->pDict->hSuper);
      if (!r && db->path) r = vxdbSetTablePath(tb, db->path);
      if (!r) r = vxdbOpenTable(tb, n.c_str(), VXOPEN_NORMAL);
    }
    if (!r) {
      // The display goes to the file made above, one table after the other in sorted order.
      r = _vxdbTableDisplayDetail("vxdbDumpSysTablesSQLStruct", tb, 0, file.c_str());
      (void)vxdbCloseTable(tb);
    }
    (void)vxdbFreeTable(tb);
    // The first failure ends the dump. The file stays on disk with the tables written so far, so
    // its presence does not mean that it is complete.
    if (r) return r;
  }
  return VXDBRET_OK;
}

}  // extern "C"
