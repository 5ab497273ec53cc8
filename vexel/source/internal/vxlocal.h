/* What the units of libvxlink share among themselves and export to nobody. */
#ifndef VEXEL_INTERNAL_VXLOCAL_H
#define VEXEL_INTERNAL_VXLOCAL_H

#include <pthread.h>

#define VX_API __attribute__((visibility("default")))

/* The process mutex: guards the slot and owner tables and the one-time
 * set-up of every mutex and block of the thread kit (no lock is taken
 * inside it). */
extern pthread_mutex_t vxcrit;

/* Stores a system error number in the calling thread's current state
 * block, when it has one. */
void vx_set_syserr(int err);

#include <stddef.h>

/* Clears a secret in a way the compiler cannot drop. */
void vx_wipe(void *p, size_t n);

#endif
