// The server side of the SQL link request: a data file presented as an
// SQL table (or withdrawn) through the SQL import, with this core's fixed
// answers to the import's questions and its messages kept for the reply.
#include <cstdio>
#include <cstring>
#include <string>

#include "vxcbcore.h"

#include "internal/vxlocal.h"
#include "vexel/recapi/vxdbhndl.h"
#include "vexel/vxcbfsi.h"
#include "vexel/vxcbstdr.h"
#include "vexel/vxsqlcbk.h"
#include "vexel/vxsqlimp.h"

namespace {

// Turns a link request into options for vxSQLImportTable and its result into a reply. The options
// carry two functions of this code: coreSQLLinkCallbackXtd, which answers the import's questions,
// and vxs_sqlizeLOG, which receives its messages. They also carry a pointer to a LinkDebug on
// vxs_sqllink's stack, where the first message is kept, so that pointer is good only during the
// call. If the import fails, the kept message becomes the text of the error.
constexpr int16_t kLocked = 11, kFailed = 19, kNoSqlTable = 36;
constexpr int32_t kFeatureKeepExtras = 32;

// The request and the first message of the import.
struct LinkDebug {
  const VX_SQLLINK2_INPUT *in;
  char errormsg[256];
};

// Request fields may fill their whole array without an ending zero, so the copy stops at the zero
// or at room bytes.
std::string text_of(const char *field, size_t room) {
  std::string s(field, strnlen(field, room));
  return s;
}

}  // namespace

extern "C" {

VX_API void vxs_sqlizeLOG(int32_t level, const char *msg, void *tag) {
  auto *d = static_cast<LinkDebug *>(tag);
  if (!d || !msg || (level != 0 && level != 1)) return;
  // An empty errormsg means that none is kept yet, so the buffer must start zeroed. Later messages
  // are dropped and cannot hide the first one.
  if (!d->errormsg[0]) {
    std::snprintf(d->errormsg, sizeof d->errormsg, "%s", msg);
    const size_t n = std::strlen(d->errormsg);
    // The line end is added only if it fits with the final zero: a message of 254 characters gets
    // one, a cut one of 255 does not.
    if (n && d->errormsg[n - 1] != '\n' && n + 1 < sizeof d->errormsg) std::strcat(d->errormsg, "\n");
  }
}

VX_API int32_t coreSQLLinkCallbackXtd(void *ctx, int32_t mode, const char *msg, int32_t def, void *extra) {
  auto *c = static_cast<impctx *>(ctx);
  // A context answers first. Modes it does not handle fall through to the fixed answers below,
  // which are also used when there is no context.
  if (c) {
    switch (mode) {
      case VXSQLCB_ERROR:
      case VXSQLCB_WARNING:
        if (c->print_message) c->print_message(mode == VXSQLCB_ERROR ? 0 : 1, msg, c->usertag);
        return def;
      case VXSQLCB_CONFIRM_SKPHIDFLD: return c->skipfld;
      // The context says skip while the question is whether to build the indexes, so the answer is
      // inverted: a skipidx of 1 gives 0.
      case VXSQLCB_ELAB_IDX: return c->skipidx == 0;
      case VXSQLCB_RETURN_TBLUID:
        // A tbluid of zero counts as not set. The answer is then 0 and extra is left as it was.
        if (c->tbluid && extra) {
          std::memcpy(extra, &c->tbluid, sizeof c->tbluid);
          return 1;
        }
        return 0;
      case VXSQLCB_CONFIRM_NONCONVIDS: return c->nonconvids;
      case VXSQLCB_GRANT_PUBLIC: return c->grantpub;
      case VXSQLCB_GRANT_PUBLIC_RO: return c->grantpub_ro;
      case VXSQLCB_CONFIRM_KEEPEXTRAS: return c->keepextra;
      default: break;
    }
  }
  switch (mode) {
    case 3: case 5: case 6: case 8: case 11: case 12: case 13: case 15: case 16: case 19: case 20: case 32: return 1;
    case 4: case 7: case 9: case 10: case 14: case 17: case 18: case 21: return 0;
    case VXSQLCB_RETURN_TBLORIGIN:
      // Four bytes are copied, the three letters and the ending zero, so extra needs room for
      // them.
      if (extra) std::memcpy(extra, "KOB", 4);
      return 1;
    case VXSQLCB_CONFIRM_PRIIDX: {
      auto *m = static_cast<_IdxMethod *>(extra);
      auto *t = m && m->hTable ? static_cast<pVXDBTABLE>(m->hTable) : nullptr;
      // The handle's leading 16-bit type is checked before localTag is taken as a TABLEINFO.
      auto *ti = t && *reinterpret_cast<uint16_t *>(t) == VXDB_TABLE_HANDLE ? static_cast<TABLEINFO *>(t->localTag)
                                                                             : nullptr;
      // idxno counts from 1 and primary from 0: a primary of 0 is matched by idxno 1.
      return ti && ti->primary == m->idxno - 1 ? 1 : 0;
    }
    case VXSQLCB_CONFIRM_SKPREGFLD: {
      auto *f = static_cast<pVXDBFIELD>(extra);
      if (!f || f->handle_id != VXDB_FIELD_HANDLE || !f->dodaptr) return 0;
      const auto *fi = static_cast<const FIELDINFO *>(f->dodaptr->fusrp);
      return fi && fi->hidden ? 1 : 0;
    }
    case VXSQLCB_RETURN_IDXMETHOD: {
      auto *m = static_cast<_IdxMethod *>(extra);
      auto *t = m && m->hTable ? static_cast<pVXDBTABLE>(m->hTable) : nullptr;
      if (!t || !t->ifilptr || m->idxno < 1 || m->idxno > t->ifilptr->dnumidx || !t->ifilptr->ix) return 0;
      const IIDX &ix = t->ifilptr->ix[m->idxno - 1];
      // One method is found for the whole index from its segments. 'C' wins over 'B' and is never
      // taken back: segments giving 'B', 'D' and 'B' end as 'C'.
      char result = 0;
      for (int32_t s = 0; s < ix.inumseg && ix.seg; s++) {
        // The cast to 16 bits keeps a negative segmode from spreading its sign into the bits
        // tested here.
        const int32_t mode_all = static_cast<uint16_t>(ix.seg[s].segmode);
        const int32_t low = mode_all & 0x10F;
        // These segment kinds count as 'B' without looking for a field.
        if ((mode_all & VXSEG_GNXSEG) || low == VXSEG_INTSEG || low == VXSEG_SGNSEG || low == VXSEG_FLTSEG) {
          if (result != 'C') result = 'B';
          continue;
        }
        const FIELDINFO *fi = nullptr;
        bool found = false;
        for (int32_t e = 0; e < t->dodacount && t->dodaptr; e++) {
          // fadr holds the field's offset in the record, not an address. A segment is matched only
          // if it starts exactly where a field starts.
          if (static_cast<int32_t>(reinterpret_cast<uintptr_t>(t->dodaptr[e].fadr)) != ix.seg[s].soffset) continue;
          fi = static_cast<const FIELDINFO *>(t->dodaptr[e].fusrp);
          found = true;
          break;
        }
        // One segment without a matching field or an idx_type leaves the whole index without a
        // method, whatever the segments before it gave.
        if (!found || !fi || fi->idx_type == 0) {
          m->method[0] = 0;
          return 0;
        }
        if (fi->idx_type == 'B' && result != 'C') result = 'B';
        if (fi->idx_type == 'C' || fi->idx_type == 'D') result = 'C';
      }
      m->method[0] = result;
      return result ? 1 : 0;
    }
    default: return def;
  }
}

}  // extern "C"

int32_t vxs_sqllink(void *input, int32_t l_input, void *output, int32_t *l_output) {
  (void)l_input;
  const auto *in = static_cast<const VX_SQLLINK2_INPUT *>(input);
  auto *out = static_cast<VX_SQLLINK_OUTPUT *>(output);
  if (l_output) *l_output = static_cast<int32_t>(sizeof(VX_SQLLINK_OUTPUT));
  LinkDebug dbg{in, {0}};
  // The options point into these strings, so they must stay alive and unchanged until
  // vxSQLImportTable returns.
  const std::string name = text_of(in->name, sizeof in->name), db = text_of(in->dbname, sizeof in->dbname),
                    sym = text_of(in->symname, sizeof in->symname), prefix = text_of(in->prefix, sizeof in->prefix),
                    server = text_of(in->server_name, sizeof in->server_name),
                    word = text_of(in->admin_word, sizeof in->admin_word),
                    owner = text_of(in->table_owner, sizeof in->table_owner);
  // An empty field is passed as null. The reference parameter matters: a copy would be gone before
  // its pointer is used.
  auto or_null = [](const std::string &s) { return s.empty() ? nullptr : s.c_str(); };
  VXSQLIMPOPTS o{};
  o.tblnam = or_null(name);
  o.dbsnam = or_null(db);
  o.symnam = or_null(sym);
  o.prefix = or_null(prefix);
  o.srvnam = or_null(server);
  o.tblown = or_null(owner);
  o.usrnam = "ADMIN";
  o.usrpwd = word.c_str();
  o.chkfld = 1;
  o.frctbl = 1;
  o.nonint = 1;
  // A grant_public of 1 sets grntpb, 2 sets grntro, and other values set neither.
  o.grntpb = in->grant_public == 1;
  o.grntro = in->grant_public == 2;
  o.rmlink = in->opcode & 0x1;
  // Bit 0x80 counts only if the request's structure version has the feature; otherwise it is
  // ignored.
  o.keepextra = vxcbStructverHas(in->hdr.structver, kFeatureKeepExtras) && (in->opcode & 0x80) ? 1 : 0;
  o.clbkfnX = coreSQLLinkCallbackXtd;
  o.print_message = vxs_sqlizeLOG;
  o.usertag = &dbg;
  const VXDBRET r = vxSQLImportTable(&o);
  if (r == 0) return 1;
  int16_t logical = kFailed;
  if (r == -8) logical = kLocked;
  // A missing table matters only when unlinking: opcode 0x41 succeeds, 0x01 fails with 36. The
  // same result from a link request stays 19.
  if (r == 101 && (in->opcode & 0x1)) {
    if (in->opcode & 0x40) return 1;
    logical = kNoSqlTable;
  }
  std::string msg = dbg.errormsg;
  if (msg.empty()) msg = "unknown error linking SQL table '" + name + "'";
  // Takes off the line end that vxs_sqlizeLOG adds.
  if (!msg.empty() && msg.back() == '\n') msg.pop_back();
  vxcb_core_error(&out->err, __LINE__, "vxs_sqllink", logical, r, 0, msg.c_str());
  return 0;
}
