/* Shared code: several runtimes on one machine run the code of a program
 * from one copy in System V shared memory that a shared-code server hands
 * out. The runtime's client side, and the master-block, message and
 * shared-memory routines that a server uses as well.
 *
 * Conventions: routines answer 1 for success and 0 for failure unless said
 * otherwise; nothing here stops the run. Connections are socket-layer
 * handles (kelmo/ags.h). All wire and master-block fields are big-endian. */
#ifndef COBEXEC_SHARE_H
#define COBEXEC_SHARE_H

#include <stdint.h>
#include <sys/types.h>

#include "cobexec/export.h"
#include "kelmo/handle.h"

COBEXEC_BEGIN_DECLS

struct ProgramRecord;
struct shmid_ds;

#define ASHARE_MAGIC   0x74734143u
#define ASHARE_VERSION 1
#define ASHARE_NO_KEY  0x7FFFFFFF /* no master block kept or found */
#define ASHARE_MASTER_SIZE 256
/* Code segment i of a shared program lies this many bytes times i into
 * the shared segment. */
#define ASHARE_SEGMENT_STRIDE 65472

/* Master-block status. */
#define ASHARE_STATUS_INITIALISED 1
#define ASHARE_STATUS_RUNNING     2

/* Message types. */
#define ASHARE_HANDSHAKE      1
#define ASHARE_ACK            2
#define ASHARE_INFO           3
#define ASHARE_KILL           4
#define ASHARE_DATA           5
#define ASHARE_LOAD           6
#define ASHARE_ATTACH_FAILED  7
#define ASHARE_LOADED         8
#define ASHARE_UNLOAD         9
#define ASHARE_STATUS_PROGRAM 10
#define ASHARE_ANY            255 /* only as the type a receive expects */

/* Record kinds of the encoders: the master block, the message header, and
 * message type t as kind t + 2. */
#define ASHARE_KIND_MASTER 1
#define ASHARE_KIND_HEADER 2

/* STATUS_PROGRAM status: the segment is new and the client fills it. */
#define ASHARE_FILL_IT 2

/* Trace bits of ZAKSHARE_TRACE. */
#define ASHARE_TRACE_OPTIONS   0x02
#define ASHARE_TRACE_DAEMON    0x04
#define ASHARE_TRACE_CLIENT    0x08
#define ASHARE_TRACE_IPC       0x10
#define ASHARE_TRACE_NETWORK   0x20
#define ASHARE_TRACE_MESSAGE   0x40
#define ASHARE_TRACE_FIELDS    0x80
#define ASHARE_TRACE_REAP      0x100
#define ASHARE_TRACE_FUNCTION  0x200
#define ASHARE_TRACE_MAIN_LOOP 0x400

/* The plain record of the master block (20 bytes on the wire). */
typedef struct AshareMasterRecord {
  uint32_t magic;
  uint16_t version;
  uint16_t status;
  int32_t pid;
  int32_t port;
  int32_t init_time; /* seconds since 1970 */
} AshareMasterRecord;

/* A message: the 16-byte header and the body of its type. */
typedef struct AshareMessage {
  uint32_t magic;
  uint16_t version;
  uint16_t type;
  int32_t pid;
  uint32_t supplemental_id;
  /* DATA */
  uint32_t size;
  /* LOAD, ATTACH_FAILED, LOADED, UNLOAD */
  uint32_t program_code_size;
  int32_t program_compile_date;
  char program_name[64]; /* NUL-padded, at most 63 characters */
  /* STATUS_PROGRAM */
  uint32_t status;
  int32_t shmid;
  int32_t error;
} AshareMessage;

/* Settings. The change routine of SHARED_CODE, ZAKSHARE_TRACE and
 * ZAKSHARE_CONNECT_RETRIES; returns null. */
COBEXEC_API void *Ashare_config_set(const char *name, AHandle value, long number, int show);
/* 1 when the program is to be shared. */
COBEXEC_API int Ashare_config_query(const char *program_name);
COBEXEC_API void Ashare_config_free(void);
/* Defines the secret settings of the master block and the handshake
 * (ZAKSHARE_KEY, ZAKSHARE_IV, ZAKSHARE_SEED) in set 0. */
COBEXEC_API void Ashare_define_variables(void);

/* Programs (the object loader and the program free path). */
COBEXEC_API int Ashare_obj_load(struct ProgramRecord *record);
COBEXEC_API int Ashare_obj_loaded(struct ProgramRecord *record);
COBEXEC_API int Ashare_obj_unload(struct ProgramRecord *record);

/* Client. The host is always null (this machine); 0 when no server. */
COBEXEC_API const char *Ashare_client_find_server_and_port(int *port);
COBEXEC_API AHandle Ashare_client_connect(const char *host, int port);
/* reply: null, or a message that receives the server's HANDSHAKE. */
COBEXEC_API int Ashare_client_handshake(AHandle connection, AshareMessage *reply);
COBEXEC_API int Ashare_client_disconnect(AHandle connection);
COBEXEC_API void Ashare_client_set_retries(int retries);
/* Starts the server program; 1 (whether a port appeared or not). */
COBEXEC_API int Ashare_run_zakshare(int *port);

/* Messages. */
COBEXEC_API void Ashare_message_set_header(AshareMessage *message, int type);
COBEXEC_API int Ashare_message_send(AHandle connection, const AshareMessage *message);
COBEXEC_API int Ashare_message_receive(AHandle connection, AshareMessage *message, int expected_type);
COBEXEC_API int Ashare_message_send_raw(AHandle connection, const void *data, int size);
COBEXEC_API int Ashare_message_receive_raw(AHandle connection, void *buffer, int size);
COBEXEC_API void Ashare_message_count_sent(int type);
COBEXEC_API void Ashare_message_count_received(int type);
COBEXEC_API long Ashare_message_get_count_sent(int type);
COBEXEC_API long Ashare_message_get_count_received(int type);
COBEXEC_API const char *Ashare_message_type_string(int type);
/* The record kind of a message type. */
COBEXEC_API int Ashare_message_to_struct(int type);
/* Bytes on the wire of a record kind; 0 for an unknown kind. */
COBEXEC_API int Ashare_code_sizeof_struct(int kind);
/* record: an AshareMasterRecord for ASHARE_KIND_MASTER, else an
 * AshareMessage. Both answer the bytes done, 0 when size is too small or
 * the kind unknown. */
COBEXEC_API int Ashare_code_encode_struct(int kind, unsigned char *wire, int size, const void *record);
COBEXEC_API int Ashare_code_decode_struct(int kind, void *record, const unsigned char *wire, int size);
COBEXEC_API void Ashare_message_trace_fields(const AshareMessage *message);

/* Shared memory, each traced under ASHARE_TRACE_IPC. */
COBEXEC_API int Ashare_shmget(key_t key, size_t size, int flags, int *id);
COBEXEC_API int Ashare_shmat(int id, void **address, int flags);
COBEXEC_API int Ashare_shmdt(const void *address);
COBEXEC_API int Ashare_shmctl_stat(int id, struct shmid_ds *buffer);
COBEXEC_API int Ashare_shmctl_set(int id, struct shmid_ds *buffer);
COBEXEC_API int Ashare_shmctl_rmid(int id);

/* The master block. */
COBEXEC_API int Ashare_shm_initialize(void);
COBEXEC_API void Ashare_shm_deinitialize(void);
COBEXEC_API int Ashare_shm_read_master_block(const void *segment, AshareMasterRecord *record);
COBEXEC_API int Ashare_shm_write_master_block(void *segment, const AshareMasterRecord *record);
/* The port of the first valid block that has one, or 0. */
COBEXEC_API int Ashare_shm_find_port(void);
/* The key of the first valid block, or ASHARE_NO_KEY. */
COBEXEC_API long Ashare_shm_find_shared_memory(void);
COBEXEC_API int Ashare_shm_create_master_block(void);
COBEXEC_API int Ashare_shm_initialize_master_block(void);
COBEXEC_API int Ashare_shm_update_master_block(int port);
COBEXEC_API int Ashare_shm_validate_master_block(void);
COBEXEC_API int Ashare_shm_create_shared_memory(void);
COBEXEC_API int Ashare_shm_remove_shared_memory(void);
/* The kept master block's key (ASHARE_NO_KEY when none) and id (-1). */
COBEXEC_API long Ashare_shm_ipc_key(void);
COBEXEC_API int Ashare_shm_shmid(void);
/* The keys searched, in order, ending with 0. The first is
 * ASHARE_MAGIC unless ZAKSHARE_IPC_KEYS (for tests) names others. */
COBEXEC_API const key_t *Ashare_shm_ipc_keys(void);

/* Identity, time and trace. */
COBEXEC_API uint32_t Ashare_supplemental_id(void);
/* "hh:mm:ss.uuuuuu: " of now (a static buffer). */
COBEXEC_API const char *Ashare_timestamp(void);
COBEXEC_API int Ashare_trace_get_level(void);
COBEXEC_API void Ashare_trace_set_level(int level);
COBEXEC_API void Ashare_trace_log_setting(void);
/* One trace line with the time prefix, when bits are in the level. */
COBEXEC_API void Ashare_trace(int bits, const char *format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;

COBEXEC_END_DECLS

#endif
