// XDD rules: a rules document selects table, schema and field elements of
// an XDD by their attributes and adds, sets, modifies or deletes attributes
// on them, rule after rule in sequence order.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "internal/vxlocal.h"
#include "vexel/vxcbxdd.h"
#include "vxxmlint.h"

namespace {

// A deleted attribute stays in its chain under this name, so no links change and a lookup by the
// old name finds nothing. The loops over rule attributes pass over the name too, so it can be
// neither matched nor applied.
const char kDeleted[] = "1*_deleted_*1";

void set_error(char *errmsg, int32_t *errflag, const char *fmt, ...) __attribute__((format(printf, 3, 4)));
// The buffer must hold 256 bytes; longer text is cut. A later error replaces the text of an
// earlier one, and the flag is set even when there is no buffer. Nothing here clears the flag.
void set_error(char *errmsg, int32_t *errflag, const char *fmt, ...) {
  if (errmsg) {
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(errmsg, 256, fmt, ap);
    va_end(ap);
  }
  if (errflag) *errflag = 1;
}

// Node chains are newest first, so the walk is reversed: a chain C, B, A comes back as A, B, C.
// The result is a copy of the pointers, so attributes put at the head of a chain during a loop do
// not disturb that loop. A null head gives an empty list.
std::vector<VXXMLNODE *> in_order(VXXMLNODE *head) {
  std::vector<VXXMLNODE *> v;
  for (VXXMLNODE *c = head; c; c = c->next) v.push_back(c);
  return std::vector<VXXMLNODE *>(v.rbegin(), v.rend());
}

// Looks at direct children only and returns them in document order. Nodes that are not elements,
// such as text, are left out; a null name accepts elements of any name.
std::vector<VXXMLNODE *> elements(VXXMLNODE *parent, const char *name) {
  std::vector<VXXMLNODE *> v;
  if (!parent) return v;
  for (VXXMLNODE *c : in_order(parent->child))
    if (c->type == VXXML_BEGIN && c->name && (!name || strcmp(c->name, name) == 0)) v.push_back(c);
  return v;
}

// Null means the attribute is absent, while an empty text means it is there without a value.
// Callers depend on the difference to tell a missing sequence or debug attribute from an empty
// one.
const char *attr_value(VXXMLNODE *n, const char *name) {
  VXXMLNODE *a = GetAttributeNode(n, name);
  return a ? (a->value ? a->value : "") : nullptr;
}

void trace(FILE *fp, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
void trace(FILE *fp, const char *fmt, ...) {
  if (!fp) return;
  va_list ap;
  va_start(ap, fmt);
  vfprintf(fp, fmt, ap);
  va_end(ap);
}

void trace_doc(FILE *fp, VXXML *doc) {
  if (fp) vxxmlPrintXML(fp, nullptr, 0, doc->tree);
}

// Appends an attribute after the element's existing ones: the chain is
// newest first, so the new node goes to its head.
bool add_attribute(VXXMLNODE *node, const char *name, const char *value) {
  // Both strings are copied because the node owns its text and the rules document, where they come
  // from, is freed before the XDD. Until the node exists the copies belong to this function, so
  // each failure frees them and leaves the element as it was.
  char *n = vxxmlSTRDUP(name);
  char *v = vxxmlSTRDUP(value ? value : "");
  if (!n || !v) {
    free(n);
    free(v);
    return false;
  }
  VXXMLNODE *a = vxxmlNewNode(node->handle, VXXML_ATTRIBUTE, n, v);
  if (!a) {
    free(n);
    free(v);
    return false;
  }
  a->next = node->attr;
  a->parent = node;
  node->attr = a;
  return true;
}

}  // namespace

// The pattern is the head of an attribute chain, not an element. Its attributes must all be
// present on the node with exactly the same text, case included; further attributes of the node do
// not matter. No pattern matches any node, so an empty condition tag selects everything. Without a
// debug file the result is the same and nothing is printed.
extern "C" VX_API int32_t nodeAttributeMatch(VXXMLNODE *pattern, VXXMLNODE *node, FILE *debugfile) {
  if (!node) return 0;
  const char *nm = attr_value(node, "name");
  trace(debugfile, "\t%s - ", nm ? nm : "");
  if (!pattern) {
    trace(debugfile, "MATCHES\n");
    return 1;
  }
  if (!node->attr) {
    trace(debugfile, "DOES NOT MATCH (no attributes)\n");
    return 0;
  }
  for (VXXMLNODE *p : in_order(pattern)) {
    if (!p->name || strcmp(p->name, kDeleted) == 0) continue;
    VXXMLNODE *a = GetAttributeNode(node, p->name);
    if (!a) {
      trace(debugfile, "DOES NOT MATCH (no %s attribute)\n", p->name);
      return 0;
    }
    const char *pv = p->value ? p->value : "";
    const char *av = a->value ? a->value : "";
    if (strcmp(pv, av) != 0) {
      trace(debugfile, "DOES NOT MATCH (no in %s %s != %s)\n", p->name, pv, av);
      return 0;
    }
  }
  trace(debugfile, "MATCHES\n");
  return 1;
}

// Null has two meanings: the child is absent, which is fine, or something is wrong, which sets the
// flag. Callers therefore test the flag, not the pointer. An element with no content at all is an
// error, whereas one with other children but not this one is merely absent: a rule that has a do
// but no when applies without conditions.
extern "C" VX_API VXXMLNODE *GetSingleChildNode(VXXMLNODE *element, const char *name, char *errmsg,
                                                int32_t *errflag, int32_t rulenumber) {
  if (!element || element->type != VXXML_BEGIN || !name) return nullptr;
  if (!element->child) {
    set_error(errmsg, errflag, "unexpected rule tree format (%s extractor) in rule #%d", name, rulenumber);
    return nullptr;
  }
  std::vector<VXXMLNODE *> v = elements(element, name);
  if (v.size() > 1) {
    set_error(errmsg, errflag, "Unexpected multiple %s tags in rule #%d", name, rulenumber);
    return nullptr;
  }
  return v.empty() ? nullptr : v[0];
}

// The list holds the target elements of a do, and the verb is the name of the element around each.
// Changes are applied at once and in document order, so a later one sees the earlier ones: an add
// followed by a modify of the same attribute leaves the modified value. An error stops the run but
// does not undo what was done.
extern "C" VX_API void RunActions(pVXDBLIST actions, VXXMLNODE *node, FILE *debugfile, char *errmsg,
                                  int32_t *errflag) {
  if (!actions || !node) return;
  for (int32_t i = 0; i < _vxdbListCount(actions); ++i) {
    auto *change = static_cast<VXXMLNODE *>(_vxdbListItem(actions, i));
    const char *verb = change->parent && change->parent->name ? change->parent->name : "";
    enum { ADD, SET, MODIFY, DEL } kind;
    if (!strcmp(verb, "add"))
      kind = ADD;
    else if (!strcmp(verb, "set"))
      kind = SET;
    else if (!strcmp(verb, "modify"))
      kind = MODIFY;
    else if (!strcmp(verb, "delete"))
      kind = DEL;
    else {
      // The text ends open because the caller appends the rule's sequence.
      set_error(errmsg, errflag, "Unknown action <%s> in rule ", verb);
      return;
    }
    trace(debugfile, "\t%s - ", verb);
    for (VXXMLNODE *c : in_order(change->attr)) {
      if (!c->name || strcmp(c->name, kDeleted) == 0) continue;
      const char *value = c->value ? c->value : "";
      trace(debugfile, "%s=\"%s\" - ", c->name, value);
      VXXMLNODE *a = GetAttributeNode(node, c->name);
      const char *skipped = nullptr;
      // The verbs differ in what they need: add wants the attribute missing, modify and delete
      // want it present, and set takes both. A change that does not apply is no error; it is noted
      // in the trace and the next one follows.
      switch (kind) {
        case ADD:
          if (a)
            skipped = "NOT  EXECUTED (attribute exists)";
          else if (!add_attribute(node, c->name, value))
            return set_error(errmsg, errflag, "Memory allocation failed in XFDApplyRules");
          break;
        case SET:
        case MODIFY:
          if (a) {
            // The copy is made before the old value is freed, so a failed allocation leaves the
            // attribute intact.
            char *v = vxxmlSTRDUP(value);
            if (!v) return set_error(errmsg, errflag, "Memory allocation failed in XFDApplyRules");
            free(a->value);
            a->value = v;
          } else if (kind == SET) {
            if (!add_attribute(node, c->name, value))
              return set_error(errmsg, errflag, "Memory allocation failed in XFDApplyRules");
          } else {
            skipped = "NOT  EXECUTED (attribute does not exist)";
          }
          break;
        case DEL:
          if (a) {
            // The writer skips this reserved name, so the attribute is gone.
            char *n = vxxmlSTRDUP(kDeleted);
            if (!n) return set_error(errmsg, errflag, "Memory allocation failed in XFDApplyRules");
            free(a->name);
            a->name = n;
          } else {
            skipped = "NOT  EXECUTED (attribute does not exist)";
          }
          break;
      }
      trace(debugfile, "%s\n", skipped ? skipped : "EXECUTED");
    }
  }
}

extern "C" VX_API size_t XDDGetXMLText(VXXML *document, char *buffer, size_t size) {
  // The parser takes a 32-bit size, so a larger buffer is declared as INT32_MAX. Without a buffer
  // the size passed is 0, whatever the caller gave. Negative results come back as 0.
  const int32_t cap = size > INT32_MAX ? INT32_MAX : static_cast<int32_t>(size);
  const int32_t r = vxxmlGetText(document, buffer, buffer ? cap : 0);
  return r > 0 ? static_cast<size_t>(r) : 0;
}

namespace {

// State shared by the rules of one run. The document, the message buffer and the lists belong to
// ApplyXDDRules, which also opens and closes dbg around each rule. The lists are reused, so
// changes empties them before filling. errflag must not be null here, because failed reads through
// it.
struct RuleRun {
  VXXML *xdd;
  char *errmsg;
  int32_t *errflag;
  FILE *dbg = nullptr;
  pVXDBLIST tbl = nullptr, sch = nullptr, fld = nullptr;

  bool failed() const { return *errflag != 0; }
  // Collects the change elements two levels below do: verb, then target.
  bool changes(VXXMLNODE *doitem, const char *target, pVXDBLIST out) {
    _vxdbListClear(out);
    if (!doitem) return true;
    if (ExtractTags(out, doitem, target, 2, 0) != 0) {
      set_error(errmsg, errflag, "Memory allocation failed in XFDApplyRules");
      return false;
    }
    return true;
  }
  bool apply(VXXMLNODE *rule, int32_t seq, const char *seqtext);
};

// Returns true when nothing went wrong, also when the rule selected nothing. The steps are fixed:
// collect the actions, read the conditions, select fields, then change. Selection is complete
// before the first change, so a rule cannot alter its own selection, but the next rule sees the
// new attributes.
bool RuleRun::apply(VXXMLNODE *rule, int32_t seq, const char *seqtext) {
  VXXMLNODE *doitem = GetSingleChildNode(rule, "do", errmsg, errflag, seq);
  if (failed()) return false;
  if (!changes(doitem, "table", tbl) || !changes(doitem, "schema", sch) || !changes(doitem, "field", fld))
    return false;
  // A rule without actions ends here, so its when part is not even read and errors in it go
  // unreported.
  if (!_vxdbListCount(tbl) && !_vxdbListCount(sch) && !_vxdbListCount(fld)) {
    trace(dbg, "No table,schema,field actions in <do> tag in rule #%d\n\n", seq);
    return true;
  }
  VXXMLNODE *when = GetSingleChildNode(rule, "when", errmsg, errflag, seq);
  if (failed()) return false;
  VXXMLNODE *wt = nullptr, *ws = nullptr, *wf = nullptr;
  if (when) {
    wt = GetSingleChildNode(when, "table", errmsg, errflag, seq);
    if (!failed()) ws = GetSingleChildNode(when, "schema", errmsg, errflag, seq);
    if (!failed()) wf = GetSingleChildNode(when, "field", errmsg, errflag, seq);
    if (failed()) return false;
  }
  trace(dbg, "XDD before applying rule #%d\n\n", seq);
  trace_doc(dbg, xdd);
  trace(dbg, "\n\n");
  VXXMLNODE *root = xdd->tree;
  if (wt) {
    if (!root->name || strcmp(root->name, "table") != 0) {
      set_error(errmsg, errflag, "Unexpected Internal error not 'table' tree");
      return false;
    }
    trace(dbg, "Checking when condition on table\n");
    // A table that does not match makes the rule inapplicable, which is not a failure; the
    // following rules still run.
    if (!nodeAttributeMatch(wt->attr, root, dbg)) return true;
  }
  std::vector<VXXMLNODE *> schemas = elements(root, "schema");
  if (schemas.empty()) {
    set_error(errmsg, errflag, "Internal error no 'schema' in 'table'");
    return false;
  }
  if (ws) {
    trace(dbg, "Checking when condition on schemas\n");
    std::vector<VXXMLNODE *> kept;
    for (VXXMLNODE *s : schemas)
      if (nodeAttributeMatch(ws->attr, s, dbg)) kept.push_back(s);
    schemas = kept;
  }
  std::vector<VXXMLNODE *> fields;
  for (VXXMLNODE *s : schemas)
    for (VXXMLNODE *f : elements(s, "field")) fields.push_back(f);
  // Fields drive everything below. When none is selected, the table and schema actions do not run
  // either, even if their own conditions matched.
  if (fields.empty()) return true;
  if (wf) {
    trace(dbg, "Checking when condition on fields\n");
    std::vector<VXXMLNODE *> kept;
    for (VXXMLNODE *f : fields)
      if (nodeAttributeMatch(wf->attr, f, dbg)) kept.push_back(f);
    fields = kept;
  }
  // Table actions run once for a rule and schema actions once for each schema that has a selected
  // field, in both cases before the field that triggers them. With 3 selected fields in one schema
  // and 2 in another, the table is changed once, the schemas twice and the fields five times.
  bool table_done = false;
  std::vector<VXXMLNODE *> schemas_done;
  auto run = [&](pVXDBLIST list, VXXMLNODE *node) {
    RunActions(list, node, dbg, errmsg, errflag);
    if (failed()) {
      // The verb's message ends with the rule that held it.
      const size_t n = strlen(errmsg);
      snprintf(errmsg + n, 256 - n, "%s", seqtext);
      return false;
    }
    return true;
  };
  for (VXXMLNODE *f : fields) {
    if (!table_done) {
      VXXMLNODE *t = GetParentNode(f, "table");
      if (!t) {
        set_error(errmsg, errflag, "Internal problem - cannot find 'table' for field");
        return false;
      }
      trace(dbg, "Running actions on table tag\n");
      if (!run(tbl, t)) return false;
      table_done = true;
    }
    VXXMLNODE *s = GetParentNode(f, "schema");
    if (!s) {
      set_error(errmsg, errflag, "Internal problem - cannot find 'schema' for field");
      return false;
    }
    bool seen = false;
    for (VXXMLNODE *d : schemas_done) seen = seen || d == s;
    if (!seen) {
      const char *sn = attr_value(s, "name");
      trace(dbg, "Running actions on schema tag %s\n", sn ? sn : "");
      if (!run(sch, s)) return false;
      schemas_done.push_back(s);
    }
    const char *fn = attr_value(f, "name");
    trace(dbg, "Running actions on field tag %s\n", fn ? fn : "");
    if (!run(fld, f)) return false;
  }
  trace(dbg, "\nXDD after applying rule #%d\n\n", seq);
  trace_doc(dbg, xdd);
  trace(dbg, "\n\n");
  return true;
}

}  // namespace

// Returns a new document that the caller frees with vxxmlFree, or null on failure. With no rules
// it is the parsed XDD unchanged. Changes are all or nothing for the caller: when a later rule
// fails, the partly changed document is thrown away. A caller's errflag must be zero on entry,
// since it is tested during the run but not cleared.
extern "C" VX_API VXXML *ApplyXDDRules(const char *xdd, int32_t xddlen, const char *rules, int32_t ruleslen,
                                       char *errmsg, int32_t *errflag) {
  int32_t localflag = 0;
  if (!errflag) errflag = &localflag;
  VXXML *doc = nullptr;
  if (!xdd || vxxmlParser(&doc, xdd, xddlen) != 0 || !doc) {
    vxxmlFree(doc);
    set_error(errmsg, errflag, "Unexpected internal XDD format error");
    return nullptr;
  }
  if (!rules || ruleslen <= 0) return doc;
  VXXML *rdoc = nullptr;
  if (vxxmlParser(&rdoc, rules, ruleslen) != 0 || !rdoc) {
    vxxmlFree(rdoc);
    vxxmlFree(doc);
    set_error(errmsg, errflag, "Error parsing rules file\n");
    return nullptr;
  }
  bool ok = true;
  RuleRun run{doc, errmsg, errflag};
  pVXDBLIST rlist = nullptr;
  if (!doc->tree || !rdoc->tree || !rdoc->tree->name || strcmp(rdoc->tree->name, "XFDrules") != 0) {
    set_error(errmsg, errflag, "Unexpected rules XML format (root)");
    ok = false;
  }
  if (ok && (!(rlist = _vxdbListAlloc()) || ExtractTags(rlist, rdoc->tree, "rule", -1, 0) != 0)) {
    set_error(errmsg, errflag, "memory allocation failed in ExtractRules");
    ok = false;
  }
  if (ok) {
    run.tbl = _vxdbListAlloc();
    run.sch = _vxdbListAlloc();
    run.fld = _vxdbListAlloc();
    if (!run.tbl || !run.sch || !run.fld) {
      set_error(errmsg, errflag, "Memory allocation failed in XFDApplyRules");
      ok = false;
    }
  }
  // Sequences may repeat but not fall: 10, 10, 20 is accepted, while 10, 5 stops at 5. The check
  // is made as each rule comes up, so earlier rules have already run by then. Text that is no
  // number counts as 0.
  long prev = -1;
  for (int32_t i = 0; ok && i < _vxdbListCount(rlist); ++i) {
    auto *rule = static_cast<VXXMLNODE *>(_vxdbListItem(rlist, i));
    const char *seqtext = attr_value(rule, "sequence");
    if (!seqtext) {
      set_error(errmsg, errflag, "found invalid rule without sequence attribute");
      ok = false;
      break;
    }
    const long seq = strtol(seqtext, nullptr, 10);
    if (seq < prev) {
      set_error(errmsg, errflag, "rule out of sequence: %ld", seq);
      ok = false;
      break;
    }
    prev = seq;
    const char *debug = attr_value(rule, "debug");
    if (debug) {
      // Appending lets several rules write to the same file, each opening and closing it in turn.
      // An empty debug attribute is not the same as none: the open fails and ends the run.
      run.dbg = fopen(debug, "a");
      if (!run.dbg) {
        set_error(errmsg, errflag, "error opening rule debug file: %s", debug);
        ok = false;
        break;
      }
    }
    ok = run.apply(rule, static_cast<int32_t>(seq), seqtext);
    if (run.dbg) fclose(run.dbg);
    // Cleared so that a following rule without a debug attribute does not write to the closed
    // file.
    run.dbg = nullptr;
  }
  // The lists point to nodes of the rules document, so it may be freed only now that the last rule
  // has run. The XDD keeps its own copies of the text it took from it.
  _vxdbListFree(rlist);
  _vxdbListFree(run.tbl);
  _vxdbListFree(run.sch);
  _vxdbListFree(run.fld);
  vxxmlFree(rdoc);
  if (!ok || *errflag) {
    vxxmlFree(doc);
    return nullptr;
  }
  return doc;
}
