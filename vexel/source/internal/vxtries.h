/* The receive tries of a TCP session sized by request kind: how long the
 * replies of each kind took, and how long to try for the next one. */
#ifndef VEXEL_INTERNAL_VXTRIES_H
#define VEXEL_INTERNAL_VXTRIES_H

#include <stdint.h>

/* A request's length stands for its kind (a block's length is fixed by its
 * function and form: a READ by key, a prefetch fill and a batch of WRITEs
 * each have their own). For a kind the session keeps the share (in 1/256)
 * of its replies that came within VX_TRIES_MAX_NS of the end of the send,
 * and a running mean and mean deviation of those replies' waits (gains
 * 1/8 and 1/4). A kind whose replies mostly come within VX_TRIES_MAX_NS is
 * tried for its mean plus four deviations (VX_TRIES_MIN_NS at least); a
 * slower kind (a batch being written, a prefetch fill) is not tried at
 * all. Every wait, tried or blocked, is noted, so that a kind that turns
 * fast is tried again.
 * Tries that found nothing (the reply late, or this thread put off its
 * CPU: the machine is busy) make the next 2^misses - 1 waits of the kind
 * block at once, up to 2^VX_TRIES_MISSES_MAX - 1; tries that found the
 * reply start again. So on a loaded machine the client stops burning a
 * CPU the server may want.
 * The longest tries cover a prefetch fill of a hundred records (some
 * 0.3 ms on loopback), whose wake-up from a blocking wait would add a
 * tenth to it. */
#define VX_TRIES_MAX_NS 400000
#define VX_TRIES_MIN_NS 20000
#define VX_TRIES_MISSES_MAX 10

typedef struct {
  uint32_t len;        /* the request's length, 0 for a free slot */
  uint32_t fast;       /* share of replies within VX_TRIES_MAX_NS, in 1/256 */
  int64_t mean, dev;   /* of those replies' waits, in ns */
  uint32_t skip;       /* waits left to block at once */
  uint32_t misses;     /* tries in a row that found nothing */
} vx_reply_kind;

static inline void vx_tries_start(vx_reply_kind *k, uint32_t len) {
  k->len = len, k->fast = 256, k->mean = k->dev = 0, k->skip = k->misses = 0;
}

/* A reply of the kind came took ns after its request was sent. */
static inline void vx_tries_note(vx_reply_kind *k, int64_t took) {
  if (took > VX_TRIES_MAX_NS) {
    k->fast -= k->fast / 8;
    return;
  }
  k->fast += (256 - k->fast) / 8;
  if (!k->mean) {
    k->mean = took > 0 ? took : 1, k->dev = took / 2;
    return;
  }
  int64_t err = took - k->mean;
  k->mean += err / 8;
  k->dev += ((err < 0 ? -err : err) - k->dev) / 4;
}

/* How long to try for the next reply of the kind, in ns; 0 not at all (a
 * wait left to block at once is used up). */
static inline int64_t vx_tries_begin(vx_reply_kind *k) {
  if (k->fast < 128) return 0;
  if (k->skip) {
    k->skip--;
    return 0;
  }
  if (!k->mean) return VX_TRIES_MAX_NS;
  int64_t t = k->mean + 4 * k->dev;
  return t < VX_TRIES_MIN_NS ? VX_TRIES_MIN_NS : t > VX_TRIES_MAX_NS ? VX_TRIES_MAX_NS : t;
}

/* What the tries begun found: the reply (hit) or nothing. */
static inline void vx_tries_end(vx_reply_kind *k, int hit) {
  if (hit) {
    k->misses = 0;
    return;
  }
  if (k->misses < VX_TRIES_MISSES_MAX) k->misses++;
  k->skip = (1u << k->misses) - 1;
}

#endif
