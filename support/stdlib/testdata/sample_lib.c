/* A shared library for the tests of Ashlib_Load: one function to look up. */
__attribute__((visibility("default"))) int kelmo_sample_answer(void) { return 42; }
