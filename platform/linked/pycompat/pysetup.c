/* The set-up calls whose 2.7 forms take char texts where 3.11's take wide
 * ones. This file includes no Python header: its definitions carry the
 * very names 3.11 declares with other types. Each decodes its texts with
 * Py_DecodeLocale and calls the 3.11 function through the address taken
 * from the 3.11 library itself, not from this one. The decoded texts stay
 * alive to the end of the process, as the interpreter keeps pointers to
 * them. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stddef.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <wchar.h>

wchar_t *Py_DecodeLocale(const char *text, size_t *size);

static void *python3(const char *name) {
  static void *library;
  Dl_info info;
  if (!library) {
    /* The library this one depends on, found through any of its names. */
    if (dladdr((void *)Py_DecodeLocale, &info) && info.dli_fname)
      library = dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD);
    if (!library) return NULL;
  }
  return dlsym(library, name);
}

static wchar_t *wide(const char *text) { return text ? Py_DecodeLocale(text, NULL) : NULL; }

void Py_SetProgramName(const char *name) {
  void (*set)(const wchar_t *) = (void (*)(const wchar_t *))python3("Py_SetProgramName");
  wchar_t *w = wide(name);
  if (set && w) set(w);
}

/* A home that is empty or has no standard library of this interpreter is
 * ignored: the interpreter then finds its own. */
void Py_SetPythonHome(const char *home) {
  void (*set)(const wchar_t *) = (void (*)(const wchar_t *))python3("Py_SetPythonHome");
  struct stat st;
  char *probe;
  size_t n;
  wchar_t *w;
  if (!set || !home || !*home) return;
  n = strlen(home) + sizeof "/lib/" PYCOMPAT_STDLIB "/os.py";
  probe = malloc(n);
  if (!probe) return;
  strcpy(probe, home);
  strcat(probe, "/lib/" PYCOMPAT_STDLIB "/os.py");
  if (stat(probe, &st) != 0 || !S_ISREG(st.st_mode)) {
    free(probe);
    return;
  }
  free(probe);
  w = wide(home);
  if (w) set(w);
}

void PySys_SetPath(const char *path) {
  void (*set)(const wchar_t *) = (void (*)(const wchar_t *))python3("PySys_SetPath");
  wchar_t *w = wide(path);
  if (set && w) set(w);
}

void PySys_SetArgv(int argc, char **argv) {
  void (*set)(int, wchar_t **) = (void (*)(int, wchar_t **))python3("PySys_SetArgv");
  wchar_t **w;
  int i;
  if (!set || argc < 0 || (argc > 0 && !argv)) return;
  w = calloc((size_t)argc + 1, sizeof *w);
  if (!w) return;
  for (i = 0; i < argc; ++i) {
    w[i] = wide(argv[i]);
    if (!w[i]) w[i] = wide("");
    if (!w[i]) return;
  }
  set(argc, w);
}
