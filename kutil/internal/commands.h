// The commands of kutil, each given the whole command line.
#pragma once

namespace kutil {

void cmd_info(int argc, char **argv);
void cmd_size(int argc, char **argv);
void cmd_check(int argc, char **argv);
void cmd_unload(int argc, char **argv);
void cmd_load(int argc, char **argv);
void cmd_deleted(int argc, char **argv);
void cmd_rebuild(int argc, char **argv);
void cmd_extract(int argc, char **argv);
void cmd_gen(int argc, char **argv);
void cmd_augment(int argc, char **argv);
void cmd_note(int argc, char **argv);
void cmd_zero(int argc, char **argv);
void cmd_fixvers(int argc, char **argv);
void cmd_tree(int argc, char **argv);
void cmd_convert(int argc, char **argv);

// A test hook of -check -x: called after the raw walk while the file's
// library handle is still open (null: none).
extern void (*check_after_raw_hook)(const char *path);
// A test hook of -rebuild: called after each record read in the loop.
extern void (*rebuild_record_hook)(long read);

}  // namespace kutil
