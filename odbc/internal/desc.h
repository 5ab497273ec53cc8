// Descriptors: the record block, the descriptor kinds, the field and
// record calls, copying, the consistency check and freeing.
#pragma once

#include "odbc/internal/handles.h"

namespace vxodbc {

constexpr int kDescMaxRecords = 2500;

// One record of a descriptor.
struct DescRec {
  SQLPOINTER data;
  SQLLEN length;
  SQLLEN octet_length;
  SQLLEN *octet_length_ptr;
  SQLLEN *indicator_ptr;
  int16_t concise_type;
  int16_t verbose_type;
  int16_t interval_code;
  int32_t interval_precision;
  int32_t precision;
  int16_t scale;
  int16_t nullable;
  int16_t param_type;
  char name[129];
  // Buffers a copy in "own" mode gave the record (freed with it).
  void *own_data;
  SQLLEN *own_indicator;
};

// The kinds, read from the first statement that uses the descriptor.
enum DescKind { kDescApp = 1, kDescIrd = 2, kDescIpd = 3, kDescUnassociated = 4 };

// A new descriptor: implicit (`stmt` its owner) or explicit (no owner).
// Null without memory.
odbc_desc_t *desc_create(odbc_dbc_t *dbc, odbc_stmt_t *stmt, int32_t alloc_type);
// Frees the records, the client descriptor and the record itself.
void desc_destroy(odbc_desc_t *desc);
DescKind desc_kind(const odbc_desc_t *desc);
// Makes the record block cover `record`: 0, or -1 after posting.
int desc_cover(odbc_desc_t *desc, int record);
// Type fields and default precision of a record.
void odbc_desc_set_type(odbc_desc_t *desc, int record, int type);
// 0 when the record's types agree, else -1 after posting -70 (-69 on an IRD).
int desc_check_consistency(odbc_desc_t *desc, int record);
// Body of SQLAllocHandle(SQL_HANDLE_DESC) and of its freeing.
SQLRETURN desc_alloc(odbc_dbc_t *dbc, SQLHANDLE *out);
SQLRETURN desc_free(odbc_desc_t *desc);
// Frees every explicit descriptor of a connection (disconnect).
void dbc_free_explicit_descs(odbc_dbc_t *dbc);

}  // namespace vxodbc
