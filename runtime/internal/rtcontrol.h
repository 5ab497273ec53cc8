// The control statements: DISPLAY, MODIFY, INQUIRE and DESTROY of controls
// and floating windows, control values from and into COBOL items, and the
// property statements on a control or window (runtime/screen/rtcontrol.cpp,
// rtprops.cpp).
#pragma once

#include <stdint.h>

#include "runtime/internal/operand.h"

// The control kind that DISPLAY of kind 0 creates (Ext2 21).
extern int Adyn_ctl_type;

// The statement's value from an operand: value type 1 text, 2 number, 5
// hundredths; -1 the current control's, -2 that of Adyn_ctl_type's kind.
// table: the statement's value table is used; maximum: a length limit, or
// negative to drop trailing spaces.
void Aset_ctl_value(int value_type, OperandRecord *operand, bool table, int maximum);
void AsetCtlValueAndLength(int value_type, OperandRecord *operand, bool table);
void Aset_value_size(int value_type, const OperandRecord *operand);
// Creates a control of kind; its handle into the 4-byte item of operand.
void Adisp_control(int kind, uint32_t operand);
// The control's value into operand B (terminating: as the ACCEPT ended).
int Aget_ctl_value(uint32_t handle, int terminating);
int Aget_ctl_test_data(uint32_t handle, char **text, int *length);
uint32_t Afind_control_by_position(void);
int Amodify_control(int code);
void Aset_multi_prop(int property, int wait);
void Aset_comment(int id);
int Amodify_window(int code);
void Ainquire_control(uint32_t operand, int code);
void Ainquire_window(uint32_t operand, int code);
// -1 when the handle was a thread (the caller yields), else 0.
int Adestroy(uint32_t operand);
void Aset_property(int property, int clear_first, int flags, int value, int wait, const char *name,
                   int name_length);
void Aget_property(uint32_t operand, int flags, int value);
// The Ext2 sub-operations of the control statements; false for other codes.
bool Acontrol_ext2(int code, int x);
// Ext2 11 AcceptCtl: the receiving item's descriptor (0 none), then the
// handle operand and the options from the code (ctlaccept.cpp).
void Aaccept_control_ext2(uint32_t item);
// Frees the value built from occurrences, if one was.
void Afree_multi_value(void);

// Object statements (rtobject.cpp): the thread's current object context
// and its stack, and property calls on the display host's objects.
uint32_t Acurrent_object_context(void);
void Aset_object_context(uint32_t object);
// A property or method call on a display host's object (by number, or by
// name); takes the statement's value list. 0 outside an application host.
int Ahost_property_call(int property, int mode, int value, const char *name, int name_length);
// The statement's parameter records as the display host's PARAM_INFO
// records (address, size, type, digits, scale; the rest zero).
struct CallParameter;
struct PARAM_INFO;
void Aparam_info_from_call(const CallParameter *from, int count, PARAM_INFO *to);
// The constructor arguments of pCreateParams as the parameter records the
// display host gets, with the two event values (nothing without a record).
void Afill_create_params(uint32_t event_handle, uint32_t event_value);
// Frees the creation parameters of the object or object control just made.
void Afree_create_params(void);
void Aget_object(int property);
void Apush_object(void);
void Apop_object(void);
void Ause_object(void);
void Aset_object(uint32_t operand);
void Arelease_object(uint32_t operand);
void Arelease_FinalObject(uint32_t operand);
// CREATE of an object on the display host: the new handle (0 outside one)
// into the operand's first four bytes; the creation texts are used up.
void Acreate_object(uint32_t operand);
// The message-box statement: the button chosen is left in operand B.
void AmessageBox(uint32_t operand);
// The type word of the box from the statement's type and conio's mode and
// control id.
int Amessage_box_type(int64_t type, uint32_t mode, int32_t control_id);
// The Ext2 sub-operations of the object statements; false for other codes.
bool Aobject_ext2(int code, int x);
