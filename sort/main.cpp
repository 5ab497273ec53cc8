// zaksort: the sort and merge utility.
#include "sort/driver.h"

int main(int argc, char **argv) { return zaksort::zaksort_main(argc, argv); }
