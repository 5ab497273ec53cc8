// Routing of the public calls to the remote client's slots: a call on a
// remote name while the slots are installed, or on a handle a remote open
// returned, goes to the client instead of the local code.
#pragma once

#include <cstdint>

namespace keldra::remote {

// True when the slots are installed and the support library calls the
// name remote.
bool name(const char *name);
// True for a handle a remote open returned (cheap while none is open).
bool handle(const void *handle);
// File error 17 for a remote file a call cannot reach: 0.
int unsupported();

void *k5_open(const char *name, int mode, const char *params);
int k5_make(const char *name, const char *comment, const char *storage, const char *params,
            const char *keys, const unsigned char *table);
int k5_close(void *h);
int k5_read(void *h, char *record, int key);
int k5_next(void *h, char *record);
int k5_previous(void *h, char *record);
int k5_start(void *h, char *record, int key, int size, int mode);
int k5_write(void *h, char *record, int length);
int k5_rewrite(void *h, char *record, int length);
int k5_delete(void *h, char *record);
int k5_unlock(void *h);
int k5_info(void *h, int selector, char *buffer);
void k5_sync_remote();
int k5_remove(const char *name);
int k5_rename(const char *a, const char *b);
int k5_copy(const char *a, const char *b);

int Ar_make(const char *name, const void *params);
void *Ar_open(const char *name, int mode, int max, int min);
int Ar_unlock(void *h);
int Ar_close(void *h);
int Ar_read(void *h, char *record, long number);
int Ar_next(void *h, char *record);
int Ar_previous(void *h, char *record);
int Ar_start(void *h, long number, int mode);
int Ar_write(void *h, char *record, int length, long number);
int Ar_delete(void *h, long number);
int Ar_rewrite(void *h, char *record, int length, long number);
int Ar_remove(const char *name);
int Ar_rename(const char *a, const char *b);
int Ar_copy(const char *a, const char *b);
int Ar_info(void *h, int mode, void *result, long value);

int As_make(const char *name, const char *params);
void *As_open(const char *name, int mode, int max, int kind, int block, int padding, std::int64_t pipe,
              int flags);
int As_close(void *h, int mode);
int As_read(void *h, char *record);
int As_write(void *h, char *record, int length, int advance);
int As_rewrite(void *h, char *record, int length);
int As_remove(const char *name);
int As_rename(const char *a, const char *b);
int As_copy(const char *a, const char *b);

}  // namespace keldra::remote
