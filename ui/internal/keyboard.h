// What the key readers share with the keyboard buffer and the events.
#pragma once

// The next key of the keyboard buffer or a playback: a key of 0 or more,
// -7 (stop), or -1 and -3 when there is none.
int Wnext_playback_key(void);
// Recording of keystrokes is on.
bool Wrecording(void);
// Writes a key typed at the keyboard into the recording.
void record_keystroke(int key);
// The oldest event's termination code, taken off the stack into the last
// event.
int Wtake_event_termcode(void);
// The keyboard buffer's allocated size (it grows in steps of 64 bytes).
int Wkeybuf_size(void);
// Frees the keyboard buffer and forgets the playback settings (tests).
void Wkeybuf_reset(void);
// Mouse-help mode is on (WmouseHelp): a click asks for help instead of
// acting.
int Wmouse_help_mode(void);
