/* Rijndael block cipher (128/192/256-bit blocks and keys, 64-bit keys too;
 * with a 128-bit block it is AES), with keys and cipher states as handles. */
#ifndef KELMO_RIJNDAEL_H
#define KELMO_RIJNDAEL_H

#include "kelmo/export.h"
#include "kelmo/handle.h"

KELMO_BEGIN_DECLS

#define RIJNDAEL_DIR_ENCRYPT 0
#define RIJNDAEL_DIR_DECRYPT 1
#define RIJNDAEL_MODE_ECB    1
#define RIJNDAEL_MODE_CBC    2

/* Counted start and end of the module; the first start declares the key and
 * cipher handle types, the last end removes them (freeing any left). */
KELMO_API int ARijndaelInit(void);
KELMO_API void ARijndaelShutdown(void);

/* A key schedule from key_length / 4 hexadecimal digits (first byte first),
 * for key lengths 64, 128, 192, 256 and block lengths 128, 192, 256. Returns
 * a key handle (free with ARijndaelKeyDelete), or 0 for a bad digit or an
 * unsupported length. The direction is recorded only. */
KELMO_API AHandle ARijndaelKeyInit(int direction, int key_length, const char *key_material,
                                   int block_length);
/* A cipher state: mode 1 (ECB) or 2 (CBC), an optional initialisation vector
 * of block_length / 4 hexadecimal digits. Returns a cipher handle (free with
 * ARijndaelCipherDelete), or 0 for a bad digit or an unsupported length. */
KELMO_API AHandle ARijndaelCipherInit(int mode, const char *iv, int block_length);

/* Process length_bits / block length whole blocks from input to output (they
 * may be the same buffer). Return the number of bits processed (0 when less
 * than one block), or -1 for a bad mode or handle, or for a key made for
 * another block length; nothing is written then. */
KELMO_API int ARijndaelBlockEncrypt(AHandle cipher, AHandle key, const unsigned char *input,
                                    int length_bits, unsigned char *output);
KELMO_API int ARijndaelBlockDecrypt(AHandle cipher, AHandle key, const unsigned char *input,
                                    int length_bits, unsigned char *output);

KELMO_API void ARijndaelKeyDelete(AHandle key);
KELMO_API void ARijndaelCipherDelete(AHandle cipher);

KELMO_END_DECLS

#endif
