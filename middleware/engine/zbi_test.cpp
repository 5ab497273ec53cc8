// The binder over a data source of this test that describes a few tables:
// select lists, column resolution through the query levels, the errors of
// the binder's table, rights and the table entries made.
#include <csetjmp>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "middleware/engine/internal/zbi.h"
#include "middleware/engine/internal/zex.h"
#include "middleware/engine/internal/zno.h"
#include "middleware/engine/internal/zpa.h"
#include "middleware/engine/internal/ztest.h"

namespace {

// One column as the fake source reports it. FakeSource copies dty and len unchanged into the
// descriptor that the binder reads.
struct Col {
  const char *name;
  unsigned char dty;
  unsigned short len;
};
// A table with view set carries no columns, because FakeSource returns for it before any column is
// written.
struct Table {
  const char *name;
  const char *owner;
  std::vector<Col> cols;  // the row identifier is added
  bool view;
};

// A, B and C of BOB, PUB of PUBLIC, the view V; T1 to T99 are one-column
// tables for the count of references.
const Table kTables[] = {
    {"A", "BOB", {{"X", 2, 22}, {"Y", 1, 10}}, false},
    {"B", "BOB", {{"X", 2, 22}, {"Z", 1, 5}}, false},
    {"C", "BOB", {{"W", 2, 22}}, false},
    {"PUB", "PUBLIC", {{"K", 2, 22}}, false},
    {"V", "BOB", {}, true},
};
// Stands in for names of two or more characters that begin with T and are not in kTables, so T1
// and T64 get the same description. A bare T stays undefined.
const Table kNumbered = {"T", "BOB", {{"N", 2, 22}}, false};

int describes;
// Shared by the whole file and never reset by Bind, so a test clears it just before the close it
// wants to watch.
std::string closes;  // the slots closed, each followed by a blank

// Installed as wds.ENT, it answers the engine's calls through the one WDS block. Only a describe
// returns data; a close is logged, and other functions simply succeed with RET 0.
void FakeSource(WDS *w) {
  w->RET = 0;
  if (w->FNC == QDB_CLOSE) closes += std::to_string(w->CUR) + " ";
  if (w->FNC != WDS_DESCRIBE) return;
  ++describes;
  // The name comes as pointer and length, so it is built from both and not read up to a
  // terminator.
  const std::string name(reinterpret_cast<const char *>(w->WBP), static_cast<size_t>(w->WBL));
  const Table *t = nullptr;
  for (const Table &c : kTables)
    if (name == c.name) t = &c;
  if (!t && name.size() > 1 && name[0] == 'T') t = &kNumbered;
  if (!t) {
    // The error text goes to MBP and its length to MSL. Bind rebuilds the message from these two
    // when the engine has no error number of its own.
    w->RET = 2;
    w->DEC = -1;
    w->MSL = std::snprintf(w->MBP, static_cast<size_t>(w->MBL), "TESTDS: Table '%s' undefined", name.c_str());
    return;
  }
  // The owner is supplied only when the request came without one. It is written without a
  // terminator, so OWL alone tells its length.
  if (w->OWL == 0) {
    w->OWL = static_cast<int>(std::strlen(t->owner));
    std::memcpy(w->OWP, t->owner, static_cast<size_t>(w->OWL));
  }
  w->AX1 = t->view ? 'V' : 'T';
  if (t->view) return;
  std::vector<Col> cols = t->cols;
  cols.push_back({"ROWID", 98, 6});
  // The names lie packed behind the fixed records, without separators. For A there are three
  // records, then XYROWID, which the namelen values 1, 1 and 5 cut apart.
  unsigned char *names = w->CDP + cols.size() * sizeof(QDBCOLD);
  for (size_t i = 0; i < cols.size(); ++i) {
    QDBCOLD d{};
    d.dty = cols[i].dty;
    d.len = cols[i].len;
    d.namelen = static_cast<unsigned char>(std::strlen(cols[i].name));
    std::memcpy(w->CDP + i * sizeof d, &d, sizeof d);
    std::memcpy(names, cols[i].name, d.namelen);
    names += d.namelen;
  }
  // One unique key on the first column.
  const int32_t n = 1;
  // The key area begins with a 4-byte count, and the key records follow directly at offset 4.
  std::memcpy(w->W2P, &n, 4);
  WDS_KEY k{};
  k.NKC = 1;
  k.UNQ = 1;
  // KCA holds column positions counted from 0, so this names the first column. The key trace
  // prints it as the 0 in 0/2/A/X.
  k.KCA[0] = 0;
  k.DTY[0] = cols[0].dty;
  k.ASC[0] = 1;
  std::memcpy(w->W2P + 4, &k, sizeof k);
  w->NCO = static_cast<int>(cols.size());
}

// Holds one engine and one cursor for each test. Bind refills the cursor, and the tests then
// inspect its fields, so what they see is the result of the latest Bind.
class Binder : public ::testing::Test {
 protected:
  Binder() {
    // Must agree with the 50 columns desc_ is sized for, since FakeSource writes its column
    // records there without a check.
    e_->maxcols = 50;
    e_->descarea = desc_;
    e_->keyarea = keys_;
    e_->wds.ENT = reinterpret_cast<void *>(&FakeSource);
    e_->wds.MBP = wdsmsg_;
    e_->wds.MBL = sizeof wdsmsg_;
    e_->rights = ZRIGHT_DBA | ZRIGHT_CONNECT | ZRIGHT_RESOURCE;
    // The byte 255 marks a free slot; a taken one holds another value.
    std::memset(e_->slots, 255, sizeof e_->slots);
  }
  // The body runs before the members are destroyed, so e_ is still there to release the memory on
  // the cursor's chain.
  ~Binder() override {
    jmp_buf env;
    if (setjmp(env) == 0) QMBFREE(&e_->mb, &cu_.chain, &env);
  }

  // Binds the statement: "" or the error's message (the driver's for 0).
  std::string Bind(const std::string &sql) {
    jmp_buf env;
    // The engine keeps a bare pointer to the statement text, so the copy lives in a member and
    // outlasts this call.
    stmt_ = sql;
    if (setjmp(env) == 0) {
      // The chain has to be released before cu_ is zeroed, or its head would be lost. The slots
      // are then reset by hand, because this path does not close them.
      QMBFREE(&e_->mb, &cu_.chain, &env);
      cu_ = ZCU{};
      std::memset(e_->slots, 255, sizeof e_->slots);
      e_->stmt = stmt_.c_str();
      e_->stmtlen = static_cast<int>(stmt_.size());
      // The parser's tree feeds ZNOMAIN, whose result the binder takes below. An error in one of
      // these steps jumps back to the setjmp above and skips the rest.
      void *tree = ZNOMAIN(e_.get(), ZPAMAIN(e_.get(), &env), &env);
      e_->stmtchain = &cu_.chain;
      e_->scopectr = 0;
      e_->cuictr = 0;
      cu_.root = ZBIMAIN(e_.get(), tree, &cu_, 0, &env);
      return "";
    }
    // Reached only by a jump back with a nonzero value.
    if (e_->mb.errnum == 0) return std::string(wdsmsg_, static_cast<size_t>(e_->wds.MSL));
    return e_.Message();
  }

  // The output columns' names (column records by their name, others by kind).
  std::string Outputs() {
    std::string s;
    for (int i = 0; i < cu_.NOC; ++i) {
      void *o = cu_.outcols[i];
      if (!s.empty()) s += ' ';
      // A node starts with an int giving its kind, which also indexes ntnames. For a column record
      // the first child is a constant holding the name, with its length beside it.
      if (*static_cast<int *>(o) == ZN_XDATAREF) {
        const auto *c = static_cast<const QNOCONST *>(QNOKIDS(&e_->mb, o)[0]);
        s += std::string(reinterpret_cast<const char *>(c->data), c->len);
        s += '@';
        // The number after the @ is the position of the table entry, from 0 in FROM order: in
        // "from A, B" a column of B ends in @1.
        s += std::to_string(QNOATTR(o)[ZDR_QNO]);
      } else {
        s += e_->mb.ntnames[*static_cast<int *>(o)];
      }
    }
    return s;
  }

  ztest::Engine e_;
  ZCU cu_{};
  std::string stmt_;
  unsigned char desc_[50 * 102];
  unsigned char keys_[4 + 256 * sizeof(WDS_KEY)];
  char wdsmsg_[256];
};

TEST_F(Binder, SelectLists) {
  struct Case {
    const char *sql;
    const char *outputs;  // name@entry per output column
  };
  const Case kCases[] = {
      {"select * from A, B", "X@0 Y@0 X@1 Z@1"},
      {"select B.* from A, B", "X@1 Z@1"},
      {"select BOB.A.*, Z from A, B", "X@0 Y@0 Z@1"},
      // An unqualified name binds to the first entry that has it.
      {"select X from A, B", "X@0"},
      {"select B.X, Y from A, B", "X@1 Y@0"},
      {"select Q.X from A Q", "X@0"},
      {"select X + 1 from A", "ADD"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.sql);
    ASSERT_EQ(Bind(c.sql), "");
    EXPECT_EQ(Outputs(), c.outputs);
    EXPECT_EQ(cu_.stmtkind, 0);
  }
}

TEST_F(Binder, Errors) {
  struct Case {
    const char *sql;
    int rights;
    const char *message;
  };
  constexpr int kAll = ZRIGHT_DBA | ZRIGHT_CONNECT | ZRIGHT_RESOURCE;
  // A qualifier limits the search to its own table: A.Z fails although B has a Z. An empty message
  // means that the statement must bind, as granting on one's own table does without DBA.
  const Case kCases[] = {
      {"select Q from A", kAll, "Column Q not allowed here"},
      {"select A.Z from A, B", kAll, "Column A.Z not allowed here"},
      {"select C.* from A", kAll, "Unknown table qualifier C"},
      {"select Y, count(*) from A group by X", kAll, "Aggregate or GROUP BY not allowed here"},
      {"select X from A, A", kAll, "Duplicate table name A"},
      {"insert into A values (1)", kAll, "Number of values and columns differ"},
      {"update A set ROWID = 1", kAll, "Column ROWID not allowed here"},
      {"select X from NOPE", kAll, "TESTDS: Table 'NOPE' undefined"},
      {"update PUB set K = 1", ZRIGHT_CONNECT | ZRIGHT_RESOURCE, "Privilege DBA required"},
      {"delete from PUB", ZRIGHT_CONNECT, "Privilege DBA required"},
      {"create table T (A int)", ZRIGHT_CONNECT, "Privilege RESOURCE required"},
      {"grant select on A to bob", ZRIGHT_CONNECT | ZRIGHT_RESOURCE, ""},
      {"grant resource to bob", ZRIGHT_RESOURCE, "Privilege DBA required"},
      // The view reader is prepared at CONNECT, which this context has not had.
      {"select X from V", kAll, "INTERNAL: ZBIVIEW: view reader not prepared"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.sql);
    // Bind leaves the rights alone, so they are set anew for each case.
    e_->rights = c.rights;
    EXPECT_EQ(Bind(c.sql), c.message);
  }
}

TEST_F(Binder, PublicTablesReadWithoutDba) {
  e_->rights = ZRIGHT_CONNECT;
  EXPECT_EQ(Bind("select K from PUB"), "");
  ASSERT_EQ(cu_.NTB, 1);
  EXPECT_EQ(std::string(cu_.tabs[0]->owner, 6), "PUBLIC");
}

TEST_F(Binder, TableEntriesAndColumnRecords) {
  ASSERT_EQ(Bind("select Y from A where X = 1 order by Y"), "");
  ASSERT_EQ(cu_.NTB, 1);
  const ZCUTAB *t = cu_.tabs[0];
  EXPECT_EQ(t->NCO, 3);
  EXPECT_EQ(t->NKD, 1);
  EXPECT_EQ(t->CUR, 0);
  EXPECT_EQ(t->bound, 1);
  // The source delivered three characters; the fourth is the blank that pads the owner field.
  EXPECT_EQ(std::string(t->owner, 4), "BOB ");
  // X and Y are the columns the statement uses. Y counts once though it is named twice, and the
  // unused ROWID does not count.
  EXPECT_EQ(cu_.totalcols, 2);
  // Offsets: a 4-byte header before each value, the next at a multiple of
  // 4 (0 + 4 + 22 -> 28, 28 + 4 + 10 -> 44); the row ends behind ROWID's 6.
  EXPECT_EQ(QNOATTR(t->cols[0])[ZDR_BOF], 0);
  EXPECT_EQ(QNOATTR(t->cols[1])[ZDR_BOF], 28);
  EXPECT_EQ(QNOATTR(t->cols[2])[ZDR_BOF], 44);
  EXPECT_EQ(t->MTL, 44 + 6 + 4);
  // X in WHERE, Y in the list and then ORDER BY.
  EXPECT_EQ(QNOATTR(t->cols[0])[ZDR_USE], ZBI_WHERE);
  EXPECT_EQ(QNOATTR(t->cols[1])[ZDR_USE], ZBI_SELECT | ZBI_ORDER);
  EXPECT_EQ(QNOATTR(t->cols[2])[ZDR_USE], 0);
  EXPECT_EQ(QNOATTR(t->cols[1])[ZDR_CUI], 1);
}

TEST_F(Binder, QueryLevelsAndAliases) {
  struct Case {
    const char *sql;
    const char *contains;
  };
  const Case kCases[] = {
      // Y is found one level up, W two levels up.
      {"select X from A where X in (select X from B where Z = Y)", "SCOPE:1("},
      {"select W from C where W in (select X from A where X in (select X from B where Z = W))", "SCOPE:2("},
      {"select X from A where exists (select Z from B)", "SUBQUERY:0,0"},
      // An alias of the select list wins over a column of the same name.
      {"select Y X from A order by X", "OUTCOL:0"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.sql);
    ASSERT_EQ(Bind(c.sql), "");
    // The reference sought may sit in a subquery's tree, so the trees of the root and of two
    // levels below it are joined before the search. That is as deep as the deepest case goes.
    std::string all = ztest::Tree(&e_->mb, cu_.root);
    for (int i = 0; i < cu_.NSQ; ++i) {
      all += " | " + ztest::Tree(&e_->mb, cu_.subq[i]->root);
      for (int j = 0; j < cu_.subq[i]->NSQ; ++j) all += " | " + ztest::Tree(&e_->mb, cu_.subq[i]->subq[j]->root);
    }
    EXPECT_NE(all.find(c.contains), std::string::npos) << all;
  }
}

TEST_F(Binder, InsertWithColumnListFillsTheOthersWithNull) {
  ASSERT_EQ(Bind("insert into A (Y) values ('q')"), "");
  EXPECT_EQ(cu_.stmtkind, 1);
  const std::string tree = ztest::Tree(&e_->mb, cu_.root);
  // X takes the NULL of its type, Y the value.
  EXPECT_NE(tree.find("MOVE(NULL XDATAREF"), std::string::npos) << tree;
  EXPECT_NE(tree.find("MOVE('q' XDATAREF"), std::string::npos) << tree;
}

TEST_F(Binder, SixtyFourthTableReferenceFails) {
  std::string sql = "select 1 from T1";
  // T1 and the 62 names added here make 63 references, the most that bind. The names differ, so
  // the duplicate name error cannot come first.
  for (int i = 2; i <= 63; ++i) sql += ", T" + std::to_string(i);
  EXPECT_EQ(Bind(sql), "");
  EXPECT_EQ(cu_.NTB, 63);
  EXPECT_EQ(Bind(sql + ", T64"), "INTERNAL: ZBITAB: Too many table references");
}

TEST_F(Binder, ClosingTheCursorClosesItsSlots) {
  ASSERT_EQ(Bind("select X from A where X in (select X from B) and X in (select W from C)"), "");
  // Slots are handed out from 0, to the outer query first and then to the subqueries in their
  // order, which leaves slot 3 free.
  EXPECT_EQ(cu_.tabs[0]->CUR, 0);
  EXPECT_EQ(cu_.subq[0]->tabs[0]->CUR, 1);
  EXPECT_EQ(cu_.subq[1]->tabs[0]->CUR, 2);
  EXPECT_EQ(e_->slots[3], 255);
  closes.clear();
  jmp_buf env;
  if (setjmp(env) == 0) ZEXCLOS(e_.get(), &cu_, &env);
  EXPECT_EQ(closes, "0 1 2 ");
  for (int s = 0; s < 4; ++s) EXPECT_EQ(e_->slots[s], 255) << s;
  EXPECT_EQ(cu_.state, ZCU_FREE);
  EXPECT_EQ(cu_.chain, nullptr);
  // A table the source does not know still gives its slot back.
  EXPECT_EQ(Bind("select X from A, NOPE"), "TESTDS: Table 'NOPE' undefined");
  closes.clear();
  if (setjmp(env) == 0) ZEXCLOS(e_.get(), &cu_, &env);
  // A took slot 0 and NOPE slot 1 before its describe failed, so closing the half-bound cursor
  // must return both.
  EXPECT_EQ(closes, "0 1 ");
  EXPECT_EQ(e_->slots[1], 255);
  // A describe-only reference takes no slot.
  ASSERT_EQ(Bind("create index I on A (X)"), "");
  EXPECT_EQ(cu_.tabs[0]->CUR, -1);
  EXPECT_EQ(e_->slots[0], 255);
}

TEST_F(Binder, KeyTraceWithTreeOrPlan) {
  // Each option is set alone, to show that either one is enough to produce the key trace.
  for (unsigned opt : {static_cast<unsigned>(ZOPT_TREE), static_cast<unsigned>(ZOPT_PLAN)}) {
    SCOPED_TRACE(opt);
    FILE *log = std::tmpfile();
    ASSERT_NE(log, nullptr);
    e_->log = log;
    e_->options |= opt;
    // EXPECT rather than ASSERT, so that a failure still reaches the lines that restore the
    // options and the log.
    EXPECT_EQ(Bind("select Y from A"), "");
    e_->options &= ~opt;
    // The engine must let go of the temporary file before it is closed below.
    e_->log = stdout;
    // Besides going back to the start, this is the positioning call that C requires between
    // writing a stream and reading it.
    std::rewind(log);
    char buf[1024];
    const size_t n = std::fread(buf, 1, sizeof buf, log);
    std::fclose(log);
    EXPECT_EQ(std::string(buf, n),
              "\nBOB.A has 1 keys, Table/Buffer: 0/0\n"
              "Key NKC Unq Nul Col/Dty/Dir/Name\n"
              "------------------------------------------------\n"
              " 0   1   Y   N  0/2/A/X\n");
  }
}

TEST_F(Binder, PrepareTracesEachStageWithTree) {
  FILE *log = std::tmpfile();
  ASSERT_NE(log, nullptr);
  e_->log = log;
  e_->options |= ZOPT_TREE;
  jmp_buf env;
  ZCU c{};
  // Unlike Bind, this goes the whole way from text to plan and uses a cursor of its own. The
  // fixture does not release that one, so the test closes it at the end.
  if (setjmp(env) == 0) ZPASQL(e_.get(), &c, "select X from A where X in (select Z from B)", 0, ZPA_SELECT, &env);
  // Bound and planned: the statement is ready to run.
  EXPECT_EQ(e_.Message(), "");
  EXPECT_EQ(c.state, ZCU_EXECUTABLE);
  std::rewind(log);
  std::string text;
  char buf[4096];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, log)) > 0;) text.append(buf, n);
  std::fclose(log);
  e_->log = stdout;
  const char *kStages[] = {"\nParse tree. Level: 0, Number: 0\n\n", "\nSemantic tree. Level: 0, Number: 0\n\n",
                           "\nBound tree. Level: 0, Number: 0\n\n", "\nBound tree. Level: 1, Number: 0\n\n",
                           "\nExecutable tree. Level: 0, Number: 0\n\n"};
  size_t at = 0;
  for (const char *stage : kStages) {
    SCOPED_TRACE(stage);
    // Each search starts one past the previous hit, so the stages must appear in the listed order
    // and not merely somewhere in the log.
    const size_t p = text.find(stage, at);
    ASSERT_NE(p, std::string::npos) << text;
    at = p + 1;
  }
  EXPECT_NE(text.find("XDATAREF"), std::string::npos);
  if (setjmp(env) == 0) ZEXCLOS(e_.get(), &c, &env);
}

}  // namespace
