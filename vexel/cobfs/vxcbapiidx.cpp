// The interface layer's requests on an open file beside its records: keys
// added to the file, and its SQL information (the sign convention and the
// XDD text) stored or fetched.
#include <cerrno>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>

#include "vxcblocl.h"
#include "vxcbmshl.h"

#include "internal/vxlocal.h"
#include "vexel/vxcbapi.h"
#include "vexel/vxcblog.h"
#include "vexel/vxcbstdr.h"
#include "vexel/vxcbxdd.h"
#include "vexel/vxdbxml.h"

namespace {

int32_t fail(VX_INIT *conn, VX_FILE *file, int32_t line, const char *func, int32_t logical, int32_t vexel,
             int32_t system, const char *msg) {
  kobFLogErrorX(conn, file->conf, file, "api", line, func, logical, vexel, system, msg);
  vxcbSetError(&conn->err, logical, vexel, system, conn->errmsg, msg);
  conn->err.vexel = vexel, conn->err.system = system;
  return 0;
}

bool opt_on(int8_t v) { return (v & 0x7F) != 0; }

// The state bits of a request on the file.
int32_t file_env(VX_INIT *conn, VX_FILE *file) {
  const VX_INSTANCE &vi = conn->instance[file->inst];
  int32_t env = 0;
  if (file->conf && opt_on(file->conf->opt.transaction) && opt_on(file->conf->opt.transactiondepend)) env |= 0x1;
  if (vi.trlevel) env |= 0x2;
  if (vi.iict) env |= 0x1000;
  return env;
}

bool valid_file(VX_INIT *conn, VX_FILE *file) {
  return conn && conn->conf && file && file->inst >= 0 && file->inst < VX_MAX_INSTANCES;
}

constexpr size_t kSqlHead = offsetof(VX_SQLINFO2_INPUT, var);
constexpr size_t kSqlHead1 = offsetof(VX_SQLINFO1_INPUT, var);
constexpr size_t kSqlReplyHead = offsetof(VX_SQLINFO_OUTPUT, var);

size_t round8(size_t n) { return (n + 7) & ~static_cast<size_t>(7); }

}  // namespace

extern "C" {

VX_API int32_t vxl_addidx(VX_INIT *conn, VX_FILE *file, VX_KEY2 *keys, int32_t nkeys, char *trans) {
  if (!valid_file(conn, file) || !keys || nkeys < 0) return 0;
  conn->err = VX_ERROR{};
  if (file->vxbrvk) return fail(conn, file, __LINE__, "addidx", 17, 0, 0, "add index on VXBRVK files not supported");
  if (nkeys > VX_MAXKEYS) {
    char msg[64];
    snprintf(msg, sizeof msg, "too many indices: %d > %d", nkeys, VX_MAXKEYS);
    return fail(conn, file, __LINE__, "addidx", 2, 0, 0, msg);
  }
  if (!vxl_setinstance(conn, file->inst)) return 0;
  const VX_INSTANCE &vi = conn->instance[file->inst];
  if (!vxcbStructverHas(vi.structver, 9)) {
    for (int32_t k = 0; k < nkeys; ++k)
      for (unsigned s = 0; s < keys[k].nsegs && s < VX_MAXSEGS; ++s) {
        const uint8_t t = keys[k].seg[s].typ;
        if (t != 0 && t != 1 && t != 2 && t != 11 && t != 14 && t != 15 && t != 32)
          return fail(conn, file, __LINE__, "addidx", 17, -4, 0, "server does not support extended segment types");
      }
  }
  auto req = std::make_unique<VX_ADDIDX2_INPUT>();
  memset(req.get(), 0, sizeof *req);
  memcpy(req->make.key, keys, static_cast<size_t>(nkeys) * sizeof(VX_KEY2));
  req->make.nkeys = static_cast<uint16_t>(nkeys);
  if (trans) memcpy(req->make.trans, trans, sizeof req->make.trans);
  req->filno = file->filno, req->filno16 = static_cast<int16_t>(file->filno);
  req->drvfilemode = file->drvfilemode;
  req->is_huge = static_cast<uint8_t>(file->is_huge);
  req->is_vlen = (file->got_filmod & 0x4) ? 1 : 0;
  req->rechdr = file->rechdr;
  req->srlsegsiz = file->srlsegsiz ? file->srlsegsiz : 4;
  req->env = file_env(conn, file);
  VX_ADDIDX_OUTPUT out;
  int32_t status = 0;
  if (!vxcbStructverHas(vi.structver, VXSV_BLOCKS2)) {
    auto v1 = std::make_unique<VX_ADDIDX1_INPUT>();
    memset(v1.get(), 0, sizeof *v1);
    int32_t len = 0;
    if (!toVX_ADDIDX1_INPUT(v1.get(), req.get(), &len))
      return fail(conn, file, __LINE__, "addidx", 17, -4, 0, "server does not support serial segment size != 4");
    VX_CALL(VXFN_ADDIDX, &status, conn, v1.get(), len, &out, sizeof out, file->conf, file);
  } else {
    VX_CALL(VXFN_ADDIDX, &status, conn, req.get(), sizeof *req, &out, sizeof out, file->conf, file);
  }
  return status && !conn->err.logical ? 1 : 0;
}

VX_API int32_t vxl_sqlinfo(VX_INIT *conn, VX_FILE *file, char *xml, char sign, char *rules) {
  if (!valid_file(conn, file)) return 0;
  conn->err = VX_ERROR{};
  if (!vxl_setinstance(conn, file->inst)) return 0;
  const VX_INSTANCE &vi = conn->instance[file->inst];
  sign = static_cast<char>(toupper(static_cast<unsigned char>(sign)));
  // The text to send: the XDD with the rules applied, or none.
  std::unique_ptr<char[]> ruled;
  const char *text = xml && xml[0] ? xml : nullptr;
  if (text && rules && rules[0]) {
    char errmsg[256] = {};
    int32_t errflag = 0;
    VXXML *doc = ApplyXDDRules(text, static_cast<int32_t>(strlen(text)), rules, static_cast<int32_t>(strlen(rules)),
                               errmsg, &errflag);
    if (errflag) {
      if (doc) vxxmlFree(doc);
      return fail(conn, file, __LINE__, "sqlinfo", 43, errflag, 0, errmsg);
    }
    if (doc) {
      const size_t need = XDDGetXMLText(doc, nullptr, 0);
      ruled.reset(new (std::nothrow) char[round8(need + 1)]());
      if (!ruled) {
        vxxmlFree(doc);
        return fail(conn, file, __LINE__, "sqlinfo", 14, 0, errno, "out of memory");
      }
      XDDGetXMLText(doc, ruled.get(), round8(need + 1));
      vxxmlFree(doc);
      text = ruled.get();
    }
  }
  // The length counts the text's zero; a fetch asks for the stored length.
  int32_t xmllen = text ? static_cast<int32_t>(strlen(text)) + 1 : 0;
  if (!text && (sign || file->xmllen)) xmllen = file->xmllen > 0 ? file->xmllen : 0;
  const size_t area = round8(static_cast<size_t>(xmllen) + 2);
  const size_t l_req = kSqlHead + area;
  std::unique_ptr<unsigned char[]> block(new (std::nothrow) unsigned char[l_req]());
  const size_t l_reply = kSqlReplyHead + area + 48;
  std::unique_ptr<unsigned char[]> reply(new (std::nothrow) unsigned char[l_reply]());
  if (!block || !reply) return fail(conn, file, __LINE__, "sqlinfo", 14, 0, 0, "out of memory");
  auto *req = reinterpret_cast<VX_SQLINFO2_INPUT *>(block.get());
  req->filno = file->filno, req->filno16 = static_cast<int16_t>(file->filno);
  req->drvfilemode = file->drvfilemode;
  req->xmllen = xmllen;
  req->env = file_env(conn, file);
  unsigned char *data = block.get() + kSqlHead;
  data[0] = static_cast<unsigned char>(sign);
  if (text) memcpy(data + 1, text, strlen(text) + 1);
  int32_t status = 0;
  if (!vxcbStructverHas(vi.structver, VXSV_BLOCKS2)) {
    std::unique_ptr<unsigned char[]> old(new (std::nothrow) unsigned char[kSqlHead1 + area]());
    if (!old) return fail(conn, file, __LINE__, "sqlinfo", 14, 0, 0, "out of memory");
    int32_t len = 0;
    toVX_SQLINFO1_INPUT(reinterpret_cast<VX_SQLINFO1_INPUT *>(old.get()), req, &len);
    memcpy(old.get() + kSqlHead1, data, area);
    VX_CALL(VXFN_SQLINFO, &status, conn, old.get(), static_cast<int32_t>(kSqlHead1 + area), reply.get(),
            static_cast<int32_t>(l_reply), file->conf, file);
  } else {
    VX_CALL(VXFN_SQLINFO, &status, conn, block.get(), static_cast<int32_t>(l_req), reply.get(),
            static_cast<int32_t>(l_reply), file->conf, file);
  }
  if (!status || conn->err.logical) return 0;
  const auto *out = reinterpret_cast<const VX_SQLINFO_OUTPUT *>(reply.get());
  const char *got = reinterpret_cast<const char *>(reply.get() + kSqlReplyHead);
  if (xml && !text && out->xmllen) {
    // The reply's text ends inside the room it was given.
    const size_t room = static_cast<size_t>(xmllen > 0 ? xmllen : 0);
    const size_t n = strnlen(got + 1, l_reply - kSqlReplyHead - 1);
    const size_t take = n < room ? n : (room ? room - 1 : 0);
    memcpy(xml, got + 1, take);
    xml[take] = '\0';
  }
  if (got[0]) file->signconv = got[0];
  // The stored resource: its 16-byte head, the text and its zero.
  if (text) file->xmllen = static_cast<int32_t>(strlen(text)) + 21;
  return 1;
}

}  // extern "C"
