// Settings of the SQL client: the installation root and directories, the
// cached switches, and the reader of the settings file sql_conf.
#pragma once

namespace vxsql {

const char *get_tperoot(void);
const char *get_tpebindir(void);
const char *get_tpelibdir(void);
const char *get_tpeincdir(void);
const char *get_tpetmpdir(void);
const char *get_tpehelpdir(void);
const char *get_tperdsdir(void);
const char *get_tpeosdir(void);
// The data directory of a database into `out` of `size` bytes; -40001 when
// it does not fit.
int get_tpedatadir(const char *database, char *out, int size);
void init_zmenv(void);

int env_is_server_threaded(void);
void make_server_non_threaded(void);
int daemon_is_pooling_enabled(void);
int env_get_zm_y2k_status(int year);
// Forgets every value fixed at first use (root, directories, switches),
// with the environment cache: the driver's reset, and tests.
void settings_reset();
}
