// The host-variable tree (the data items of the declare sections) and the
// cursor table (what DECLARE CURSOR leaves for OPEN).
#ifndef PREPROC_INTERNAL_SYMBOL_H
#define PREPROC_INTERNAL_SYMBOL_H

// Node kinds.
enum {
  ITEM_NONE = 0,
  ITEM_ROOT = 1,
  ITEM_INTEGER = 2,
  ITEM_DECIMAL = 3,
  ITEM_ALPHA = 4,
  ITEM_GROUP = 6,
};

struct DataItem {
  int level;
  char *name;
  int redefines;
  int occurs;
  int kind;
  DataItem *first_child;
  DataItem *next_sibling;
  DataItem *parent;
};

extern DataItem sym_root;
// The last item declared (the root at the start).
extern DataItem *sym_current;

DataItem *new_data_item();
// Places item under the nearest earlier item of a lower level; returns 0
// (and reports) for an entry of level 0, which has no place in the tree.
int insert_data_item(DataItem *current, DataItem *item);
// The declaration rules' setters on the current item.
void set_item_level(const char *level_text);
void set_item_name(const char *name);
void set_item_redefines();
void set_item_occurs(const char *count_text);
// From the picture descriptor's kind (1 integer, 2 decimals, 3 alphanumeric).
void set_item_picture_kind(int descriptor_kind);

// "X OF Y OF Z" as "Z.Y.X"; returns 0 when it does not fit size bytes.
int qualified_to_path(char *buffer, unsigned size, const char *reference);
DataItem *find_host_variable(DataItem *start, const char *text);
int is_varchar_group(const DataItem *item);

struct Expansion;
Expansion *begin_expansion(const char *name, const char *indicator);
// The next argument text ("A OF REC "), or null at the end or when the
// host variable is not declared.
const char *next_expansion(Expansion *e);
void end_expansion(Expansion *e);
// The number of argument texts a reference gives (0 when undeclared).
int count_elementary_items(const char *name);

void add_cursor(const char *name, const char *text, const char *statement_name);
const char *cursor_text(const char *name);
const char *cursor_statement_name(const char *name);
int cursor_param_count(const char *name);
void set_cursor_param_count(const char *name, int n);
void set_cursor_param(const char *name, int i, const char *host, int is_return, int is_output);
void set_cursor_param_indicator(const char *name, int i, const char *indicator);
const char *cursor_param_name(const char *name, int i);
const char *cursor_param_indicator(const char *name, int i);
int cursor_param_is_return(const char *name, int i);
int cursor_param_is_output(const char *name, int i);

// Frees the tree and the cursor table: every precompilation starts with
// neither, as a command-line run does.
void symbol_reset();

#endif
