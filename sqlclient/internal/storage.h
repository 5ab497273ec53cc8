// The storage interface through which an SQL engine reaches a record
// store (environment, store handle, table, scan, index, row identifier,
// field and procedure handles), and its remote implementation, which in
// this library does no storage work: nearly every operation answers that
// it is not implemented. Nothing in the library makes these objects; an
// implementation used in earnest derives its own classes.
//
// Answers are 0 or a negative SQL code: -20000 internal error, -20024 not
// implemented, -20133 not supported in this edition. A slot declared
// pure has no body in the base; the reserved slots are ours to name.
#ifndef VXSQL_INTERNAL_STORAGE_H
#define VXSQL_INTERNAL_STORAGE_H

#include <stdint.h>

#include "sqlclient/internal/containers.h"
#include "sqlclient/internal/cost.h"
#include "sqlclient/internal/identifier.h"
#include "sqlclient/internal/msg_log.h"
#include "vxsql/sqltypes.h"

namespace vxsql {

using segid_t = int32_t;
using indexid_t = int32_t;
using procid_t = int32_t;

// A table: its number, its name (each holder keeps its own copy) and a
// further word.
struct tableid_t {
  // Defaults to 0, whereas the row and index handles of the remote store default to -1, so a fresh
  // table identifier does not stand out as unset in the same way.
  int32_t number = 0;
  zm_identifier_t name;
  int32_t word = 0;
};

// The codes are negative so that one test, answer < 0, separates any failure from the 0 of
// success. Results travel through pointer arguments instead of the return value.
constexpr int kRssInternal = -20000;
constexpr int kRssNotImpl = -20024;
constexpr int kRssNotInEdition = -20133;
// rem_rss_hdl_t answers this for every index it is asked to drop, so a caller can tell that
// refusal from the general -20024.
constexpr int kRssNoDropIndex = -25002;
// Answered by the forms of ix_scanhdl_ctor a store does not offer.
constexpr int kRssFormNotOffered = -1;

// Declared ahead because the environment and the store handle only pass pointers to these classes.
// Their definitions follow further down and refer back to rss_env_t.
class tpl_hdl_t;
class tpl_scan_t;
class ix_hdl_t;
class ix_scan_t;
class zm_tid_t;
class fld_hdl_t;

// The per-engine environment. The three pure reserved slots keep it abstract, so a store must
// derive from it and fill them before it can make one. The order of the virtual functions is part
// of the binary interface: adding or moving one changes the slots that already built stores rely
// on.
class rss_env_t {
 public:
  rss_env_t() = default;
  virtual ~rss_env_t();
  // Copying is barred because the environment holds its log by raw pointer, and two copies would
  // share one log.
  rss_env_t(const rss_env_t &) = delete;
  rss_env_t &operator=(const rss_env_t &) = delete;
  // Hands the hints back unchanged. A store that honours only some of them overrides this and
  // returns the set it will use.
  virtual int runhints(int hints) { return hints; }
  // Opens the bracket around an update that finish_update closes. The default has nothing to
  // prepare and reports success.
  virtual int start_update() { return 0; }
  // Takes the outcome of the update and returns what the caller should report. The default passes
  // it through, so -20024 stays -20024 and 0 stays 0. An override that does its own closing work
  // must take care not to turn a failed update into a success.
  virtual int finish_update(int status) { return status; }
  virtual int rss_env_reserved_1() = 0;
  virtual int rss_env_reserved_2() = 0;
  virtual int rss_env_reserved_3() = 0;
  virtual int dbm_call(int request, void *argument);
  // Appends a report of a failed conversion to "dump_values" in the
  // product directory: the code's texts, the node, the operation, the
  // expression number and the values of both lists (either may be null).
  // 0 for the codes that count as handled, else the code.
  virtual int process_conversion_error(int code, int oper, int node, int pexpr_num, const fldl_val_t *first,
                                       const fldl_val_t *second);
  // Makes the message log on "sql_server.log" (one per connection when
  // ZM_SVRLOG_PER_CON is "Y" or "y"), keeps it and hands it back.
  virtual int msg_log_init(zm_sql_msg_io_t **out);
  virtual int rss_validate_user(const char *user, const char *password);
  virtual int px_cleanup() { return 0; }

 private:
  // Null until msg_log_init has run. The caller of msg_log_init receives the same pointer that is
  // kept here, so the log has two holders and must not be freed by both.
  zm_sql_msg_io_t *log_ = nullptr;
};

// The store handle is the factory of the interface: tables, scans, indexes and row identifiers are
// all obtained from its _ctor functions, which return a code and deliver the object through `out`.
// Read `out` only after an answer of 0. A derived class that overrides one overload of a name
// hides the others, so it needs a using declaration for each overloaded name it touches.
class rss_hdl_t {
 public:
  rss_hdl_t() = default;
  virtual ~rss_hdl_t() = default;
  rss_hdl_t(const rss_hdl_t &) = delete;
  rss_hdl_t &operator=(const rss_hdl_t &) = delete;

  // Seven ways to add a table: by identifier (1, 2, 3, 5, 6) or by text
  // (4, 7); the later ones take further options and the key.
  virtual int tpl_add_table(zm_identifier_t &name, const fld_list_t &fields, tableid_t *out);
  virtual int tpl_add_table(zm_identifier_t &name, const fld_list_t &fields, segid_t seg, tableid_t *out);
  virtual int tpl_add_table(zm_identifier_t &name, const fld_list_t &fields, segid_t seg, int options,
                            tableid_t *out);
  // A string literal selects this form without ambiguity: the identifier forms take a non-const
  // reference, and a temporary identifier built from the text could not bind to it.
  virtual int tpl_add_table(const char *name, const fld_list_t &fields, segid_t seg, tableid_t *out);
  virtual int tpl_add_table(zm_identifier_t &name, const fld_list_t &fields, segid_t seg, int options,
                            const keydesc_t *key, tableid_t *out);
  // The one table-adding form that names an owner separately from the table.
  virtual int tpl_add_table(zm_identifier_t &name, zm_identifier_t &owner, const fld_list_t &fields, segid_t seg,
                            int options, const keydesc_t *key, tableid_t *out);
  virtual int tpl_add_table(const char *name, const fld_list_t &fields, segid_t seg, int options,
                            const keydesc_t *key, tableid_t *out);
  virtual int tpl_alter_table(zm_identifier_t &name, const fld_list_t &fields);
  virtual int tpl_alter_table(const char *name, const fld_list_t &fields);
  virtual int tpl_drop_table(const tableid_t &table) = 0;
  virtual int tpl_trunc_table(const tableid_t &table);
  virtual int tpl_hdl_ctor(const tableid_t &table, tpl_hdl_t **out);
  virtual int tpl_hdl_ctor(const tableid_t &table, int count, tpl_hdl_t **out);
  // `exprs`: the scan's expression list, null for none.
  virtual int tpl_scanhdl_ctor(const tableid_t &table, tpl_scan_t **out, const void *exprs);
  // Differs from the form above by `count` alone, which sits before `out`, so the two cannot be
  // confused in a call.
  virtual int tpl_scanhdl_ctor(const tableid_t &table, int count, tpl_scan_t **out, const void *exprs);
  virtual int ix_hdl_ctor(indexid_t index, ix_hdl_t **out) = 0;
  // Index scans by a hint (the table and the index): with a count; plain;
  // with flags; and the most general, which tries the others in turn.
  virtual int ix_scanhdl_ctor(const tableid_t &table, indexid_t index, int count, ix_scan_t **out);
  // This form and the next differ only in the type of the last argument. A call ending in nullptr
  // picks this one, while a literal 0 is an exact match for int and picks the flags form. Pass
  // nullptr, not 0, for "no expressions".
  virtual int ix_scanhdl_ctor(const tableid_t &table, indexid_t index, ix_scan_t **out, const void *exprs);
  virtual int ix_scanhdl_ctor(const tableid_t &table, indexid_t index, ix_scan_t **out, int flags);
  // Takes both flags and expressions. A store that lacks one of the narrower forms answers
  // kRssFormNotOffered there, a code distinct from the SQL codes, so that trying another form can
  // be told from a real failure.
  virtual int ix_scanhdl_ctor(const tableid_t &table, indexid_t index, int count, ix_scan_t **out, int flags,
                              const void *exprs);
  virtual int rss_reserved_1() = 0;
  // zm_tid_t is abstract, so an engine cannot declare a row identifier itself. It asks the store
  // for one of the store's own kind and then passes that to the fetch and insert calls.
  virtual int tid_hdl_ctor(zm_tid_t **out) = 0;
  virtual int ix_create_index(zm_identifier_t &name, const tableid_t &table, const keydesc_t &key, indexid_t *out);
  virtual int ix_create_index(const char *name, const tableid_t &table, const keydesc_t &key, indexid_t *out);
  virtual int ix_alter_index(zm_identifier_t &name, const tableid_t &table, const keydesc_t &key);
  virtual int ix_alter_index(const char *name, const tableid_t &table, const keydesc_t &key);
  virtual int ix_drop_index(indexid_t index) = 0;
  virtual int seq_create_sequence(const char *name, int64_t start, int64_t step);
  virtual int seq_drop_sequence(const char *name);
  virtual int seq_alter_sequence(const char *name, int64_t step);
  // The handle is untyped because this interface defines no class for sequences. The caller has to
  // know from the store what the pointer refers to.
  virtual int seq_hdl_ctor(const char *name, void **out);
  // Answers a question about the store: `answer` of `size` bytes, its
  // length through `answer_len`.
  virtual int rss_get_info(int info, const char *argument, int size, void *answer, int *answer_len) = 0;
  // Like the two cost questions below, this returns a code and writes the estimate through `cost`.
  // A caller must check the code first, since a store that answers -20024 need not have written
  // anything.
  virtual int get_ttblcost(const tableid_t &table, cost_time_t *cost) = 0;
  virtual int get_didxcost(indexid_t index, cost_time_t *cost) = 0;
  virtual int get_sortcost(const cost_card_t &rows, cost_time_t *cost) = 0;
  virtual int rss_reserved_2() = 0;
  virtual int add_procedure(zm_identifier_t &name, zm_identifier_t &owner, const char *text, procid_t *out);
  virtual int add_procedure(const char *name, const char *owner, const char *text, procid_t *out);
  virtual int rss_get_sqltext_name(char *out, int size);
  virtual int rss_set_sqltext_name(const char *name);
  virtual int rss_set_rd_env(void *env);
  virtual int rss_set_dbcase(int dbcase);
  // The value comes back through the pointer because the return value is taken by the code.
  virtual int rss_get_dbcase(int *dbcase);
  virtual int get_proc_info(procid_t proc, void *info);
  virtual int autoimport(const char *name);

  // Through rss_get_info: a property as a number, and attributes as an
  // array of 32-bit values.
  int rss_get_property(const char *kind, int info);
  // `count` is in 32-bit values, whereas `size` in rss_get_info is in bytes: 4 attributes take 16
  // bytes. Being non-virtual, this is changed for a store by overriding rss_get_info, not by
  // redefining it.
  int rss_get_attributes(const char *kind, int info, int count, int32_t *values);
  // Not virtual, so a call through the base handle reaches this version whatever the store. The
  // environment passed in is the one a field handle keeps and returns from env().
  int fld_hdl_ctor(rss_env_t *env, fld_hdl_t **out);
};

// Work on one table by row identifier: rows are inserted, fetched, changed and deleted singly,
// while reading a table from end to end belongs to tpl_scan_t. The cost, selectivity and
// cardinality questions serve the choice of a plan and deliver their answers through pointers.
class tpl_hdl_t {
 public:
  tpl_hdl_t() = default;
  virtual ~tpl_hdl_t() = default;
  tpl_hdl_t(const tpl_hdl_t &) = delete;
  tpl_hdl_t &operator=(const tpl_hdl_t &) = delete;
  virtual int tpl_insert(const fldl_val_t &row, zm_tid_t *tid) = 0;
  virtual int tpl_extended_insert(const fldl_val_t &row, zm_tid_t *tid, int flags) = 0;
  // The row arrives as the abstract identifier, so an implementation has to get back to its own
  // kind. Pass identifiers made by the same store; another store's identifier has no meaning here.
  virtual int tpl_delete(const zm_tid_t &tid) = 0;
  virtual int tpl_update(const zm_tid_t &tid, const fldl_val_t &row) = 0;
  virtual int tpl_fetch(const zm_tid_t &tid, fldl_val_t *row) = 0;
  // The value-array form.
  virtual int tpl_fetch(const zm_tid_t &tid, fld_val_t *values, int count);
  // The default answers -1 and leaves *id as it was, so the identifier may be read only after a
  // successful answer.
  virtual int get_last_id(int64_t *id) { (void)id; return -1; }
  virtual int tpl_extended_fetch(const zm_tid_t &tid, fldl_val_t *row, int flags) = 0;
  virtual int tpl_sort(const keydesc_t &key, tpl_hdl_t **out) = 0;
  // The aggregate form.
  virtual int tpl_sort(const keydesc_t &key, const fld_list_t &aggregates, tpl_hdl_t **out) {
    (void)key, (void)aggregates, (void)out;
    return 0;
  }
  virtual int tpl_get_sortcost(const cost_time_t &given, cost_time_t *cost) = 0;
  virtual int tpl_get_cost(cost_time_t *cost) = 0;
  virtual int tpl_get_sel(const fldl_val_t &predicate, cost_sel_t *sel) = 0;
  virtual int tpl_get_card(cost_card_t *card) = 0;
  // Not pure, unlike tpl_get_card, so a store can leave out the exact 64-bit count and the
  // big-number count below and still be complete.
  virtual int tpl_get_cardinality(int64_t *rows);
  virtual int tpl_get_big_cardinality(tpe_bigint_t *rows);
  virtual int tpl_lock_table(int mode) = 0;
  virtual int tpl_get_partitioninfo(void *info);
  virtual int tpl_process_row_triggers(int event, const fldl_val_t &row) = 0;
};

// One pass over a table. Each fetch delivers both the row and its identifier, so the engine can
// later update or delete that row through tpl_hdl_t without searching for it again. The two lock
// functions act on the scan's own row and therefore take no identifier.
class tpl_scan_t {
 public:
  tpl_scan_t() = default;
  virtual ~tpl_scan_t() = default;
  tpl_scan_t(const tpl_scan_t &) = delete;
  tpl_scan_t &operator=(const tpl_scan_t &) = delete;
  virtual int tpl_scan_fetch(fldl_val_t *row, zm_tid_t *tid) = 0;
  virtual int tpl_extended_scan_fetch(fldl_val_t *row, zm_tid_t *tid, int flags);
  virtual int tpl_extended_scan_fetch(fld_val_t *values, int count, zm_tid_t *tid, int flags);
  virtual int tpl_scan_demote_rowlock() = 0;
  virtual int tpl_scan_unlock_row() = 0;
  // Has a base body, so a store without partitions need not define it.
  virtual int tpl_scan_setpartition(int partition);
};

// Index entries are written here and read through ix_scan_t. An entry is the pair of key and row
// identifier, since a key need not be unique: with two rows under key 7, a delete by key alone
// could not say which entry is meant.
class ix_hdl_t {
 public:
  ix_hdl_t() = default;
  virtual ~ix_hdl_t() = default;
  ix_hdl_t(const ix_hdl_t &) = delete;
  ix_hdl_t &operator=(const ix_hdl_t &) = delete;
  virtual int ix_set_pctfree(int percent) = 0;
  virtual int ix_insert(const fldl_val_t &key, const zm_tid_t &tid) = 0;
  virtual int ix_append(const fldl_val_t &key, const zm_tid_t &tid) = 0;
  virtual int ix_extended_append(const fldl_val_t &key, const zm_tid_t &tid, int flags) = 0;
  virtual int ix_delete(const fldl_val_t &key, const zm_tid_t &tid) = 0;
  virtual int ix_get_cost(cost_time_t *cost) = 0;
  virtual int ix_get_sel(const fldl_val_t &predicate, cost_sel_t *sel) = 0;
  // Takes no predicate, for the case where the engine has none to offer ix_get_sel. It is optional
  // for a store, whereas ix_get_sel is not.
  virtual int ix_get_default_sel(cost_sel_t *sel);
  virtual int ix_get_card(cost_card_t *card) = 0;
  virtual int ix_get_partitioninfo(void *info);
};

// Reads keys together with the identifiers of their rows; the identifier leads from an entry to
// the full row through tpl_fetch.
class ix_scan_t {
 public:
  ix_scan_t() = default;
  virtual ~ix_scan_t() = default;
  ix_scan_t(const ix_scan_t &) = delete;
  ix_scan_t &operator=(const ix_scan_t &) = delete;
  virtual int ix_scan_fetch(fldl_val_t *key, zm_tid_t *tid) = 0;
  virtual int ix_extended_scan_fetch(fldl_val_t *key, zm_tid_t *tid, int flags);
  virtual int ix_extended_scan_fetch(fld_val_t *values, int count, zm_tid_t *tid, int flags);
  virtual int ix_scan_demote_rowlock() = 0;
  virtual int ix_scan_unlock_row() = 0;
  virtual int ix_scan_setpartition(int partition);
  // Restarts an existing scan, which saves making a new one through ix_scanhdl_ctor. Optional for
  // a store, so be ready for a failure code.
  virtual int ix_reset_scan();
};

// The store's own notion of a row address, seen by the engine only through assignment, comparison
// and conversion to text or a big number. Comparison dispatches on the left operand, so both sides
// should come from the same store.
class zm_tid_t {
 public:
  zm_tid_t() = default;
  virtual ~zm_tid_t() = default;
  // Copy construction is barred but assignment is not. To duplicate an identifier held by base
  // reference, obtain a new one from tid_hdl_ctor and assign to it.
  zm_tid_t(const zm_tid_t &) = delete;
  virtual zm_tid_t &operator=(const zm_tid_t &other) = 0;
  virtual bool operator==(const zm_tid_t &other) const = 0;
  virtual bool operator!=(const zm_tid_t &other) const = 0;
  // The row identifier as text into `out` of `size` bytes, and back.
  virtual int tid_to_char(char *out, int size) const = 0;
  virtual int char_to_tid(const char *text) = 0;
  virtual int compare_tid(const zm_tid_t &other) const = 0;
  // The ordering goes through `result`, leaving the return value free for a code. compare_tid has
  // no such pointer and uses its return value alone.
  virtual int compare_char(const char *text, int *result) const;
  virtual int set_tid(const void *value);
  virtual int tid_to_bigint(tpe_bigint_t *out) const = 0;
  // The inverse of tid_to_bigint. A store should keep the pair consistent, so that an identifier
  // converted out and back still compares equal.
  virtual int bigint_to_tid(const tpe_bigint_t &value) = 0;
};

// Access to fields by name or typed key. It is abstract through its five reserved slots, so only a
// derived class can be made.
class fld_hdl_t {
 public:
  // Keeps the pointer without taking ownership: the destructor is defaulted and frees nothing, so
  // the environment must outlive every use of env().
  explicit fld_hdl_t(rss_env_t *env) : env_(env) {}
  virtual ~fld_hdl_t() = default;
  fld_hdl_t(const fld_hdl_t &) = delete;
  fld_hdl_t &operator=(const fld_hdl_t &) = delete;
  virtual int fld_reserved_1() = 0;
  virtual int fld_reserved_2() = 0;
  virtual int fld_reserved_3() = 0;
  virtual int fld_reserved_4() = 0;
  virtual int fld_reserved_5() = 0;
  // By the field's name as text; the untyped forms pass the key on as text.
  virtual int get_data(const char *name, void *out, int *length);
  // The fourth argument tells this form from the one by name, and `type` says how to read the key.
  virtual int get_data(const void *key, void *out, int *length, int type);
  virtual int put_data(const char *name, const void *value, int length);
  virtual int put_data(const void *key, const void *value, int length, int type);
  // A separate step after construction: a virtual call made inside the base constructor would not
  // reach the derived class.
  virtual int init();
  rss_env_t *env() const { return env_; }

 private:
  rss_env_t *env_;
};

// Runs stored procedures. The name is passed with every call instead of being fixed at
// construction, so open and the fetches that follow it must be given the same one.
class proc_hdl_t {
 public:
  proc_hdl_t() = default;
  virtual ~proc_hdl_t() = default;
  proc_hdl_t(const proc_hdl_t &) = delete;
  proc_hdl_t &operator=(const proc_hdl_t &) = delete;
  // Stores a borrowed, untyped pointer. The member is private, so a derived class reads it back
  // through get_rds_env, which is null until this has been called.
  virtual void set_rds_env(void *env) { rds_env_ = env; }
  virtual void *get_rds_env() { return rds_env_; }
  virtual int execute(zm_identifier_t &name, fldl_val_t *args);
  virtual int execute(const char *name, fldl_val_t *args);
  virtual int open(zm_identifier_t &name, fldl_val_t *args);
  virtual int open(const char *name, fldl_val_t *args);
  virtual int fetch(zm_identifier_t &name, fldl_val_t *row);
  virtual int fetch(const char *name, fldl_val_t *row);
  virtual int proc_reserved_1() = 0;

 private:
  void *rds_env_ = nullptr;
};

// ---- The remote store ----

int rem_exception(int code);

// A remote row identifier is nothing but a 32-bit row number, so copying or comparing one needs no
// access to the store.
class rem_tid_t : public zm_tid_t {
 public:
  // The default of -1 marks an identifier that names no row yet. `explicit` keeps a plain integer
  // from turning into an identifier unnoticed.
  explicit rem_tid_t(int32_t row = -1) : row_(row) {}
  zm_tid_t &operator=(const zm_tid_t &other) override;
  // Needed beside the virtual form above. A compiler-made copy assignment would call the base's
  // operator=, which is pure and has no body, and the program would not link. It copies the row
  // number only, as the base has no state.
  rem_tid_t &operator=(const rem_tid_t &other) {
    row_ = other.row_;
    return *this;
  }
  bool operator==(const zm_tid_t &other) const override;
  // Defined through ==, so the two can never disagree; change the equality and this follows.
  bool operator!=(const zm_tid_t &other) const override { return !(*this == other); }
  int tid_to_char(char *out, int size) const override;
  int char_to_tid(const char *text) override;
  int compare_tid(const zm_tid_t &other) const override;
  int tid_to_bigint(tpe_bigint_t *out) const override;
  int bigint_to_tid(const tpe_bigint_t &value) override;
  int32_t row() const { return row_; }

 private:
  int32_t row_;
};

// Overrides every pure function of its base and so can be created. It copies the table identifier,
// so the caller's own may go away while the handle lives.
class rem_tpl_hdl_t : public tpl_hdl_t {
 public:
  rem_tpl_hdl_t(segid_t seg, const tableid_t &table) : seg_(seg), table_(table) {}
  using tpl_hdl_t::tpl_fetch;
  using tpl_hdl_t::tpl_sort;
  int tpl_insert(const fldl_val_t &row, zm_tid_t *tid) override;
  int tpl_extended_insert(const fldl_val_t &row, zm_tid_t *tid, int flags) override;
  int tpl_delete(const zm_tid_t &tid) override;
  int tpl_update(const zm_tid_t &tid, const fldl_val_t &row) override;
  int tpl_fetch(const zm_tid_t &tid, fldl_val_t *row) override;
  int tpl_fetch(const zm_tid_t &tid, fld_val_t *values, int count) override;
  int tpl_extended_fetch(const zm_tid_t &tid, fldl_val_t *row, int flags) override;
  int tpl_sort(const keydesc_t &key, tpl_hdl_t **out) override;
  int tpl_sort(const keydesc_t &key, const fld_list_t &aggregates, tpl_hdl_t **out) override;
  int tpl_get_sortcost(const cost_time_t &given, cost_time_t *cost) override;
  int tpl_get_cost(cost_time_t *cost) override;
  int tpl_get_sel(const fldl_val_t &predicate, cost_sel_t *sel) override;
  int tpl_get_card(cost_card_t *card) override;
  int tpl_get_cardinality(int64_t *rows) override;
  int tpl_lock_table(int mode) override;
  int tpl_process_row_triggers(int event, const fldl_val_t &row) override;
  segid_t segment() const { return seg_; }
  // The reference points into the handle and is valid only as long as the handle is.
  const tableid_t &table() const { return table_; }

 private:
  segid_t seg_;
  tableid_t table_;
};

// Holds the table but no position.
class rem_tpl_scan_t : public tpl_scan_t {
 public:
  explicit rem_tpl_scan_t(const tableid_t &table) : table_(table) {}
  int tpl_scan_fetch(fldl_val_t *row, zm_tid_t *tid) override;
  int tpl_extended_scan_fetch(fldl_val_t *row, zm_tid_t *tid, int flags) override;
  int tpl_extended_scan_fetch(fld_val_t *values, int count, zm_tid_t *tid, int flags) override;
  // Answers 0, as does the unlock below, so an engine that releases row locks as it goes is not
  // stopped by a store that holds none for it.
  int tpl_scan_demote_rowlock() override { return 0; }
  int tpl_scan_unlock_row() override { return 0; }
  const tableid_t &table() const { return table_; }

 private:
  tableid_t table_;
};

class rem_ix_hdl_t : public ix_hdl_t {
 public:
  explicit rem_ix_hdl_t(indexid_t index = -1) : index_(index) {}
  int ix_set_pctfree(int percent) override;
  int ix_insert(const fldl_val_t &key, const zm_tid_t &tid) override;
  int ix_append(const fldl_val_t &key, const zm_tid_t &tid) override;
  int ix_extended_append(const fldl_val_t &key, const zm_tid_t &tid, int flags) override;
  int ix_delete(const fldl_val_t &key, const zm_tid_t &tid) override;
  // The three estimates answer -20024 and ignore their argument, so the caller's cost, selectivity
  // or cardinality keeps its earlier content.
  int ix_get_cost(cost_time_t *) override { return kRssNotImpl; }
  int ix_get_sel(const fldl_val_t &, cost_sel_t *) override { return kRssNotImpl; }
  int ix_get_card(cost_card_t *) override { return kRssNotImpl; }
  indexid_t index() const { return index_; }

 private:
  indexid_t index_;
};

class rem_ix_scan_t : public ix_scan_t {
 public:
  // As with rem_ix_hdl_t, -1 stands for no index given.
  explicit rem_ix_scan_t(indexid_t index = -1) : index_(index) {}
  int ix_scan_fetch(fldl_val_t *key, zm_tid_t *tid) override;
  int ix_extended_scan_fetch(fldl_val_t *key, zm_tid_t *tid, int flags) override;
  int ix_extended_scan_fetch(fld_val_t *values, int count, zm_tid_t *tid, int flags) override;
  int ix_scan_demote_rowlock() override { return 0; }
  int ix_scan_unlock_row() override { return 0; }
  // Refuses, unlike the lock functions above: answering 0 would tell the engine that the scan
  // stands at its start again.
  int ix_reset_scan() override { return kRssNotImpl; }
  indexid_t index() const { return index_; }

 private:
  indexid_t index_;
};

// Abstract still: its reserved slots are left to a derived store.
class rem_rss_hdl_t : public rss_hdl_t {
 public:
  // Usable only by a derived class, because rss_reserved_1 and rss_reserved_2 are still pure here.
  rem_rss_hdl_t() = default;
  using rss_hdl_t::add_procedure;
  using rss_hdl_t::ix_create_index;
  using rss_hdl_t::ix_scanhdl_ctor;
  using rss_hdl_t::tpl_add_table;
  using rss_hdl_t::tpl_alter_table;
  using rss_hdl_t::tpl_hdl_ctor;
  using rss_hdl_t::tpl_scanhdl_ctor;
  // Of the seven forms, this and the next are overridden. The other five keep their base bodies
  // and stay callable on this type through the using declaration.
  int tpl_add_table(zm_identifier_t &name, const fld_list_t &fields, segid_t seg, tableid_t *out) override;
  int tpl_add_table(const char *name, const fld_list_t &fields, segid_t seg, tableid_t *out) override;
  // Older forms with shorter argument lists; they override nothing.
  int tpl_add_table(const char *name, const fld_list_t &fields);
  // Not virtual, so it can be called on a rem_rss_hdl_t but not through an rss_hdl_t pointer.
  int tpl_alter_table(const char *name);
  int ix_create_index(const char *name, const keydesc_t &key);
  int tpl_drop_table(const tableid_t &table) override;
  int tpl_hdl_ctor(const tableid_t &table, tpl_hdl_t **out) override;
  int tpl_scanhdl_ctor(const tableid_t &table, tpl_scan_t **out, const void *exprs) override;
  int ix_hdl_ctor(indexid_t index, ix_hdl_t **out) override;
  int ix_scanhdl_ctor(const tableid_t &table, indexid_t index, ix_scan_t **out, const void *exprs) override;
  int tid_hdl_ctor(zm_tid_t **out) override;
  int ix_drop_index(indexid_t) override { return kRssNoDropIndex; }
  // rss_get_property and rss_get_attributes go through this override, so a change here changes
  // their answers too.
  int rss_get_info(int info, const char *argument, int size, void *answer, int *answer_len) override;
  // Like the two below, it answers at once and leaves the cost object untouched.
  int get_ttblcost(const tableid_t &, cost_time_t *) override { return kRssNotImpl; }
  int get_didxcost(indexid_t, cost_time_t *) override { return kRssNotImpl; }
  int get_sortcost(const cost_card_t &, cost_time_t *) override { return kRssNotImpl; }
  segid_t segment() const { return seg_; }

 private:
  // Private, so a derived store can read it through segment() but cannot set it directly.
  segid_t seg_ = 0;
};

}  // namespace vxsql

#endif
