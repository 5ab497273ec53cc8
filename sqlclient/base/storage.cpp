// The storage interface's fixed answers, the remote store that does no
// storage work, and the environment's conversion report and message log.
#include "sqlclient/internal/storage.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "sqlclient/internal/os_layer.h"
#include "sqlclient/internal/settings.h"
#include "vxsql/sqlbase.h"
#include "vxsql/sqlvalues.h"

namespace vxsql {

namespace {

constexpr int kRssManager = 0;  // "TPL"
constexpr int kValueTextMax = 65500;
constexpr int kAnswerSize = 36;

// The panic line of a remote operation that does no storage work.
int not_in_rem(const char *name) {
  panic(kRssManager, name, "not yet implemented in rem_rss");
  return kRssNotImpl;
}

bool handled_conversion(int code) {
  switch (code) {
    case -20116: case -20008: case -20016: case -20080: return true;
  }
  return code <= -20229 && code >= -20236;
}

// One expression list of the conversion report, numbered on from `*n`.
void dump_list(FILE *f, const fldl_val_t *list, int *n, std::vector<char> &text) {
  if (!list) return;
  flvl_iter_t it(*list);
  for (const fld_val_t *v = it.fvi_get_nextfv(); v; v = it.fvi_get_nextfv()) {
    fprintf(f, "PEXPR%d = ", (*n)++);
    if (!v->value || v->length < 0) {
      fputs("NULL\n", f);
      continue;
    }
    text[0] = '\0';
    if (tpe_conv_data(v->type, v->length, v->value, nullptr, 1, kValueTextMax + 1, text.data()) != 0) text[0] = '\0';
    text[kValueTextMax] = '\0';
    fprintf(f, "%s\n", text.data());
  }
}

}  // namespace

// ---- rss_env_t ----

rss_env_t::~rss_env_t() { delete log_; }

int rss_env_t::dbm_call(int, void *) { return kRssNotImpl; }

int rss_env_t::rss_validate_user(const char *, const char *) { return -1; }

int rss_env_t::process_conversion_error(int code, int oper, int node, int pexpr_num, const fldl_val_t *first,
                                        const fldl_val_t *second) {
  const char *root = get_tperoot();
  std::vector<char> path(strlen(root ? root : "") + sizeof "/dump_values");
  snprintf(path.data(), path.size(), "%s/dump_values", root ? root : "");
  FILE *f = fopen(path.data(), "a");
  if (!f) {
    panic(kRssManager, "process_conversion_error", "1");
  } else {
    char state[6] = {}, origin[129] = {}, message[513] = {};
    tpe_get_error_string(code, sizeof message - 1, state, origin, message);
    fprintf(f, "st = %s\n", message);
    fprintf(f, "sqlstate = %s\n", state);
    fprintf(f, "class origin = %s\n", origin);
    fprintf(f, "nodenumber = %d\n", node);
    fprintf(f, "oper = %d\n", oper);
    fprintf(f, "pexpr_num = %d\n", pexpr_num);
    std::vector<char> text(kValueTextMax + 1);
    int n = 0;
    dump_list(f, first, &n, text);
    dump_list(f, second, &n, text);
    fclose(f);
  }
  return handled_conversion(code) ? 0 : code;
}

int rss_env_t::msg_log_init(zm_sql_msg_io_t **out) {
  int status = 0;
  zm_sql_msg_io_t *log = new zm_sql_msg_io_t(&status);
  if (!log) return -20001;
  if (status != 0) {
    delete log;
    return status;
  }
  const char *per = os_getenv("ZM_SVRLOG_PER_CON");
  const int per_connection = per && (strcmp(per, "Y") == 0 || strcmp(per, "y") == 0);
  int rc = log->set_msg_log_file("sql_server.log", per_connection);
  if (rc == 0) rc = log->set_prefix(0, 0, "");
  if (rc != 0) {
    delete log;
    return rc;
  }
  delete log_;
  log_ = log;
  *out = log;
  return 0;
}

// ---- rss_hdl_t ----

int rss_hdl_t::tpl_add_table(zm_identifier_t &, const fld_list_t &, tableid_t *) { return kRssInternal; }
int rss_hdl_t::tpl_add_table(zm_identifier_t &name, const fld_list_t &fields, segid_t seg, tableid_t *out) {
  return tpl_add_table(static_cast<const char *>(name), fields, seg, out);
}
int rss_hdl_t::tpl_add_table(zm_identifier_t &, const fld_list_t &, segid_t, int, tableid_t *) {
  return kRssInternal;
}
int rss_hdl_t::tpl_add_table(const char *, const fld_list_t &, segid_t, tableid_t *) { return kRssInternal; }
int rss_hdl_t::tpl_add_table(zm_identifier_t &name, const fld_list_t &fields, segid_t seg, int options,
                             const keydesc_t *key, tableid_t *out) {
  return tpl_add_table(static_cast<const char *>(name), fields, seg, options, key, out);
}
int rss_hdl_t::tpl_add_table(zm_identifier_t &name, zm_identifier_t &, const fld_list_t &fields, segid_t seg,
                             int options, const keydesc_t *key, tableid_t *out) {
  return tpl_add_table(static_cast<const char *>(name), fields, seg, options, key, out);
}
int rss_hdl_t::tpl_add_table(const char *, const fld_list_t &, segid_t, int, const keydesc_t *, tableid_t *) {
  return kRssInternal;
}
int rss_hdl_t::tpl_alter_table(zm_identifier_t &name, const fld_list_t &fields) {
  return tpl_alter_table(static_cast<const char *>(name), fields);
}
int rss_hdl_t::tpl_alter_table(const char *, const fld_list_t &) { return kRssInternal; }
int rss_hdl_t::tpl_trunc_table(const tableid_t &) { return kRssNotImpl; }
int rss_hdl_t::tpl_hdl_ctor(const tableid_t &, tpl_hdl_t **) { return kRssInternal; }
int rss_hdl_t::tpl_hdl_ctor(const tableid_t &table, int, tpl_hdl_t **out) {
  const tableid_t copy = table;
  return tpl_hdl_ctor(copy, out);
}
int rss_hdl_t::tpl_scanhdl_ctor(const tableid_t &, tpl_scan_t **, const void *) { return kRssInternal; }
int rss_hdl_t::tpl_scanhdl_ctor(const tableid_t &table, int, tpl_scan_t **out, const void *exprs) {
  const tableid_t copy = table;
  return tpl_scanhdl_ctor(copy, out, exprs);
}
int rss_hdl_t::ix_scanhdl_ctor(const tableid_t &, indexid_t, int, ix_scan_t **) { return kRssFormNotOffered; }
int rss_hdl_t::ix_scanhdl_ctor(const tableid_t &, indexid_t, ix_scan_t **, const void *) { return kRssInternal; }
int rss_hdl_t::ix_scanhdl_ctor(const tableid_t &, indexid_t, ix_scan_t **, int) { return kRssFormNotOffered; }
int rss_hdl_t::ix_scanhdl_ctor(const tableid_t &table, indexid_t index, int count, ix_scan_t **out, int flags,
                               const void *exprs) {
  // The first form, then the third, then the plain one: on while a form
  // is not offered.
  {
    const tableid_t copy = table;
    const int rc = ix_scanhdl_ctor(copy, index, count, out);
    if (rc != kRssFormNotOffered) return rc;
  }
  {
    const tableid_t copy = table;
    const int rc = ix_scanhdl_ctor(copy, index, out, flags);
    if (rc != kRssFormNotOffered) return rc;
  }
  const tableid_t copy = table;
  return ix_scanhdl_ctor(copy, index, out, exprs);
}
int rss_hdl_t::ix_create_index(zm_identifier_t &name, const tableid_t &table, const keydesc_t &key, indexid_t *out) {
  return ix_create_index(static_cast<const char *>(name), table, key, out);
}
int rss_hdl_t::ix_create_index(const char *, const tableid_t &, const keydesc_t &, indexid_t *) { return kRssInternal; }
int rss_hdl_t::ix_alter_index(zm_identifier_t &name, const tableid_t &table, const keydesc_t &key) {
  return ix_alter_index(static_cast<const char *>(name), table, key);
}
int rss_hdl_t::ix_alter_index(const char *, const tableid_t &, const keydesc_t &) { return kRssInternal; }
int rss_hdl_t::seq_create_sequence(const char *, int64_t, int64_t) { return kRssInternal; }
int rss_hdl_t::seq_drop_sequence(const char *) { return kRssInternal; }
int rss_hdl_t::seq_alter_sequence(const char *, int64_t) { return kRssInternal; }
int rss_hdl_t::seq_hdl_ctor(const char *, void **) { return kRssInternal; }
int rss_hdl_t::add_procedure(zm_identifier_t &name, zm_identifier_t &owner, const char *text, procid_t *out) {
  return add_procedure(static_cast<const char *>(name), static_cast<const char *>(owner), text, out);
}
int rss_hdl_t::add_procedure(const char *, const char *, const char *, procid_t *) { return kRssInternal; }
int rss_hdl_t::rss_get_sqltext_name(char *, int) { return kRssNotInEdition; }
int rss_hdl_t::rss_set_sqltext_name(const char *) { return kRssNotInEdition; }
int rss_hdl_t::rss_set_rd_env(void *) { return kRssNotInEdition; }
int rss_hdl_t::rss_set_dbcase(int) { return 0; }
int rss_hdl_t::rss_get_dbcase(int *dbcase) {
  *dbcase = 0;
  return 0;
}
int rss_hdl_t::get_proc_info(procid_t, void *) { return kRssNotImpl; }
int rss_hdl_t::autoimport(const char *) { return kRssNotInEdition; }
int rss_hdl_t::fld_hdl_ctor(rss_env_t *, fld_hdl_t **) { return kRssNotImpl; }

int rss_hdl_t::rss_get_property(const char *kind, int info) {
  unsigned char answer[kAnswerSize] = {};
  int len = 0;
  const char *arg = info == 0 || info == 1 || info == 21 ? nullptr : kind;
  if (rss_get_info(info, arg, kAnswerSize, answer, &len) != 0) return 0;
  if (info == 2 || info == 3) return len != 0;
  return answer[0];
}

int rss_hdl_t::rss_get_attributes(const char *kind, int info, int count, int32_t *values) {
  int len = 0;
  if ((info >= 10 && info <= 14) || info == 24 || info == 27) return rss_get_info(info, kind, 4, values, &len);
  unsigned char answer[kAnswerSize] = {};
  const int rc = rss_get_info(info, kind, kAnswerSize, answer, &len);
  if (rc == 0 && (info == 2 || info == 3))
    for (int i = 0; i < count && i < kAnswerSize; ++i) values[i] = answer[i];
  return rc;
}

// ---- The other bases' fixed answers ----

int tpl_hdl_t::tpl_fetch(const zm_tid_t &, fld_val_t *, int) { return kRssNotImpl; }
int tpl_hdl_t::tpl_get_cardinality(int64_t *) { return kRssNotImpl; }
int tpl_hdl_t::tpl_get_big_cardinality(tpe_bigint_t *) { return kRssNotImpl; }
int tpl_hdl_t::tpl_get_partitioninfo(void *) { return kRssNotImpl; }
int tpl_scan_t::tpl_extended_scan_fetch(fldl_val_t *, zm_tid_t *, int) { return kRssNotImpl; }
int tpl_scan_t::tpl_extended_scan_fetch(fld_val_t *, int, zm_tid_t *, int) { return kRssNotImpl; }
int tpl_scan_t::tpl_scan_setpartition(int) { return kRssNotImpl; }
int ix_hdl_t::ix_get_default_sel(cost_sel_t *) { return kRssNotImpl; }
int ix_hdl_t::ix_get_partitioninfo(void *) { return kRssNotImpl; }
int ix_scan_t::ix_extended_scan_fetch(fldl_val_t *, zm_tid_t *, int) { return kRssNotImpl; }
int ix_scan_t::ix_extended_scan_fetch(fld_val_t *, int, zm_tid_t *, int) { return kRssNotImpl; }
int ix_scan_t::ix_scan_setpartition(int) { return kRssNotImpl; }
int ix_scan_t::ix_reset_scan() {
  panic(kRssManager, "ix_reset_scan", "Not yet implemented.");
  return kRssNotImpl;
}
int zm_tid_t::compare_char(const char *, int *result) const {
  *result = kRssNotImpl;
  return 0;
}
int zm_tid_t::set_tid(const void *) { return kRssNotImpl; }
int fld_hdl_t::get_data(const char *, void *, int *) { return kRssInternal; }
int fld_hdl_t::get_data(const void *key, void *out, int *length, int) {
  return get_data(static_cast<const char *>(key), out, length);
}
int fld_hdl_t::put_data(const char *, const void *, int) { return kRssInternal; }
int fld_hdl_t::put_data(const void *key, const void *value, int length, int) {
  return put_data(static_cast<const char *>(key), value, length);
}
int fld_hdl_t::init() { return kRssNotImpl; }
int proc_hdl_t::execute(zm_identifier_t &, fldl_val_t *) { return kRssNotImpl; }
int proc_hdl_t::execute(const char *, fldl_val_t *) { return kRssNotImpl; }
int proc_hdl_t::open(zm_identifier_t &, fldl_val_t *) { return kRssNotImpl; }
int proc_hdl_t::open(const char *, fldl_val_t *) { return kRssNotImpl; }
int proc_hdl_t::fetch(zm_identifier_t &, fldl_val_t *) { return kRssNotImpl; }
int proc_hdl_t::fetch(const char *, fldl_val_t *) { return kRssNotImpl; }

// ---- The remote store ----

int rem_exception(int code) { return code; }

zm_tid_t &rem_tid_t::operator=(const zm_tid_t &other) {
  if (const auto *r = dynamic_cast<const rem_tid_t *>(&other)) row_ = r->row_;
  return *this;
}
bool rem_tid_t::operator==(const zm_tid_t &other) const {
  const auto *r = dynamic_cast<const rem_tid_t *>(&other);
  return r && r->row_ == row_;
}
int rem_tid_t::tid_to_char(char *out, int size) const {
  if (size < 1) return kRssInternal;
  const int n = snprintf(out, static_cast<size_t>(size), "%d", row_);
  return n < size ? 0 : kRssInternal;
}
int rem_tid_t::char_to_tid(const char *text) {
  char *end = nullptr;
  errno = 0;
  const long v = strtol(text, &end, 10);
  if (end == text || errno != 0 || v < INT32_MIN || v > INT32_MAX) return kRssInternal;
  row_ = static_cast<int32_t>(v);
  return 0;
}
int rem_tid_t::compare_tid(const zm_tid_t &other) const {
  const auto *r = dynamic_cast<const rem_tid_t *>(&other);
  const int32_t o = r ? r->row_ : -1;
  return row_ < o ? -1 : row_ > o ? 1 : 0;
}
// A sign-and-magnitude big integer: the magnitude word, then 0 or -1.
int rem_tid_t::tid_to_bigint(tpe_bigint_t *out) const {
  const int64_t wide = row_;
  out->low = static_cast<uint32_t>(wide < 0 ? -wide : wide);
  out->high = row_ < 0 ? -1 : 0;
  return 0;
}
int rem_tid_t::bigint_to_tid(const tpe_bigint_t &value) {
  const int64_t mag = value.low;
  const int64_t v = value.high < 0 ? -mag : mag;
  if (v < INT32_MIN || v > INT32_MAX) return kRssInternal;
  row_ = static_cast<int32_t>(v);
  return 0;
}

int rem_tpl_hdl_t::tpl_insert(const fldl_val_t &, zm_tid_t *) { return not_in_rem("tpl_insert"); }
int rem_tpl_hdl_t::tpl_extended_insert(const fldl_val_t &, zm_tid_t *, int) { return not_in_rem("tpl_extended_insert"); }
int rem_tpl_hdl_t::tpl_delete(const zm_tid_t &) { return not_in_rem("tpl_delete"); }
int rem_tpl_hdl_t::tpl_update(const zm_tid_t &, const fldl_val_t &) { return not_in_rem("tpl_update"); }
int rem_tpl_hdl_t::tpl_fetch(const zm_tid_t &, fldl_val_t *) { return not_in_rem("tpl_fetch"); }
int rem_tpl_hdl_t::tpl_fetch(const zm_tid_t &, fld_val_t *, int) { return not_in_rem("tpl_fetch"); }
int rem_tpl_hdl_t::tpl_extended_fetch(const zm_tid_t &, fldl_val_t *, int) { return not_in_rem("tpl_extended_fetch"); }
int rem_tpl_hdl_t::tpl_sort(const keydesc_t &, tpl_hdl_t **) { return not_in_rem("tpl_sort"); }
int rem_tpl_hdl_t::tpl_sort(const keydesc_t &, const fld_list_t &, tpl_hdl_t **) { return 0; }
int rem_tpl_hdl_t::tpl_get_sortcost(const cost_time_t &given, cost_time_t *cost) {
  *cost = given;
  return kRssNotImpl;
}
int rem_tpl_hdl_t::tpl_get_cost(cost_time_t *) { return kRssNotImpl; }
int rem_tpl_hdl_t::tpl_get_sel(const fldl_val_t &, cost_sel_t *) { return kRssNotImpl; }
int rem_tpl_hdl_t::tpl_get_card(cost_card_t *) { return kRssNotImpl; }
int rem_tpl_hdl_t::tpl_get_cardinality(int64_t *) { return kRssNotImpl; }
int rem_tpl_hdl_t::tpl_lock_table(int) { return 0; }
int rem_tpl_hdl_t::tpl_process_row_triggers(int, const fldl_val_t &) { return kRssNotImpl; }

int rem_tpl_scan_t::tpl_scan_fetch(fldl_val_t *, zm_tid_t *) { return not_in_rem("tpl_scan_fetch"); }
int rem_tpl_scan_t::tpl_extended_scan_fetch(fldl_val_t *, zm_tid_t *, int) {
  return not_in_rem("tpl_extended_scan_fetch");
}
int rem_tpl_scan_t::tpl_extended_scan_fetch(fld_val_t *, int, zm_tid_t *, int) {
  return not_in_rem("tpl_extended_scan_fetch");
}

int rem_ix_hdl_t::ix_set_pctfree(int) {
  panic(kRssManager, "ix_set_pctfree", "not yet implemented in rem_rss");
  return 0;  // the panic line's own result
}
int rem_ix_hdl_t::ix_insert(const fldl_val_t &, const zm_tid_t &) { return not_in_rem("ix_insert"); }
int rem_ix_hdl_t::ix_append(const fldl_val_t &, const zm_tid_t &) { return not_in_rem("ix_append"); }
int rem_ix_hdl_t::ix_extended_append(const fldl_val_t &, const zm_tid_t &, int) {
  return not_in_rem("ix_extended_append");
}
int rem_ix_hdl_t::ix_delete(const fldl_val_t &, const zm_tid_t &) { return not_in_rem("ix_delete"); }

int rem_ix_scan_t::ix_scan_fetch(fldl_val_t *, zm_tid_t *) { return not_in_rem("ix_scan_fetch"); }
int rem_ix_scan_t::ix_extended_scan_fetch(fldl_val_t *, zm_tid_t *, int) { return not_in_rem("ix_extended_scan_fetch"); }
int rem_ix_scan_t::ix_extended_scan_fetch(fld_val_t *, int, zm_tid_t *, int) {
  return not_in_rem("ix_extended_scan_fetch");
}

int rem_rss_hdl_t::tpl_add_table(zm_identifier_t &, const fld_list_t &, segid_t, tableid_t *) {
  return not_in_rem("tpl_add_table");
}
int rem_rss_hdl_t::tpl_add_table(const char *, const fld_list_t &, segid_t, tableid_t *) {
  return not_in_rem("tpl_add_table");
}
int rem_rss_hdl_t::tpl_add_table(const char *, const fld_list_t &) {
  panic(kRssManager, "tpl_add_table", "not to be implemented in rem_rss");
  return kRssNotImpl;
}
int rem_rss_hdl_t::tpl_alter_table(const char *) { return not_in_rem("tpl_alter_table"); }
int rem_rss_hdl_t::ix_create_index(const char *, const keydesc_t &) { return not_in_rem("ix_create_index"); }
int rem_rss_hdl_t::tpl_drop_table(const tableid_t &) { return not_in_rem("tpl_drop_table"); }

int rem_rss_hdl_t::tpl_hdl_ctor(const tableid_t &table, tpl_hdl_t **out) {
  tpl_hdl_t *h = new rem_tpl_hdl_t(seg_, table);
  if (!h) return -20001;
  *out = h;
  return 0;
}
int rem_rss_hdl_t::tpl_scanhdl_ctor(const tableid_t &table, tpl_scan_t **out, const void *exprs) {
  if (exprs) return kRssNotImpl;
  tpl_scan_t *s = new rem_tpl_scan_t(table);
  if (!s) return -20001;
  *out = s;
  return 0;
}
int rem_rss_hdl_t::ix_hdl_ctor(indexid_t index, ix_hdl_t **out) {
  ix_hdl_t *h = new rem_ix_hdl_t(index);
  if (!h) return -20001;
  *out = h;
  return 0;
}
int rem_rss_hdl_t::ix_scanhdl_ctor(const tableid_t &, indexid_t index, ix_scan_t **out, const void *exprs) {
  if (exprs) return kRssNotImpl;
  ix_scan_t *s = new rem_ix_scan_t(index);
  if (!s) return -20001;
  *out = s;
  return 0;
}
int rem_rss_hdl_t::tid_hdl_ctor(zm_tid_t **out) {
  zm_tid_t *t = new rem_tid_t();
  if (!t) return -20001;
  *out = t;
  return 0;
}

int rem_rss_hdl_t::rss_get_info(int info, const char *argument, int size, void *answer, int *answer_len) {
  // Each answer is written only when the caller's area takes it.
  auto word = [&](int32_t v, bool set_len) {
    if (size >= 4) memcpy(answer, &v, 4);
    if (set_len) *answer_len = 4;
  };
  switch (info) {
    case 0: case 4: word(1, true); break;
    case 1: case 3: case 5: case 8: case 9: case 24: word(0, true); break;
    case 10: case 11: case 12: case 13: case 14: word(0, false); break;
    case 2: {
      static const unsigned char kBytes[9] = {0, 1, 2, 3, 4, 5, 8, 9, 11};
      if (size >= 9) memcpy(answer, kBytes, sizeof kBytes);
      *answer_len = 9;
      break;
    }
    case 6: word(argument && argument[0] == 'B' ? 1 : 0, true); break;
    default: break;
  }
  return 0;
}

}  // namespace vxsql
