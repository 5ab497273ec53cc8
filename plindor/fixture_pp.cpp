// A precompiler for the tests: "fixture_pp [-x] [-n] [-E] [-d] IN -o OUT -e ERR".
// It appends its arguments, user and directory to $FIXTURE_LOG, turns each
// "EXEC SQL" line of IN into a comment and three CALL lines, and writes an
// error file. -x writes OUT.x instead of OUT, -n writes no output, -E no
// error file, -d removes IN after reading it.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

int main(int argc, char **argv) {
  bool dot_x = false, no_out = false, no_err = false, drop_in = false;
  const char *in = nullptr, *out = nullptr, *err = nullptr;
  if (const char *log = getenv("FIXTURE_LOG")) {
    if (FILE *f = fopen(log, "a")) {
      char cwd[4096] = {};
      if (!getcwd(cwd, sizeof cwd)) cwd[0] = '\0';
      fprintf(f, "pp uid=%d cwd=%s args:", static_cast<int>(getuid()), cwd);
      for (int i = 1; i < argc; ++i) fprintf(f, " %s", argv[i]);
      fprintf(f, "\n");
      fclose(f);
    }
  }
  for (int i = 1; i < argc; ++i) {
    if (strcmp(argv[i], "-x") == 0) dot_x = true;
    else if (strcmp(argv[i], "-n") == 0) no_out = true;
    else if (strcmp(argv[i], "-E") == 0) no_err = true;
    else if (strcmp(argv[i], "-d") == 0) drop_in = true;
    else if (strcmp(argv[i], "-o") == 0 && i + 1 < argc) out = argv[++i];
    else if (strcmp(argv[i], "-e") == 0 && i + 1 < argc) err = argv[++i];
    else in = argv[i];
  }
  if (!in || !out || !err) return 2;
  FILE *src = fopen(in, "r");
  if (!src) return 3;
  std::string result;
  int lines = 0;
  char line[1024];
  while (fgets(line, sizeof line, src)) {
    ++lines;
    if (strstr(line, "EXEC SQL")) {
      result += std::string("      *") + (line + (strlen(line) > 7 ? 7 : 0));
      for (int k = 1; k <= 3; ++k) result += "           CALL \"SQLRT" + std::to_string(k) + "\"\n";
    } else {
      result += line;
    }
  }
  fclose(src);
  if (drop_in) unlink(in);
  if (!no_out) {
    const std::string name = dot_x ? std::string(out) + ".x" : out;
    FILE *o = fopen(name.c_str(), "w");
    if (!o) return 4;
    fputs(result.c_str(), o);
    fclose(o);
  }
  if (!no_err) {
    FILE *e = fopen(err, "w");
    if (!e) return 5;
    fprintf(e, "fixture: %d lines read\n\nno errors\n", lines);
    fclose(e);
  }
  return 0;
}
