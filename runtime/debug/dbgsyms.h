// A program's debug information in memory: the symbol table with its names
// area and name hash, the source files, the statement line table and the
// listing index, with the routines that load them from the object file and
// translate between code addresses and source lines.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "cobexec/export.h"
#include "kelmo/handle.h"

struct ProgramRecord;

// The table information of a data item that occurs: bytes per occurrence
// and maximum occurrences of dimensions 1 to 4 (0: no such dimension), and
// the value the decoder takes as its current table.
struct OccursInfo {
  int32_t stride[4];
  int32_t max[4];
  uint16_t value;
};
static_assert(sizeof(OccursInfo) == 36, "occurs information object");

struct DebugSymbol {
  char *name;                 // into the names area
  unsigned char desc[16];     // operand descriptor; a paragraph: offset, segment
  OccursInfo *occurs;         // object of a handle of the program's class, or null
  DebugSymbol *hash_next;     // next entry of the same chain
  uint32_t entries;           // profiler counts
  uint32_t ticks;
  int32_t parent;             // -1: none
  uint8_t level;
  uint8_t qualifiers;         // hierarchy depth, 0 outside a record
};

struct DebugLine {
  uint64_t line;
  uint32_t file;     // index into the source files
  uint32_t address;  // segment << 16 | offset
};
static_assert(sizeof(DebugLine) == 16, "line table entry");

struct ListingMark {
  uint64_t line;
  uint8_t segment;
  uint16_t offset;
  uint64_t record;  // offset of the line's source record after the index
};
static_assert(sizeof(ListingMark) == (sizeof(void *) == 8 ? 24 : 20), "listing index entry");

constexpr int kDebugHashChains = 101;

// Everything one program has loaded; ProgramRecord::debug_syms points at it.
struct DebugInfo {
  DebugSymbol *symbols;       // data items, then paragraphs (null: none loaded)
  int data_count;             // entries of each kind in the table
  int para_count;
  char *names;
  uint64_t names_size;
  DebugSymbol **hash;         // 101 chains
  int occurs_class;           // handle class of the occurs objects, 0 before the first
  // The first occurs handle and its object: the class is still this
  // program's while the handle tables give that object for it (tables that
  // were released and made anew reuse class numbers).
  AHandle occurs_first;
  void *occurs_first_object;
  // From the debug header (versions 50 and up).
  int header_loaded;
  uint16_t flags;
  char **source_files;
  int source_count;
  uint32_t line_block;
  long line_count;            // entries the header names (0: none known)
  DebugLine *lines;           // null until loaded
  long lines_loaded;
  uint64_t listing_pos;       // file offset of the listing (0: none)
  ListingMark *marks;
  long mark_count;
  char *options;              // compile options text, when read
};

// Where the blocks of an object come from: block 1 is the program's header.
// read returns the bytes the object has in that block (the rest zeroed), or
// -1 when it cannot be read.
struct DebugSource {
  long (*read)(void *context, uint32_t block, unsigned char *buffer);
  void *context;
};
// The object file of a loaded program.
DebugSource Adbg_file_source(ProgramRecord *program);
// An object image in memory (tests, fuzzing): `size` bytes from `data`.
struct DebugMemoryImage {
  const unsigned char *data;
  size_t size;
};
DebugSource Adbg_memory_source(DebugMemoryImage *image);

// The debugger's load message: "Not enough memory to load debugger
// symbols" after a load that ran out of memory, else empty.
COBEXEC_API extern char Adbg_ldmsg[128];

// The record's debug information, made empty on first use (null when memory
// ran out).
DebugInfo *Adbg_info(ProgramRecord *program);
// Frees all of it (the program is unloaded).
void Adbg_free(ProgramRecord *program);
// Symbols only (the tables that loading symbols replaces).
void Adbg_free_symbols(DebugInfo *info);

// The loads, for an explicit program and block source. Each returns as the
// routine of the same name below.
int Adbg_load_symbols(ProgramRecord *program, const DebugSource &source, long first, long end, uint64_t names);
int Adbg_read_source_files(DebugInfo *info, const DebugSource &source, long block, long count);
int Adbg_load_header(ProgramRecord *program, const DebugSource &source, int load_symbols, char *options,
                     int size);
int Adbg_load_lines(ProgramRecord *program, const DebugSource &source, int load_header);
int Adbg_load_listing_index(ProgramRecord *program, const DebugSource &source);
// One source record of the listing (text without its leading spaces).
struct ListingLine {
  uint64_t line;
  uint8_t segment;   // 127: no code
  uint16_t offset;
  uint8_t spaces;
  char text[256];
  uint64_t next;     // offset of the following record
};
// The record at offset (from the first record, as the index counts) after
// the listing index is loaded: 1, or 0 at the listing's end or when the
// record is damaged (the listing ends there).
int Adbg_read_listing_record(ProgramRecord *program, const DebugSource &source, uint64_t offset, ListingLine *out);
int Adbg_translate_address(ProgramRecord *program, const DebugSource &source, unsigned long address,
                           const char **file, int *line, int load_header);
int Adbg_translate_line(ProgramRecord *program, const DebugSource &source, unsigned long *address,
                        char *file, long line);

// The running program's (Apgm) forms.
int Aload_dbg(long first, long end, long names);
int Aload_symbol_info(void);
int AdbgLoadHeader(int load_symbols, char *options, int size);
int AdbgLoadSourceFiles(const unsigned char *header);
int Aload_line_info(int load_header);
// 1 found (file and line set), 0 no file for the entry, -1 no line table.
// *file points into the program's tables (null when not found).
int Atranslate_address(unsigned long address, const char **file, int *line, int load_header);
// 1 found, -2 no line table, -3 unknown file, -4 no statement for the line.
// Backslashes of file are turned into "/" in place.
int Atranslate_line(unsigned long *address, char *file, long line);
int Aload_src_table(void);

// The paragraph entry that holds address (segment << 16 | offset, the
// offset already corrected for the object version), or null.
const DebugSymbol *Adbg_paragraph_at(const DebugInfo *info, unsigned long address);
// The text naming where an address lies (buffer of 70 bytes), for the
// running program.
void AdbgParagraphText(unsigned offset, unsigned segment, char *buffer, int prefix);
// The paragraph text for an explicit program.
void Adbg_paragraph_text(ProgramRecord *program, unsigned offset, unsigned segment, char *buffer,
                         int prefix);
