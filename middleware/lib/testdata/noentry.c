/* A library that has no driver entry: the loading tests load it by name. */
int qm_noentry_marker(void) { return 42; }
