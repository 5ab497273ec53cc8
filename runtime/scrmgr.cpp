// Stand-in for the screen manager's routines and data that program
// management uses; the screen manager library replaces it.
#include "runtime/internal/neighbours.h"

short Agrid_cache_trace = 0;
unsigned char Agrid_cache_check = 0;
unsigned char Agrid_cache_haltonerr = 0;
unsigned char ArespId_wait = 0;
short Atc_trace = 0;

namespace {
void *g_teefile = nullptr;
}

void w_icon(const char *) {}
void w_puts(const char *) {}
void w_flush(int) {}
int w_canvas(int, void *, void *) { return 0; }
void w_reset_term(void) {}
void wb_set_term(void) {}
void w_refresh(int, int, int, int) {}
void w_set_fgbg(int, int) {}
void **Aui_w_teefile(void) { return &g_teefile; }
