// Connections and transactions of the embedded-SQL environment against
// the stand-in SQL server.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <fstream>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "sqlclient/internal/sql_env.h"
#include "sqlclient/internal/stubs.h"
#include "sqlclient/net/sql_standin.h"

namespace {

using vxsql_test::SqlStandIn;

struct EnvDeleter {
  void operator()(sql_env_t *e) const { zm_free_sqlenv(e); }
};

class Env : public ::testing::Test {
 protected:
  // One stand-in for the file's tests.
  static void SetUpTestSuite() { s_ = new SqlStandIn({"--db", "demo", "--db", "other"}); }
  static void TearDownTestSuite() {
    delete s_;
    s_ = nullptr;
  }
  void SetUp() override {
    ASSERT_GT(s_->port(), 0);
    sql_env_t *e = nullptr;
    ASSERT_EQ(zm_alloc_sqlenv(&e), 0);
    env_.reset(e);
    tpe_sqlc_clear(&ca_);
  }
  // Connects as user N and leaves the result code in ca_. A null db passes an empty database name,
  // which makes the environment fall back to DB_NAME.
  db_hdl_t *connect(const char *db, const char *name, const char *options = nullptr) {
    std::string cs = db ? s_->connstr(db) : std::string();
    return zm_sqlconnect(env_.get(), db ? cs.c_str() : "", name, "N", "pw1", options, &ca_);
  }
  // Runs one statement on the connection's own transaction handle and returns its code. The text
  // is copied because stmt_text wants a writable pointer; the copy lives until execdirect has
  // returned.
  int exec(db_zm_hdl_t *d, const char *sql) {
    sql_stmt_t st{};
    std::string text = sql;
    st.stmt_text = text.data();
    d->execdirect(d->tmhdl, &st, nullptr, &ca_);
    return ca_.sqlcode;
  }
  static SqlStandIn *s_;
  // Destroyed after each test, which also deletes the connections a test left open.
  std::unique_ptr<sql_env_t, EnvDeleter> env_;
  sqlca_t ca_;
};
SqlStandIn *Env::s_ = nullptr;

TEST_F(Env, ConnectLogsOnOverTcp) {
  db_hdl_t *db = connect("demo", nullptr);
  ASSERT_NE(db, nullptr) << ca_.sqlcode << " " << ca_.sqlerrmc;
  EXPECT_EQ(ca_.sqlcode, 0);
  EXPECT_EQ(zm_get_curdbhdl(env_.get()), db);
  EXPECT_NE(s_->trace().find("attach N demo tcp"), std::string::npos);
  char server[101], name[101];
  // Starts at -1, a value no connection flag takes.
  int dflt = -1;
  // The connection's texts: its remote database names it.
  auto *d = env_->slot_of(db);
  ASSERT_NE(d, nullptr);
  EXPECT_STREQ(d->conn_name, "demo");
  EXPECT_STREQ(d->remdb_name, "demo");
  (void)server, (void)name, (void)dflt;
  // Starts at 0 so that the -1 expected below must have been written by the call.
  int32_t info = 0;
  int len = 0;
  zm_sqlgetinfo(env_.get(), db, 2, &info, 4, &len, &ca_);
  EXPECT_EQ(info, -1);
  EXPECT_EQ(len, 4);
  // A marker: id 5 must leave the returned length alone, so 7 has to survive while the code is
  // still 0.
  len = 7;
  zm_sqlgetinfo(env_.get(), db, 5, &info, 4, &len, &ca_);
  EXPECT_EQ(len, 7);
  EXPECT_EQ(ca_.sqlcode, 0);
}

// Covers refusals at different stages: a duplicate name and an overlong user are caught in
// sql_env_t::connect, the other two come back from building the connection handle. None of them
// reaches the point where iattach replaces the current connection.
TEST_F(Env, ConnectFailuresLeaveTheCurrentConnection) {
  db_hdl_t *first = connect("demo", "c1");
  ASSERT_NE(first, nullptr);
  struct Case {
    const char *db, *name, *user, *pw;
    int code;
  };
  // One character above the limit of 64.
  std::string longuser(65, 'u');
  const Case kCases[] = {
      {"demo", "c1", "N", "pw1", -20220},           // name in use
      {"nosuch", "c2", "N", "pw1", -21094},         // unknown database
      {"demo", "c3", "N", "wrong", -20228},         // wrong password
      {"demo", "c4", longuser.c_str(), "pw1", -20088},  // user too long
  };
  for (const auto &c : kCases) {
    SCOPED_TRACE(c.name);
    std::string cs = s_->connstr(c.db);
    EXPECT_EQ(zm_sqlconnect(env_.get(), cs.c_str(), c.name, c.user, c.pw, nullptr, &ca_), nullptr);
    EXPECT_EQ(ca_.sqlcode, c.code);
    // A failed handle is deleted before it gets a slot or becomes current, so c1 must still be the
    // current one.
    EXPECT_EQ(zm_get_curdbhdl(env_.get()), first);
  }
}

TEST_F(Env, OptionTextTooLongIsRefusedBeforeItIsComposed) {
  // 512 characters with the appended entries would pass the buffer.
  std::string opts(500, 'x');
  EXPECT_EQ(connect("demo", "long", opts.c_str()), nullptr);
  EXPECT_EQ(ca_.sqlcode, -20088);
  // The longest text that passes: 486 + 16 + 10 = 512 exactly.
  opts.assign(512 - 16 - 10, 'x');
  EXPECT_NE(connect("demo", "fits", opts.c_str()), nullptr) << ca_.sqlcode;
}

TEST_F(Env, TenSlots) {
  // Fills the table with s0 to s9. The names differ because a second attached connection of the
  // same name would be refused with -20220 before the slots are looked at.
  for (int i = 0; i < 10; i++) {
    std::string n = "s";
    n += std::to_string(i);
    ASSERT_NE(connect("demo", n.c_str()), nullptr) << i << " " << ca_.sqlcode;
  }
  EXPECT_EQ(connect("demo", "s10"), nullptr);
  EXPECT_EQ(ca_.sqlcode, -20225);
  // The signals blocked during the attach are unblocked again.
  sigset_t now;
  // With a null set, pthread_sigmask changes nothing and only reports the mask. It is read after
  // the refused eleventh connect, so the early return from iattach is covered as well as the
  // successful path.
  pthread_sigmask(SIG_BLOCK, nullptr, &now);
  EXPECT_FALSE(sigismember(&now, SIGTERM));
  EXPECT_FALSE(sigismember(&now, SIGINT));
  // get_dbhdl_list is not told the array's size; ten entries match the ten slots.
  db_hdl_t *list[10];
  int n = 0;
  zm_get_dbhdl_list(env_.get(), list, &n, &ca_);
  EXPECT_EQ(n, 10);
  // Kind 1 disconnects all attached connections and clears both current handles.
  zm_sql_disconnect(env_.get(), 1, nullptr, &ca_);
  EXPECT_EQ(ca_.sqlcode, 0);
  EXPECT_EQ(zm_get_curdbhdl(env_.get()), nullptr);
  EXPECT_EQ(zm_get_curtmhdl(env_.get()), nullptr);
  EXPECT_EQ(env_->no_conns(), 0);
}

TEST_F(Env, DefaultConnectionFromDbName) {
  std::string cs = s_->connstr("other");
  // The empty database name makes connect read DB_NAME, and that marks the connection as the
  // default one. The mark is kept in the connection, so the variable can be removed right
  // afterwards.
  setenv("DB_NAME", cs.c_str(), 1);
  db_hdl_t *dflt = connect(nullptr, "dflt");
  unsetenv("DB_NAME");
  ASSERT_NE(dflt, nullptr) << ca_.sqlcode;
  db_hdl_t *second = connect("demo", "second");
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(zm_get_curdbhdl(env_.get()), second);
  // A null name selects the default connection, although second was current.
  zm_sql_setconnection(env_.get(), nullptr, &ca_);
  EXPECT_EQ(ca_.sqlcode, 0);
  EXPECT_EQ(zm_get_curdbhdl(env_.get()), dflt);
  zm_sql_setconnection(env_.get(), "nobody", &ca_);
  EXPECT_EQ(ca_.sqlcode, -20219);
  // Makes second current again, so that kind 3 below disconnects it and not the default one.
  zm_sql_setconnection(env_.get(), "second", &ca_);
  // Disconnecting the current connection makes the default one current.
  zm_sql_disconnect(env_.get(), 3, nullptr, &ca_);
  EXPECT_EQ(ca_.sqlcode, 0);
  EXPECT_EQ(zm_get_curdbhdl(env_.get()), dflt);
  zm_sql_disconnect(env_.get(), 0, "nobody", &ca_);
  EXPECT_EQ(ca_.sqlcode, -20219);
  // Kind 2 disconnects the connection that came from DB_NAME. It is the last one, so nothing is
  // left to become current.
  zm_sql_disconnect(env_.get(), 2, nullptr, &ca_);
  EXPECT_EQ(ca_.sqlcode, 0);
  EXPECT_EQ(zm_get_curdbhdl(env_.get()), nullptr);
  unsetenv("DB_NAME");
  // With neither a database name nor DB_NAME there is nothing to connect to.
  EXPECT_EQ(connect(nullptr, "x"), nullptr);
  EXPECT_EQ(ca_.sqlcode, -20222);
}

TEST_F(Env, IsolationAndTransactions) {
  // mkdtemp writes the final name into its argument, so this must be an array and not a string
  // literal.
  char tmpl[] = "/tmp/sqlconf-XXXXXX";
  std::string root = mkdtemp(tmpl);
  mkdir((root + "/lib").c_str(), 0755);
  {
    std::ofstream f(root + "/lib/sql_conf");
    f << "ESQL_DEFAULT_ISOLATION = 2\n";
  }
  // Must be set before the connect: iattach asks for the default isolation while it sets up the
  // connection and applies it there. Level 2 below therefore comes from the file just written.
  setenv("TPEROOT", root.c_str(), 1);
  db_hdl_t *db = connect("demo", "tx");
  unsetenv("TPEROOT");
  ASSERT_NE(db, nullptr);
  EXPECT_EQ(zm_tm_get_level(env_.get()), 2);
  // Outside a transaction level 4 is refused with a code; inside one, further down, the same call
  // returns 0 and changes nothing.
  zm_tm_set_level(env_.get(), 4, &ca_);
  EXPECT_EQ(ca_.sqlcode, -11111);
  zm_tm_set_level(env_.get(), 0, &ca_);
  EXPECT_EQ(ca_.sqlcode, 0);
  EXPECT_EQ(zm_tm_get_level(env_.get()), 0);
  tm_hdl_t *tm = zm_get_curtmhdl(env_.get());
  ASSERT_NE(tm, nullptr);
  zm_tm_begin_trans(env_.get(), 1, tm, &ca_);
  EXPECT_EQ(ca_.sqlcode, 0) << ca_.sqlerrmc;
  // Inside a transaction the level does not change.
  zm_tm_set_level(env_.get(), 4, &ca_);
  EXPECT_EQ(ca_.sqlcode, 0);
  // The level was 0 before the begin, so the 1 read here came with the transaction and the request
  // for 4 had no effect.
  EXPECT_EQ(zm_tm_get_level(env_.get()), 1);
  zm_tm_end_trans(env_.get(), tm, &ca_);
  EXPECT_EQ(ca_.sqlcode, 0) << ca_.sqlerrmc;
  zm_tm_begin_trans(env_.get(), 1, tm, &ca_);
  // Ending a transaction that was marked for abort also counts as success.
  zm_tm_mark_abort(env_.get(), tm, &ca_);
  EXPECT_EQ(ca_.sqlcode, 0);
  zm_tm_end_trans(env_.get(), tm, &ca_);
  EXPECT_EQ(ca_.sqlcode, 0);
  // Bit 0 of flags must be clear once the transaction has ended; zm_tm_chk_hdl answers -11109 for
  // a handle whose flags are 1.
  EXPECT_EQ(tm->flags & 1, 0);
  std::string rm = "rm -rf " + root;
  (void)!system(rm.c_str());
}

TEST_F(Env, RequestKindsTravelAsTheirFunctions) {
  // Describe goes as function 13 and describe parameters as 7; the
  // catalog calls answer -20024 without a request.
  db_hdl_t *db = connect("demo", "k");
  ASSERT_NE(db, nullptr);
  auto *d = env_->slot_of(db);
  sql_stmt_t st{};
  // A writable array, since stmt_text is not a pointer to const.
  char text[] = "SELECT 1 AS one";
  st.stmt_text = text;
  sqlda *out = sqld_alloc(2, 65);
  ASSERT_NE(out, nullptr);
  d->describe(d->tmhdl, &st, out, &ca_);
  EXPECT_EQ(ca_.sqlcode, 0) << ca_.sqlerrmc;
  EXPECT_EQ(out->sqld, 1);
  EXPECT_EQ(out->sqltype[0], 21);  // an expression without a CAST: VARCHAR(255)
  // One more than the 255 characters of the type.
  EXPECT_EQ(out->sqllen[0], 256);
  EXPECT_STREQ(out->sqlname[0], "one");
  d->describe_param(d->tmhdl, &st, out, &ca_);
  EXPECT_EQ(ca_.sqlcode, 0);
  // The statement has no parameters. The same sqlda held 1 after the describe, so 0 shows that
  // this call filled it in again.
  EXPECT_EQ(out->sqld, 0);
  sqld_free(out);
  d->sqltables(d->tmhdl, &st, "a", "b", &ca_);
  EXPECT_EQ(ca_.sqlcode, -20024);
  std::string t = s_->trace();
  // The newline belongs to the search text: it keeps a longer function number that begins with the
  // same digits from matching.
  EXPECT_NE(t.find("request netfns 13\n"), std::string::npos) << t;
  EXPECT_NE(t.find("request netfns 7\n"), std::string::npos) << t;
  EXPECT_EQ(exec(d, "CREATE TABLE k(a)"), 0);
  t = s_->trace();
  EXPECT_NE(t.rfind("request netfns 10\n"), std::string::npos) << t;
}

TEST_F(Env, LongValuesPieceByPiece) {
  // A long value goes to the stand-in in pieces at their offsets and
  // comes back in pieces of another size; the last piece is short.
  db_hdl_t *db = connect("demo", "lv");
  ASSERT_NE(db, nullptr);
  auto *d = env_->slot_of(db);
  sql_stmt_t st{};
  st.flags = 1;  // no statement text with the pieces
  char source[] = "lv.blob";
  std::string value(45000, '\0');
  // 7 is odd, so the bytes run through all 256 values, zero included. Code that took the value for
  // a terminated string would cut it short.
  for (size_t i = 0; i < value.size(); i++) value[i] = static_cast<char>(i * 7 + 3);
  const int kPut = 20000;
  // 45,000 bytes go out as 20,000, 20,000 and 5,000 at offsets 0, 20,000 and 40,000.
  for (int off = 0; off < static_cast<int>(value.size()); off += kPut) {
    int len = std::min(kPut, static_cast<int>(value.size()) - off);
    sn_dataitem_t item{off, value.data() + off, len, source, 15};
    int32_t status = 0;
    // Sent straight through the connection's request handle, with the piece described by item:
    // offset, bytes, length, source name and kind.
    ASSERT_EQ(d->rq()->cm_rq_sqlexec(SQLM_PUTDATA, nullptr, d->tmhdl, st.stmt_id, st.cursor_name, st.flags,
                                     nullptr, nullptr, nullptr, &item, &ca_, &status),
              0)
        << ca_.sqlcode;
  }
  std::string back;
  std::vector<char> buf(16384 + 1, 'x');
  // Reads at offsets 0, 16,384 and 32,768. The reported lengths are 45,000, 28,616 and 12,232; the
  // last fits in one piece and ends the loop.
  for (int off = 0;;) {
    int delivered = -7;
    d->getdata(d->tmhdl, &st, 15, source, 16384, off, buf.data(), &delivered, &ca_);
    ASSERT_EQ(ca_.sqlcode, 0);
    // What the value holds from the offset on; the piece is what was asked.
    ASSERT_EQ(delivered, static_cast<int>(value.size()) - off);
    // delivered counts the rest of the value, not the bytes copied, so it must be capped at the
    // piece size before the buffer is read.
    const int got = std::min(delivered, 16384);
    back.append(buf.data(), static_cast<size_t>(got));
    off += got;
    if (delivered <= 16384) break;
  }
  EXPECT_EQ(back, value);
  std::string t = s_->trace();
  EXPECT_NE(t.find("request netfns 11\n"), std::string::npos) << t;
  EXPECT_NE(t.find("request netfns 4\n"), std::string::npos) << t;

  // A text piece, then the cases of a get.
  char text_source[] = "lv.text";
  // 16 characters. Offset 6 is the l of long, with 10 characters left from there; offset 16 is the
  // end.
  char text[] = "hello long world";
  sn_dataitem_t item{0, text, static_cast<int32_t>(strlen(text)), text_source, 1};
  int32_t status = 0;
  ASSERT_EQ(d->rq()->cm_rq_sqlexec(SQLM_PUTDATA, nullptr, d->tmhdl, st.stmt_id, st.cursor_name, st.flags, nullptr,
                                   nullptr, nullptr, &item, &ca_, &status),
            0);
  struct Case {
    const char *what;
    char *source;
    int kind, length, offset;
    int delivered;
    const char *got;  // the text case's destination
  };
  char unknown[] = "lv.none";
  const Case kCases[] = {
      {"text piece from an offset: the rest's length, 4 bytes travel", text_source, 1, 4, 6, 10, "long"},
      {"text past its end", text_source, 1, 8, 16, 0, ""},
      {"a value never put is null", unknown, 15, 8, 0, -1, nullptr},
  };
  for (const auto &c : kCases) {
    SCOPED_TRACE(c.what);
    char out[32];
    // Filled with z so that the string comparison also proves the terminator was written.
    memset(out, 'z', sizeof out);
    int delivered = -7;
    d->getdata(d->tmhdl, &st, c.kind, c.source, c.length, c.offset, out, &delivered, &ca_);
    EXPECT_EQ(ca_.sqlcode, 0);
    EXPECT_EQ(delivered, c.delivered);
    // For the null value only the length of -1 is checked, not the destination.
    if (c.got) {
      EXPECT_STREQ(out, c.got);
    }
  }
  // A kind the stand-in does not keep is refused; the connection lives.
  int delivered = -7;
  char out[8];
  d->getdata(d->tmhdl, &st, 4, source, 4, 0, out, &delivered, &ca_);
  EXPECT_EQ(ca_.sqlcode, -20003);
  // The marker is untouched: a refused request reports no length.
  EXPECT_EQ(delivered, -7);
  EXPECT_EQ(exec(d, "CREATE TABLE IF NOT EXISTS lv(a)"), 0);
}

TEST_F(Env, MalformedLongDataRequestsCloseTheConnectionOnly) {
  // Requests the library would never send, written on a connection's
  // network handle: the stand-in closes that connection, lives on and
  // serves the next.
  struct Case {
    const char *what;
    int func;
    int16_t kind;
    int32_t length;
    int32_t source_len;  // the announced length of the source string
  };
  const Case kCases[] = {
      {"put-data value longer than the body", 11, 15, 0x7FFFFFF0, 4},
      {"put-data of a kind it cannot hold", 11, 4, 4, 4},
      {"get-data source longer than the body", 4, 15, 8, 0x7FFFFFF0},
  };
  // Each case opens its own connection under the same name, which works because the end of the
  // loop frees that name again.
  for (const auto &c : kCases) {
    SCOPED_TRACE(c.what);
    db_hdl_t *db = connect("demo", "bad");
    ASSERT_NE(db, nullptr);
    dnw_nethdl_t *h = env_->slot_of(db)->rq()->nethdl();
    ASSERT_NE(h, nullptr);
    char *pkt = nullptr;
    ASSERT_EQ(h->dsn_alloc_pkt_buff(&pkt, 512), 0);
    const char f = h->dsn_get_mstat();
    // The body starts behind the packet's header, whose size the handle reports.
    char *o = pkt + h->dsn_get_hdrsz();
    const uint16_t type = c.func == 4 ? 8 : 18, marker = 1;
    tm_hdl_t tm{};
    tpe_uuid__t uuid{};
    const unsigned char flag = 0;
    const int32_t zero = 0;
    // Each call writes one field and returns the bytes it used, so the order of these lines is the
    // layout of the request. Moving one would shift the fields after it and the case would no
    // longer test the length it names.
    o += dsn_msh_ushort(h, o, &type, f);
    o += dsn_msh_tm_hdl_t(h, o, &tm, f);
    o += dsn_msh_tpe_uuid__t(h, o, &uuid, f);
    o += dsn_msh_charptr(h, o, "", f);
    o += dsn_msh_uchar(h, o, &flag, f);
    o += dsn_msh_charptr(h, o, "", f);
    o += dsn_msh_long(h, o, &zero, f);       // status
    o += dsn_msh_ushort(h, o, &marker, f);   // request form
    o += dsn_msh_short(h, o, &c.kind, f);
    o += dsn_msh_long(h, o, &c.length, f);
    o += dsn_msh_long(h, o, &zero, f);       // offset
    // Only the kind 4 case carries a value here. The first case announces 0x7FFFFFF0 bytes and
    // sends none of them.
    if (c.func == 11 && c.kind == 4) o += dsn_msh_long(h, o, &zero, f);  // an integer value
    o += dsn_msh_long(h, o, &c.source_len, f);
    // Four bytes follow whatever source_len announces: right for the put-data cases, far too few
    // for the get-data case.
    memcpy(o, "srcx", 4);
    o += 4;
    // Counted from the start of the packet, so the header is included.
    const int len = static_cast<int>(o - pkt);
    int size = h->pkt_buff_size(), alen = 0;
    char *alloc = nullptr;
    char fl = f;
    dsn_ciface_t nf = {"netfns", 10};
    // No usable answer may come back, so the call has to report a failure.
    EXPECT_NE(h->dsn_rsvp(&nf, c.func, pkt, len, pkt, &size, &alloc, &alen, &fl), 0);
    if (alloc) h->dsn_free(alloc);
    EXPECT_TRUE(s_->alive());
    // The code is not checked, since the other end has already closed. detach gives up the slot
    // whatever the server side reports, so the name bad can be used again.
    zm_sql_disconnect(env_.get(), 0, "bad", &ca_);
  }
  db_hdl_t *db = connect("demo", "after");
  ASSERT_NE(db, nullptr) << ca_.sqlcode;
}

TEST_F(Env, ProcessEnvironmentWrappers) {
  // The process environment is a global that outlives a test. check_esqlc deletes it if it has no
  // attached connection, so that the next call can expect -20221.
  check_esqlc();  // no process environment from an earlier test
  sqlca_t ca;
  tpe_sql_disconnect(1, nullptr, &ca);
  EXPECT_EQ(ca.sqlcode, -20221);  // the wrapper does not create it
  EXPECT_EQ(tpe_cancel(nullptr, nullptr), 0);
  std::string cs = s_->connstr();
  // The first wrapper here that creates the process environment.
  db_hdl_t *db = tpe_sqlconnect(cs.c_str(), "w", "N", "pw1", nullptr, &ca);
  ASSERT_NE(db, nullptr) << ca.sqlcode;
  EXPECT_EQ(tpe_get_curdbhdl(), db);
  // 0 also means that the environment was kept.
  EXPECT_EQ(check_esqlc(), 0);  // a connection is attached
  char server[101], name[101];
  int dflt = -1;
  tpe_get_connection_info(db, server, name, &dflt, &ca);
  EXPECT_EQ(ca.sqlcode, 0);
  EXPECT_STREQ(server, "demo");
  EXPECT_STREQ(name, "w");
  EXPECT_EQ(dflt, 0);
  // The address of the sqlca stands for a handle the table does not hold. slot_of compares
  // addresses and reads nothing through the pointer.
  tpe_get_connection_info(reinterpret_cast<db_hdl_t *>(&ca), server, name, &dflt, &ca);
  EXPECT_EQ(ca.sqlcode, -20226);
  tpe_sql_disconnect(0, "w", &ca);
  EXPECT_EQ(ca.sqlcode, 0);
  // With its last connection gone the environment is deleted, which 1 reports.
  EXPECT_EQ(check_esqlc(), 1);
  EXPECT_EQ(tpe_get_curtmhdl(), nullptr);
}

TEST(EnvNoServer, EachEnvironmentReleasesItsOwnMessageBuffer) {
  // Two environments of one thread register under the same key; freeing
  // one leaves the other's registration.
  sql_env_t *a = nullptr, *b = nullptr;
  ASSERT_EQ(zm_alloc_sqlenv(&a), 0);
  ASSERT_EQ(zm_alloc_sqlenv(&b), 0);
  // Kept as an address to compare with; the buffer itself is deleted by the next line.
  const vxsql::zm_sql_msg_buf_t *freed = a->msg_buf;
  zm_free_sqlenv(a);
  vxsql::zm_sql_msg_buf_t *found = nullptr;
  if (vxsql::get_sql_msg_buf_hdl(&found) == 0) {
    EXPECT_NE(found, freed);
  }
  // The first release finds the registration and returns 0. Freeing b below tries once more, and
  // the destructor ignores that result.
  EXPECT_EQ(vxsql::release_sql_msg_buf(b->msg_buf), 0);  // still registered
  EXPECT_NE(vxsql::release_sql_msg_buf(freed), 0);
  zm_free_sqlenv(b);
}

TEST(EnvNoServer, PrintError) {
  // The error text is expected on standard output.
  testing::internal::CaptureStdout();
  EXPECT_EQ(tpe_print_error(-20220, "lbl"), -20220);
  // Code 0 is handed back without printing, so the captured text holds one message.
  EXPECT_EQ(tpe_print_error(0, "lbl"), 0);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("\nlbl\t(-20220): 08809\n"), std::string::npos) << out;
  EXPECT_NE(out.find("Duplicate connection name\n"), std::string::npos) << out;
}

TEST(EnvNoServer, WorkersWithoutEnvironmentAndOptionLookup) {
  sqlca_t ca;
  tpe_sqlc_clear(&ca);
  // Without an environment the worker stops at once with -20254 and never looks at the database
  // name.
  EXPECT_EQ(zm_sqlconnect(nullptr, "x", nullptr, "u", "p", nullptr, &ca), nullptr);
  EXPECT_EQ(ca.sqlcode, -20254);
  EXPECT_EQ(zm_cancel(nullptr, nullptr, nullptr), 0);
  char out[32];
  struct Case {
    const char *options, *key;
    int limit, rc;
    const char *value;
  };
  // The limit counts the characters copied: abcdef has 6 and fails at 3, while abc fits once the
  // tab is skipped. A key that is absent and a key without an equals sign give different codes.
  const Case kCases[] = {
      {"A=1;TERMINATING_CHAR_SIZE= 2;B=3", "TERMINATING_CHAR_SIZE", 10, 0, "2;"},
      {"A=1", "TERMINATING_CHAR_SIZE", 10, -20245, nullptr},
      {"KEY", "KEY", 10, -20246, nullptr},
      {"KEY=abcdef", "KEY", 3, -20246, nullptr},
      {"KEY=\tabc", "KEY", 3, 0, "abc"},
  };
  for (const auto &c : kCases) {
    SCOPED_TRACE(c.options);
    EXPECT_EQ(get_dboptions_attribute_value(c.options, c.key, c.limit, out), c.rc);
    if (c.value) {
      EXPECT_STREQ(out, c.value);
    }
  }
  EXPECT_EQ(get_dboptions_attribute_value(nullptr, "K", 3, out), -20245);
  tm_hdl_t *tm = zm_tm_alloc_handle();
  EXPECT_EQ(zm_tm_chk_hdl(tm), 0);
  // A value of 1 is enough to make the check refuse the handle; a null handle gets the same code.
  tm->flags = 1;
  EXPECT_EQ(zm_tm_chk_hdl(tm), -11109);
  EXPECT_EQ(zm_tm_chk_hdl(nullptr), -11109);
  delete tm;
}

}  // namespace
