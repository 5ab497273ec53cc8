// A compiler for the tests' copy mode: "fixture_cc -Ms [-Sp PATH] SOURCE"
// lists the source and, for each "COPY NAME." line, NAME followed by ".cpy"
// (tab separated, one line each). Its arguments go to $FIXTURE_LOG.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

int main(int argc, char **argv) {
  if (argc < 2) return 2;
  if (const char *log = getenv("FIXTURE_LOG")) {
    if (FILE *f = fopen(log, "a")) {
      fprintf(f, "cc args:");
      for (int i = 1; i < argc; ++i) fprintf(f, " %s", argv[i]);
      fprintf(f, "\n");
      fclose(f);
    }
  }
  const char *source = argv[argc - 1];
  FILE *src = fopen(source, "r");
  if (!src) return 3;
  printf("%s\n", source);
  char line[1024];
  while (fgets(line, sizeof line, src)) {
    const char *at = strstr(line, "COPY ");
    if (!at) continue;
    at += 5;
    size_t n = strcspn(at, ". \n");
    printf("\t%.*s.cpy\r\n", static_cast<int>(n), at);
  }
  fclose(src);
  return 0;
}
