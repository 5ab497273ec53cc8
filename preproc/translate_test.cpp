// Statement translation: the generated COBOL of each kind of statement as
// golden lines, the parser's error recovery and the fresh start of every
// precompilation.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "kelmo/astring.h"
#include "preproc/internal/esql.h"
#include "preproc/internal/sqltext.h"

namespace {

// Runs small embedded-SQL COBOL sources through the real esql_precompile and compares the
// generated COBOL, the messages and the status with expected values. A Result carries one run from
// precompile to the assertions: precompile writes a scratch source, sets the global options,
// translates it and reads both written files back. The table-driven test feeds every Golden
// through that path; the tests after it vary the layout, echoing, repeated runs and nesting depth.
// Since options and translator state are global to the process, each case goes through precompile,
// which resets the settings first.
struct Result {
  std::vector<std::string> lines; // after PROCEDURE DIVISION, blank-trimmed, empty ones dropped
  // output is the generated file untouched, including the part before the procedure division and
  // all blanks, so two runs can be compared exactly. errors is the message file with the scratch
  // directory cut out, because that directory's name differs from run to run.
  std::string output, errors;
  // Return value of esql_precompile. The tests here expect 0 when no message was written and 2
  // when at least one was.
  int status;
};

// Reads a whole file into a string. A file that cannot be opened and an empty one both give an
// empty string, so a caller cannot tell a missing output from an empty one and has to look at the
// status or the expected lines instead.
std::string slurp(const std::string &path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Precompiles an ANSI (or terminal) source made of the declarations and
// the procedure text, with keyword set mode.
Result precompile(const std::string &declarations, const std::string &procedure, int mode = 1,
                  bool ansi = true, bool echo = false) {
  // The options are globals that outlive a call, so the order matters: the reset comes first and
  // the values wanted for this run are assigned after it. A reset placed lower down could undo
  // them.
  esql_reset_settings();
  key_mode = mode;
  echo_embedded_sql = echo ? 1 : 0;
  fileAndLineInErrors = 1;
  esql_return_code = 0;
  // The buffer is global and is created only while the pointer is null. Later runs in the same
  // process use the one already there instead of allocating another for each case.
  if (!save_string) save_string = ASTRINGNew("test save buffer", 100, __FILE__, __LINE__, nullptr);
  // mkdtemp overwrites the six X characters in place, so this has to be a writable array and not a
  // pointer to a literal. Every call works in its own directory, which keeps test processes
  // running side by side from overwriting each other's files.
  char dir[] = "/tmp/zaksqlXXXXXX";
  // Without a scratch directory the Result is value-initialized: no lines, empty strings and
  // status 0. The golden comparison then fails on the lines, since no golden expects an empty
  // list.
  if (!mkdtemp(dir)) return {};
  std::string in = std::string(dir) + "/in.sqb", out = std::string(dir) + "/out.cob",
              err = std::string(dir) + "/err.txt";
  // Seven blanks put the text in column 8, after the sequence number in columns 1 to 6 and the
  // indicator in column 7; without them the text starts in column 1. No layout option is set for
  // the call, so the source text alone tells the translator which layout applies. Only the fixed
  // lines are padded here: callers must indent their declarations and procedure text to match.
  const char *pad = ansi ? "       " : "";
  std::ofstream(in) << pad << "IDENTIFICATION DIVISION.\n"
                    << pad << "PROGRAM-ID. G.\n"
                    << pad << "DATA DIVISION.\n"
                    << pad << "WORKING-STORAGE SECTION.\n"
                    << pad << "    EXEC SQL BEGIN DECLARE SECTION END-EXEC.\n"
                    << declarations << pad << "    EXEC SQL END DECLARE SECTION END-EXEC.\n"
                    << pad << "PROCEDURE DIVISION.\n"
                    << procedure;
  Result r;
  // The translator reads and writes files by path, so everything the tests see comes back through
  // the out and err files read next and through this return value.
  r.status = esql_precompile(in.c_str(), out.c_str(), err.c_str(), 0, 0);
  r.output = slurp(out);
  r.errors = slurp(err);
  // Messages name the source as given: the scratch directory is left out.
  for (std::size_t at; (at = r.errors.find(std::string(dir) + "/")) != std::string::npos;)
    r.errors.erase(at, std::strlen(dir) + 1);
  // The lines are split from a copy, which leaves r.output complete for tests that compare whole
  // files.
  std::istringstream lines(r.output);
  // Skips everything up to the heading, so goldens need not repeat the fixed prologue or what
  // becomes of the declarations. If the heading never appears in the output, the list stays empty.
  bool procedure_seen = false;
  for (std::string line; std::getline(lines, line);) {
    while (!line.empty() && line.back() == ' ') line.pop_back();
    // Matches the words anywhere in the line, because the heading is indented in one layout and
    // starts in column 1 in the other. The heading itself is not kept, and the check comes before
    // the line is stored so that it stays out of the list.
    if (line.find("PROCEDURE DIVISION") != std::string::npos) {
      procedure_seen = true;
      continue;
    }
    // Trimming comes first, so a line of blanks counts as empty and is dropped. Leading blanks are
    // kept, which means the goldens do check the starting column of each line, but a change in
    // trailing blanks or in empty lines goes unnoticed here.
    if (procedure_seen && !line.empty()) r.lines.push_back(line);
  }
  // rmdir removes only an empty directory, so the three files go first. They can go now because
  // both results have already been read into memory. A file added to the scratch directory has to
  // be added to this list too, or the directory stays behind.
  for (const std::string &f : {in, out, err}) unlink(f.c_str());
  rmdir(dir);
  return r;
}

using L = std::vector<std::string>;
const std::string kSqlStart = "           PERFORM CALL \"SQL$START\" END-CALL";

// One case of the table test. The fields are filled by position in kGoldens, so their order here
// is the order in each entry, and a new field in the middle would shift all the values after it.
// Adjacent string literals in an entry join into one text, so each source line must end in its own
// newline.
struct Golden {
  const char *name;
  // The mode decides whether a statement is accepted at all. ":R = EXEC P (:A, :B OUT)" gives
  // prepare, bind, execute and unprepare calls under 2, but under 0 only a lone period and a
  // message. BEGIN TRANSACTION T1 is turned away in the same way under 1, where the DELETE after
  // it is still translated.
  int mode; // keyword set: 0 DB2, 1 EXT, 2 MSSQL
  // Declarations go between the BEGIN and END DECLARE SECTION lines, and each host variable of the
  // procedure text is looked up there. A group stands for its elementary items: :G with G1, G2 and
  // G3 becomes "(?, ?, ?)" with three binds, written "G1 OF G" and so on. An indicator table is
  // matched by position, so the two items of X take "I OF IND (1)" and "I OF IND (2)".
  std::string declarations, procedure;
  // ANSI lines are filled up to column 72 and carried on with "-" in column 7; a broken literal
  // opens again with its own quote. After "DELETE FROM TTTTTT " the doubled quote starts in column
  // 72, so its halves fall on two lines and the next one begins with two quotes: one reopens the
  // literal, one completes the pair. With one T more the pair starts at 73 and moves over whole,
  // giving three quotes, while the blank in column 72 is trimmed from the golden.
  L lines;
  // Complete message text in source order, each message ending in a newline. Code may still be
  // generated after a message: the undeclared cursor C9 is reported and its OPEN call is written
  // anyway, and the UPDATE with the undeclared Z is prepared as "UPDATE T SET A = " without a
  // marker. A parse error such as "DELETE FROM WHERE" leaves only the period, and translation goes
  // on with the next statement.
  std::string errors;
};

// Each statement kind in the ANSI layout: declarations, statements, the
// generated lines after the procedure division heading (trailing blanks
// and empty lines left out) and the messages.
const Golden kGoldens[] = {
      {"delete with a host variable", 1,
       "       01  X PIC X(4).\n",
       "           EXEC SQL DELETE FROM T WHERE A = :X END-EXEC.\n",
       {
           "           PERFORM CALL \"SQL$START\" END-CALL",
           "           CALL \"SQL$PREPARE\" USING  'SQLISTM0000' \"DELETE FROM T WHERE",
           "      -    \"A = ? \" END-CALL",
           "           CALL \"SQL$BINDPARAMETER\" USING  'SQLISTM0000' 1 X   END-CALL",
           "           CALL \"SQL$EXECUTE\" USING  'SQLISTM0000'  END-CALL",
           "           CALL \"SQL$UNPREPARE\" USING  'SQLISTM0000'  END-CALL",
           "           END-PERFORM",
           "           .",
       },
       ""},
      {"group in INSERT", 1,
       "       01  G.\n" "           05  G1 PIC X.\n" "           05  G2 PIC S9(4) COMP.\n" "           05  G3 PIC X(3).\n",
       "           EXEC SQL INSERT INTO T VALUES (:G) END-EXEC.\n",
       {
           "           PERFORM CALL \"SQL$START\" END-CALL",
           "           CALL \"SQL$PREPARE\" USING  'SQLISTM0000' \"INSERT INTO T VALUES",
           "      -    \" (?, ?, ?)\" END-CALL",
           "           CALL \"SQL$BINDPARAMETER\" USING  'SQLISTM0000' 1 G1 OF G   END",
           "      -    -CALL",
           "           CALL \"SQL$BINDPARAMETER\" USING  'SQLISTM0000' 2 G2 OF G   END",
           "      -    -CALL",
           "           CALL \"SQL$BINDPARAMETER\" USING  'SQLISTM0000' 3 G3 OF G   END",
           "      -    -CALL",
           "           CALL \"SQL$EXECUTE\" USING  'SQLISTM0000'  END-CALL",
           "           CALL \"SQL$UNPREPARE\" USING  'SQLISTM0000'  END-CALL",
           "           END-PERFORM",
           "           .",
       },
       ""},
      {"two SELECT INTO", 1,
       "       01  X PIC X(4).\n" "       01  Y PIC X(4).\n" "       01  K PIC X(4).\n",
       "           EXEC SQL SELECT A, B INTO :X, :Y FROM T WHERE C = :K\n" "           END-EXEC.\n" "           EXEC SQL SELECT A INTO :X FROM T END-EXEC.\n",
       {
           "           PERFORM CALL \"SQL$START\" END-CALL",
           "           CALL \"SQL$PREPARE\" USING  'SQLISTM0000' \"SELECT A, B FROM T W",
           "      -    \"HERE C = ? \" END-CALL",
           "           CALL \"SQL$BINDCOLUMN\" USING  'SQLISTM0000' 1 X   END-CALL",
           "           CALL \"SQL$BINDCOLUMN\" USING  'SQLISTM0000' 2 Y   END-CALL",
           "           CALL \"SQL$BINDPARAMETER\" USING  'SQLISTM0000' 1 K   END-CALL",
           "           CALL \"SQL$CURSOR\" USING 'SQLICUR0001' 'SQLISTM0000'",
           "           CALL \"SQL$OPEN\" USING 'SQLICUR0001'",
           "           CALL \"SQL$FETCH\" USING 1 0 'SQLICUR0001'",
           "           CALL \"SQL$CLOSE\" USING 'SQLICUR0001'",
           "           CALL \"SQL$UNPREPARE\" USING  'SQLISTM0000'  END-CALL",
           "           END-PERFORM",
           "           .",
           "           PERFORM CALL \"SQL$START\" END-CALL",
           "           CALL \"SQL$PREPARE\" USING  'SQLISTM0002' \"SELECT A FROM T \" EN",
           "      -    D-CALL",
           "           CALL \"SQL$BINDCOLUMN\" USING  'SQLISTM0002' 1 X   END-CALL",
           "           CALL \"SQL$CURSOR\" USING 'SQLICUR0003' 'SQLISTM0002'",
           "           CALL \"SQL$OPEN\" USING 'SQLICUR0003'",
           "           CALL \"SQL$FETCH\" USING 1 0 'SQLICUR0003'",
           "           CALL \"SQL$CLOSE\" USING 'SQLICUR0003'",
           "           CALL \"SQL$UNPREPARE\" USING  'SQLISTM0002'  END-CALL",
           "           END-PERFORM",
           "           .",
       },
       ""},
      {"cursors on selects", 1,
       "       01  A PIC X(4).\n",
       "           EXEC SQL DECLARE C1 CURSOR FOR SELECT A FROM T\n" "               FOR UPDATE END-EXEC.\n" "           EXEC SQL DECLARE C2 CURSOR FOR SELECT A FROM T END-EXEC.\n" "           EXEC SQL OPEN C2 END-EXEC.\n" "           EXEC SQL OPEN C9 END-EXEC.\n" "           EXEC SQL FETCH RELATIVE -3 FROM C1 INTO :A END-EXEC.\n" "           EXEC SQL CLOSE C1 END-EXEC.\n",
       {
           "           CONTINUE",
           "           .",
           "           CONTINUE",
           "           .",
           "           PERFORM CALL \"SQL$START\" END-CALL",
           "           CALL \"SQL$PREPARE\" USING 'SQLCSTMDFC2', \"SELECT A FROM T \" EN",
           "      -    D-CALL",
           "           CALL \"SQL$CURSOR\" USING 'C2' 'SQLCSTMDFC2'  END-CALL",
           "           CALL \"SQL$OPEN\" USING \"C2\" END-CALL",
           "           END-PERFORM",
           "           .",
           "           PERFORM CALL \"SQL$START\" END-CALL",
           "           CALL \"SQL$OPEN\" USING \"C9\" END-CALL",
           "           END-PERFORM",
           "           .",
           "           PERFORM CALL \"SQL$START\" END-CALL",
           "           CALL \"SQL$BINDCOLUMN\" USING 'SQLCSTMUPC1' 1 A   END-CALL",
           "           CALL \"SQL$FETCH\" USING 6 -3 'C1' END-CALL",
           "           END-PERFORM",
           "           .",
           "           PERFORM CALL \"SQL$START\" END-CALL",
           "           CALL \"SQL$CLOSE\" USING \"C1\" END-CALL",
           "           CALL \"SQL$UNPREPARE\" USING 'SQLCSTMUPC1' END-CALL",
           "            END-PERFORM",
           "           .",
       },
       "in.sqb, line 13: The cursor name C9 is used but not declared at END-EXEC\n"},
      {"cursor on a prepared statement", 1,
       "       01  A PIC X(4).\n" "       01  D PIC X(80).\n",
       "           EXEC SQL DECLARE S3 CURSOR FOR STMT3 END-EXEC.\n" "           EXEC SQL OPEN S3 USING :A END-EXEC.\n" "           EXEC SQL FETCH NEXT S3 INTO :A END-EXEC.\n" "           EXEC SQL FETCH ABSOLUTE 5 FROM S3 USING DESCRIPTOR :D\n" "           END-EXEC.\n" "           EXEC SQL CLOSE S3 END-EXEC.\n" "           EXEC SQL CLOSE S4 END-EXEC.\n",
       {
           "           CONTINUE",
           "           .",
           "           PERFORM CALL \"SQL$START\" END-CALL",
           "           CALL \"SQL$BINDPARAMETER\" USING 'STMT3' 1 A  END-CALL",
           "           CALL \"SQL$CURSOR\" USING 'S3' 'STMT3'  END-CALL",
           "           CALL \"SQL$OPEN\" USING \"S3\" END-CALL",
           "           END-PERFORM",
           "           .",
           "           PERFORM CALL \"SQL$START\" END-CALL",
           "           CALL \"SQL$BINDCOLUMN\" USING 'STMT3' 1 A   END-CALL",
           "           CALL \"SQL$FETCH\" USING 1 0 'S3' END-CALL",
           "           END-PERFORM",
           "           .",
           "           PERFORM CALL \"SQL$START\" END-CALL",
           "           CALL \"SQL$BINDCOLUSING\" USING 'STMT3' D  END-CALL",
           "           CALL \"SQL$FETCH\" USING 5 5 'S3' END-CALL",
           "           END-PERFORM",
           "           .",
           "           PERFORM CALL \"SQL$START\" END-CALL",
           "           CALL \"SQL$CLOSE\" USING \"S3\" END-CALL",
           "            END-PERFORM",
           "           .",
           "           PERFORM CALL \"SQL$START\" END-CALL",
           "           CALL \"SQL$CLOSE\" USING \"S4\" END-CALL",
           "            END-PERFORM",
           "           .",
       },
       "in.sqb, line 16: The cursor name S4 is not declared at END-EXEC\n"},
      {"fetch orientations", 1,
       "       01  A PIC X(4).\n" "       01  N PIC S9(4) COMP.\n",
       "           EXEC SQL DECLARE C1 CURSOR FOR SELECT A FROM T END-EXEC.\n" "           EXEC SQL FETCH PRIOR C1 INTO :A END-EXEC.\n" "           EXEC SQL FETCH FIRST C1 INTO :A END-EXEC.\n" "           EXEC SQL FETCH LAST C1 INTO :A END-EXEC.\n" "           EXEC SQL FETCH ABSOLUTE :N C1 INTO :A END-EXEC.\n" "           EXEC SQL FETCH RELATIVE +2 C1 INTO :A END-EXEC.\n" "           EXEC SQL FETCH CURRENT C1 INTO :A END-EXEC.\n" "           EXEC SQL TSH_REFETCH BEFORE C1 END-EXEC.\n",
       {
           "           CONTINUE",
           "           .",
           "           PERFORM CALL \"SQL$START\" END-CALL",
           "           CALL \"SQL$BINDCOLUMN\" USING 'SQLCSTMDFC1' 1 A   END-CALL",
           "           CALL \"SQL$FETCH\" USING 2 0 'C1' END-CALL",
           "           END-PERFORM",
           "           .",
           "           PERFORM CALL \"SQL$START\" END-CALL",
           "           CALL \"SQL$BINDCOLUMN\" USING 'SQLCSTMDFC1' 1 A   END-CALL",
           "           CALL \"SQL$FETCH\" USING 3 0 'C1' END-CALL",
           "           END-PERFORM",
           "           .",
           "           PERFORM CALL \"SQL$START\" END-CALL",
           "           CALL \"SQL$BINDCOLUMN\" USING 'SQLCSTMDFC1' 1 A   END-CALL",
           "           CALL \"SQL$FETCH\" USING 4 0 'C1' END-CALL",
           "           END-PERFORM",
           "           .",
           "           PERFORM CALL \"SQL$START\" END-CALL",
           "           CALL \"SQL$BINDCOLUMN\" USING 'SQLCSTMDFC1' 1 A   END-CALL",
           "           CALL \"SQL$FETCH\" USING 5 N 'C1' END-CALL",
           "           END-PERFORM",
           "           .",
           "           PERFORM CALL \"SQL$START\" END-CALL",
           "           CALL \"SQL$BINDCOLUMN\" USING 'SQLCSTMDFC1' 1 A   END-CALL",
           "           CALL \"SQL$FETCH\" USING 6 2 'C1' END-CALL",
           "           END-PERFORM",
           "           .",
           "           PERFORM CALL \"SQL$START\" END-CALL",
           "           CALL \"SQL$BINDCOLUMN\" USING 'SQLCSTMDFC1' 1 A   END-CALL",
           "           CALL \"SQL$FETCH\" USING 6 0 'C1' END-CALL",
           "           END-PERFORM",
           "           .",
           "           PERFORM CALL \"SQL$START\" END-CALL",
           "           CALL \"SQL$FETCH\" USING 2 0 'C1' END-CALL",
           "           END-PERFORM",
           "           .",
       },
       ""},
      {"procedure under MSSQL", 2,
       "       01  R PIC S9(4) COMP.\n" "       01  A PIC X(4).\n" "       01  B PIC X(4).\n",
       "           EXEC SQL :R = EXEC P (:A, :B OUT) END-EXEC.\n",
       {
           "           PERFORM CALL \"SQL$START\" END-CALL",
           "           CALL \"SQL$PREPARE\" USING 'SQLSPSTM0000' \"? = EXEC P (?, ? OUT",
           "      -    \")\", NULL, 'SPCURSOR' END-CALL",
           "           CALL \"SQL$BINDPARAMETER\" USING 'SQLSPSTM0000' 0 R  END-CALL",
           "           CALL \"SQL$BINDPARAMETER\" USING 'SQLSPSTM0000' 1 A  END-CALL",
           "           CALL \"SQL$BINDPARAMETER\" USING 'SQLSPSTM0000' 2 B  NULL 'OUTP",
           "      -    'UT' END-CALL",
           "           CALL \"SQL$EXECUTE\" USING 'SQLSPSTM0000' END-CALL",
           "           CALL \"SQL$UNPREPARE\" USING 'SQLSPSTM0000' END-CALL END-PERFOR",
           "      -    M",
           "           .",
       },
       ""},
      {"procedure under DB2", 0,
       "       01  R PIC S9(4) COMP.\n" "       01  A PIC X(4).\n" "       01  B PIC X(4).\n",
       "           EXEC SQL :R = EXEC P (:A, :B OUT) END-EXEC.\n",
       {
           "           .",
       },
       "in.sqb, line 11: MSSQL syntax found in non-MSSQL mode at )\n"},
      {"transactions under MSSQL", 2,
       "",
       "           EXEC SQL BEGIN TRANSACTION T1 END-EXEC.\n" "           EXEC SQL COMMIT TRANSACTION END-EXEC.\n",
       {
           "           PERFORM CALL \"SQL$START\" END-CALL",
           "           CALL \"SQL$PREPARE\" USING  'SQLISTM0000' \"save transaction T1\"",
           "            END-CALL",
           "           CALL \"SQL$EXECUTE\" USING  'SQLISTM0000'  END-CALL",
           "           CALL \"SQL$UNPREPARE\" USING  'SQLISTM0000'  END-CALL",
           "            END-PERFORM",
           "           .",
           "           PERFORM CALL \"SQL$START\" END-CALL",
           "           CALL \"SQL$PREPARE\" USING  'SQLISTM0001' \"commit transaction\"",
           "           END-CALL",
           "           CALL \"SQL$EXECUTE\" USING  'SQLISTM0001'  END-CALL",
           "           CALL \"SQL$UNPREPARE\" USING  'SQLISTM0001'  END-CALL",
           "            END-PERFORM",
           "           .",
       },
       ""},
      {"transactions elsewhere", 1,
       "",
       "           EXEC SQL BEGIN TRANSACTION T1 END-EXEC.\n" "           EXEC SQL DELETE FROM T END-EXEC.\n",
       {
           "           .",
           "           PERFORM CALL \"SQL$START\" END-CALL",
           "           CALL \"SQL$PREPARE\" USING  'SQLISTM0001' \"DELETE FROM T \" END-",
           "      -    CALL",
           "           CALL \"SQL$EXECUTE\" USING  'SQLISTM0001'  END-CALL",
           "           CALL \"SQL$UNPREPARE\" USING  'SQLISTM0001'  END-CALL",
           "           END-PERFORM",
           "           .",
       },
       "in.sqb, line 8: MSSQL syntax found in non-MSSQL mode at T1\n"},
      {"connections", 1,
       "       01  S PIC X(10).\n" "       01  U PIC X(10).\n",
       "           EXEC SQL CONNECT TO :S USER :U END-EXEC.\n" "           EXEC SQL CONNECT TO DB1 AS CON1 USER U1 USING 'PW'\n" "           END-EXEC.\n" "           EXEC SQL CONNECT TO DB1 IN SHARE MODE END-EXEC.\n" "           EXEC SQL CONNECT USER :U END-EXEC.\n" "           EXEC SQL SET CONNECTION DEFAULT END-EXEC.\n" "           EXEC SQL DISCONNECT CON1 END-EXEC.\n" "           EXEC SQL DISCONNECT CURRENT END-EXEC.\n" "           EXEC SQL CONNECT RESET END-EXEC.\n",
       {
           "           PERFORM CALL \"SQL$START\" END-CALL",
           "           CALL \"SQL$CONNECT\" USING S 'SQLCON' U \"\"  END-CALL",
           "            END-PERFORM",
           "           .",
           "           PERFORM CALL \"SQL$START\" END-CALL",
           "           CALL \"SQL$CONNECT\" USING 'DB1' 'CON1' 'U1' 'PW'  END-CALL",
           "            END-PERFORM",
           "           .",
           "           PERFORM CALL \"SQL$START\" END-CALL",
           "           CALL \"SQL$CONNECT\" USING 'DB1' 'SQLCON'  END-CALL",
           "            END-PERFORM",
           "           .",
           "           .",
           "           PERFORM CALL \"SQL$START\" END-CALL",
           "           CALL \"SQL$SETCONNECTION\" USING 'SQLCON' END-CALL",
           "            END-PERFORM",
           "           .",
           "           PERFORM CALL \"SQL$START\" END-CALL",
           "           CALL \"SQL$DISCONNECT\" USING 'CON1'  END-CALL",
           "            END-PERFORM",
           "           .",
           "           PERFORM CALL \"SQL$START\" END-CALL",
           "           CALL \"SQL$DISCONNECTCURRENT\"  END-CALL",
           "            END-PERFORM",
           "           .",
           "           PERFORM CALL \"SQL$START\" END-CALL",
           "           CALL \"SQL$COMMIT\"  END-CALL",
           "           CALL \"SQL$DISCONNECTCURRENT\"  END-CALL",
           "            END-PERFORM",
           "           .",
       },
       "in.sqb, line 13: CONNECT modes are not yet supported at MODE\nin.sqb, line 14: CONNECT USER needs TO and the data source at END-EXEC\n"},
      {"whenever actions", 1,
       "",
       "           EXEC SQL WHENEVER SQLERROR GO TO ERR-PARA END-EXEC.\n" "           EXEC SQL WHENEVER SQLERROR PERFORM FIX-PARA END-EXEC.\n" "           EXEC SQL WHENEVER NOT FOUND GOTO DONE-PARA END-EXEC.\n" "           EXEC SQL WHENEVER SQLWARNING CONTINUE END-EXEC.\n" "           EXEC SQL ROLLBACK WORK END-EXEC.\n" "           EXEC SQL WHENEVER NOT FOUND CONTINUE END-EXEC.\n" "           EXEC SQL COMMIT END-EXEC.\n",
       {
           "           CONTINUE",
           "           .",
           "           CONTINUE",
           "           .",
           "           CONTINUE",
           "           .",
           "           CONTINUE",
           "           .",
           "           PERFORM CALL \"SQL$START\" END-CALL",
           "           CALL \"SQL$ROLLBACK\"  END-CALL",
           "           IF SQLCODE OF SQLCA = 100 THEN GO TO DONE-PARA END-IF IF SQLC",
           "      -    ODE OF SQLCA < 0 THEN PERFORM FIX-PARA END-IF",
           "            END-PERFORM",
           "           .",
           "           CONTINUE",
           "           .",
           "           PERFORM CALL \"SQL$START\" END-CALL",
           "           CALL \"SQL$COMMIT\"  END-CALL",
           "           IF SQLCODE OF SQLCA < 0 THEN PERFORM FIX-PARA END-IF",
           "            END-PERFORM",
           "           .",
       },
       ""},
      {"dynamic SQL", 1,
       "       01  V PIC X(80).\n" "       01  D PIC X(80).\n" "       01  A PIC X(4).\n",
       "           EXEC SQL PREPARE VERSION FROM :V END-EXEC.\n" "           EXEC SQL EXECUTE VERSION USING :A END-EXEC.\n" "           EXEC SQL EXECUTE IMMEDIATE :V END-EXEC.\n" "           EXEC SQL DESCRIBE S1 INTO :D END-EXEC.\n" "           EXEC SQL PREPARE S2 INTO :D FROM :V END-EXEC.\n" "           EXEC SQL EXECUTE S2 USING DESCRIPTOR :D END-EXEC.\n" "           EXEC SQL TSH_REEXECUTE S2 END-EXEC.\n" "           EXEC SQL CALL PROC1 USING DESCRIPTOR :D END-EXEC.\n",
       {
           "           PERFORM CALL \"SQL$START\" END-CALL",
           "           CALL \"SQL$PREPARE\" USING 'VERSION' V END-CALL",
           "            END-PERFORM",
           "           .",
           "           PERFORM CALL \"SQL$START\" END-CALL",
           "           CALL \"SQL$BINDPARAMETER\" USING 'VERSION' 1 A   END-CALL",
           "           CALL \"SQL$EXECUTE\" USING 'VERSION' END-CALL",
           "            END-PERFORM",
           "           .",
           "           PERFORM CALL \"SQL$START\" END-CALL",
           "           CALL \"SQL$PREPARE\" USING  'SQLISTM0000' V END-CALL",
           "           CALL \"SQL$EXECUTE\" USING  'SQLISTM0000'  END-CALL",
           "           CALL \"SQL$UNPREPARE\" USING  'SQLISTM0000'  END-CALL",
           "            END-PERFORM",
           "           .",
           "           PERFORM CALL \"SQL$START\" END-CALL",
           "           CALL \"SQL$DESCRIBE\" USING 'S1' D END-CALL",
           "            END-PERFORM",
           "           .",
           "           PERFORM CALL \"SQL$START\" END-CALL",
           "           CALL \"SQL$PREPARE\" USING 'S2' V D END-CALL",
           "            END-PERFORM",
           "           .",
           "           PERFORM CALL \"SQL$START\" END-CALL",
           "           CALL \"SQL$BINDPARAMUSING\" USING 'S2' D  END-CALL",
           "           CALL \"SQL$EXECUTE\" USING 'S2' END-CALL",
           "            END-PERFORM",
           "           .",
           "           PERFORM CALL \"SQL$START\" END-CALL",
           "           CALL \"SQL$EXECUTE\" USING 'S2' END-CALL",
           "            END-PERFORM",
           "           .",
           "           PERFORM CALL \"SQL$START\" END-CALL",
           "           CALL \"SQL$CALLUSING\" USING 'PROC1' D  END-CALL",
           "            END-PERFORM",
           "           .",
       },
       ""},
      {"raw text statements", 1,
       "       01  A PIC X(4).\n",
       "           EXEC SQL CREATE TABLE T (A CHAR(4), B INT) END-EXEC.\n" "           EXEC SQL RELAXED UPDATE T SET A = :A\n" "             WHERE B = 'X''Y' END-EXEC.\n",
       {
           "           PERFORM CALL \"SQL$START\" END-CALL",
           "           CALL \"SQL$PREPARE\" USING  'SQLISTM0000' \"CREATE TABLE T (A CH",
           "      -    \"AR(4), B INT) \" END-CALL",
           "           CALL \"SQL$EXECUTE\" USING  'SQLISTM0000'  END-CALL",
           "           CALL \"SQL$UNPREPARE\" USING  'SQLISTM0000'  END-CALL",
           "           END-PERFORM",
           "           .",
           "           PERFORM CALL \"SQL$START\" END-CALL",
           "           CALL \"SQL$PREPARE\" USING  'SQLISTM0001' \"UPDATE T SET A = ? W",
           "      -    \"HERE B = 'X''Y' \" END-CALL",
           "           CALL \"SQL$BINDPARAMETER\" USING  'SQLISTM0001' 1 A   END-CALL",
           "           CALL \"SQL$EXECUTE\" USING  'SQLISTM0001'  END-CALL",
           "           CALL \"SQL$UNPREPARE\" USING  'SQLISTM0001'  END-CALL",
           "           END-PERFORM",
           "           .",
       },
       ""},
      {"quoted cursor name", 1,
       "       01  A PIC X(4).\n",
       "           EXEC SQL DECLARE \"IT'S\" CURSOR FOR SELECT A FROM T END-EXEC.\n" "           EXEC SQL OPEN \"IT'S\" END-EXEC.\n",
       {
           "           CONTINUE",
           "           .",
           "           PERFORM CALL \"SQL$START\" END-CALL",
           "           CALL \"SQL$PREPARE\" USING 'SQLCSTMDFIT''S', \"SELECT A FROM T \"",
           "            END-CALL",
           "           CALL \"SQL$CURSOR\" USING 'IT''S' 'SQLCSTMDFIT''S'  END-CALL",
           "           CALL \"SQL$OPEN\" USING \"IT''S\" END-CALL",
           "           END-PERFORM",
           "           .",
       },
       ""},
      {"syntax errors and recovery", 1,
       "       01  A PIC X(4).\n",
       "           EXEC SQL DELETE FROM WHERE END-EXEC.\n" "           EXEC SQL DELETE FROM T WHERE END-EXEC.\n" "           EXEC SQL SELECT DATE INTO :A FROM T END-EXEC.\n" "           EXEC SQL UPDATE T SET A = :Z END-EXEC.\n",
       {
           "           .",
           "           PERFORM CALL \"SQL$START\" END-CALL",
           "           CALL \"SQL$PREPARE\" USING  'SQLISTM0000' \"DELETE FROM T WHERE",
           "      -    \"\" END-CALL",
           "           CALL \"SQL$EXECUTE\" USING  'SQLISTM0000'  END-CALL",
           "           CALL \"SQL$UNPREPARE\" USING  'SQLISTM0000'  END-CALL",
           "           END-PERFORM",
           "           .",
           "           PERFORM CALL \"SQL$START\" END-CALL",
           "           CALL \"SQL$PREPARE\" USING  'SQLISTM0001' \"SELECT DATE FROM T \"",
           "            END-CALL",
           "           CALL \"SQL$BINDCOLUMN\" USING  'SQLISTM0001' 1 A   END-CALL",
           "           CALL \"SQL$CURSOR\" USING 'SQLICUR0002' 'SQLISTM0001'",
           "           CALL \"SQL$OPEN\" USING 'SQLICUR0002'",
           "           CALL \"SQL$FETCH\" USING 1 0 'SQLICUR0002'",
           "           CALL \"SQL$CLOSE\" USING 'SQLICUR0002'",
           "           CALL \"SQL$UNPREPARE\" USING  'SQLISTM0001'  END-CALL",
           "           END-PERFORM",
           "           .",
           "           PERFORM CALL \"SQL$START\" END-CALL",
           "           CALL \"SQL$PREPARE\" USING  'SQLISTM0003' \"UPDATE T SET A = \" E",
           "      -    ND-CALL",
           "           CALL \"SQL$EXECUTE\" USING  'SQLISTM0003'  END-CALL",
           "           CALL \"SQL$UNPREPARE\" USING  'SQLISTM0003'  END-CALL",
           "           END-PERFORM",
           "           .",
       },
       "in.sqb, line 9: parse error at WHERE\nin.sqb, line 12: The host variable Z is not declared at END-EXEC\n"},
      {"include SQLCA", 1,
       "",
       "           EXEC SQL INCLUDE SQLCA END-EXEC.\n",
       {
           "       01  SQLCA IS EXTERNAL.",
           "           05  SQLCAID                PIC X(8).",
           "           05  SQLCABC         COMP-5 PIC S9(9).",
           "           05  SQLCODE         COMP-5 PIC S9(9).",
           "           05  SQLERRM.",
           "               10  SQLERRML    COMP-5 PIC S9(4).",
           "               10  SQLERRMC           PIC X(70).",
           "           05  SQLERRP                PIC X(8).",
           "           05  SQLERRD OCCURS 6 TIMES COMP-5 PIC S9(9).",
           "           05  SQLWARN.",
           "               10  SQLWARN0           PIC X.",
           "               10  SQLWARN1           PIC X.",
           "               10  SQLWARN2           PIC X.",
           "               10  SQLWARN3           PIC X.",
           "               10  SQLWARN4           PIC X.",
           "               10  SQLWARN5           PIC X.",
           "               10  SQLWARN6           PIC X.",
           "               10  SQLWARN7           PIC X.",
           "               10  SQLWARN8           PIC X.",
           "               10  SQLWARN9           PIC X.",
           "               10  SQLWARNA           PIC X.",
           "           05  SQLSTATE               PIC X(5).",
           "           05  SQLERRM-PREFIX.",
           "               10  SQLERRPL    COMP-5 PIC S9(4).",
           "               10  SQLERRPC           PIC X(70).",
           "           .",
       },
       ""},
      {"indicators", 1,
       "       01  X.\n" "           05  F1 PIC X.\n" "           05  F2 PIC X.\n" "       01  IND.\n" "           05  I PIC S9(4) COMP OCCURS 2 TIMES.\n" "       01  Y PIC X.\n" "       01  YI PIC S9(4) COMP.\n",
       "           EXEC SQL SELECT A, B, C INTO :X :I, :Y INDICATOR :YI FROM T\n" "           END-EXEC.\n",
       {
           "           PERFORM CALL \"SQL$START\" END-CALL",
           "           CALL \"SQL$PREPARE\" USING  'SQLISTM0000' \"SELECT A, B, C FROM",
           "      -    \"T \" END-CALL",
           "           CALL \"SQL$BINDCOLUMN\" USING  'SQLISTM0000' 1 F1 OF X I OF IND",
           "      -    (1)   END-CALL",
           "           CALL \"SQL$BINDCOLUMN\" USING  'SQLISTM0000' 2 F2 OF X I OF IND",
           "      -    (2)   END-CALL",
           "           CALL \"SQL$BINDCOLUMN\" USING  'SQLISTM0000' 3 Y YI   END-CALL",
           "           CALL \"SQL$CURSOR\" USING 'SQLICUR0001' 'SQLISTM0000'",
           "           CALL \"SQL$OPEN\" USING 'SQLICUR0001'",
           "           CALL \"SQL$FETCH\" USING 1 0 'SQLICUR0001'",
           "           CALL \"SQL$CLOSE\" USING 'SQLICUR0001'",
           "           CALL \"SQL$UNPREPARE\" USING  'SQLISTM0000'  END-CALL",
           "           END-PERFORM",
           "           .",
       },
       ""},
      {"doubled quote at column 72", 1,
       "",
       "           EXEC SQL DELETE FROM TTTTTT \"A\" END-EXEC.\n",
       {
           "           PERFORM CALL \"SQL$START\" END-CALL",
           "           CALL \"SQL$PREPARE\" USING  'SQLISTM0000' \"DELETE FROM TTTTTT \"",
           "      -    \"\"A\"\" \" END-CALL",
           "           CALL \"SQL$EXECUTE\" USING  'SQLISTM0000'  END-CALL",
           "           CALL \"SQL$UNPREPARE\" USING  'SQLISTM0000'  END-CALL",
           "           END-PERFORM",
           "           .",
       },
       ""},
      {"doubled quote at column 73", 1,
       "",
       "           EXEC SQL DELETE FROM TTTTTTT \"A\" END-EXEC.\n",
       {
           "           PERFORM CALL \"SQL$START\" END-CALL",
           "           CALL \"SQL$PREPARE\" USING  'SQLISTM0000' \"DELETE FROM TTTTTTT",
           "      -    \"\"\"A\"\" \" END-CALL",
           "           CALL \"SQL$EXECUTE\" USING  'SQLISTM0000'  END-CALL",
           "           CALL \"SQL$UNPREPARE\" USING  'SQLISTM0000'  END-CALL",
           "           END-PERFORM",
           "           .",
       },
       ""},
      {"table function in FROM", 1,
       "       01  X PIC X(4).\n" "       01  Y PIC X(4).\n",
       "           EXEC SQL SELECT A INTO :X FROM F(:Y, 3) AS Q END-EXEC.\n",
       {
           "           PERFORM CALL \"SQL$START\" END-CALL",
           "           CALL \"SQL$PREPARE\" USING  'SQLISTM0000' \"SELECT A FROM F(?, 3",
           "      -    \") AS Q \" END-CALL",
           "           CALL \"SQL$BINDCOLUMN\" USING  'SQLISTM0000' 1 X   END-CALL",
           "           CALL \"SQL$BINDPARAMETER\" USING  'SQLISTM0000' 1 Y   END-CALL",
           "           CALL \"SQL$CURSOR\" USING 'SQLICUR0001' 'SQLISTM0000'",
           "           CALL \"SQL$OPEN\" USING 'SQLICUR0001'",
           "           CALL \"SQL$FETCH\" USING 1 0 'SQLICUR0001'",
           "           CALL \"SQL$CLOSE\" USING 'SQLICUR0001'",
           "           CALL \"SQL$UNPREPARE\" USING  'SQLISTM0000'  END-CALL",
           "           END-PERFORM",
           "           .",
       },
       ""},
      {"parenthesised joined tables", 1,
       "       01  Y PIC X(4).\n",
       "           EXEC SQL DECLARE C1 CURSOR FOR SELECT A FROM\n"
       "               ((T1 LEFT JOIN T2 ON T1.K = T2.K) JOIN T3 AS Z\n"
       "               ON Z.K = :Y), T4 END-EXEC.\n"
       "           EXEC SQL OPEN C1 END-EXEC.\n",
       {
           "           CONTINUE",
           "           .",
           "           PERFORM CALL \"SQL$START\" END-CALL",
           "           CALL \"SQL$PREPARE\" USING 'SQLCSTMDFC1', \"SELECT A FROM ((T1 L",
           "      -    \"EFT JOIN T2 ON T1.K = T2.K) JOIN T3 AS Z ON Z.K = ?), T4 \" E",
           "      -    ND-CALL",
           "           CALL \"SQL$CURSOR\" USING 'C1' 'SQLCSTMDFC1'  END-CALL",
           "           CALL \"SQL$BINDPARAMETER\" USING 'SQLCSTMDFC1' 1 Y  END-CALL",
           "           CALL \"SQL$OPEN\" USING \"C1\" END-CALL",
           "           END-PERFORM",
           "           .",
       },
       ""},
};

// Generated names are part of what is checked. One counter serves statements and implicit cursors,
// so two SELECT INTO take SQLISTM0000, SQLICUR0001, SQLISTM0002 and SQLICUR0003. The rejected
// BEGIN TRANSACTION uses up a number, as the DELETE after it gets 0001, while the statement with
// the parse error does not. Declared cursors use their own name instead: SQLCSTMDFC1 for a plain
// select, SQLCSTMUPC1 with FOR UPDATE, or the name of the prepared statement, which CLOSE then
// does not unprepare.
TEST(Translate, AnsiGoldens) {
  // All cases run in one process, one after another. Several of them declare a cursor C1 and a
  // variable A, and most expect numbering from 0000, so they pass in any order only as long as a
  // precompilation leaves nothing to the next.
  for (const Golden &g : kGoldens) {
    // Adds the case name to any failure reported before the end of this iteration. Without it a
    // failure would show only the line of the assertion, which is the same for the whole table.
    SCOPED_TRACE(g.name);
    // Layout and echo keep their defaults, ANSI without echo; the other combinations have their
    // own tests below.
    Result r = precompile(g.declarations, g.procedure, g.mode);
    // Compares the whole list in order, so the sequence of calls counts too. The fetch cases pin
    // the orientation numbers: 1 next, 2 prior, 3 first, 4 last, 5 absolute and 6 relative,
    // followed by the offset. "RELATIVE -3" gives "6 -3" and CURRENT gives "6 0". In the WHENEVER
    // case the later SQLERROR action replaces the earlier one, the test for 100 comes before the
    // one for negative codes, and CONTINUE drops a check from the statements after it.
    EXPECT_EQ(r.lines, g.lines);
    EXPECT_EQ(r.errors, g.errors);
    // The status follows from the expected messages, so a case cannot ask for a message together
    // with status 0. These are EXPECT checks: a failing case still shows all three differences and
    // the loop goes on to the next one.
    EXPECT_EQ(r.status, g.errors.empty() ? 0 : 2);
  }
}

// The terminal layout: text from column 6, continuation "-" in column 1.
TEST(Translate, TerminalLayout) {
  // The declaration starts in column 1, in line with the fixed lines, which get no padding when
  // the fourth argument is false. The mode has to be spelled out only because the layout argument
  // comes after it.
  Result r = precompile("01 X PIC X(4).\n", "    EXEC SQL DELETE FROM T WHERE A = :X END-EXEC.\n", 1,
                        false);
  // The extra parentheses are needed because the preprocessor does not treat braces as grouping
  // and would split the macro argument at each comma of the list. Here too the literal breaks at
  // column 72: the text up to "?" ends in column 71 and the blank after it is trimmed. The
  // continued line therefore holds just two quotes, one to reopen the literal and one to close it.
  EXPECT_EQ(r.lines, (L{
                         "     PERFORM CALL \"SQL$START\" END-CALL",
                         "     CALL \"SQL$PREPARE\" USING  'SQLISTM0000' \"DELETE FROM T WHERE A = ?",
                         "-    \"\" END-CALL",
                         "     CALL \"SQL$BINDPARAMETER\" USING  'SQLISTM0000' 1 X   END-CALL",
                         "     CALL \"SQL$EXECUTE\" USING  'SQLISTM0000'  END-CALL",
                         "     CALL \"SQL$UNPREPARE\" USING  'SQLISTM0000'  END-CALL",
                         "     END-PERFORM",
                         "     .",
                     }));
  EXPECT_EQ(r.errors, "");
}

// A delimited name over line ends (-Pe): every line of the statement is
// echoed as a comment, and the name's lines are prepared (tabs expanded,
// columns 1-6 blank) before they reach the statement text.
TEST(Translate, DelimitedNameOverLinesIsEchoed) {
  // The name starts on one source line and ends on the next, which carries the sequence number
  // 000100 and a tab. Neither may show up in the SQL text, where the number's columns count as
  // blanks.
  Result r = precompile("       01  X PIC X(4).\n",
                        "           EXEC SQL DELETE FROM \"MY\n"
                        "000100 \tTAB\" WHERE A = :X\n"
                        "           END-EXEC.\n",
                        1, true, true);
  // The trimmed first PREPARE line ends in column 68, but a continued literal runs to column 72,
  // so the name holds four blanks there plus the five after the reopening quote. The echoed lines
  // come after the generated code and before the closing period. They show the source as written,
  // with the sequence number and the tab kept and only an asterisk placed in column 7.
  EXPECT_EQ(r.lines, (L{
                         "           PERFORM CALL \"SQL$START\" END-CALL",
                         "           CALL \"SQL$PREPARE\" USING  'SQLISTM0000' \"DELETE FROM \"\"MY",
                         "      -    \"     TAB\"\" WHERE A = ? \" END-CALL",
                         "           CALL \"SQL$BINDPARAMETER\" USING  'SQLISTM0000' 1 X   END-CALL",
                         "           CALL \"SQL$EXECUTE\" USING  'SQLISTM0000'  END-CALL",
                         "           CALL \"SQL$UNPREPARE\" USING  'SQLISTM0000'  END-CALL",
                         "           END-PERFORM",
                         "      *    EXEC SQL DELETE FROM \"MY",
                         "000100*\tTAB\" WHERE A = :X",
                         "      *    END-EXEC.",
                         "           .",
                     }));
  EXPECT_EQ(r.errors, "");
  EXPECT_EQ(r.status, 0);
}

// Every precompilation starts afresh: the same cursor and variables in a
// second source are neither "declared more than once" nor taken from the
// first one, and the statement ids count from 0 again.
TEST(Translate, EachSourceStartsAfresh) {
  // Kept apart from the procedure text so that the third run can leave it out.
  const std::string decl = "       01  A PIC X(4).\n";
  // Each statement leaves something behind that could leak into a later run: a declared cursor, a
  // WHENEVER action, and a statement number taken by the DELETE.
  const std::string proc = "           EXEC SQL DECLARE C1 CURSOR FOR SELECT A FROM T END-EXEC.\n"
                           "           EXEC SQL WHENEVER SQLERROR GO TO BAD END-EXEC.\n"
                           "           EXEC SQL DELETE FROM T WHERE A = :A END-EXEC.\n";
  Result first = precompile(decl, proc);
  // Same input a second time in the same process. A cursor C1 or a variable A surviving from the
  // first run would now show up as a duplicate.
  Result second = precompile(decl, proc);
  // Both message texts must be empty before the comparison of the outputs means anything, since
  // two runs that failed alike would also produce equal files.
  EXPECT_EQ(first.errors, "");
  EXPECT_EQ(second.errors, "");
  // Compares the raw files, not the trimmed lines, so the prologue, blanks and statement numbers
  // must agree as well. The two runs use different scratch directories and only errors has the
  // directory cut out, so this would fail if the generated code ever included the source path.
  EXPECT_EQ(first.output, second.output);
  // Has to run after the other two, because it looks for their leftovers: it uses A without
  // declaring it and sets no WHENEVER action.
  Result without = precompile("", "           EXEC SQL DELETE FROM T WHERE A = :A END-EXEC.\n");
  // Searches for part of the message, so this check does not depend on the line number. Finding it
  // shows that A was not taken from the earlier sources.
  EXPECT_NE(without.errors.find("The host variable A is not declared"), std::string::npos);
  // If the WHENEVER action had survived, the code for this DELETE would contain the jump to BAD.
  EXPECT_EQ(without.output.find("GO TO BAD"), std::string::npos);
}

// Nesting deeper than the parser's stack allows is reported once and ends
// the translation.
TEST(Translate, StackOverflowIsReported) {
  std::string proc = "           EXEC SQL DELETE FROM T WHERE\n";
  // Builds 250 lines of 50 open parentheses, 12500 levels in all, none of them closed. Fifty to a
  // line after eleven blanks end in column 61, inside the text area, so no parenthesis is lost
  // past column 72. If the parser's stack grows, this count has to stay above its limit.
  for (int i = 0; i < 250; ++i) proc += "           " + std::string(50, '(') + "\n";
  proc += "           A = 1 END-EXEC.\n";
  Result r = precompile("", proc);
  // Only part of the message is searched for, so a failure by itself would show nothing but two
  // positions; the streamed text adds the messages that were really written.
  EXPECT_NE(r.errors.find("parser stack overflow"), std::string::npos) << r.errors;
  // Running out of stack ends with the same status as an ordinary syntax error, so a caller that
  // tests the status needs no special case for it.
  EXPECT_EQ(r.status, 2);
}

} // namespace
