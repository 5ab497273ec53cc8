// TLS on the connection of the server lookup: the SSL option's forms,
// the certificate chain and the host the certificate must name.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <memory>
#include <string>

#include "sqlclient/internal/sql_env.h"
#include "sqlclient/net/sql_standin.h"

namespace {

using vxsql_test::SqlStandIn;

// Certificates made at test time: a CA, a server certificate naming
// 127.0.0.1, one of the same CA naming another host, and another CA.
class Certs {
 public:
  Certs() {
    char tmpl[] = "/tmp/sqltls-XXXXXX";
    dir_ = mkdtemp(tmpl);
    ok_ = run("openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=testca -keyout " + p("ca.key") +
              " -out " + p("ca.pem")) &&
          run("openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=otherca -keyout " + p("other.key") +
              " -out " + p("other.pem")) &&
          leaf("srv", "IP:127.0.0.1") && leaf("wrong", "DNS:other.example");
  }
  ~Certs() { (void)!system(("rm -rf " + dir_).c_str()); }
  bool ok() const { return ok_; }
  std::string p(const char *name) const { return dir_ + "/" + name; }

 private:
  static bool run(const std::string &cmd) { return system((cmd + " >/dev/null 2>&1").c_str()) == 0; }
  bool leaf(const std::string &n, const std::string &san) {
    std::string ext = dir_ + "/" + n + ".ext";
    {
      std::ofstream f(ext);
      f << "subjectAltName=" << san << "\n";
    }
    return run("openssl req -newkey rsa:2048 -nodes -subj /CN=" + n + " -keyout " + dir_ + "/" + n + ".key -out " +
               dir_ + "/" + n + ".csr") &&
           run("openssl x509 -req -in " + dir_ + "/" + n + ".csr -CA " + p("ca.pem") + " -CAkey " + p("ca.key") +
               " -CAcreateserial -days 2 -extfile " + ext + " -out " + dir_ + "/" + n + ".pem");
  }
  std::string dir_;
  bool ok_ = false;
};

int connect_with(const SqlStandIn &s, const std::string &options) {
  sql_env_t *env = nullptr;
  zm_alloc_sqlenv(&env);
  sqlca_t ca;
  tpe_sqlc_clear(&ca);
  std::string cs = s.connstr();
  db_hdl_t *db = zm_sqlconnect(env, cs.c_str(), "tls", "N", "pw1", options.c_str(), &ca);
  int code = db ? 0 : ca.sqlcode;
  zm_free_sqlenv(env);
  return code;
}

TEST(Tls, OptionFormsAndVerification) {
  Certs c;
  ASSERT_TRUE(c.ok());
  SqlStandIn s({"--tls", c.p("srv.pem"), c.p("srv.key")});
  ASSERT_GT(s.port(), 0);
  struct Case {
    std::string options;
    int code;
  };
  const Case kCases[] = {
      {"SSL=BASIC", 0},                  // no check at all
      {"SSL=basic", 0},
      {"SSL=" + c.p("ca.pem"), 0},       // the chain and the host
      {"SSL=" + c.p("other.pem"), -18104},  // another issuer
      {"SSL=", -18104},                  // the default file, absent here
  };
  for (const auto &k : kCases) {
    SCOPED_TRACE(k.options);
    EXPECT_EQ(connect_with(s, k.options), k.code);
  }
  EXPECT_NE(s.trace().find("attach N demo tls"), std::string::npos);
  EXPECT_EQ(s.trace().find("attach N demo tcp"), std::string::npos);
  EXPECT_TRUE(s.alive());
}

TEST(Tls, CertificateForAnotherHostIsRefused) {
  Certs c;
  ASSERT_TRUE(c.ok());
  SqlStandIn s({"--tls", c.p("wrong.pem"), c.p("wrong.key")});
  EXPECT_EQ(connect_with(s, "SSL=" + c.p("ca.pem")), -18104);
  // BASIC still checks nothing.
  EXPECT_EQ(connect_with(s, "SSL=BASIC"), 0);
  EXPECT_EQ(s.trace().find("attach N demo tcp"), std::string::npos);
}

}  // namespace
