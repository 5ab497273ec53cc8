// ZELTRAsql: the line-oriented SQL tool. It gathers statements and local
// commands from its arguments, standard input or run files, sends them
// through the client interface and lists query results as text columns.
#include <strings.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "middleware/client/include/qmc/qdbclnt.h"
#include "middleware/client/include/qmc/qdbconv.h"
#include "qm/qdate.h"
#include "qm/qerr.h"
#include "qm/qnum.h"
#include "qm/qutil.h"
#include "qm/qval.h"

namespace {

// Input lines reach take_line from main, first the arguments and then whatever t.in points to. It
// passes '/' lines to command and joins other lines in t.stmt until one ends in ';', when execute
// sends the text, through run_query if it yields rows. The single global t carries the request
// block, the gathered text, the parameters and the open files between these steps. A request is
// made by filling the block t.q and calling QDBCLNT; the reply comes back in the same block.
// Failures are printed and the session goes on, so a connection must be made with /c before
// statements can succeed.
constexpr int kStmtRoom = 40000;
constexpr int kLineRoom = 10000;
constexpr int kParams = 350;
constexpr int kMaxWidth = 9999;

struct Param {
  int dty = 1;
  std::string data;
  // A cleared flag makes build_params send a NULL of type dty, which is why the type is kept even
  // for an entry without data.
  bool set = false;  // holds data; unset entries go as NULL
};

struct Tool {
  QDB *q = nullptr;
  // Serves twice: statement text is gathered here, and the same room receives rows during a FETCH
  // and the reply to /d. That works because execute takes its own copy of the text before sending.
  char stmt[kStmtRoom];
  int stmtlen = 0;
  // True from the first line of a statement until a line ends in ';'. In between, '#' and '/'
  // lines are statement text.
  bool gathering = false;
  bool too_long = false;
  Param params[kParams];
  // One more than the highest parameter number set, not a count of the entries that hold data.
  int nparams = 0;
  QDBPBUF pbuf{0, 0, nullptr};
  // Room for a 4-byte header and 8 bytes for each descriptor, 2804 in all. build_params fills it
  // by sizeof, so QDBPHDR and QDBPDESC must keep to these sizes.
  unsigned char pdesc[4 + 8 * kParams];
  bool verbose = false;
  int page = 20;
  std::string null_text;
  std::string mask = "DD-MON-RR";
  FILE *in = stdin;
  FILE *out = stdout;
  bool from_file = false;
};

Tool t;

// Errors go to t.out, so after /f they land in the output file and not on the terminal.
void error(const char *text) { std::fprintf(t.out, "***** ERROR: %s\n", text); }

// The block's message after a failed request, the statement first when
// verbose is off.
void request_error(const char *what) {
  if (!t.verbose && what) std::fprintf(t.out, "%s\n", what);
  // The message is taken by its length MSL and not by a terminator; a length of zero or less gives
  // an empty message.
  const std::string m(t.q->MBP, t.q->MSL > 0 ? static_cast<size_t>(t.q->MSL) : 0);
  error(m.c_str());
}

void done() {
  if (t.verbose) std::fprintf(t.out, "Done.\n");
}

// For requests without parameters: PBL and PDL are zeroed, so values set with /p do not travel
// with a CONNECT or COMMIT. Statements that need their parameters fill the block themselves in
// execute and run_query.
void send(int fnc, int cur, const char *text, int len) {
  t.q->FNC = static_cast<unsigned char>(fnc);
  t.q->CUR = static_cast<short>(cur);
  t.q->SBP = const_cast<char *>(text);
  t.q->SBL = text ? len : 0;
  t.q->PBL = 0;
  t.q->PDL = 0;
  QDBCLNT(t.q);
}

// The size must equal the number of lines below. With fewer strings than 28 the rest would be null
// pointers, which /h would hand to fprintf.
const char *const kHelp[28] = {
    "Input is read 'line at a time'. Lines beginning with a '#' are considered",
    "comments and the rest of the line is ignored. Lines beginning with a '/'",
    "are a local command line (see commands below). All other lines are SQL",
    "statements. Multiple lines are concatenated and are terminated by a ';'",
    "",
    "Commands  Parameters      Description",
    "--------  --------------  -----------------------------------------------",
    "/c        connect_string  Connect to a database.",
    "/x        c|r[u]          Commit or Rollback transaction and, if 'u'",
    "                          specified, start a read/write transaction.",
    "/d        s|t<string>     Describe a SQL statement or a table.",
    "/f        c|a|w[file]     Output to file. 'c' - close file, 'a' - append",
    "                          to file, 'w' - write (new) to file.",
    "/r        file            Run statements/commands in file. Files can be",
    "                          chained, but not nested.",
    "/o        cmd parms       Execute driver command.",
    "/m        mask            Set datetime format mask.",
    "/n        null            What to display for a NULL (default: blanks).",
    "/l        N               N lines displayed for SELECT. 0 for continuous.",
    "/p        [N T [data]]    Parameters. Just /p to reset. N is parameter",
    "                          number (zero based). T is datatype (B - binary,",
    "                          C - char, D - datetime, I - int, N - number).",
    "                          For a NULL value 'data' is omitted.",
    "/v        y|n             Verbose messages. If 'n' then only errors.",
    "/b                        Display DB request block.",
    "/s        N               Sleep for N seconds.",
    "/? or /h                  This screen.",
    "/q                        Quit session and exit.",
};

// The parameter buffer and descriptor of entries 0 to nparams - 1.
bool build_params() {
  // The buffer is refilled from the start for each statement; the parameters themselves stay in
  // t.params until /p resets them.
  t.pbuf.used = 0;
  QDBPHDR h{static_cast<unsigned short>(t.nparams), 0};
  std::memcpy(t.pdesc, &h, sizeof h);
  for (int i = 0; i < t.nparams; ++i) {
    const Param &p = t.params[i];
    QDBPDESC d{};
    d.dty = static_cast<unsigned char>(p.dty);
    d.count = 1;
    const QDBHOSTD host{static_cast<unsigned short>(p.dty), static_cast<unsigned short>(p.data.size())};
    // QDBPARM completes d as well as the buffer, so the descriptor is copied into pdesc after the
    // call and not before.
    if (QDBPARM(&host, &d, &t.pbuf, p.data.data(), !p.set) != 0) return false;
    std::memcpy(t.pdesc + sizeof h + sizeof d * static_cast<size_t>(i), &d, sizeof d);
  }
  // Read from pbuf after the loop, so that the block gets the buffer and length as the QDBPARM
  // calls left them.
  t.q->PBP = t.pbuf.buf;
  t.q->PBL = t.pbuf.used;
  t.q->PDP = t.pdesc;
  t.q->PDL = static_cast<unsigned short>(sizeof h + sizeof(QDBPDESC) * static_cast<size_t>(t.nparams));
  return true;
}

bool starts_word(const char *s, const char *word) {
  // Compares a prefix without regard to case; what follows the word is not looked at, so
  // "SELECTED" also matches "SELECT".
  return strncasecmp(s, word, std::strlen(word)) == 0;
}

// One value of a row as text.
// A value as the listing shows it; a number with its declared decimal
// places (scale), trailing zeros included.
std::string value_text(int dty, const unsigned char *data, int len, int scale = 0) {
  // A length of zero is how a NULL arrives here, so it is shown as the /n text before any
  // conversion.
  if (len == 0) return t.null_text;
  static char buf[kMaxWidth + 1];
  std::memset(buf, 0, sizeof buf);
  int st = QDBCNVT(dty, len, data, 1, kMaxWidth, buf);
  if (st < 0) return "?";
  std::string text(buf, static_cast<size_t>(QUTNLEN(buf, kMaxWidth)));
  // Text with an exponent is left alone, since zeros added at its end would change the exponent.
  if (dty == QDT_NUM && scale > 0 && text.find_first_of("Ee") == std::string::npos) {
    size_t point = text.find('.');
    // With scale 2, "74.5" has one place and gains one zero to become "74.50"; "149" first gains a
    // point, then two zeros, giving "149.00".
    if (point == std::string::npos) point = text.size(), text += '.';
    const size_t places = text.size() - point - 1;
    if (places < static_cast<size_t>(scale)) text.append(static_cast<size_t>(scale) - places, '0');
  }
  return text;
}

bool page_prompt() {
  // Prompting needs a person at both ends. In a pipe, a run file or with /f active the listing
  // runs on, and the prompt does not eat an input line.
  if (t.in != stdin || t.out != stdout || !isatty(0) || !isatty(1)) return false;
  std::fprintf(stdout, "Q to quit, any other key to continue ");
  std::fflush(stdout);
  char line[kLineRoom];
  // End of input counts as a wish to stop, otherwise the listing would go on with nobody to
  // answer.
  if (!std::fgets(line, sizeof line, stdin)) return true;
  return line[0] == 'Q' || line[0] == 'q';
}

void run_query(const char *text, int len) {
  // Bit 4 of OPT is raised just for the CLOSE at the end and must be down for the OPEN. The block
  // is filled here and not through send, which would wipe the parameter lengths that execute has
  // set.
  t.q->OPT &= static_cast<unsigned short>(~4u);
  t.q->FNC = QDB_OPEN;
  t.q->CUR = 0;
  t.q->SBP = const_cast<char *>(text);
  t.q->SBL = len;
  QDBCLNT(t.q);
  if (t.q->RET != 0) {
    request_error(text);
    return;
  }
  done();
  int ncols = 0;
  int dlen = 0;
  const unsigned char *desc = QDBDESC(t.q, 0, &ncols, &dlen);
  // The fixed descriptions must fit within dlen before the loop below copies them.
  if (!desc || ncols <= 0 || dlen < ncols * static_cast<int>(sizeof(QDBCOLD))) {
    error("No column descriptions");
    return;
  }
  struct Col {
    int dty;
    int width;
    bool right;
    std::string name;
    int scale;
  };
  std::string head, dashes;
  Col *cols = new Col[static_cast<size_t>(ncols)];
  // The names follow the ncols fixed descriptions back to back, so at starts behind the last
  // description and moves on by each name's length.
  int at = ncols * static_cast<int>(sizeof(QDBCOLD));
  for (int i = 0; i < ncols; ++i) {
    QDBCOLD d;
    std::memcpy(&d, desc + sizeof d * static_cast<size_t>(i), sizeof d);
    // A name that would run past dlen is taken as empty, which keeps the read inside the
    // description data.
    const int nl = at + d.namelen <= dlen ? d.namelen : 0;
    // Types and names are copied out of the reply here, because the FETCH calls below point the
    // block at another buffer.
    cols[i].name.assign(reinterpret_cast<const char *>(desc) + at, static_cast<size_t>(nl));
    at += nl;
    cols[i].dty = d.dty;
    cols[i].scale = d.scale;
    cols[i].right = d.dty == QDT_NUM;
    // A number of precision 6 gets 7 columns, one more than its digits; from precision 30 on the
    // width is a flat 10. Dates take the length of the mask.
    int w = d.dty == QDT_NUM ? (d.prec < 30 ? d.prec + 1 : 10)
            : d.dty == QDT_DATE ? static_cast<int>(t.mask.size())
                                : (d.len > kMaxWidth ? kMaxWidth : d.len);
    // Widened to the heading, so that names, dashes and values line up.
    if (w < static_cast<int>(cols[i].name.size())) w = static_cast<int>(cols[i].name.size());
    cols[i].width = w;
  }
  auto cell = [](const Col &c, const std::string &v) {
    char fmt[16];
    // Builds a format such as " %7s" for numbers or " %-20s" for the rest. The width is a minimum:
    // a longer value is printed whole and pushes the row to the right. Sixteen bytes hold even the
    // widest int.
    std::snprintf(fmt, sizeof fmt, c.right ? " %%%ds" : " %%-%ds", c.width);
    std::fprintf(t.out, fmt, v.c_str());
  };
  for (int i = 0; i < ncols; ++i) cell(cols[i], cols[i].name);
  std::fprintf(t.out, "\n");
  for (int i = 0; i < ncols; ++i) std::fprintf(t.out, " %s", std::string(static_cast<size_t>(cols[i].width), '-').c_str());
  std::fprintf(t.out, "\n");
  int lines = 0;
  for (;;) {
    done();
    t.q->FNC = QDB_FETCH;
    t.q->CUR = 0;
    // One row is asked for at a time, so the page check after each FETCH can stop the listing at
    // exactly t.page lines.
    t.q->NRE = 1;
    // Rows overwrite the gathered statement, which is no longer needed: text belongs to execute's
    // copy.
    t.q->RBP = reinterpret_cast<unsigned char *>(t.stmt);
    t.q->RBS = kStmtRoom;
    QDBCLNT(t.q);
    if (t.q->RET != 0) {
      request_error(nullptr);
      break;
    }
    // QDBRGET moves pos along the reply, so the values must be taken in column order, row after
    // row.
    int pos = 0;
    for (int r = 0; r < t.q->NRA; ++r) {
      for (int c = 0; c < ncols; ++c) {
        const unsigned char *data = nullptr;
        int len = 0;
        // If the reply holds no further value, the rest of the row is left out, but the line is
        // still ended.
        if (!QDBRGET(t.q->RBP, t.q->RBL, &pos, &data, &len)) break;
        cell(cols[c], value_text(cols[c].dty, data, len, cols[c].scale));
      }
      std::fprintf(t.out, "\n");
      ++lines;
    }
    // The end is tested before paging, so no prompt appears once the last row is known to be out.
    if (t.q->ARS != 0 || t.q->NRA == 0) {
      std::fprintf(t.out, "\n");
      break;
    }
    if (t.page > 0 && lines >= t.page) {
      lines = 0;
      if (page_prompt()) break;
    }
  }
  // Every way out of the fetch loop is a break, so a failed FETCH or a Q at the prompt also passes
  // here, frees cols and closes the cursor.
  delete[] cols;
  t.q->OPT |= 4;
  t.q->FNC = QDB_CLOSE;
  t.q->CUR = 0;
  QDBCLNT(t.q);
  t.q->OPT &= static_cast<unsigned short>(~4u);
}

void execute() {
  int len = t.stmtlen;
  // The ';' only marks the end of the statement for this tool and is not sent.
  if (len > 0 && t.stmt[len - 1] == ';') --len;
  len = QUTSQLNRM(t.stmt, len, 0, 0);
  if (len < 0) len = 0;
  // There is always room for this terminator: take_line lets stmtlen reach at most kStmtRoom - 1.
  t.stmt[len] = '\0';
  // The copy is needed because run_query uses t.stmt as its row buffer, while the text is still
  // wanted for the request and for an error message.
  std::string text(t.stmt, static_cast<size_t>(len));
  if (t.from_file && t.verbose) std::fprintf(t.out, "%s\n", text.c_str());
  // Lengths left from an earlier statement are cleared, so that one without parameters sends none.
  t.q->PBL = 0;
  t.q->PDL = 0;
  if (t.nparams > 0 && !build_params()) {
    error("Out of memory");
    return;
  }
  // Leading blanks and parentheses are passed over just to find the first word, so "(SELECT ..."
  // is still seen as a query; the text is sent with them.
  const char *p = text.c_str();
  while (*p == ' ' || *p == '(') ++p;
  if (starts_word(p, "SELECT") || starts_word(p, "<SORT") || starts_word(p, "<PROJECT")) {
    run_query(text.c_str(), len);
    return;
  }
  t.q->FNC = QDB_EXEC;
  t.q->CUR = 0;
  t.q->SBP = text.data();
  t.q->SBL = len;
  QDBCLNT(t.q);
  if (t.q->RET != 0) {
    request_error(text.c_str());
    return;
  }
  if (t.verbose) {
    if (starts_word(p, "INSERT") || starts_word(p, "UPDATE") || starts_word(p, "DELETE"))
      std::fprintf(t.out, "Done. Rows processed: %d\n", t.q->NRA);
    else
      std::fprintf(t.out, "Done.\n");
  }
}

bool read_number(const char *s, int *v) {
  unsigned u;
  const char *p = s;
  // QUTSTOU moves p past the digits; anything but blanks after them makes the argument invalid, so
  // "5x" is refused.
  if (!QUTSTOU(&p, &u)) return false;
  while (*p == ' ') ++p;
  if (*p) return false;
  *v = static_cast<int>(u);
  return true;
}

void set_param(const char *args) {
  const char *p = args;
  unsigned n;
  if (!QUTSTOU(&p, &n)) {
    error("Invalid parameter option");
    return;
  }
  if (n >= kParams) {
    error("Parameter number out of range");
    return;
  }
  while (*p == ' ') ++p;
  const char type = static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
  if (*p) ++p;
  while (*p == ' ') ++p;
  std::string data = p;
  while (!data.empty() && data.back() == ' ') data.pop_back();
  // The entry is built aside and stored at the end, so an invalid value leaves the earlier
  // parameter of that number as it was.
  Param v;
  // No data means NULL. As trailing blanks are already gone, a C value of blanks alone is a NULL
  // too.
  v.set = !data.empty();
  switch (type) {
    case 'B': {
      v.dty = QDT_RAW;
      if (data.size() % 2) {
        error("Invalid HEX data");
        return;
      }
      std::string bytes;
      for (size_t i = 0; i < data.size(); i += 2) {
        const std::string pair = data.substr(i, 2);
        char *end;
        const long b = std::strtol(pair.c_str(), &end, 16);
        // strtol alone would accept a blank or sign in front, as in "+5", hence the test of the
        // first character; *end catches a bad second one. "4A" becomes the single byte 0x4A.
        if (*end || !std::isxdigit(static_cast<unsigned char>(pair[0]))) {
          error("Invalid HEX data");
          return;
        }
        bytes.push_back(static_cast<char>(b));
      }
      v.data = bytes;
      break;
    }
    case 'C':
      v.dty = QDT_CHAR;
      v.data = data;
      break;
    case 'D': {
      v.dty = QDT_DATE;
      if (v.set) {
        unsigned char d[10];
        // Converted with the mask in force now; a later /m does not alter a value already stored.
        const int l = QCVS2D(d, 7, t.mask.c_str(), static_cast<int>(t.mask.size()), data.c_str(),
                             static_cast<int>(data.size()));
        if (l <= 0) {
          error("Invalid DATETIME");
          return;
        }
        v.data.assign(reinterpret_cast<char *>(d), static_cast<size_t>(l));
      }
      break;
    }
    case 'I': {
      v.dty = QDT_INT;
      if (v.set) {
        int x;
        if (QCVS2IB(data.c_str(), static_cast<int>(data.size()), &x) <= 0) {
          error("Invalid INTEGER");
          return;
        }
        // The value is kept as the four bytes of the int in this machine's order, not as digits.
        v.data.assign(reinterpret_cast<char *>(&x), 4);
      }
      break;
    }
    case 'N': {
      v.dty = QDT_NUM;
      if (v.set) {
        unsigned char num[QNUM_BUFLEN];
        const int l = QCVS2N(static_cast<int>(data.size()), data.c_str(), num);
        if (l <= 0) {
          error("Invalid NUMBER");
          return;
        }
        v.data.assign(reinterpret_cast<char *>(num), static_cast<size_t>(l));
      }
      break;
    }
    default:
      error("Invalid datatype");
      return;
  }
  t.params[n] = v;
  // Setting parameter 3 first makes nparams 4; entries 0 to 2 then go as NULLs of the default type
  // until they are set.
  if (static_cast<int>(n) + 1 > t.nparams) t.nparams = static_cast<int>(n) + 1;
}

// Returns false at /q.
bool command(const char *line) {
  const char letter = static_cast<char>(std::tolower(static_cast<unsigned char>(line[1])));
  // A lone "/" has no letter to skip, so args stays on the terminator; the switch then reports an
  // unknown command.
  const char *args = line[1] ? line + 2 : line + 1;
  while (*args == ' ') ++args;
  switch (letter) {
    case 'c':
      // The old connection is released before the new one is tried, so a failed /c leaves the tool
      // without a connection.
      if (t.q->DID >= 0) send(QDB_RELEASE, 0, nullptr, 0);
      send(QDB_CONNECT, 0, args, static_cast<int>(std::strlen(args)));
      if (t.q->RET != 0) request_error(nullptr);
      else done();
      break;
    case 'x': {
      const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(args[0])));
      if (c != 'c' && c != 'r') {
        error("Invalid transaction command");
        break;
      }
      // Bit 2 is set or cleared at each /x, so a 'u' given once does not carry over to the next
      // commit or rollback.
      if (args[0] && std::tolower(static_cast<unsigned char>(args[1])) == 'u')
        t.q->OPT |= 2;
      else
        t.q->OPT &= static_cast<unsigned short>(~2u);
      send(c == 'c' ? QDB_COMMIT : QDB_ROLLBACK, 0, nullptr, 0);
      if (t.q->RET != 0) request_error(nullptr);
      else done();
      break;
    }
    case 'd': {
      const bool table = std::tolower(static_cast<unsigned char>(args[0])) == 't';
      const char *rest = args[0] ? args + 1 : args;
      while (*rest == ' ') ++rest;
      // A table is described through a query over it, so /d needs no separate request form for
      // table names.
      std::string text = table ? std::string("select * from ") + rest : std::string(rest);
      t.q->RBP = reinterpret_cast<unsigned char *>(t.stmt);
      t.q->RBS = kStmtRoom;
      send(table ? QDB_DESCRIBE : QDB_DESCPARMS, -1, text.c_str(), static_cast<int>(text.size()));
      QDBDUMP(t.q, t.out, 7);
      break;
    }
    case 'f': {
      const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(args[0])));
      if (c != 'a' && c != 'w' && c != 'c') {
        error("Unknown output file command");
        break;
      }
      // The old file is closed before the new one is opened; if that open fails, output is back on
      // stdout.
      if (t.out != stdout) std::fclose(t.out);
      t.out = stdout;
      if (c == 'c') break;
      const char *name = args + 1;  // the name begins right after the letter
      FILE *f = std::fopen(name, c == 'a' ? "a" : "w");
      if (!f) {
        char m[kLineRoom + 40];
        std::snprintf(m, sizeof m, "Cannot open file '%s'", name);
        error(m);
        break;
      }
      t.out = f;
      break;
    }
    case 'r': {
      // The current run file is closed first, so a /r inside it replaces it and its remaining
      // lines are not read. This is the chaining that the help text speaks of.
      if (t.in != stdin) std::fclose(t.in);
      t.in = stdin;
      t.from_file = false;
      FILE *f = std::fopen(args, "r");
      if (!f) {
        char m[kLineRoom + 40];
        std::snprintf(m, sizeof m, "Cannot open file '%s'", args);
        error(m);
        break;
      }
      t.in = f;
      t.from_file = true;
      break;
    }
    case 'o': {
      const char *p = args;
      unsigned n;
      if (!QUTSTOU(&p, &n)) {
        error("Invalid integer");
        break;
      }
      while (*p == ' ') ++p;
      t.q->CMD = static_cast<unsigned char>(n);
      send(QDB_COMMAND, -1, p, static_cast<int>(std::strlen(p)));
      if (t.q->RET != 0) request_error(nullptr);
      else done();
      break;
    }
    case 'm':
      t.mask.assign(args, std::strlen(args) > 63 ? 63 : std::strlen(args));
      // The mask is held twice: t.mask sets date widths and reads /p D values, zlr_opts.mask is
      // the library's copy. Both must change together.
      std::snprintf(zlr_opts.mask, sizeof zlr_opts.mask, "%s", t.mask.c_str());
      break;
    case 'n':
      t.null_text.assign(args, std::strlen(args) > 39 ? 39 : std::strlen(args));
      break;
    case 'l': {
      int n;
      if (!read_number(args, &n)) error("Invalid integer");
      else t.page = n;
      break;
    }
    case 'p':
      if (!*args) {
        for (Param &p : t.params) p = Param();
        t.nparams = 0;
      } else {
        set_param(args);
      }
      break;
    case 'v': {
      const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(args[0])));
      if (c == 'y') t.verbose = true;
      else if (c == 'n') t.verbose = false;
      else error("Expected 'n' or 'y'");
      break;
    }
    case 'b':
      QDBDUMP(t.q, t.out, 7);
      break;
    case 's': {
      int n;
      if (!read_number(args, &n)) error("Invalid integer");
      else sleep(static_cast<unsigned>(n));
      break;
    }
    case '?':
    case 'h':
      std::fprintf(t.out, "\n");
      for (const char *l : kHelp) std::fprintf(t.out, "%s\n", l);
      std::fprintf(t.out, "\n");
      break;
    case 'q':
      return false;
    default:
      error("Unknown command");
      break;
  }
  return true;
}

// One input line; false at /q.
bool take_line(char *line) {
  size_t n = std::strlen(line);
  while (n > 0 && (line[n - 1] == '\n' || line[n - 1] == '\r' || line[n - 1] == ' ')) line[--n] = '\0';
  if (n == 0) return true;
  if (!t.gathering) {
    if (line[0] == '#') return true;
    if (line[0] == '/') return command(line);
    t.stmtlen = 0;
    t.too_long = false;
    t.gathering = true;
  } else if (!t.too_long) {
    // The line break becomes one blank, which keeps the last word of one line apart from the first
    // of the next.
    if (t.stmtlen + 1 >= kStmtRoom) t.too_long = true;
    else t.stmt[t.stmtlen++] = ' ';
  }
  if (!t.too_long) {
    // Reaching kStmtRoom is already too much, as execute needs one byte for its terminator.
    // Gathering goes on without storing, so the rest of a long statement is not mistaken for a new
    // one.
    if (t.stmtlen + static_cast<int>(n) >= kStmtRoom) {
      t.too_long = true;
    } else {
      std::memcpy(t.stmt + t.stmtlen, line, n);
      t.stmtlen += static_cast<int>(n);
    }
  }
  if (line[n - 1] == ';') {
    t.gathering = false;
    if (t.too_long) {
      char m[80];
      std::snprintf(m, sizeof m, "Statement longer than %d bytes not sent", kStmtRoom - 1);
      error(m);
    } else {
      execute();
    }
  }
  return true;
}

int finish() {
  // The release needs the block, so it comes before QDBFREE.
  if (t.q->DID >= 0) send(QDB_RELEASE, 0, nullptr, 0);
  QDBFREE(t.q);
  std::free(t.pbuf.buf);
  if (t.out != stdout) std::fclose(t.out);
  if (t.in != stdin) std::fclose(t.in);
  std::fflush(stdout);
  // Failed statements do not show in the exit code; 1 is returned only when main cannot start up.
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  int first = 1;
  if (argc > 1 && std::strcmp(argv[1], "/z") == 0) {
    first = 2;
  } else {
    QUTBANNR("ZELTRAsql - Simple Interactive SQL", "2.0.3.0", nullptr);
  }
  char err[128] = "";
  t.q = QDBALOC(300, 512, 2, 2, 2, nullptr, nullptr, err);
  if (!t.q) {
    std::fprintf(stdout, "***** FATAL: %s\n", err);
    return 1;
  }
  t.pbuf.buf = static_cast<unsigned char *>(std::malloc(1000));
  if (!t.pbuf.buf) {
    std::fprintf(stdout, "***** FATAL: %s\n", "Out of memory");
    return 1;
  }
  t.pbuf.size = 1000;
  std::snprintf(zlr_opts.mask, sizeof zlr_opts.mask, "%s", t.mask.c_str());
  static char line[kLineRoom + 1];
  for (int i = first; i < argc; ++i) {
    // take_line shortens the line in place, so it gets a copy; an argument longer than kLineRoom
    // is cut off.
    std::snprintf(line, sizeof line, "%s", argv[i]);
    // An argument without a closing ';' leaves a statement open, which the first lines of input
    // then continue.
    if (!take_line(line)) return finish();
  }
  for (;;) {
    if (t.in == stdin) {
      std::fputs(t.gathering ? "SQL continued ======> " : "SQL (/? for help) ==> ", stdout);
      std::fflush(stdout);
    }
    if (!std::fgets(line, sizeof line, t.in)) {
      // The end of standard input ends the session. The end of a run file just returns to standard
      // input, and a statement still open there is continued from it.
      if (t.in == stdin) break;
      std::fclose(t.in);
      t.in = stdin;
      t.from_file = false;
      continue;
    }
    if (!take_line(line)) break;
  }
  return finish();
}
