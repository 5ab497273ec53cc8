/* The test host of the native translator (IA-32; PA-RISC, SPARC and
 * PowerPC 32 under qemu-user): lays out the runtime's records
 * in the target's byte order and its 32-bit or 64-bit form (the control area, the program thread
 * information, the standard descriptor table, the PERFORM stack, the
 * decimal tables), enters the translated code as the runtime would and
 * provides the few services the differential tests need. Any other service
 * prints "service N" and ends with status 99.
 * usage: nativehost image [word]
 * With a paragraph-table word the host first runs that paragraph as the
 * runtime runs a declarative: its return point -1 in the paragraph's slot
 * and on the PERFORM stack, the code entered at the paragraph's native
 * offset through nativePc; it prints the code's result, then runs the
 * program from its start. */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>

/* The per-target parts: the calling convention of the services and of the
 * code entry. Each target keeps its block. */
#if defined(__i386__)
/* IA-32: gcc -m32 -mstackrealign; cdecl services, entered by a plain
 * call. */
#define SVC __attribute__((cdecl))
#elif defined(__hppa__)
/* PA-RISC 1.1: hppa-linux-gnu-gcc -static under qemu-hppa-static. The
 * services are reached by the code through $$dyncall; the code is entered
 * through nh_enter (below). */
#define SVC
#define NH_ENTER_TRAMPOLINE 1
#elif defined(__sparc__)
/* SPARC (sparc64-linux-gnu-gcc -m32 -static, qemu-sparc32plus-static) and
 * SPARC v9 (sparc64-linux-gnu-gcc -static, qemu-sparc64-static): the
 * services and the code entry follow the C calling convention. */
#define SVC
#elif defined(__powerpc__) && !defined(__powerpc64__)
/* PowerPC 32: powerpc-linux-gnu-gcc -static under qemu-ppc-static; plain C
 * services, the code entered through enter_native (below). */
#define SVC
#define NH_ENTER_PPC 1
#elif defined(__powerpc64__)
/* PowerPC 64: powerpc64-linux-gnu-gcc -static under qemu-ppc64-static;
 * plain C services reached through their entry addresses, the code entered
 * through a function descriptor (below). */
#define SVC
#define HOST64 1
#else
#error "no test host for this target"
#endif

/* The runtime's records in the 32-bit or 64-bit layout: a pointer field's
 * width and the fields' offsets follow the pointer size. */
#if UINTPTR_MAX > 0xFFFFFFFFu
#define PW 8
#else
#define PW 4
#endif
enum {
  RCA_PERF_TOP = 0,
  RCA_DEC_TO_BIN = PW == 8 ? 280 : 252,
  PT_NATIVE_PC = 0,
  PT_STACK = 1 * PW,
  PT_TEMP = 2 * PW,
  PT_STD_DESC = 3 * PW,
  PT_CSEG = 4 * PW,
  PT_DESC = 5 * PW,
  PT_NIS_MAP = 6 * PW,
  PT_USE_SET = PW == 8 ? 88 : 44,
  PERFORM_ENTRY = 4 * PW,
  PERFORM_PARAGRAPH = 2 * PW,
  STD_DESC_ENTRY = PW == 8 ? 24 : 16,
};

static uint8_t *g_code;
static uint32_t g_code_len;
static uint8_t *g_data;
static uint32_t g_data_len;
static uint8_t *g_desc;
static uint32_t g_desc_len;

static uint32_t get32(const uint8_t *p) { return p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24; }
static uint32_t be16(const uint8_t *p) { return (uint32_t)p[0] << 8 | p[1]; }
static uint32_t be32(const uint8_t *p) { return be16(p) << 16 | be16(p + 2); }

static uint8_t g_arca[512];
static uint8_t g_ptinfo[128];
static uint8_t *g_std_desc;
static uint8_t g_perform_stack[PERFORM_ENTRY * 256];
static uint8_t g_slots[PW * 1024];
static uint8_t g_temp[1024];
static uint8_t g_use_set[16 + 16 * 64];
static uint8_t g_dec_to_bin[128 * 10];
static uint8_t g_nis_map[276];

/* Record fields in the target's own byte order. */
static void put32(uint8_t *p, uint32_t v) { memcpy(p, &v, 4); }
static void put_ptr(uint8_t *p, const void *v) { memcpy(p, &v, sizeof v); }
static void put_all_ones(uint8_t *p) { memset(p, 0xFF, PW); }

static void fail(const char *what) {
  fprintf(stderr, "nativehost: %s\n", what);
  exit(98);
}

/* The operand stream follows the code, its 4-byte big-endian length last. */
static const uint8_t *operands(uint32_t offset, uint32_t count) {
  if (g_code_len < 4) fail("no operand stream");
  uint32_t len = be32(g_code + g_code_len - 4);
  if (len > g_code_len - 4 || offset > len || count > len - offset) fail("operand outside the stream");
  return g_code + g_code_len - 4 - len + offset;
}

static int SVC svc_stop_run(void) {
  fflush(stdout);
  exit(0);
}
static int SVC svc_exit_pgm(void) { return 0; }
static int SVC svc_mem_copy(void *dst, const void *src, int n) {
  memmove(dst, src, (size_t)n);
  return 0;
}
static int SVC svc_mem_set(void *dst, int byte, int n) {
  memset(dst, byte, (size_t)n);
  return 0;
}
/* Line-mode DISPLAY (Ext 120) of an alphanumeric item: a flags byte and a
 * descriptor word; the descriptor is a type byte, a size byte and a 16-bit
 * data offset. As the runtime does, flags bit 0x80 ends the line and drops
 * its trailing spaces; without it the line stays open. */
static int SVC svc_extend_pcode(int sub, int offset) {
  if ((sub & 127) != 120) {
    printf("service 31\n");
    fflush(stdout);
    exit(99);
  }
  const uint8_t *op = operands((uint32_t)offset, 3);
  uint32_t d = be16(op + 1);
  if (2 * d + 4 > g_desc_len) fail("descriptor outside the area");
  const uint8_t *desc = g_desc + 2 * d;
  uint32_t size = desc[1], at = be16(desc + 2);
  if (size == 0 || at + size > g_data_len) fail("item outside the data");
  int ended = (op[0] & 0x80) != 0;
  if (ended)
    while (size > 0 && g_data[at + size - 1] == ' ') --size;
  fwrite(g_data + at, 1, size, stdout);
  if (ended) fputc('\n', stdout);
  return 0;
}

#define OTHER(n) \
  static int SVC svc_##n(void) { printf("service %d\n", n); fflush(stdout); exit(99); }
#define O10(t) OTHER(t##0) OTHER(t##1) OTHER(t##2) OTHER(t##3) OTHER(t##4) OTHER(t##5) OTHER(t##6) OTHER(t##7) OTHER(t##8) OTHER(t##9)
OTHER(0) OTHER(1) OTHER(2) OTHER(3) OTHER(4) OTHER(5) OTHER(6) OTHER(7) OTHER(8) OTHER(9)
O10(1) O10(2) O10(3) O10(4) O10(5) O10(6) O10(7) O10(8) O10(9) O10(10) O10(11)
OTHER(120) OTHER(121) OTHER(122) OTHER(124) OTHER(125)
#define S10(t) (void *)svc_##t##0, (void *)svc_##t##1, (void *)svc_##t##2, (void *)svc_##t##3, (void *)svc_##t##4, \
  (void *)svc_##t##5, (void *)svc_##t##6, (void *)svc_##t##7, (void *)svc_##t##8, (void *)svc_##t##9
/* Eight header words, the 123 services, the null at 123, then the
 * translator's own services (124, 125), as the runtime's table. */
static void *g_services[8 + 126] = {
    0, 0, 0, 0, 0, 0, 0, 0,
    (void *)svc_0, (void *)svc_1, (void *)svc_2, (void *)svc_3, (void *)svc_4, (void *)svc_5, (void *)svc_6,
    (void *)svc_7, (void *)svc_8, (void *)svc_9, S10(1), S10(2), S10(3), S10(4), S10(5), S10(6), S10(7), S10(8),
    S10(9), S10(10), S10(11), (void *)svc_120, (void *)svc_121, (void *)svc_122,
    0, (void *)svc_124, (void *)svc_125};

static uint8_t *read_section(FILE *f, uint32_t *len) {
  uint8_t b[4];
  if (fread(b, 1, 4, f) != 4) fail("short image");
  *len = get32(b);
  if (*len > (64u << 20)) fail("section too large");
  uint8_t *p = malloc(*len ? *len : 1);
  if (!p || fread(p, 1, *len, f) != *len) fail("short image");
  return p;
}

typedef int(SVC * NativeEntry)(void *, void *, void *, void *, void *);

#if defined(NH_ENTER_TRAMPOLINE)
/* PA-RISC: the runtime enters the code with the four first arguments in
 * r26..r23, the fifth at -52 from the stack pointer and r22 holding the
 * address of $$dyncall, the routine through which the code calls its
 * services. nh_enter(code, args) builds that entry from a frame of its
 * own. */
int nh_enter(void *code, void *const *args);
__asm__(
    "\t.text\n"
    "\t.align 4\n"
    "\t.globl nh_enter\n"
    "\t.type nh_enter,@function\n"
    "\t.import $$dyncall,millicode\n"
    "nh_enter:\n"
    "\tstw %rp,-20(%sp)\n"
    "\tldo 128(%sp),%sp\n"
    "\tstw %r3,-60(%sp)\n"
    "\tcopy %r26,%r31\n"
    "\tcopy %r25,%r3\n"
    "\tldw 16(%r3),%r1\n"
    "\tstw %r1,-52(%sp)\n"
    "\tldw 0(%r3),%r26\n"
    "\tldw 4(%r3),%r25\n"
    "\tldw 8(%r3),%r24\n"
    "\tldw 12(%r3),%r23\n"
    "\tldil L'$$dyncall,%r22\n"
    "\tldo R'$$dyncall(%r22),%r22\n"
    "\tldil L'nh_enter_back,%rp\n"
    "\tbv %r0(%r31)\n"
    "\tldo R'nh_enter_back(%rp),%rp\n"
    "nh_enter_back:\n"
    "\tldw -60(%sp),%r3\n"
    "\tldw -148(%sp),%rp\n"
    "\tbv %r0(%rp)\n"
    "\tldo -128(%sp),%sp\n"
    "\t.size nh_enter,.-nh_enter\n");
static int enter(void *code, void *a, void *b, void *c, void *d, void *e) {
  void *args[5] = {a, b, c, d, e};
  return nh_enter(code, args);
}
#elif defined(HOST64)
/* The PowerPC 64 prolog keeps to the C ABI's frame (the link register 16
 * bytes into the caller's frame), so the code is entered through a function
 * descriptor built here: the code's address and the host's own TOC, which
 * the code never touches and the services therefore find. */
static int enter(void *code, void *runtime, void *ptinfo, void *arca, void *data, void *indirects) {
  void *toc;
  __asm__("mr %0,2" : "=r"(toc));
  static void *descriptor[3];
  descriptor[0] = code;
  descriptor[1] = toc;
  descriptor[2] = 0;
  NativeEntry entry;
  void *d = descriptor;
  memcpy(&entry, &d, sizeof entry);
  return entry(runtime, ptinfo, arca, data, indirects);
}
#elif defined(NH_ENTER_PPC)
/* The PowerPC prolog stores the link register 8 bytes into its caller's
 * frame, where the C ABI keeps the caller's own words: the code is entered
 * through a frame of our own whose word at 8 is free. The five arguments
 * stay in r3 to r7; r8 holds the code's address. */
int enter_native(void *runtime, void *ptinfo, void *arca, void *data, void *indirects, void *code);
__asm__(".text\n"
        ".globl enter_native\n"
        ".type enter_native,@function\n"
        "enter_native:\n"
        "  mflr 0\n"
        "  stwu 1,-32(1)\n"
        "  stw 0,36(1)\n"
        "  mtctr 8\n"
        "  bctrl\n"
        "  lwz 0,36(1)\n"
        "  addi 1,1,32\n"
        "  mtlr 0\n"
        "  blr\n"
        ".size enter_native,.-enter_native\n");
static int enter(void *code, void *runtime, void *ptinfo, void *arca, void *data, void *indirects) {
  return enter_native(runtime, ptinfo, arca, data, indirects, code);
}
#else
static int enter(void *code, void *a, void *b, void *c, void *d, void *e) {
  NativeEntry entry = (NativeEntry)code;
  return entry(a, b, c, d, e);
}
#endif

int main(int argc, char **argv) {
  if (argc != 2 && argc != 3) {
    fprintf(stderr, "usage: nativehost image [word]\n");
    return 2;
  }
  FILE *f = fopen(argv[1], "rb");
  if (!f) {
    perror(argv[1]);
    return 2;
  }
  char magic[4];
  if (fread(magic, 1, 4, f) != 4 || memcmp(magic, "NHI1", 4) != 0) fail("not an image");
  uint8_t *code = read_section(f, &g_code_len);
  g_data = read_section(f, &g_data_len);
  g_desc = read_section(f, &g_desc_len);
  uint32_t table_len;
  uint8_t *table = read_section(f, &table_len);
  /* The runtime's address table: a pointer per entry into the data. */
  uint32_t entries = table_len / 4;
  uint8_t **indirects = calloc(entries ? entries : 1, sizeof *indirects);
  if (!indirects) fail("no memory");
  for (uint32_t i = 1; i < entries; ++i) {
    uint32_t v = get32(table + 4 * i);
    indirects[i] = v < g_data_len ? g_data + v : 0;
  }
  free(table);
  /* The runtime's descriptor table: 16-byte entries, the item's address
   * first. */
  uint32_t std_len;
  uint8_t *stds = read_section(f, &std_len);
  uint32_t std_entries = std_len / 4;
  g_std_desc = calloc(std_entries ? std_entries : 1, STD_DESC_ENTRY);
  if (!g_std_desc) fail("no memory");
  for (uint32_t i = 1; i < std_entries; ++i) {
    uint32_t v = get32(stds + 4 * i);
    put_ptr(g_std_desc + STD_DESC_ENTRY * i, v < g_data_len ? g_data + v : 0);
  }
  free(stds);
  fclose(f);
  g_code = mmap(0, g_code_len ? g_code_len : 1, PROT_READ | PROT_WRITE | PROT_EXEC, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (g_code == MAP_FAILED) fail("no executable memory");
  memcpy(g_code, code, g_code_len);
  free(code);

  g_services[8 + 80] = (void *)svc_stop_run;
  g_services[8 + 66] = (void *)svc_exit_pgm;
  g_services[8 + 31] = (void *)svc_extend_pcode;
  g_services[8 + 121] = (void *)svc_mem_copy;
  g_services[8 + 122] = (void *)svc_mem_set;
#if defined(HOST64)
  /* The table holds entry addresses: the first word of each descriptor. */
  for (int i = 8; i < 8 + 126; ++i)
    if (g_services[i]) memcpy(&g_services[i], g_services[i], sizeof g_services[i]);
#endif

  /* decToBin: digit position p, digit d: d * 10^p at byte 4 of entry d. */
  uint32_t power = 1;
  for (int p = 0; p < 10; ++p, power *= 10)
    for (int d = 0; d < 16; ++d) put32(g_dec_to_bin + 128 * p + 8 * d + 4, (uint32_t)(d < 10 ? d : 0) * power);
  for (int i = 0; i < 256; ++i) g_nis_map[i] = (uint8_t)(i & 15);
  for (int d = 0; d < 10; ++d) g_nis_map[256 + d] = (uint8_t)('0' + d), g_nis_map[266 + d] = (uint8_t)('p' + d);

  put_ptr(g_arca + RCA_PERF_TOP, g_perform_stack);
  put_ptr(g_arca + RCA_DEC_TO_BIN, g_dec_to_bin);
  put_ptr(g_ptinfo + PT_NATIVE_PC, 0);
  put_ptr(g_ptinfo + PT_STACK, g_slots);
  put_ptr(g_ptinfo + PT_TEMP, g_temp);
  put_ptr(g_ptinfo + PT_STD_DESC, g_std_desc);
  put_ptr(g_ptinfo + PT_CSEG, g_code);
  put_ptr(g_ptinfo + PT_DESC, g_desc);
  put_ptr(g_ptinfo + PT_NIS_MAP, g_nis_map);
  put_ptr(g_ptinfo + PT_USE_SET, g_use_set);
  put_ptr(g_std_desc, g_data);
  /* A main program starts with its first two data bytes 0, as the runtime
   * loads it, whatever its image holds there. */
  if (g_data_len >= 2) g_data[0] = g_data[1] = 0;
  if (argc == 3) {
    uint32_t w = (uint32_t)strtoul(argv[2], 0, 0);
    if (2 * w + 6 > g_desc_len) fail("paragraph word outside the descriptor area");
    uint32_t address = be32(g_desc + 2 * w), end = be16(g_desc + 2 * w + 4);
    if (address >= g_code_len || (uint64_t)PW * end + PW > sizeof g_slots) fail("paragraph outside the code");
    put_all_ones(g_slots + PW * end);
    put_all_ones(g_perform_stack);
    put32(g_perform_stack + PERFORM_PARAGRAPH, end);
    put_ptr(g_arca + RCA_PERF_TOP, g_perform_stack + PERFORM_ENTRY);
    put_ptr(g_ptinfo + PT_NATIVE_PC, g_code + address);
    int rc = enter(g_code, &g_services[8], g_ptinfo, g_arca, g_data, indirects);
    printf("paragraph %u returned %d\n", w, rc);
    put_ptr(g_ptinfo + PT_NATIVE_PC, 0);
    put_ptr(g_arca + RCA_PERF_TOP, g_perform_stack);
  }
  int rc = enter(g_code, &g_services[8], g_ptinfo, g_arca, g_data, indirects);
  fflush(stdout);
  return rc & 0xFF;
}
