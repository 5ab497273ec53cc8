// Reading configuration documents, file rules with their match kinds,
// order and check, and the dump of the effective configuration.
#include "vexel/vxcbconf.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// A configuration read from a document text (or none), with its result.
struct Conf {
  KOBCONF *conf = nullptr;
  int32_t errflag = -1;
  char errmsg[256] = "";
  explicit Conf(const char *text, int32_t empty = 0) {
    VXXML *x = nullptr;
    if (text) {
      EXPECT_EQ(vxxmlParser(&x, text, static_cast<int32_t>(strlen(text))), 0) << x->errmsg;
    }
    conf = vxcbConfGet(x, empty, &errflag, errmsg, INTF_ZAKCOBOL, nullptr);
    vxxmlFree(x);
  }
  ~Conf() { vxcbConfPut(&conf); }
  Conf(const Conf &) = delete;
  Conf &operator=(const Conf &) = delete;

  CONFINST *inst(int i) const { return vxcbConfGetInst(conf->instlist, i); }
  CONFFILE *rule(int i) const { return static_cast<CONFFILE *>(_vxdbListItem(conf->filelist, i)); }
  int32_t ninst() const { return _vxdbListCount(conf->instlist); }
  int32_t nrules() const { return _vxdbListCount(conf->filelist); }
  std::string dump(int32_t full = 0) const {
    int32_t len = 0;
    vxcbConfDump(conf, nullptr, &len, full);
    std::string s(static_cast<size_t>(len), 'x');
    int32_t len2 = len;
    vxcbConfDump(conf, s.data(), &len2, full);
    EXPECT_EQ(len2, len);
    EXPECT_EQ(strlen(s.c_str()) + 1, static_cast<size_t>(len));
    s.resize(static_cast<size_t>(len - 1));
    return s;
  }
};

TEST(VxcbConfGet, NoDocumentGivesDefaultsOneInstanceAndTheCatchAll) {
  Conf c(nullptr);
  ASSERT_NE(c.conf, nullptr) << c.errmsg;
  EXPECT_EQ(c.errflag, 0);
  ASSERT_EQ(c.ninst(), 1);
  EXPECT_EQ(c.inst(0)->type, ClientInstance);
  EXPECT_EQ(c.inst(0)->bufs, 1280);
  EXPECT_EQ(c.inst(0)->fils, 32);
  EXPECT_EQ(c.inst(0)->sect, 256);
  ASSERT_EQ(c.nrules(), 1);
  CONFFILE *r = c.rule(0);
  EXPECT_EQ(r->namematch, NoMatch);
  EXPECT_EQ(r->dirmatch, NoMatch);
  EXPECT_STREQ(r->name, "");
  EXPECT_EQ(r->priority, -32767);
  EXPECT_EQ(r->filetype, 4);
  EXPECT_EQ(r->institem, c.inst(0));
  EXPECT_STREQ(c.conf->opt.datafilesuffix, ".dat");

  Conf e(nullptr, 1);
  ASSERT_NE(e.conf, nullptr);
  EXPECT_EQ(e.ninst(), 0);
  EXPECT_EQ(e.nrules(), 0);
}

TEST(VxcbConfGet, RefusedDocuments) {
  struct Case {
    const char *xml;
    const char *msg;
  };
  const Case kCases[] = {
      {"<cfg/>", "syntax error"},  // an empty root is refused by the parser already
      {"<cfg></cfg>", "<config> is not the root element"},
      {"<config prev12filematch=\"maybe\"></config>",
       "Invalid <config prev12filematch> attribute value 'maybe' near line 1"},
      {"<config other=\"1\"></config>", "Invalid <config> attribute 'other' near line 1"},
      {"<config><instance bufs=\"40000\"/></config>",
       "Invalid <instance bufs> attribute value '40000' near line 1"},
      {"<config><localinstance bufs=\"-1\"/></config>",
       "Invalid <localinstance bufs> attribute value '-1' near line 1"},
      {"<config><instance name=\"0123456789012345678901234567890x\"/></config>",
       "Oversized <instance name> attribute value '0123456789012345678901234567890x' near line 1"},
      {"<config><redirinstance nosuch=\"1\"/></config>",
       "Invalid <redirinstance> attribute 'nosuch' near line 1"},
      {"<config><instance sect=\"513\"/></config>",
       "Invalid <instance sect> attribute value '513' near line 1"},
      {"<config><instance/><file name=\"a\"/></config>", "Ambiguous file's instance"},
      {"<config><file type=\"I\"/><file type=\"i\"/></config>",
       "Ambiguous default file matching rule"},
      {"<config><file name=\"cu*st\"/></config>", "File name or directory format not supported"},
      {"<config><instance/><instance/></config>", "Missing default file matching rule"},
      {"<config><file priority=\"-32768\"/></config>",
       "Invalid <file priority> attribute value '-32768' near line 1"},
      {"<config><file type=\"X\"/></config>", "Invalid <file type> attribute value 'X' near line 1"},
      {"<config><rpc>maybe</rpc></config>", "Invalid <rpc> content 'maybe' near line 1"},
      {"<config><instance><filepool/></instance></config>",
       "Invalid element <filepool> near line 1"},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.xml);
    VXXML *x = nullptr;
    int32_t prc = vxxmlParser(&x, c.xml, static_cast<int32_t>(strlen(c.xml)));
    int32_t errflag = 0;
    char errmsg[256] = "";
    KOBCONF *conf = vxcbConfGet(x, 0, &errflag, errmsg, INTF_ZAKCOBOL, nullptr);
    if (prc != 0) {
      // The parser refused it: no tree, and the reader says so.
      EXPECT_EQ(conf, nullptr);
      EXPECT_STREQ(errmsg, "XML document has no parse tree");
    } else {
      EXPECT_EQ(conf, nullptr);
      EXPECT_GT(errflag, 0);
      EXPECT_STREQ(errmsg, c.msg);
    }
    vxcbConfPut(&conf);
    vxxmlFree(x);
  }
}

TEST(VxcbConfGet, InstancesInDocumentOrderAndInheritance) {
  Conf c(
      "<config><prefetch records=\"20\"/>"
      "<instance server=\"one\" user=\"u\" password=\"secret\"><rowid/>"
      "<file name=\"cust*\" type=\"I\"><rpc>no</rpc></file><file/></instance>"
      "<localinstance bufs=\"10\" sortmem=\"4000000\"/>"
      "<redirinstance lib=\"l\" func=\"f\"/></config>");
  ASSERT_NE(c.conf, nullptr) << c.errmsg;
  ASSERT_EQ(c.ninst(), 3);
  EXPECT_STREQ(c.inst(0)->server, "one");
  EXPECT_STREQ(c.inst(0)->password, "secret");
  EXPECT_EQ(c.inst(1)->type, LocalInstance);
  EXPECT_EQ(c.inst(1)->bufs, 10);
  EXPECT_EQ(c.inst(1)->sortmem, 4000000u);
  EXPECT_EQ(c.inst(2)->type, RedirInstance);
  EXPECT_STREQ(c.inst(2)->redirfunc, "f");
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(c.inst(i)->opt.prefetch, 1);
    EXPECT_EQ(c.inst(i)->opt.prefetchrecs, 20);
  }
  EXPECT_EQ(c.inst(0)->opt.rowid, 1);
  EXPECT_EQ(c.inst(1)->opt.rowid & 0x7F, 0);
  // The rules: cust* first, then the catch-all; both under the first
  // instance, and only the rule that says so has rpc off.
  ASSERT_EQ(c.nrules(), 2);
  CONFFILE *cust = c.rule(0), *all = c.rule(1);
  EXPECT_STREQ(cust->name, "cust");
  EXPECT_EQ(cust->namematch, BeginswithMatch);
  EXPECT_EQ(cust->priority, 0);
  EXPECT_EQ(all->priority, -32767);
  EXPECT_EQ(cust->institem, c.inst(0));
  EXPECT_EQ(all->institem, c.inst(0));
  EXPECT_EQ(cust->opt.rpc, 0);
  EXPECT_EQ(cust->opt.rowid, 1);
  EXPECT_EQ(cust->opt.prefetchrecs, 20);
  EXPECT_EQ(all->opt.rpc & 0x7F, 1);
  // Rules are numbered as they are added: the document's last first.
  EXPECT_EQ(all->ordinal, 0u);
  EXPECT_EQ(cust->ordinal, 1u);
}

TEST(VxcbConfGet, RulesUnderConfigGoToTheImplicitClient) {
  Conf c("<config prev12filematch=\"yes\"><file name=\"a\" dir=\"/x\"/></config>");
  ASSERT_NE(c.conf, nullptr) << c.errmsg;
  EXPECT_EQ(c.conf->opt._filematch, OriginalFileMatch);
  ASSERT_EQ(c.ninst(), 1);
  ASSERT_EQ(c.nrules(), 2);
  EXPECT_EQ(c.rule(0)->institem, c.inst(0));
  EXPECT_EQ(c.rule(1)->institem, c.inst(0));
  EXPECT_EQ(c.rule(0)->namematch, ExactMatch);
}

TEST(VxcbConfGet, TheCheckCompletesWhatIsMissing) {
  // One instance and no rule: the catch-all goes under it, with its options.
  Conf one("<config><instance server=\"s\"><rpc>no</rpc></instance></config>");
  ASSERT_NE(one.conf, nullptr) << one.errmsg;
  ASSERT_EQ(one.ninst(), 1);
  ASSERT_EQ(one.nrules(), 1);
  EXPECT_EQ(one.rule(0)->institem, one.inst(0));
  EXPECT_EQ(one.rule(0)->priority, -32767);
  EXPECT_EQ(one.rule(0)->opt.rpc, 0);
  // A default rule for each of I, R, L and S and no instance: no catch-all,
  // but the client instance, which every rule then goes to.
  Conf four(
      "<config><file type=\"I\"/><file type=\"R\"/><file type=\"L\"/>"
      "<file type=\"S\"/></config>");
  ASSERT_NE(four.conf, nullptr) << four.errmsg;
  ASSERT_EQ(four.ninst(), 1);
  ASSERT_EQ(four.nrules(), 4);
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(four.rule(i)->institem, four.inst(0));
    EXPECT_EQ(four.rule(i)->priority, 0);
  }
}

TEST(VxcbConfGet, ListReaderGuards) {
  VXXML *x = nullptr;
  const char kText[] = "<config><instance><rpc/></instance></config>";
  ASSERT_EQ(vxxmlParser(&x, kText, sizeof kText - 1), 0);
  CONFOPTS o;
  pVXDBLIST inst = _vxdbListAlloc(), files = _vxdbListAlloc();
  EXPECT_EQ(vxcbConfGetList(x, &o, nullptr, files, 0, nullptr), 1);
  EXPECT_STREQ(x->errmsg, "List pointer is invalid");
  // A child chain holding an attribute node is a tree no parser makes.
  VXXMLNODE *instance = x->tree->child->next;
  VXXMLNODE *bad = vxxmlNewNode(x, VXXML_ATTRIBUTE, vxxmlSTRDUP("a"), vxxmlSTRDUP("b"));
  bad->next = instance->child;
  instance->child = bad;
  x->errflag = 0;
  EXPECT_EQ(vxcbConfGetList(x, &o, inst, files, 0, nullptr), 1);
  EXPECT_STREQ(x->errmsg, "Unexpected invalid parse tree");
  EXPECT_EQ(_vxdbListCount(inst), 0);
  EXPECT_EQ(vxcbConfGetList(nullptr, &o, inst, files, 0, nullptr), 1);
  vxxmlFree(x);
  _vxdbListFree(inst);
  _vxdbListFree(files);
}

TEST(VxcbConfRules, PatternsAndTheirKinds) {
  struct Case {
    const char *pattern;
    MATCHTYPE kind;
    const char *stored;  // null: refused
  };
  const Case kCases[] = {
      {"*", NoMatch, ""},           {"*.dat", EndswithMatch, ".dat"},
      {"cust*", BeginswithMatch, "cust"}, {"*cust*", ContainsMatch, "cust"},
      {"**", ContainsMatch, ""},    {"*a*b*", ContainsMatch, "a*b"},
      {"a", ExactMatch, "a"},       {"", ExactMatch, ""},
      {"cu*st", NoMatch, nullptr},  {"*cu*st", NoMatch, nullptr},
      {"cu*st*", NoMatch, nullptr},
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.pattern);
    pVXDBLIST list = _vxdbListAlloc();
    char msg[256] = "";
    CONFFILE *f = vxcbConfFileCreate(list, nullptr, nullptr, msg, INTF_ZAKCOBOL, c.pattern,
                                     nullptr, nullptr, nullptr, nullptr);
    if (!c.stored) {
      EXPECT_EQ(f, nullptr);
      EXPECT_STREQ(msg, "File name or directory format not supported");
      EXPECT_EQ(_vxdbListCount(list), 0);
    } else {
      ASSERT_NE(f, nullptr) << msg;
      EXPECT_EQ(f->namematch, c.kind);
      EXPECT_STREQ(f->name, c.stored);
      EXPECT_EQ(f->dirmatch, NoMatch);
      EXPECT_EQ(f->priority, c.kind == NoMatch ? -32767 : 0);
      EXPECT_EQ(vxcbConfFileRemove(list, f), 0);
    }
    EXPECT_EQ(vxcbConfFileRemove(list, f), 2);
    _vxdbListFree(list);
  }
}

TEST(VxcbConfRules, WeightsTypesAndDefaults) {
  EXPECT_EQ(vxcbConfFileMatchTypeWeight(NoMatch), 3);
  EXPECT_EQ(vxcbConfFileMatchTypeWeight(ExactMatch), 0);
  EXPECT_EQ(vxcbConfFileMatchTypeWeight(ContainsMatch), 1);
  EXPECT_EQ(vxcbConfFileMatchTypeWeight(9), 128);
  EXPECT_STREQ(vxcbConfFileType(0), "I");
  EXPECT_STREQ(vxcbConfFileType(4), "*");
  EXPECT_STREQ(vxcbConfFileType(5), "?");
  pVXDBLIST list = _vxdbListAlloc();
  CONFINST inst;
  vxcbConfInstDefaults(&inst, INTF_ZAKCOBOL);
  CONFFILE *i1 = vxcbConfFileCreate(list, &inst, nullptr, nullptr, 0, nullptr, nullptr, nullptr,
                                    nullptr, "I");
  ASSERT_NE(i1, nullptr);
  CONFINST *gi = nullptr;
  CONFFILE *gf = nullptr;
  EXPECT_EQ(vxcbConfFileGetDefault(list, &gi, &gf, 0), 1);
  EXPECT_EQ(gf, i1);
  EXPECT_EQ(gi, &inst);
  CONFFILE *i2 = vxcbConfFileCreate(list, &inst, nullptr, nullptr, 0, nullptr, nullptr, nullptr,
                                    nullptr, "i");
  ASSERT_NE(i2, nullptr);
  EXPECT_EQ(vxcbConfFileGetDefault(list, &gi, &gf, 0), 2);
  EXPECT_EQ(gf, nullptr);
  EXPECT_EQ(gi, nullptr);
  EXPECT_EQ(vxcbConfFileGetDefault(list, nullptr, nullptr, 4), 0);
  vxcbConfFileRemove(list, i1);
  vxcbConfFileRemove(list, i2);
  _vxdbListFree(list);
}

// The order of rules made from (name, dir, type, priority) texts.
std::vector<std::string> order(const std::vector<std::vector<const char *>> &rules, FILEMATCHVER ver) {
  KOBCONF conf{};
  vxcbConfSettingDefaults(&conf.opt, 0, nullptr);
  conf.opt._filematch = ver;
  conf.filelist = _vxdbListAlloc();
  conf.instlist = _vxdbListAlloc();
  for (const auto &r : rules)
    EXPECT_NE(vxcbConfFileCreate(conf.filelist, nullptr, nullptr, nullptr, 0, r[0], r[1], r[3],
                                 nullptr, r[2]),
              nullptr);
  vxcbConfSort(&conf);
  std::vector<std::string> names;
  for (int i = 0; i < _vxdbListCount(conf.filelist); ++i) {
    CONFFILE *f = static_cast<CONFFILE *>(_vxdbListItem(conf.filelist, i));
    names.push_back(std::string(f->name) + "|" + f->dir);
  }
  KOBCONF *p = static_cast<KOBCONF *>(malloc(sizeof(KOBCONF)));
  *p = conf;
  vxcbConfPut(&p);
  return names;
}

TEST(VxcbConfRules, DefaultOrdering) {
  using R = std::vector<std::vector<const char *>>;
  // An exact rule before the catch-all.
  EXPECT_EQ(order(R{{"*", "*", "*", nullptr}, {"a", "/d", "I", nullptr}}, DefaultFileMatch),
            (std::vector<std::string>{"a|/d", "|"}));
  // cust* before cu*, whichever came first.
  EXPECT_EQ(order(R{{"cu*", "*", "I", nullptr}, {"cust*", "*", "I", nullptr}}, DefaultFileMatch),
            (std::vector<std::string>{"cust|", "cu|"}));
  EXPECT_EQ(order(R{{"cust*", "*", "I", nullptr}, {"cu*", "*", "I", nullptr}}, DefaultFileMatch),
            (std::vector<std::string>{"cust|", "cu|"}));
  // Priority over everything; an exact name with any directory after two
  // wildcards.
  EXPECT_EQ(order(R{{"a", "/d", "I", nullptr}, {"*", "*", "*", "1"}}, DefaultFileMatch),
            (std::vector<std::string>{"|", "a|/d"}));
  EXPECT_EQ(order(R{{"a", "*", "I", nullptr}, {"x*", "*y", "I", nullptr}}, DefaultFileMatch),
            (std::vector<std::string>{"x|y", "a|"}));
  // Equal rules: the one added last (the document's first) comes first.
  EXPECT_EQ(order(R{{"b", "/d", "I", nullptr}, {"a", "/d", "I", nullptr}}, DefaultFileMatch),
            (std::vector<std::string>{"a|/d", "b|/d"}));
}

TEST(VxcbConfRules, OriginalOrdering) {
  using R = std::vector<std::vector<const char *>>;
  EXPECT_EQ(order(R{{"a*", "/y", "I", nullptr}, {"a*", "/x", "I", nullptr}}, OriginalFileMatch),
            (std::vector<std::string>{"a|/x", "a|/y"}));
  EXPECT_EQ(order(R{{"a*", "/x", "I", nullptr}, {"a*", "/y", "I", nullptr}}, OriginalFileMatch),
            (std::vector<std::string>{"a|/x", "a|/y"}));
  // Both wildcards, equal totals: the longest single pattern first.
  EXPECT_EQ(order(R{{"ab*", "*cd", "I", nullptr}, {"a*", "*bcd", "I", nullptr}}, OriginalFileMatch),
            (std::vector<std::string>{"a|bcd", "ab|cd"}));
  CONFFILE a, b;
  vxcbConfFileDefaults(&a, 0);
  vxcbConfFileDefaults(&b, 0);
  a.namematch = b.namematch = a.dirmatch = b.dirmatch = ExactMatch;
  strcpy(a.name, "x");
  strcpy(b.name, "y");
  CONFFILE *pa = &a, *pb = &b, *pn = nullptr;
  EXPECT_EQ(vxcbConfSortFileList0(&pa, &pb), 0);  // two exact rules of one weight are equal
  EXPECT_LT(vxcbConfSortFileList1(&pa, &pn), 0);
  EXPECT_GT(vxcbConfSortFileList1(&pn, &pa), 0);
  EXPECT_EQ(vxcbConfSortFileList1(&pn, &pn), 0);
}

TEST(VxcbConfList, RunTimeInstancesAndRules) {
  pVXDBLIST list = _vxdbListAlloc();
  CONFOPTS o;
  vxcbConfSettingDefaults(&o, 0, nullptr);
  ASSERT_EQ(vxcbConfSettingSet(&o, "rpc", "no", 1, 1), 0);
  char msg[256] = "";
  CONFINST *a = vxcbConfInstanceCreate(list, &o, msg, 0, LocalInstance);
  CONFINST *b = vxcbConfInstanceCreate(list, nullptr, msg, 0, ClientInstance);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(vxcbConfGetInst(list, 1), b);
  EXPECT_EQ(a->opt.rpc, 0);
  EXPECT_EQ(b->opt.rpc & 0x7F, 1);
  EXPECT_EQ(vxcbConfInstSetAttr(a, "fils", "12", 3, msg), 0);
  EXPECT_EQ(a->fils, 12);
  EXPECT_EQ(vxcbConfInstSetAttr(a, "connect", nullptr, 3, msg), 2);
  EXPECT_STREQ(msg, "Invalid <localinstance connect> attribute value '' near line 3");
  EXPECT_EQ(vxcbConfInstSetAttr(a, "server", nullptr, 3, msg), 0);
  EXPECT_EQ(vxcbConfInstSetAttr(a, nullptr, "x", 3, msg), 2);
  EXPECT_EQ(vxcbConfInstanceRemove(list, a), 0);
  EXPECT_EQ(vxcbConfGetInst(list, 0), b);
  EXPECT_EQ(vxcbConfInstanceRemove(list, nullptr), 2);
  EXPECT_EQ(vxcbConfInstanceRemove(list, b), 0);
  _vxdbListFree(list);
}

TEST(VxcbConfDump, DefaultConfiguration) {
  Conf c(nullptr);
  ASSERT_NE(c.conf, nullptr);
  EXPECT_EQ(c.dump(),
            "<config>\n"
            "\t<instance server=\"\" user=\"\" password=\"\" connect=\"no\" versioncheck=\"no\" "
            "name=\"\" authfile=\"\" endiancheck=\"yes\" ssl=\"no\" sslcert=\"\" vxshmemdir=\"\" "
            "autoreconnect=\"no\" plexidorcluster=\"no\"><!-- 0 -->\n"
            "\t\t<file name=\"*\" dir=\"*\" casesensitive=\"yes\" priority=\"-32767\" "
            "type=\"*\"><!--0000-->\n"
            "\t\t</file>\n"
            "\t</instance>\n"
            "</config>\n");
  int32_t len = 0;
  vxcbConfDump(nullptr, nullptr, &len, 0);
  EXPECT_EQ(len, 1);
}

TEST(VxcbConfDump, OnlyWhatDiffersFromTheLevelAbove) {
  Conf c(
      "<config><prefetch records=\"20\"/>"
      "<instance password=\"secret\"><prefetch records=\"20\"/>"
      "<sqlize pw=\"hidden\">yes</sqlize>"
      "<file name=\"*.dat\" dir=\"/d\" type=\"I\"><rpc>no</rpc></file></instance>"
      "<localinstance logpath=\"a&lt;b\"><file/></localinstance></config>");
  ASSERT_NE(c.conf, nullptr) << c.errmsg;
  std::string d = c.dump();
  EXPECT_EQ(d,
            "<config>\n"
            "\t<prefetch records=\"20\">yes</prefetch>\n"
            "\t<instance server=\"\" user=\"\" password=\"********\" connect=\"no\" "
            "versioncheck=\"no\" name=\"\" authfile=\"\" endiancheck=\"yes\" ssl=\"no\" "
            "sslcert=\"\" vxshmemdir=\"\" autoreconnect=\"no\" plexidorcluster=\"no\"><!-- 0 -->\n"
            "\t\t<sqlize>yes</sqlize>\n"
            "\t\t<file name=\"*.dat\" dir=\"/d\" casesensitive=\"yes\" type=\"I\"><!--0000-->\n"
            "\t\t\t<rpc>no</rpc>\n"
            "\t\t</file>\n"
            "\t</instance>\n"
            "\t<localinstance bufs=\"1280\" fils=\"32\" sect=\"256\" dbufs=\"1280\" "
            "logpath=\"a&lt;b\" temppath=\"\" sortmem=\"0\"><!-- 1 -->\n"
            "\t\t<file name=\"*\" dir=\"*\" casesensitive=\"yes\" priority=\"-32767\" "
            "type=\"*\"><!--0001-->\n"
            "\t\t</file>\n"
            "\t</localinstance>\n"
            "</config>\n");
  EXPECT_EQ(d.find("secret"), std::string::npos);
  EXPECT_EQ(d.find("hidden"), std::string::npos);
  // A full dump shows every option, the priorities, and still no password.
  std::string f = c.dump(1);
  EXPECT_EQ(f.find("secret"), std::string::npos);
  EXPECT_EQ(f.find("hidden"), std::string::npos);
  EXPECT_NE(f.find("password=\"********\" symbolic"), std::string::npos);
  EXPECT_NE(f.find("priority=\"0\" type=\"I\""), std::string::npos);
  EXPECT_NE(f.find("\t<log file=\"-\" whoformat=\"%08Xt&gt; \">\n"), std::string::npos);
  EXPECT_NE(f.find("\t<locktimeout>-1</locktimeout>\n"), std::string::npos);
  EXPECT_NE(f.find("\t\t<owner>\n\t\t\t<read>yes</read>\n"), std::string::npos);
  // A buffer one byte short of the measure gets a text with a piece left out.
  int32_t len = 0;
  vxcbConfDump(c.conf, nullptr, &len, 0);
  std::string s(static_cast<size_t>(len), 'x');
  int32_t shorter = len - 1;
  vxcbConfDump(c.conf, s.data(), &shorter, 0);
  EXPECT_EQ(shorter, len);
  EXPECT_LT(strlen(s.c_str()), static_cast<size_t>(len - 1));
}

TEST(VxcbConfDump, LogKindsAndContainers) {
  Conf c(
      "<config><log><error><atend>yes</atend></error><warning>no</warning></log>"
      "<keycompress vlennod=\"no\"><leading/></keycompress>"
      "<permission><group><write>yes</write></group></permission></config>");
  ASSERT_NE(c.conf, nullptr) << c.errmsg;
  std::string d = c.dump();
  const std::string want =
      "<config>\n"
      "\t<keycompress vlennod=\"no\">\n"
      "\t\t<leading>yes</leading>\n\t\t<padding>no</padding>\n\t\t<rle>no</rle>\n"
      "\t</keycompress>\n"
      "\t<log>\n"
      "\t\t<error>\n\t\t\t<generic>yes</generic>\n\t\t\t<atend>yes</atend>\n"
      "\t\t\t<notfound>no</notfound>\n\t\t\t<duplicate>no</duplicate>\n"
      "\t\t\t<undefined>yes</undefined>\n\t\t\t<locked>yes</locked>\n"
      "\t\t\t<missingfile>yes</missingfile>\n\t\t</error>\n"
      "\t\t<warning>no</warning>\n"
      // The other events share the field whose mark the warning cleared.
      "\t\t<info>yes</info>\n\t\t<profile>no</profile>\n\t\t<debug>no</debug>\n"
      "\t</log>\n"
      "\t<permission>\n";
  EXPECT_EQ(d.substr(0, want.size()), want);
  EXPECT_NE(d.find("\t\t<group>\n\t\t\t<read>no</read>\n\t\t\t<write>yes</write>\n"),
            std::string::npos);
}

}  // namespace
