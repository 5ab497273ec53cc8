/* The class interface over the record API for C++ programs: a class per
 * handle kind whose methods call the record API and throw VXException on
 * failure, and the value classes that carry values in and out. Programs
 * link libvxpp.a beside libvxlink.so; only C calls cross into libvxlink.
 * Compiled as C this header declares nothing. */
#ifndef VEXEL_VXPP_H
#define VEXEL_VXPP_H

#ifdef __cplusplus

#include <stdint.h>

#include "vexel/vxdbbtch.h"
#include "vexel/vxdbdate.h"
#include "vexel/vxdbdbas.h"
#include "vexel/vxdbexpr.h"
#include "vexel/vxdbfiel.h"
#include "vexel/vxdbindx.h"
#include "vexel/vxdbrecd.h"
#include "vexel/vxdbres.h"
#include "vexel/vxdbrset.h"
#include "vexel/vxdbsess.h"
#include "vexel/vxdbtabl.h"
#include "vexel/vxdbtalt.h"
#include "vexel/vxdbtdef.h"
#include "vexel/vxdbval.h"
#include "vexel/vxifil.h"

/* Scalar names of the interface (COUNT, UCOUNT, LONG, ULONG, VRLEN come
 * from vxifil.h). */
typedef int32_t NINT;
/* Plain char, whose signedness depends on the platform; bytes above 127 that are to be compared or
   shifted as numbers belong in UTEXT. */
typedef char TEXT;
typedef unsigned char UTEXT;
/* A flag is a 32-bit integer, not a C++ bool. Test it against zero: any non-zero value counts as
   true in a condition, while a comparison with 1 or with another flag can fail for two values that
   are both true. */
typedef int32_t VXBOOL;
typedef double VXFLOAT;
typedef int64_t VXOFFSET;
/* The same underlying type as VXOFFSET, so the compiler does not object when a row id is passed
   where a record position is wanted, for example to SeekRecord instead of FindRowid. */
typedef int64_t VXROWID;
typedef uint64_t VXUINT64;
typedef uint64_t ULONG8;
typedef LONG VXSIGNED;
typedef ULONG VXUNSIGNED;
typedef char *pTEXT;
/* Identical to pTEXT for overload resolution. It is a writable pointer, so a const text or a
   string literal does not convert to it. */
typedef char *VXJSON;
typedef const char *cpTEXT;
typedef void *pVOID;
typedef NINT VXOPS_MODE;
/* Mode and state are both NINT, so a SetOperation call with its two arguments swapped still
   compiles. */
typedef NINT VXOPS_STATE;
typedef VRLEN *pVRLEN;
typedef NINT *pNINT;
typedef DATOBJ *pDATOBJ;
typedef IFIL *pIFIL;

/* Declared ahead because VXBase names VXString in its signatures, and VXSession and VXDatabase
   name classes defined after them. An incomplete type is enough for a reference, a pointer or the
   return type of a declaration; inline bodies that used these types here would need the full
   definition first. */
class VXString;
class VXDatabase;
class VXTable;

/* A failure of the class layer: the record API's code, a message, the base
 * name of the source file that threw and its line. */
class VXException {
 public:
  /* Code alone. Explicit, so that an integer does not turn into an exception object by itself
     where one is expected. */
  explicit VXException(NINT ErrorCode);
  /* With two arguments the text is the message. The three-argument form below takes its text as
     the source file instead, so adding a line number to a call of this form changes what the text
     means. */
  VXException(NINT ErrorCode, cpTEXT ErrorMsg);
  VXException(NINT ErrorCode, cpTEXT SourceFile, NINT LineNbr);
  VXException(NINT ErrorCode, cpTEXT ErrorMsg, cpTEXT SourceFile, NINT LineNbr);
  VXException(const VXException &other);
  /* An exception can be copied, which throwing needs, but not overwritten: its code, texts and
     line are set once through a constructor. */
  VXException &operator=(const VXException &other) = delete;
  /* Virtual, as are the getters, so handlers should catch by reference; catching by value would
     cut a derived exception down to this class. */
  virtual ~VXException();
  virtual NINT GetErrorCode() const;
  virtual cpTEXT GetErrorMsg() const;
  virtual cpTEXT GetSourceFile() const;
  virtual NINT GetLineNbr() const;

 private:
  void Init(NINT code, cpTEXT msg, cpTEXT file, NINT line);
  NINT m_errcode;
  /* Message and file name live in arrays within the object, not in allocated blocks, so they
     travel with each copy while the exception propagates. Each holds at most 511 characters and a
     terminator. */
  TEXT m_errmsg[512];
  TEXT m_srcfile[512];
  NINT m_linenbr;
};

/* What every handle kind offers. The base never allocates or frees the
 * handle: the derived class that stores one says whether it owns it. */
class VXBase {
 public:
  VXBase();
  /* Virtual, so that deleting an object through a VXBase pointer runs the derived destructor. For
     classes that own their handle, such as VXSession or VXTable, that destructor is what releases
     it. */
  virtual ~VXBase();
  /* The virtual methods from here on fix the layout of the function table that every handle class
     inherits. Inserting or reordering one shifts the slots of all derived classes, so programs and
     the library must then be compiled again together. */
  virtual VXDBRET GetError();
  virtual void SetError(VXDBRET code);
  virtual void ClearError();
  virtual VXBOOL IsTransActive() const;
  virtual void Begin();
  virtual void Commit();
  virtual void Abort();
  /* The number returned identifies the save point; keep it, as RestoreSavePoint needs it to know
     how far to go back. */
  virtual NINT SetSavePoint();
  virtual void RestoreSavePoint(NINT SavePoint);
  virtual VXBOOL IsLockActive();
  virtual VXLOCK_MODE GetLockMode();
  /* Inherited by every handle class. VXRecord adds LockRecord, UnlockRecord and GetRecordLock
     under names of their own, which neither override nor hide these. */
  virtual void Lock(VXLOCK_MODE mode);
  virtual void Unlock();
  virtual VXHANDLE GetHandle() const;
  /* Replaces only the value kept in m_handle. The base frees nothing, so the handle that was there
     before is still to be released by whoever owns it. */
  virtual void SetHandle(VXHANDLE Handle);
  virtual NINT GetHandleId() const;
  virtual VXDATE_TYPE GetDefDateType() const;
  virtual VXTIME_TYPE GetDefTimeType() const;
  virtual void SetDefDateType(VXDATE_TYPE DateType);
  virtual void SetDefTimeType(VXTIME_TYPE TimeType);
  virtual void SetDefFloatFormat(const VXString &format);
  virtual VXString GetDefFloatFormat();
  virtual pVOID GetUserTag();
  virtual void SetUserTag(pVOID tagptr);
  virtual VXKEEP_MODE GetKeepLock();
  virtual void SetKeepLock(VXKEEP_MODE mode);
  /* Takes no argument: what it switches to follows from the object's own handle. */
  virtual void SwitchInstance();
  virtual NINT GetHandleType();
  virtual VXDB_TABLE_TYPE GetTableType();
  virtual LONG GetSystemConfig(NINT index);
  virtual VXBEGIN_MODE GetTransactionMode();
  virtual void SetTransactionMode(VXBEGIN_MODE mode);
  virtual VXOPS_MODE GetOperation();
  virtual void SetOperation(VXOPS_MODE mode, VXOPS_STATE state);
  virtual VXBOOL GetAutoCommit();
  virtual void SetAutoCommit(VXBOOL flag);

 protected:
  /* Protected so that the view classes can fill it in their inline constructors. Owners and views
     use the same field, so the object itself does not show whether the handle has to be freed;
     that is decided by the destructor of the derived class. */
  VXHANDLE m_handle;
};

/* The sample class: no handle, a marker set while it lives. HelloWorld
 * appends one line of its five values to the named file. */
class VXHelloWorld : public VXBase {
 public:
  VXHelloWorld();
  ~VXHelloWorld() override;
  virtual void HelloWorld(const VXString &HelloFileName, const VXString &HelloTextData,
                          NINT HelloNintData, ULONG HelloULongData, VXFLOAT HelloFloatData);
  /* Public, unlike the state of the other classes, so that code outside can read the marker. */
  VRLEN m_hiworld;
};

/* Text in a block of the record API's allocator, or null. Null and empty
 * are both empty (Length 0); Compare keeps them apart. */
class VXString {
 public:
  VXString();
  /* Not explicit, so a plain text can be passed wherever a const VXString reference is taken. Each
     such call builds a temporary and destroys it at the end of the statement. */
  VXString(cpTEXT text);
  /* The size comes from the caller, which makes this the form for a piece cut out of a larger
     buffer. */
  VXString(cpTEXT ptr, NINT size);
  VXString(const VXString &other);
  /* Explicit, so a number does not become text unnoticed in a call. A char argument reaches this
     constructor by integral promotion: VXString('A') receives the number 65 and not a
     one-character text; use StringOfChar for that. */
  explicit VXString(int value);
  explicit VXString(double value);
  /* A virtual destructor gives the object a hidden table pointer beside m_text, so a VXString
     cannot stand in for a char pointer in a variable argument list; pass c_str() there. */
  virtual ~VXString();

  VXString &operator=(const VXString &other);
  /* There is no assignment from numbers, and the numeric constructors are explicit, so a number is
     put into an existing string with Copy(int) or Copy(double). */
  VXString &operator=(cpTEXT text);
  void Copy(cpTEXT text);
  void Copy(const VXString &other);
  void Copy(int value);
  void Copy(double value);

  /* May return null, since a string without a block has no text at all; check before handing the
     result to C functions that need a text. When the VXString is a temporary, as with
     table.GetName().c_str(), the pointer must not be used after that statement. */
  cpTEXT c_str() const { return m_text; }
  NINT Length() const;
  /* The test to use for "no text": it is true for a null block and for a block of length 0 alike,
     whereas the comparison operators tell these two apart. */
  VXBOOL IsEmpty() const { return Length() == 0; }
  /* A writable pointer although the method is const, so a change made through it alters the text
     of a string declared const. */
  pTEXT LastChar() const;

  NINT Compare(const VXString &other) const;
  NINT CompareIC(const VXString &other) const;
  /* The six operators all rest on the sign of Compare, so they agree with one another. As members
     they convert only their right operand, which may therefore be a plain text. */
  bool operator<(const VXString &o) const { return Compare(o) < 0; }
  bool operator<=(const VXString &o) const { return Compare(o) <= 0; }
  bool operator>(const VXString &o) const { return Compare(o) > 0; }
  bool operator>=(const VXString &o) const { return Compare(o) >= 0; }
  bool operator==(const VXString &o) const { return Compare(o) == 0; }
  bool operator!=(const VXString &o) const { return Compare(o) != 0; }

  /* Returns a reference so that single characters can be replaced in place. It is not const and so
     cannot be called on a const VXString; read such a string through c_str(). */
  TEXT &operator[](NINT index);
  LONG ToInt() const;
  VXFLOAT ToDouble() const;
  NINT Pos(const VXString &sub) const;
  VXBOOL IsDelimiter(const VXString &chars, NINT index) const;
  VXBOOL IsPathDelimiter(NINT index) const;
  NINT LastDelimiter(const VXString &chars) const;

  void Empty();
  void Free();
  void Alloc(NINT len);
  void SetLength(NINT n);
  /* Count first, then character, the reverse of StringOfChar. A char and an int convert to each
     other silently, so swapped arguments compile. */
  void PadLeft(NINT n, TEXT ch);
  void PadRight(NINT n, TEXT ch);
  void Delete(NINT index, NINT count);
  /* The text comes first and the index second, whereas Delete begins with the index. */
  void Insert(const VXString &sub, NINT index);
  /* Case changes, padding, trimming, Delete and Insert return nothing and work on this string
     itself; take a copy first when the old text is still needed. */
  void LowerCase();
  void UpperCase();
  void TrimLeft();
  void TrimRight();
  void Trim();
  VXString &operator+=(const VXString &other);

  /* Left, Right and SubString are const and return a new string, so the result has to be assigned;
     calling them for their effect on this string does nothing. */
  VXString Left(NINT count) const;
  VXString Right(NINT count) const;
  VXString SubString(NINT index, NINT count) const;
  /* Character first, then count. StringOfChar('-', 3) asks for three dashes; with the arguments
     swapped it still compiles, but asks for 45 characters of code 3, because '-' is 45 in ASCII. */
  static VXString StringOfChar(TEXT ch, NINT count);
  static VXString IntToHex(NINT value, NINT digits);

 private:
  /* The one pointer to the text block. Copying an object has to go through the class's own copy
     constructor or assignment: a byte-wise copy would leave two objects with the same block. */
  pTEXT m_text;
};

/* At least one operand must be a VXString, since the language has no operator + for two plain
   texts. A single character does not fit either, because char neither converts to a text pointer
   nor passes the explicit number constructors. */
VXString operator+(const VXString &left, const VXString &right);
VXString operator+(const VXString &left, cpTEXT right);
VXString operator+(cpTEXT left, const VXString &right);

/* A VXString it owns that holds JSON text. */
class VXJsonString {
 public:
  VXJsonString();
  /* Converts implicitly, so SetFieldAsJSON by field number accepts a const text through a
     temporary. There is no constructor from VXString: default-construct and assign, or pass its
     c_str(). */
  VXJsonString(cpTEXT text);
  VXJsonString(cpTEXT ptr, NINT size);
  VXJsonString(const VXJsonString &other);
  virtual ~VXJsonString();
  VXJsonString &operator=(cpTEXT text);
  VXJsonString &operator=(const VXString &value);
  VXJsonString &operator=(const VXJsonString &other);
  cpTEXT c_str() const;
  /* Hands out the inner string, which stays owned by this object: do not delete it, and do not use
     it after the object is gone. It is not const, so the JSON text of a const object can be
     changed through it. */
  VXString *ToVXString() const { return m_jsonstring; }

 private:
  /* A pointer, so the copy constructor and assignments are written out; the implicit ones would
     leave two objects owning one VXString. */
  VXString *m_jsonstring;
};

class VXDate {
 public:
  VXDate();
  VXDate(COUNT year, COUNT month, COUNT day);
  /* Implicit, so a packed VXDATE can be given wherever a VXDate is expected, for example to
     SetFieldAsDate of a record. */
  VXDate(VXDATE date);
  VXDate(const VXDate &other);
  virtual ~VXDate();
  VXDate &operator=(const VXDate &other);
  VXDate &operator=(VXDATE date);
  VXDATE GetDate() const { return m_date; }
  /* Stores the packed number as given, without checking that it is a calendar date. */
  void SetDate(VXDATE date) { m_date = date; }
  void SetDate(const VXDate &date) { m_date = date.m_date; }
  /* Compares the packed numbers directly, without unpacking. This is calendar order only because a
     later date packs to a larger number; a change of the packed form has to keep that property. */
  bool operator<(const VXDate &o) const { return m_date < o.m_date; }
  bool operator<=(const VXDate &o) const { return m_date <= o.m_date; }
  bool operator>(const VXDate &o) const { return m_date > o.m_date; }
  bool operator>=(const VXDate &o) const { return m_date >= o.m_date; }
  bool operator==(const VXDate &o) const { return m_date == o.m_date; }
  bool operator!=(const VXDate &o) const { return m_date != o.m_date; }
  void Pack(COUNT year, COUNT month, COUNT day);
  /* Returns its parts through NINT references, which bind only to variables of exactly that type;
     variables of another integer type do not compile here, although Pack converts them when they
     are passed. */
  void Unpack(NINT &year, NINT &month, NINT &day) const;
  NINT Year() const;
  NINT Month() const;
  NINT Day() const;
  NINT DayOfWeek() const;
  VXBOOL IsLeapYear() const;
  VXString DateToString(VXDATE_TYPE type) const;
  void StringToDate(const VXString &text, VXDATE_TYPE type);
  /* Static: it makes a new object and leaves an existing one as it was, so write d =
     VXDate::CurrentDate(). */
  static VXDate CurrentDate();

 private:
  VXDATE m_date;
};

class VXTime {
 public:
  VXTime();
  VXTime(COUNT hour, COUNT minute, COUNT second);
  VXTime(VXTIME time);
  VXTime(const VXTime &other);
  virtual ~VXTime();
  VXTime &operator=(const VXTime &other);
  VXTime &operator=(VXTIME time);
  VXTIME GetTime() const { return m_time; }
  /* Stores the packed time unchecked, as VXDate does with its date. */
  void SetTime(VXTIME time) { m_time = time; }
  void SetTime(const VXTime &time) { m_time = time.m_time; }
  /* As in VXDate, the order is that of the packed number, so times compare correctly as long as a
     later time packs to a larger one. */
  bool operator<(const VXTime &o) const { return m_time < o.m_time; }
  bool operator<=(const VXTime &o) const { return m_time <= o.m_time; }
  bool operator>(const VXTime &o) const { return m_time > o.m_time; }
  bool operator>=(const VXTime &o) const { return m_time >= o.m_time; }
  bool operator==(const VXTime &o) const { return m_time == o.m_time; }
  bool operator!=(const VXTime &o) const { return m_time != o.m_time; }
  void Pack(COUNT hour, COUNT minute, COUNT second);
  void Unpack(NINT &hour, NINT &minute, NINT &second) const;
  NINT Hour() const;
  NINT Minute() const;
  NINT Second() const;
  VXString TimeToString(VXTIME_TYPE type) const;
  void StringToTime(const VXString &text, VXTIME_TYPE type);
  static VXTime CurrentTime();

 private:
  VXTIME m_time;
};

class VXDateTime {
 public:
  VXDateTime();
  VXDateTime(COUNT year, COUNT month, COUNT day, COUNT hour, COUNT minute, COUNT second);
  /* Combines the two packed values; the next constructor does the same for the class forms. A raw
     VXDATE with a VXTime object also works, since the raw one converts to its class. */
  VXDateTime(VXDATE date, VXTIME time);
  VXDateTime(const VXDate &date, const VXTime &time);
  VXDateTime(VXDATETIME datetime);
  VXDateTime(const VXDateTime &other);
  virtual ~VXDateTime();
  VXDateTime &operator=(const VXDateTime &other);
  VXDateTime &operator=(VXDATETIME datetime);
  VXDATETIME GetDateTime() const { return m_datetime; }
  /* Overwrites date and time together; to change just one of them, rebuild the value from GetDate
     or GetTime and the new part through SetDateTime(date, time). */
  void SetDateTime(VXDATETIME datetime) { m_datetime = datetime; }
  void SetDateTime(const VXDateTime &other) { m_datetime = other.m_datetime; }
  void SetDateTime(VXDATE date, VXTIME time);
  void SetDateTime(const VXDate &date, const VXTime &time);
  /* Date and time are compared as one stored value, so two objects of the same day are equal only
     when their times are equal too. For a comparison by day use GetDate() on both sides. */
  bool operator<(const VXDateTime &o) const { return m_datetime < o.m_datetime; }
  bool operator<=(const VXDateTime &o) const { return m_datetime <= o.m_datetime; }
  bool operator>(const VXDateTime &o) const { return m_datetime > o.m_datetime; }
  bool operator>=(const VXDateTime &o) const { return m_datetime >= o.m_datetime; }
  bool operator==(const VXDateTime &o) const { return m_datetime == o.m_datetime; }
  bool operator!=(const VXDateTime &o) const { return m_datetime != o.m_datetime; }
  void Pack(COUNT year, COUNT month, COUNT day, COUNT hour, COUNT minute, COUNT second);
  void Unpack(NINT &year, NINT &month, NINT &day, NINT &hour, NINT &minute, NINT &second) const;
  NINT Year() const;
  NINT Month() const;
  NINT Day() const;
  NINT Hour() const;
  NINT Minute() const;
  NINT Second() const;
  /* Returns a separate VXDate; changing it has no effect on this object. */
  VXDate GetDate() const;
  VXTime GetTime() const;
  NINT DayOfWeek() const;
  VXBOOL IsLeapYear() const;
  VXString DateTimeToString(VXDATE_TYPE datetype, VXTIME_TYPE timetype) const;
  void StringToDateTime(const VXString &text, VXDATE_TYPE datetype, VXTIME_TYPE timetype);
  static VXDateTime CurrentDateTime();
  /* Despite the name the result is a VXDateTime, not a VXDate as from VXDate::CurrentDate. */
  static VXDateTime CurrentDate();

 private:
  VXDATETIME m_datetime;
};

class VXMoney {
 public:
  VXMoney();
  VXMoney(VXFLOAT value);
  /* The argument's type decides how it is read: a VXMONEY is already in the stored form, a VXFLOAT
     is an amount still to be converted. */
  VXMoney(VXMONEY value);
  VXMoney(const VXString &value);
  VXMoney(const VXMoney &other);
  virtual ~VXMoney();
  VXMoney &operator=(VXFLOAT value);
  VXMoney &operator=(VXMONEY value);
  VXMoney &operator=(const VXString &value);
  VXMoney &operator=(const VXMoney &other);
  /* A name of its own for int values keeps them out of the SetMoney overloads, where an int would
     have to be matched to a float or to the stored VXMONEY form. */
  void SetInt(int value);
  void SetMoney(VXFLOAT value);
  /* Takes the value as it stands, without conversion or range check. */
  void SetMoney(VXMONEY value) { m_money = value; }
  void SetMoney(const VXString &value);
  void SetMoney(const VXMoney &value) { m_money = value.m_money; }
  LONG AsLong() const;
  int AsInt() const;
  VXFLOAT AsFloat() const;
  VXMONEY AsMoney() const { return m_money; }
  VXString AsString() const;
  void StringToMoney(const VXString &text);
  VXMoney &operator+=(const VXMoney &o);
  VXMoney &operator-=(const VXMoney &o);
  VXMoney &operator*=(const VXMoney &o);
  VXMoney &operator/=(const VXMoney &o);
  /* The right operand must be or convert to a VXMoney. VXCurrency, VXBigint and VXNumber do not,
     so a mixed comparison is written with the wider type on the left, as in currency > money. */
  bool operator<(const VXMoney &o) const;
  bool operator<=(const VXMoney &o) const;
  bool operator>(const VXMoney &o) const;
  bool operator>=(const VXMoney &o) const;
  bool operator==(const VXMoney &o) const;
  bool operator!=(const VXMoney &o) const;

 private:
  VXMONEY m_money;
};
/* Free functions, so either operand may be converted: 2.5 * m works as well as m * 2.5. Mixed with
   VXCurrency the result is a VXCurrency, because that class has a constructor from VXMoney and
   there is none in the other direction. */
VXMoney operator+(const VXMoney &l, const VXMoney &r);
VXMoney operator-(const VXMoney &l, const VXMoney &r);
VXMoney operator*(const VXMoney &l, const VXMoney &r);
VXMoney operator/(const VXMoney &l, const VXMoney &r);
VXMoney abs(const VXMoney &value);

/* Needed here because VXCurrency and VXNumber take and return VXBigint before it is defined. */
class VXBigint;

class VXCurrency {
 public:
  VXCurrency();
  VXCurrency(LONG value);
  VXCurrency(VXFLOAT value);
  VXCurrency(VXCURRENCY value);
  VXCurrency(const VXMoney &value);
  VXCurrency(const VXString &value);
  /* Together with the constructor from VXMoney this settles mixed arithmetic: money or big
     integers combined with a currency convert to VXCurrency. */
  VXCurrency(const VXBigint &value);
  VXCurrency(const VXCurrency &other);
  virtual ~VXCurrency();
  VXCurrency &operator=(const VXCurrency &other);
  VXCurrency &operator=(LONG value);
  VXCurrency &operator=(VXFLOAT value);
  VXCurrency &operator=(VXCURRENCY value);
  VXCurrency &operator=(const VXMoney &value);
  VXCurrency &operator=(const VXString &value);
  VXCurrency &operator=(const VXBigint &value);
  void SetCurrency(LONG value);
  void SetCurrency(VXFLOAT value);
  /* Stores the raw currency value unchanged. The LONG and VXFLOAT overloads take amounts instead,
     so the static type of the argument matters: the same integer can mean different amounts. */
  void SetCurrency(VXCURRENCY value) { m_currency = value; }
  void SetCurrency(const VXMoney &value);
  void SetCurrency(const VXString &value);
  void SetCurrency(const VXBigint &value);
  void SetCurrency(const VXCurrency &value) { m_currency = value.m_currency; }
  VXBOOL IsZero() const { return m_currency == 0; }
  void Zero() { m_currency = 0; }
  /* Const: the rounded value is the result and this object keeps its digits, so c.Round(2) alone
     has no effect. */
  VXCurrency Round(NINT scale) const;
  LONG AsLong() const;
  VXFLOAT AsFloat() const;
  VXMoney AsMoney() const;
  VXBigint AsBigint() const;
  VXString AsString() const;
  VXCURRENCY AsCurrency() const { return m_currency; }
  VXCurrency &operator+=(const VXCurrency &o);
  VXCurrency &operator-=(const VXCurrency &o);
  VXCurrency &operator*=(const VXCurrency &o);
  VXCurrency &operator/=(const VXCurrency &o);
  bool operator<(const VXCurrency &o) const;
  bool operator<=(const VXCurrency &o) const;
  bool operator>(const VXCurrency &o) const;
  bool operator>=(const VXCurrency &o) const;
  bool operator==(const VXCurrency &o) const;
  bool operator!=(const VXCurrency &o) const;

 private:
  VXCURRENCY m_currency;
};
/* Both operands may convert. A VXNumber among them makes the result a VXNumber, since VXNumber has
   a constructor from VXCurrency and VXCurrency has none from VXNumber. */
VXCurrency operator+(const VXCurrency &l, const VXCurrency &r);
VXCurrency operator-(const VXCurrency &l, const VXCurrency &r);
VXCurrency operator*(const VXCurrency &l, const VXCurrency &r);
VXCurrency operator/(const VXCurrency &l, const VXCurrency &r);
VXCurrency abs(const VXCurrency &value);

/* Holds its VXNUMBER in a block of the record API's allocator. */
class VXNumber {
 public:
  VXNumber();
  VXNumber(LONG value);
  VXNumber(VXFLOAT value);
  /* Takes a pointer to the record API's number. The object keeps its value in a block of its own,
     which the destructor deals with. */
  VXNumber(const VXNUMBER *value);
  VXNumber(const VXMoney &value);
  VXNumber(const VXString &value);
  VXNumber(const VXBigint &value);
  VXNumber(const VXCurrency &value);
  VXNumber(const VXNumber &other);
  virtual ~VXNumber();
  VXNumber &operator=(const VXNumber &other);
  VXNumber &operator=(LONG value);
  VXNumber &operator=(VXFLOAT value);
  VXNumber &operator=(const VXNUMBER *value);
  VXNumber &operator=(const VXMoney &value);
  VXNumber &operator=(const VXString &value);
  VXNumber &operator=(const VXBigint &value);
  VXNumber &operator=(const VXCurrency &value);
  void SetNumber(LONG value);
  void SetNumber(VXFLOAT value);
  void SetNumber(const VXNUMBER *value);
  void SetNumber(const VXMoney &value);
  void SetNumber(const VXString &value);
  void SetNumber(const VXBigint &value);
  void SetNumber(const VXCurrency &value);
  void SetNumber(const VXNumber &value);
  VXBOOL IsZero() const;
  void Zero();
  /* Returns the rounded number and leaves this one unrounded. */
  VXNumber Round(NINT scale) const;
  NINT IntegralDigits() const;
  NINT DecimalDigits() const;
  LONG AsLong() const;
  VXFLOAT AsFloat() const;
  VXMoney AsMoney() const;
  VXBigint AsBigint() const;
  VXCurrency AsCurrency() const;
  VXString AsString() const;
  /* The object's own block, writable even through a const object. It belongs to the object: the
     caller must not free it, and must not use it after the object is destroyed. */
  pVXNUMBER AsNumber() const { return m_number; }
  VXNumber &operator+=(const VXNumber &o);
  VXNumber &operator-=(const VXNumber &o);
  VXNumber &operator*=(const VXNumber &o);
  VXNumber &operator/=(const VXNumber &o);
  bool operator<(const VXNumber &o) const;
  bool operator<=(const VXNumber &o) const;
  bool operator>(const VXNumber &o) const;
  bool operator>=(const VXNumber &o) const;
  bool operator==(const VXNumber &o) const;
  bool operator!=(const VXNumber &o) const;
  /* These four are in-place forms: the result goes into left, the only operand that is not const.
     To keep the old value use the free operators below, which return a new number. */
  static void add(VXNumber &left, const VXNumber &right);
  static void sub(VXNumber &left, const VXNumber &right);
  static void mul(VXNumber &left, const VXNumber &right);
  static void div(VXNumber &left, const VXNumber &right);

 private:
  /* Each object needs a block of its own, hence the written copy constructor and assignment;
     copying the pointer alone would make changes to one number show in the other. */
  pVXNUMBER m_number;
};
/* The widest of the numeric classes: VXMoney, VXCurrency, VXBigint and VXString all convert to
   VXNumber implicitly, so an expression with one VXNumber operand is worked out in VXNumber. */
VXNumber operator+(const VXNumber &l, const VXNumber &r);
VXNumber operator-(const VXNumber &l, const VXNumber &r);
VXNumber operator*(const VXNumber &l, const VXNumber &r);
VXNumber operator/(const VXNumber &l, const VXNumber &r);
VXNumber abs(const VXNumber &value);

/* Plain 64-bit integer; sums, differences and products wrap in two's
 * complement. */
class VXBigint {
 public:
  VXBigint();
  VXBigint(LONG value);
  VXBigint(VXFLOAT value);
  VXBigint(VXBIGINT value);
  VXBigint(VXUBIGINT value);
  VXBigint(const VXMoney &value);
  VXBigint(const VXString &value);
  VXBigint(const VXBigint &other);
  virtual ~VXBigint();
  VXBigint &operator=(const VXBigint &other);
  VXBigint &operator=(LONG value);
  VXBigint &operator=(VXFLOAT value);
  VXBigint &operator=(VXBIGINT value);
  VXBigint &operator=(VXUBIGINT value);
  VXBigint &operator=(const VXMoney &value);
  VXBigint &operator=(const VXString &value);
  void SetBigint(LONG value);
  void SetBigint(VXFLOAT value);
  void SetBigint(VXBIGINT value) { m_bigint = value; }
  /* Keeps the 64 bits, not the value: 18446744073709551615 is stored as -1. AsUnsignedBigint casts
     back and returns the original number. */
  void SetBigint(VXUBIGINT value) { m_bigint = (VXBIGINT)value; }
  void SetBigint(const VXMoney &value);
  void SetBigint(const VXString &value);
  void SetBigint(const VXBigint &value) { m_bigint = value.m_bigint; }
  LONG AsLong() const;
  VXFLOAT AsFloat() const;
  VXMoney AsMoney() const;
  VXString AsString() const;
  VXBIGINT AsBigint() const { return m_bigint; }
  /* The reverse cast of the unsigned setter, so a stored -1 reads as 18446744073709551615. Use it
     only for values known to be unsigned, as the object does not remember which kind it was given. */
  VXUBIGINT AsUnsignedBigint() const { return (VXUBIGINT)m_bigint; }
  VXBOOL IsZero() const { return m_bigint == 0; }
  void Zero() { m_bigint = 0; }
  VXBigint &operator+=(const VXBigint &o);
  VXBigint &operator-=(const VXBigint &o);
  VXBigint &operator*=(const VXBigint &o);
  VXBigint &operator/=(const VXBigint &o);
  /* Signed comparison, also for values set as unsigned: 9223372036854775808 is stored as the
     smallest negative number and therefore compares below 1. */
  bool operator<(const VXBigint &o) const { return m_bigint < o.m_bigint; }
  bool operator<=(const VXBigint &o) const { return m_bigint <= o.m_bigint; }
  bool operator>(const VXBigint &o) const { return m_bigint > o.m_bigint; }
  bool operator>=(const VXBigint &o) const { return m_bigint >= o.m_bigint; }
  bool operator==(const VXBigint &o) const { return m_bigint == o.m_bigint; }
  bool operator!=(const VXBigint &o) const { return m_bigint != o.m_bigint; }

 private:
  VXBIGINT m_bigint;
};
/* A VXBigint combined with a VXMoney gives a VXBigint, because VXMoney converts to it and not the
   reverse. An integer has no room for a fraction, so convert the integer to VXCurrency or VXNumber
   first when the fraction matters. */
VXBigint operator+(const VXBigint &l, const VXBigint &r);
VXBigint operator-(const VXBigint &l, const VXBigint &r);
VXBigint operator*(const VXBigint &l, const VXBigint &r);
VXBigint operator/(const VXBigint &l, const VXBigint &r);
VXBigint abs(const VXBigint &value);

/* Owns one VXBLOB of the record API. */
class VXBlob {
 public:
  VXBlob();
  VXBlob(const void *data, VRLEN size);
  /* Implicit, so a VXString can also be assigned to a blob: it becomes a temporary VXBlob that the
     copying assignment then takes over. */
  VXBlob(const VXString &text);
  VXBlob(const VXBLOB *blob);
  VXBlob(const VXBlob &other);
  virtual ~VXBlob();
  VXBlob &operator=(const VXBLOB *blob);
  VXBlob &operator=(const VXBlob &other);
  void SetBlob(const void *data, VRLEN size);
  void SetBlob(const VXBLOB *blob);
  void SetBlob(const VXBlob &other);
  void SetBlob(const VXString &text);
  /* Fills a VXBLOB the caller provides, whereas the overload below hands out a plain block and its
     size. */
  void GetBlob(pVXBLOB target) const;
  /* data: a block of the record API's allocator or null; it is freed and
   * replaced by a new block (the caller's, free with _vxdb_free). */
  void GetBlob(pVOID *data, VRLEN *size) const;
  /* The blob stays owned by this object; it must not be freed by the caller or used after the
     object ends. */
  pVXBLOB Get() const { return m_blob; }
  VRLEN GetSize() const;
  /* Size comes before offset; both are VRLEN, so a swapped pair compiles and addresses a different
     part of the blob. */
  void UpdateBlob(const void *data, VRLEN size, VRLEN offset);
  void Resize(VRLEN size);
  void AsString(VXString &str) const;
  bool operator<(const VXBlob &o) const;
  bool operator<=(const VXBlob &o) const;
  bool operator>(const VXBlob &o) const;
  bool operator>=(const VXBlob &o) const;
  bool operator==(const VXBlob &o) const;
  bool operator!=(const VXBlob &o) const;

 private:
  pVXBLOB m_blob;
};

/* Views on the definition handles a table owns: copied freely, never freed. */
class VXField : public VXBase {
 public:
  VXField() {}
  /* Explicit, so a bare handle is not taken for a field by accident; other handle kinds have the
     same C type and would otherwise convert as well. */
  explicit VXField(VXHANDLE handle) { m_handle = handle; }
  /* Starts from a fresh VXBase and takes over only the handle. Both views then name the same
     definition, so a SetName through one is seen through the other. A view does not keep its table
     alive and must not be used after the table's handle is freed. */
  VXField(const VXField &other) : VXBase() { m_handle = other.m_handle; }
  VXField &operator=(const VXField &other) {
    m_handle = other.m_handle;
    return *this;
  }
  virtual VXString GetName() const;
  virtual VXDBTYPE GetType() const;
  virtual VRLEN GetLength() const;
  virtual void SetName(const VXString &FieldName);
  virtual void SetType(VXDBTYPE FieldType, VRLEN Length);
  virtual void SetLength(VRLEN FieldLength);
  virtual NINT GetNumber();
  virtual VXBOOL GetNullFlag() const;
  virtual NINT GetPrecision() const;
  virtual NINT GetScale() const;
  virtual void SetNullFlag(VXBOOL flag);
  virtual void SetPrecision(NINT precision);
  virtual void SetScale(NINT scale);
  virtual VXBOOL IsNumeric() const;
  virtual void SetFieldDefaultValue(const VXString &value);
  virtual void SetFieldDefaultValue(pTEXT value, VRLEN length);
  /* Chosen by the type of the variable passed: a pTEXT receives a pointer, a VXString receives the
     text. In both cases the return value is the length. */
  virtual VRLEN GetFieldDefaultValue(pTEXT &value);
  virtual VRLEN GetFieldDefaultValue(VXString &value);
  virtual void ClearFieldDefaultValue();
  virtual void SetFieldDefaultDateTimeType(VXDATE_TYPE dateType, VXTIME_TYPE timeType);
  virtual VXBOOL IsFieldDefaultValueSet();
  virtual VXDATE_TYPE GetFieldDefaultDateType();
  virtual VXTIME_TYPE GetFieldDefaultTimeType();
  virtual ULONG GetStatus() const;
  /* Also the overload that a string literal takes, since a const text converts to VXString but not
     to the writable pTEXT of the next one. */
  virtual void SetFieldStringEncoding(const VXString &encoding);
  virtual void SetFieldStringEncoding(pTEXT encoding);
  virtual VXString GetFieldStringEncoding() const;
  /* Differs from the previous getter only by const. On an ordinary VXField this one is chosen and
     gives a pTEXT; the VXString result is obtained only through a const object or reference. */
  virtual pTEXT GetFieldStringEncoding();
  virtual void SetBinaryFlag(VXDB_BINARY_FLAG binary_flag);
  virtual VXDB_BINARY_FLAG GetBinaryFlag() const;
};

/* VXIndex returns segments by value before VXSegment is defined; a declaration may name an
   incomplete return type. */
class VXSegment;

class VXIndex : public VXBase {
 public:
  VXIndex() {}
  explicit VXIndex(VXHANDLE handle) { m_handle = handle; }
  /* Copies the view, not the index: both objects change the same definition. */
  VXIndex(const VXIndex &other) : VXBase() { m_handle = other.m_handle; }
  VXIndex &operator=(const VXIndex &other) {
    m_handle = other.m_handle;
    return *this;
  }
  virtual NINT GetKeyLength() const;
  virtual VXDBKEY GetKeyType() const;
  virtual NINT GetEmptyChar() const;
  virtual VXBOOL GetDuplicateFlag() const;
  virtual VXBOOL GetNullFlag() const;
  virtual VXBOOL GetTemporaryFlag() const;
  virtual void SetEmptyChar(NINT EmptyChar);
  virtual void SetDuplicateFlag(VXBOOL flag);
  virtual void SetNullFlag(VXBOOL flag);
  virtual void SetTemporaryFlag(VXBOOL TempFlag);
  virtual NINT GetSegmentCount() const;
  virtual VXSegment AddSegment(const VXField &pField, VXSEG_MODE SegMode);
  /* A segment given by position and length instead of by field. With three arguments it cannot be
     confused with the field form, which has two. */
  virtual VXSegment AddSegment(NINT offset, NINT length, VXSEG_MODE SegMode);
  /* BeforeSegment is the place, counted in the index's segments, in front of which the new one
     goes; AddSegment is the form without a place. */
  virtual VXSegment InsertSegment(NINT BeforeSegment, const VXField &Field, VXSEG_MODE SegMode);
  virtual VXSegment InsertSegment(NINT BeforeSegment, NINT offset, NINT length, VXSEG_MODE SegMode);
  virtual void DelSegment(NINT SegmentNumber);
  virtual VXSegment GetSegment(NINT SegmentNumber);
  virtual NINT GetNumber();
  virtual VXString GetName();
  virtual ULONG GetUID();
  virtual void SetName(const VXString &IndexName);
  virtual void SetKeyType(VXDBKEY KeyType);
  /* Takes pointers where the other setters take references, so a plain text does not convert here:
     pass the addresses of VXString objects. */
  virtual void SetFilename(const VXString *path, const VXString *filename);
  virtual VXString GetFilename();
  virtual NINT GetIdxno();
  virtual ULONG GetStatus() const;
  virtual void MoveSegment(NINT segmentNumber, NINT newIndex);
  /* The key is a writable char pointer; a string literal has to be put into a char array first. */
  virtual VXSegment AddJSONSegment(const VXField &pField, pTEXT key, VXDBTYPE Type, VRLEN Length);
};

class VXSegment : public VXBase {
 public:
  VXSegment() {}
  explicit VXSegment(VXHANDLE handle) { m_handle = handle; }
  VXSegment(const VXSegment &other) : VXBase() { m_handle = other.m_handle; }
  VXSegment &operator=(const VXSegment &other) {
    m_handle = other.m_handle;
    return *this;
  }
  virtual VXField GetField() const;
  virtual VXString GetFieldName() const;
  virtual VXField GetPartialField() const;
  virtual VXString GetPartialFieldName() const;
  virtual VXSEG_MODE GetMode() const;
  virtual void SetMode(VXSEG_MODE SegMode);
  virtual NINT GetNumber();
  virtual ULONG GetStatus() const;
  virtual void MoveSegment(NINT newIndex);
  virtual void SetField(const VXField &field);
  /* The field is a non-const reference, so the temporary returned by a table's GetField cannot be
     passed directly: store it in a named VXField first. */
  virtual void SetJSONField(VXField &field, pTEXT key, VXDBTYPE type, VRLEN size);
};

/* A view on a full-text index definition of a table. */
class VXFullTextIndex : public VXBase {
 public:
  VXFullTextIndex() {}
  explicit VXFullTextIndex(VXHANDLE handle) { m_handle = handle; }
  VXFullTextIndex(const VXFullTextIndex &other) : VXBase() { m_handle = other.m_handle; }
  /* Virtual, unlike the assignments of the other view classes; it too copies nothing but the
     handle. */
  virtual VXFullTextIndex &operator=(const VXFullTextIndex &other) {
    m_handle = other.m_handle;
    return *this;
  }
  virtual void AddField(const VXField &pField, ULONG mode);
  virtual NINT GetFieldCount() const;
  virtual VXField GetField(NINT FieldNumber);
  virtual ULONG GetFieldMode(NINT FieldNumber);
  virtual ULONG GetStatus() const;
  /* Carries a text and a number side by side for all options. The text is a non-const reference,
     so a named VXString is required even for an option that is given by lvalue. */
  virtual void SetOption(UCOUNT option, VXString &pvalue, ULONG lvalue);
  virtual NINT GetNumber();
  virtual VXString GetName();
};

/* Owns a session handle: allocated by the constructor, freed (logging off
 * first) by the destructor. */
class VXSession : public VXBase {
 public:
  /* Local objects are destroyed in reverse order of declaration. Declaring the session first, then
     databases, tables and records, therefore releases the dependent handles before the session
     logs off. */
  explicit VXSession(VXSESSION_TYPE SessionType);
  ~VXSession() override;
  /* Not copyable, because two objects with one handle would both free it. Pass sessions by
     reference or pointer. */
  VXSession(const VXSession &) = delete;
  VXSession &operator=(const VXSession &) = delete;
  /* The static functions need no session object. This one and StartDatabaseEngine report through
     their return code, which the caller has to check, unlike the methods that throw. */
  static VXDBRET SetConfigurationFile(pTEXT cfgfil);
  static VXDBRET StartDatabaseEngine();
  static void StopDatabaseEngine();
  virtual void Logon(const VXString &dbEngine, const VXString &user, const VXString &password);
  virtual void Logout();
  virtual void Create(const VXString &dbEngine, const VXString &user, const VXString &password);
  virtual VXString GetServerName() const;
  virtual VXString GetUserLogonName() const;
  virtual VXString GetPassword() const;
  virtual NINT GetParam(VXSESSION_PARAM ParamType) const;
  virtual void SetParam(VXSESSION_PARAM ParamType, NINT value);
  virtual VXBOOL IsActive() const;
  virtual void ResetFailOverState() const;
  virtual VXBOOL GetFailOverState() const;
  virtual void SetClientLibraryOption(NINT Option, cpTEXT Value);
  virtual void SetCommProtocolOption(NINT Option, cpTEXT Value);
  virtual VXBOOL IsPrimaryServer() const;
  virtual VXString GetPath();
  /* Takes its argument by value, so the session works on its own copy of the text. */
  virtual void SetPath(VXString Path);
  /* The session dictionary's databases: false when there is no (further)
   * entry or no such database. */
  virtual VXBOOL FirstDatabase(VXString &Name, VXString &Path);
  /* Carries on from where FirstDatabase or the previous call stood. Both strings are outputs, and
     their content is meaningful only when the result is true. */
  virtual VXBOOL NextDatabase(VXString &Name, VXString &Path);
  virtual VXBOOL FindDatabase(const VXString &Name, VXString &Path);
  virtual VXBOOL FindDatabase(const VXString &Name, VXString &Path, ULONG &uid);
  /* The place of the uid tells its direction: first it is the search key, and name and path are
     filled in; as the last argument of the overload above it is an output. */
  virtual VXBOOL FindDatabase(ULONG uid, VXString &Name, VXString &Path);
  virtual void DisconnectAll();
  virtual void CreateDatabase(const VXString &Name, const VXString &Path);
  virtual void AddDatabase(const VXString &Name, const VXString &Path);
  virtual void DeleteDatabase(const VXString &Name);
  virtual void DropDatabase(const VXString &Name);
  virtual void GetDatabaseUID(const VXString &Name, ULONG &uid);
  /* The connected databases: the VXDatabase object registered with each
   * handle, null at the end or for a handle no VXDatabase wraps. */
  virtual VXDatabase *GetFirstActive(VRLEN &ScanRec);
  /* The form without a position, for one simple walk per session. The pointer returned is the
     program's own VXDatabase object, not a new one, so it must not be deleted on account of the
     walk. */
  virtual VXDatabase *GetFirstActive();
  virtual VXDatabase *GetNextActive(VRLEN &ScanRec);
  virtual VXDatabase *GetNextActive();
  virtual VXDatabase *FindActive(const VXString &Name);
  /* An integer argument, 0 included, selects this overload, because a standard conversion is
     preferred to building a VXString. */
  virtual VXDatabase *FindActive(ULONG uid);
  virtual void SetLogonOnly(VXBOOL flag);
  virtual VXBOOL GetLogonOnly();
  virtual NINT GetDatabaseCount();
  virtual void SetSessionType(VXSESSION_TYPE SessionType);
  virtual VXSESSION_TYPE GetSessionType();
  virtual void SetCurrentNodeName(const VXString &NodeName);
  virtual void SetPathPrefix(const VXString &path);
  virtual void ClearPathPrefix();
  virtual VXString GetPathPrefix();
  virtual VXBOOL IsSQLServer() const;
  virtual void SetExclusive(VXBOOL flag);
  virtual VXBOOL IsExclusive() const;
  /* A single integer argument is the transaction flag; the overloads by identifier and by
     VXSession differ in number or type of arguments, and the explicit session constructor keeps an
     integer from becoming a session. */
  virtual void Attach(VXBOOL isTransactionActive);
  virtual void Attach(const VXString &vexelid, VXBOOL isTransactionActive);
  virtual void Attach(const VXSession &Session);
  virtual void Detach();
  virtual VXATTACH_MODE GetAttachMode() const;
  virtual void BeginImpersonation(NINT taskId);
  virtual void EndImpersonation();
  virtual VXDateTime ServerDateTime();
  virtual void SetLogPath(const VXString &path);
  virtual void SetStatusLogPath(const VXString &path);
  virtual void SetTempPath(const VXString &path);

 private:
  /* The position of walks over the active databases that are called without a ScanRec. There is
     one per session object, so a walk nested in another should use the overloads with a position
     held by the caller. */
  VRLEN m_scanrec;
};

/* Owns a database handle allocated under a session, registered with it so
 * that the session's lookups by handle find this object. */
class VXDatabase : public VXBase {
 public:
  /* The reference and pointer forms do the same job. The session must stay alive as long as this
     object, whose handle is allocated under it. */
  explicit VXDatabase(const VXSession &Handle);
  explicit VXDatabase(const VXSession *Handle);
  ~VXDatabase() override;
  VXDatabase(const VXDatabase &) = delete;
  VXDatabase &operator=(const VXDatabase &) = delete;
  /* Not const, in contrast to IsActive of VXSession and VXTable, so it cannot be called through a
     const VXDatabase. */
  virtual VXBOOL IsActive();
  virtual void Connect(const VXString &Name);
  virtual void Create(const VXString &Name, const VXString &Path);
  virtual void Disconnect();
  /* The database dictionary's tables: false when there is no (further)
   * entry or no such table. */
  virtual VXBOOL FirstTable(VXString &Name, VXString &Path);
  virtual VXBOOL NextTable(VXString &Name, VXString &Path);
  virtual VXBOOL FindTable(const VXString &Name, VXString &Path);
  virtual VXBOOL FindTable(const VXString &Name, VXString &Path, ULONG &uid);
  /* Search by uid, with name and path as outputs; in the overload above the uid is the output. */
  virtual VXBOOL FindTable(ULONG uid, VXString &Name, VXString &Path);
  virtual void AddTable(const VXString &Name, const VXString &Path);
  virtual void DeleteTable(const VXString &Name, const VXString &Password);
  virtual void DropTable(const VXString &Name);
  virtual void GetTableUID(const VXString &Name, ULONG &uid);
  /* The open tables: the VXTable object registered with each handle,
   * null at the end or for a handle no VXTable wraps. */
  virtual VXTable *GetFirstActive(VRLEN &ScanRec);
  /* Returns the caller's own VXTable objects. Closing or destroying tables during the walk changes
     the set being walked, so collect the pointers first if that is intended. */
  virtual VXTable *GetFirstActive();
  virtual VXTable *GetNextActive(VRLEN &ScanRec);
  virtual VXTable *GetNextActive();
  virtual VXTable *FindActive(const VXString &Name);
  virtual VXTable *FindActive(ULONG uid);
  virtual VXString GetPath();
  virtual VXString GetName();
  virtual void CloseAll();
  virtual NINT GetTableCount();
  virtual VXString GetDefaultSqlTableOwner();
  virtual void SetDefaultSqlTableOwner(const VXString &owner);
  virtual VXBOOL IsSQL() const;
  virtual void SetExclusive(VXBOOL flag);
  virtual VXBOOL IsExclusive() const;
  /* Renames a table of the database's: its files and the indexes named
   * after it. */
  virtual void RenameTable(const VXString &OldName, const VXString &NewName);

 private:
  /* Same role as in VXSession, here for the open tables: one shared position per database object. */
  VRLEN m_scanrec;
};

/* Owns a table handle allocated under a database or a session, registered
 * with it so that lookups by handle find this object (vxdbGetTableObjptr). */
class VXTable : public VXBase {
 public:
  explicit VXTable(const VXDatabase &Handle);
  explicit VXTable(const VXSession &Handle);
  /* A table may be made under a database or directly under a session; after construction the two
     kinds are used through the same methods. */
  explicit VXTable(const VXDatabase *Handle);
  explicit VXTable(const VXSession *Handle);
  ~VXTable() override;
  /* Copying is ruled out because the handle has a single owner and the object itself is registered
     with it; a second object would be unknown to lookups by handle. */
  VXTable(const VXTable &) = delete;
  VXTable &operator=(const VXTable &) = delete;
  virtual VXBOOL IsActive() const;
  virtual VXString GetName() const;
  virtual VXString GetPath() const;
  virtual VXString GetDataExtension() const;
  virtual VXString GetIndexExtension() const;
  virtual VXOPEN_MODE GetOpenMode() const;
  virtual VXCREATE_MODE GetCreateMode() const;
  virtual NINT GetDataDefaultExtentSize() const;
  virtual NINT GetIndexDefaultExtentSize() const;
  virtual NINT GetDataFirstExtentSize() const;
  virtual NINT GetIndexFirstExtentSize() const;
  virtual VXString GetPassword() const;
  virtual VXString GetGroupid() const;
  virtual LONG GetPermission() const;
  virtual void SetPath(const VXString &Path);
  virtual void SetDataExtension(const VXString &Ext);
  virtual void SetIndexExtension(const VXString &Ext);
  virtual void SetDataDefaultExtentSize(NINT size);
  virtual void SetIndexDefaultExtentSize(NINT size);
  virtual void SetDataFirstExtentSize(NINT size);
  virtual void SetIndexFirstExtentSize(NINT size);
  virtual void SetPassword(const VXString &Password);
  virtual void SetGroupid(const VXString &Groupid);
  virtual void SetPermission(LONG Permmask);
  virtual void Create(const VXString &Name, VXCREATE_MODE CreateMode);
  virtual void Open(const VXString &Name, VXOPEN_MODE OpenMode);
  virtual void Close();
  /* Deletes the open table's files; the handle is then as newly allocated. */
  virtual void Remove();
  virtual VRLEN GetFieldCount() const;
  virtual VXField AddField(const VXString &Name, VXDBTYPE Type, VRLEN Length);
  virtual VXField InsertField(NINT BeforeField, const VXString &Name, VXDBTYPE Type,
                              VRLEN Length);
  virtual VXField InsertField(const VXString &BeforeField, const VXString &Name, VXDBTYPE Type,
                              VRLEN Length);
  virtual void DelField(NINT FieldNumber);
  virtual void DelField(const VXString &FieldName);
  virtual void MoveField(NINT FieldNumber, NINT newNumber);
  virtual void MoveField(const VXString &FieldName, NINT newNumber);
  /* Returns a view on a definition owned by this table. A literal 0 selects this overload, since
     an exact integer match is preferred to making a VXString from a null text. */
  virtual VXField GetField(NINT FieldNumber) const;
  virtual VXField GetField(const VXString &FieldName) const;
  virtual NINT GetFieldNumber(const VXString &FieldName) const;
  virtual VRLEN GetIndexCount() const;
  virtual VXIndex AddIndex(const VXString &name, VXDBKEY KeyType, VXBOOL AllowDuplicates,
                           VXBOOL NullFlag);
  virtual void DelIndex(NINT IndexNumber);
  virtual void DelIndex(const VXString &IndexName);
  virtual VXIndex GetIndex(NINT IndexNumber);
  virtual VXIndex GetIndex(const VXString &name);
  /* The segment family: the index is resolved before the field. */
  virtual VXSegment GetSegment(const VXIndex &pIndex, VRLEN SegNumber);
  /* The index may be given as object, number or name, and so may the field, which makes nine
     combinations. */
  virtual VXSegment AddSegment(const VXIndex &pIndex, const VXField &pField, VXSEG_MODE SegMode);
  virtual VXSegment AddSegment(const VXIndex &pIndex, const VXString &FieldName,
                               VXSEG_MODE SegMode);
  virtual VXSegment AddSegment(const VXIndex &pIndex, NINT FieldNumber, VXSEG_MODE SegMode);
  /* Offset and length are available only with a VXIndex object. AddSegment(index, 0, 4, mode)
     describes 4 bytes from offset 0, while InsertSegment with the same arguments means field 4
     placed before segment 0. */
  virtual VXSegment AddSegment(const VXIndex &pIndex, NINT offset, NINT length,
                               VXSEG_MODE SegMode);
  virtual VXSegment AddSegment(NINT IndexNbr, NINT FieldNbr, VXSEG_MODE SegMode);
  virtual VXSegment AddSegment(NINT IndexNbr, const VXString &FieldName, VXSEG_MODE SegMode);
  virtual VXSegment AddSegment(NINT IndexNbr, const VXField &pField, VXSEG_MODE SegMode);
  virtual VXSegment AddSegment(const VXString &IndexName, const VXString &FieldName,
                               VXSEG_MODE SegMode);
  virtual VXSegment AddSegment(const VXString &IndexName, NINT FieldNumber, VXSEG_MODE SegMode);
  virtual VXSegment AddSegment(const VXString &IndexName, const VXField &pField,
                               VXSEG_MODE SegMode);
  virtual VXSegment InsertSegment(const VXIndex &pIndex, NINT BeforeSegment, const VXField &pField,
                                  VXSEG_MODE SegMode);
  virtual VXSegment InsertSegment(const VXIndex &pIndex, NINT BeforeSegment,
                                  const VXString &FieldName, VXSEG_MODE SegMode);
  virtual VXSegment InsertSegment(const VXIndex &pIndex, NINT BeforeSegment, NINT FieldNumber,
                                  VXSEG_MODE SegMode);
  /* Five arguments: the place, then offset and length. Leaving out one number gives the
     four-argument form above, which reads the last number as a field number. */
  virtual VXSegment InsertSegment(const VXIndex &pIndex, NINT BeforeSegment, NINT offset,
                                  NINT length, VXSEG_MODE SegMode);
  virtual VXSegment InsertSegment(NINT IndexNbr, NINT BeforeSegment, NINT FieldNumber,
                                  VXSEG_MODE SegMode);
  virtual VXSegment InsertSegment(NINT IndexNbr, NINT BeforeSegment, const VXString &FieldName,
                                  VXSEG_MODE SegMode);
  virtual VXSegment InsertSegment(const VXString &IndexName, NINT BeforeSegment,
                                  const VXString &FieldName, VXSEG_MODE SegMode);
  virtual VXSegment InsertSegment(const VXString &IndexName, NINT BeforeSegment,
                                  NINT FieldNumber, VXSEG_MODE SegMode);
  virtual VXSegment InsertSegment(const VXString &IndexName, NINT BeforeSegment,
                                  const VXField &pField, VXSEG_MODE SegMode);
  virtual VXSegment InsertSegment(NINT IndexNbr, NINT BeforeSegment, const VXField &pField,
                                  VXSEG_MODE SegMode);
  virtual void DelSegment(NINT IndexNumber, NINT SegNumber);
  virtual void DelSegment(const VXString &IndexName, NINT SegNumber);
  /* Brings the open table's files into line with its changed definition. */
  virtual void Alter(NINT Action);
  virtual void ResetAll();
  virtual VXBOOL HasNullFieldSupport();
  virtual VXIndex GetIndexByUID(ULONG uid);
  virtual VXBOOL HasRecbyt();
  virtual VXBOOL HasRowid();
  virtual void UnlockTable();
  /* The condition of an index: changing it builds every index again; an
   * index without one reads as the empty string. */
  virtual void UpdateCndxIndex(NINT indexnbr, const VXString &cndexpr);
  virtual void UpdateCndxIndex(const VXString &indexname, const VXString &cndexpr);
  virtual void GetCndxIndex(NINT indexnbr, VXString &cndexpr);
  virtual void GetCndxIndex(const VXString &indexname, VXString &cndexpr);
  /* Filters are the records': these three throw VXDBRET_NOTSUPPORTED. */
  virtual void FilterRecord(const VXString &cndexpr);
  virtual VXBOOL IsFilteredRecord();
  virtual void GetFilter(VXString &cndexpr);
  virtual void GetPadChar(TEXT &Padchar, TEXT &Dmlchar);
  virtual void SetPadChar(NINT padchar, NINT dmlchar);
  /* The two characters are given as NINT here but read back as TEXT references by GetPadChar;
     rebuild is a separate flag and comes last. */
  virtual void UpdatePadChar(NINT padchar, NINT dmlchar, VXBOOL rebuild);
  /* The open table's records copied into files made with the new mode. */
  virtual void UpdateCreateMode(VXCREATE_MODE mode);
  virtual VXBOOL HasDelField();
  /* Path and file name are pointers to VXString, so plain texts do not convert; the index itself
     may be given by number or name. */
  virtual void SetIndexFilename(NINT IndexNumber, const VXString *path, const VXString *filename);
  virtual void SetIndexFilename(const VXString &IndexName, const VXString *path,
                                const VXString *filename);
  virtual VXString GetIndexFilename(NINT IndexNumber);
  virtual VXString GetIndexFilename(const VXString &IndexName);
  virtual NINT GetDatno();
  virtual NINT GetIdxno(NINT index);
  virtual NINT GetIdxno(const VXString &IndexName);
  virtual void SystemFilterOn(VXSYSFILTER mode);
  virtual void SystemFilterOff(VXSYSFILTER mode);
  virtual void ClearAllFieldDefaultValue();
  /* The index view is passed by value, which copies only its handle; the move is made in the
     table's own definition. */
  virtual void MoveSegment(VXIndex hIndex, NINT segNumber, NINT newIndex);
  virtual void MoveSegment(NINT indexNumber, NINT segNumber, NINT newIndex);
  virtual void MoveSegment(const VXString &indexName, NINT segNumber, NINT newIndex);
  /* The VXDB_CHANGE_ bits of what the definition's changes need. */
  virtual ULONG GetStatus() const;
  /* An engine data file the caller opened; Detach leaves it open. */
  virtual void Attach(NINT datno);
  /* Beside the open file's number this takes the field and index descriptions as engine
     structures, nbrfields being the count that goes with dodaptr. */
  virtual void AttachXtd(NINT datno, NINT nbrfields, pDATOBJ dodaptr, pIFIL ifilptr);
  virtual void Detach();
  virtual VXString GetOwner() const;
  virtual void SetOwner(const VXString &owner);
  virtual void Rebuild(VXREBUILD_MODE mode);
  /* The process-wide rebuild progress callback, every step records. */
  virtual void SetRebuildCallback(pRBLCBFNC funcptr, UCOUNT step);
  /* One partition can be addressed by name, by a key value or by its raw number; the mode says
     what is to be done with it. The name is a writable char pointer, so a literal has to be copied
     into an array. */
  virtual COUNT PartAdminByName(pTEXT partname, VXPART_MODE_E partmode);
  virtual COUNT PartAdminByKey(pVOID keyval, VXPART_MODE_E partmode);
  virtual COUNT PartAdminByNumber(LONG prawno, VXPART_MODE_E partmode);
  virtual NINT GetPartitionIndexNbr();
  virtual void SetPartitionIndexNbr(NINT idxno);
  virtual void SetPartitionNumberBits(UCOUNT bitno);
  virtual void SetPartitionRule(pTEXT expr);
  virtual void SetPartitionMaximumActive(UCOUNT max);
  virtual LONG GetLastPartition() const;
  virtual LONG GetFirstPartition() const;
  /* Creates table Name with this table's definition through target. */
  virtual void Clone(VXTable &target, const VXString &Name);
  /* A multi-record-type table over a parent table of the database. */
  virtual void CreateMRTTable(const VXString &Name, const VXString &ParentName,
                              VXCREATE_MODE CreateMode, const VXString &Filter);
  /* Enters an existing virtual table of ParentName in the given database's
   * dictionary (the database handle, not this table's). */
  virtual void AddMRTTable(VXHANDLE Database, const VXString &Name, const VXString &ParentName,
                           ULONG Info);
  virtual ULONG GetVTableNumber();
  virtual VXBOOL IsVTable();
  virtual void RemoveVTableResource(VXHANDLE Parent, NINT Number);
  virtual void SetMRTTableFilter(const VXString &Condition);
  virtual COUNT GetFullTextIndexCount() const;
  virtual VXFullTextIndex AddFullTextIndex(const VXString &name);
  virtual void DelFullTextIndex(NINT IndexNumber);
  virtual void DelFullTextIndex(const VXString &IndexName);
  virtual VXFullTextIndex GetFullTextIndex(NINT IndexNumber);
  virtual VXFullTextIndex GetFullTextIndex(const VXString &name);
  virtual void SetFullTextIndexOption(VXFullTextIndex &pIndex, UCOUNT option, VXString &pvalue,
                                      ULONG lvalue);
  virtual void SetFullTextIndexOption(NINT IndexNbr, UCOUNT option, VXString &pvalue,
                                      ULONG lvalue);
  virtual void SetFullTextIndexOption(const VXString &IndexName, UCOUNT option, VXString &pvalue,
                                      ULONG lvalue);
  virtual void Truncate();
};

/* Owns a record handle on an open table; a copy duplicates the handle, so
 * it has its own buffer and position. The operations are declared in the
 * interface's slot order, field operations among the record ones. */
class VXRecord : public VXBase {
 public:
  explicit VXRecord(const VXTable &Handle);
  /* A null pointer constant fits this constructor and the one from a VXRecord pointer equally
     well, so a call with a bare nullptr does not compile. */
  explicit VXRecord(const VXTable *Handle);
  /* Passing a VXRecord by value runs this and duplicates the handle with its buffer; functions
     should take records by reference when they are meant to move or fill the caller's record. */
  VXRecord(const VXRecord &Handle);
  explicit VXRecord(const VXRecord *Handle);
  ~VXRecord() override;
  /* An existing record already has a handle, so assignment is excluded. To carry over contents
     only, use CopyBuffer. */
  VXRecord &operator=(const VXRecord &) = delete;

  /* Searches: false at the end of the data or when nothing is found. */
  virtual VXBOOL First();
  virtual VXBOOL Last();
  virtual VXBOOL Next();
  virtual VXBOOL Prev();
  /* Searches with the key values in the record's own buffer, as no target is passed; FindTarget
     takes a separate key instead. */
  virtual VXBOOL Find(VXFIND_MODE FindMode);
  virtual VXBOOL FindTarget(pVOID target, VXFIND_MODE FindMode);
  virtual void Clear();
  virtual void Read();
  virtual void Write();
  virtual void Delete();
  virtual void Reset();
  virtual void CopyBuffer(const VXRecord &source);
  virtual void CopyBuffer(const VXRecord *source);
  virtual VXBOOL IsNew() const;
  virtual VXBOOL IsEdited() const;
  /* Sets the mark that IsNew reports, separately from the edited mark; setting one does not go
     through the other. */
  virtual void SetNew(VXBOOL flag);
  virtual void SetEdited(VXBOOL flag);
  virtual pVOID GetRecordBuffer();
  virtual VXOFFSET GetRecordPos() const;
  virtual void SetRecordPos(VXOFFSET offset);
  virtual void SetRecordOffset(VXOFFSET offset);
  virtual void SeekRecord(VXOFFSET offset);
  virtual VRLEN GetRecordLength() const;
  virtual VRLEN GetRecordSize() const;

  virtual VXBOOL IsNullField(NINT FieldNumber);
  virtual NINT GetDefaultIndex();
  virtual VXString GetDefaultIndexName();
  virtual void SetDefaultIndex(NINT indexno);
  virtual void SetDefaultIndex(const VXString &name);

  virtual VXString GetFieldName(NINT FieldNumber);
  virtual VXDBTYPE GetFieldType(NINT FieldNumber);
  virtual VXBOOL GetFieldAsBool(NINT FieldNumber);
  virtual VXSIGNED GetFieldAsSigned(NINT FieldNumber);
  virtual VXUNSIGNED GetFieldAsUnsigned(NINT FieldNumber);
  virtual VXDate GetFieldAsDate(NINT FieldNumber);
  virtual VXTime GetFieldAsTime(NINT FieldNumber);
  virtual VXDateTime GetFieldAsDateTime(NINT FieldNumber);
  virtual VXMoney GetFieldAsMoney(NINT FieldNumber);
  virtual VXFLOAT GetFieldAsFloat(NINT FieldNumber);
  virtual VXString GetFieldAsString(NINT FieldNumber);
  virtual VXJsonString GetFieldAsJSON(NINT FieldNumber);
  virtual void GetFieldAsBlob(NINT FieldNumber, VXBlob &value);
  virtual void SetFieldAsBool(NINT FieldNumber, VXBOOL value);
  virtual void SetFieldAsSigned(NINT FieldNumber, VXSIGNED value);
  virtual void SetFieldAsUnsigned(NINT FieldNumber, VXUNSIGNED value);
  virtual void SetFieldAsDate(NINT FieldNumber, const VXDate &value);
  virtual void SetFieldAsTime(NINT FieldNumber, const VXTime &value);
  virtual void SetFieldAsDateTime(NINT FieldNumber, const VXDateTime &value);
  virtual void SetFieldAsMoney(NINT FieldNumber, const VXMoney &value);
  virtual void SetFieldAsFloat(NINT FieldNumber, VXFLOAT value);
  virtual void SetFieldAsString(NINT FieldNumber, const VXString &value);
  /* A string literal or char pointer lands here directly, without a temporary VXString being
     built. */
  virtual void SetFieldAsString(NINT FieldNumber, cpTEXT value);
  virtual void SetFieldAsJSON(NINT FieldNumber, VXJSON value);
  /* Also reached by const texts and literals, through the implicit constructor of VXJsonString;
     only a writable char pointer takes the overload above. */
  virtual void SetFieldAsJSON(NINT FieldNumber, const VXJsonString &value);
  /* A non-const reference: the blob must be a named object, not the temporary result of another
     call. */
  virtual void SetFieldAsBlob(NINT FieldNumber, VXBlob &value);
  virtual VXBigint GetFieldAsBigint(NINT FieldNumber);
  virtual VXCurrency GetFieldAsCurrency(NINT FieldNumber);
  virtual VXNumber GetFieldAsNumber(NINT FieldNumber);
  virtual void SetFieldAsBigint(NINT FieldNumber, const VXBigint &value);
  virtual void SetFieldAsCurrency(NINT FieldNumber, const VXCurrency &value);
  virtual void SetFieldAsNumber(NINT FieldNumber, const VXNumber &value);

  /* From here on fields can also be addressed by name. A plain text builds a temporary VXString on
     each call; in a loop it is cheaper to get the number once from GetFieldByName and use the
     overloads by number. */
  virtual VXDBTYPE GetFieldType(const VXString &FieldName);
  virtual VXBOOL IsNullField(const VXString &FieldName);
  virtual VXBOOL GetFieldAsBool(const VXString &FieldName);
  virtual TEXT GetFieldAsChar(NINT FieldNumber);
  virtual UTEXT GetFieldAsByte(NINT FieldNumber);
  virtual COUNT GetFieldAsShort(NINT FieldNumber);
  virtual UCOUNT GetFieldAsWord(NINT FieldNumber);
  virtual TEXT GetFieldAsChar(const VXString &FieldName);
  virtual UTEXT GetFieldAsByte(const VXString &FieldName);
  virtual COUNT GetFieldAsShort(const VXString &FieldName);
  virtual UCOUNT GetFieldAsWord(const VXString &FieldName);
  virtual VXSIGNED GetFieldAsSigned(const VXString &FieldName);
  virtual VXUNSIGNED GetFieldAsUnsigned(const VXString &FieldName);
  virtual VXDate GetFieldAsDate(const VXString &FieldName);
  virtual VXTime GetFieldAsTime(const VXString &FieldName);
  virtual VXDateTime GetFieldAsDateTime(const VXString &FieldName);
  virtual VXMoney GetFieldAsMoney(const VXString &FieldName);
  virtual VXFLOAT GetFieldAsFloat(const VXString &FieldName);
  virtual VXString GetFieldAsString(const VXString &FieldName);
  virtual VXJsonString GetFieldAsJSON(const VXString &FieldName);
  virtual void GetFieldAsBlob(const VXString &FieldName, VXBlob &value);
  virtual void SetFieldAsBool(const VXString &FieldName, VXBOOL value);
  virtual void SetFieldAsChar(NINT FieldNumber, TEXT value);
  virtual void SetFieldAsByte(NINT FieldNumber, UTEXT value);
  virtual void SetFieldAsShort(NINT FieldNumber, COUNT value);
  virtual void SetFieldAsWord(NINT FieldNumber, UCOUNT value);
  virtual void SetFieldAsChar(const VXString &FieldName, TEXT value);
  virtual void SetFieldAsByte(const VXString &FieldName, UTEXT value);
  virtual void SetFieldAsShort(const VXString &FieldName, COUNT value);
  virtual void SetFieldAsWord(const VXString &FieldName, UCOUNT value);
  virtual void SetFieldAsSigned(const VXString &FieldName, VXSIGNED value);
  virtual void SetFieldAsUnsigned(const VXString &FieldName, VXUNSIGNED value);
  virtual void SetFieldAsDate(const VXString &FieldName, const VXDate &value);
  virtual void SetFieldAsTime(const VXString &FieldName, const VXTime &value);
  virtual void SetFieldAsDateTime(const VXString &FieldName, const VXDateTime &value);
  virtual void SetFieldAsMoney(const VXString &FieldName, const VXMoney &value);
  virtual void SetFieldAsFloat(const VXString &FieldName, VXFLOAT value);
  virtual void SetFieldAsString(const VXString &FieldName, const VXString &value);
  virtual void SetFieldAsString(const VXString &FieldName, cpTEXT value);
  /* By name there is only the writable-pointer form. A VXJsonString or a const text needs the
     overload by number, with the number from GetFieldByName. */
  virtual void SetFieldAsJSON(const VXString &FieldName, VXJSON value);
  virtual void SetFieldAsBlob(const VXString &FieldName, VXBlob &value);
  virtual VXBigint GetFieldAsBigint(const VXString &FieldName);
  virtual VXCurrency GetFieldAsCurrency(const VXString &FieldName);
  virtual VXNumber GetFieldAsNumber(const VXString &FieldName);
  virtual void SetFieldAsBigint(const VXString &FieldName, const VXBigint &value);
  virtual void SetFieldAsCurrency(const VXString &FieldName, const VXCurrency &value);
  virtual void SetFieldAsNumber(const VXString &FieldName, const VXNumber &value);

  virtual VXUINT64 GetRecordCount();
  /* The signature length given here holds for the record set until RecordSetOff; IsRecordSetOn
     tells whether one is active. */
  virtual void RecordSetOn(NINT siglen);
  virtual VXBOOL IsRecordSetOn();
  virtual void RecordSetOff();

  virtual VXBOOL IsVariableField(NINT FieldNumber);
  virtual VRLEN GetFieldLength(NINT FieldNumber);
  virtual VRLEN GetFieldSize(NINT FieldNumber);
  virtual VRLEN GetFieldOffset(NINT FieldNumber);
  virtual pVOID GetFieldAddress(NINT FieldNumber);
  virtual VXBOOL IsVariableField(const VXString &FieldName);
  virtual VRLEN GetFieldLength(const VXString &FieldName);
  virtual VRLEN GetFieldSize(const VXString &FieldName);
  virtual VRLEN GetFieldOffset(const VXString &FieldName);
  virtual pVOID GetFieldAddress(const VXString &FieldName);
  virtual NINT GetFieldByName(const VXString &FieldName);
  virtual void ClearField(NINT FieldNumber);
  virtual void ClearField(const VXString &FieldName);

  /* Locks this one record, apart from the Lock and Unlock inherited from VXBase; release it with
     UnlockRecord. */
  virtual void LockRecord(VXLOCK_MODE mode);
  virtual void UnlockRecord();
  virtual VXLOCK_MODE GetRecordLock();
  virtual VXROWID GetRowid();
  virtual VXBOOL FindRowid(VXROWID rowid, VXFIND_MODE FindMode);
  virtual void CndxCompile(const VXString &expression);
  /* Takes no expression, so CndxCompile has to come first; CndxFree gives the compiled form up,
     after which the condition must be compiled again before the next call. */
  virtual VXBOOL CndxEval();
  virtual void CndxFree();
  virtual void CndxGetExpression(VXString &expression);
  virtual VXBOOL Compare(VXRecord *record);
  /* Writes the key into a buffer the caller provides, with its length passed through a pointer.
     The mode matters to the key, so use the same one in the FindTarget that follows. */
  virtual void BuildTargetKey(VXFIND_MODE FindMode, pVOID targetkey, pVRLEN targetlen);
  virtual void AtPercentile(NINT percent);
  virtual ULONG8 EstimateSpan(pVOID key1, pVOID key2);
  virtual LONG NumberOfKeyEntries(NINT index);
  virtual LONG NumberOfKeyEntries(const VXString &indexName);
  /* SegCount is the only count passed, so it has to match both key blocks and the operators array;
     pair the call with RangeOff once the walk over the range is done. */
  virtual void RangeOn(NINT SegCount, pVOID lRange, pVOID uRange, pNINT operators);
  virtual void RangeOff();
  virtual VXBOOL IsRangeOn();
  virtual void SwitchContext();
  /* Filters belong here and not to the table: the methods of that kind in VXTable throw. Two
     records on one table can therefore work with different conditions. */
  virtual void SetFilter(const VXString &cndexpr);
  virtual VXBOOL IsFiltered();
  virtual void GetFilter(VXString &cndexpr);
  /* Batches: NextBatch reports the end of the batch (428) as an error,
   * NextInBatch as false. */
  virtual LONG BatchLoaded() const;
  virtual LONG BatchLocked() const;
  virtual LONG BatchTotal() const;
  virtual VXBATCH_MODE BatchMode() const;
  virtual VXBOOL IsBatchActive() const;
  virtual void EndBatch();
  virtual void InsertBatch();
  virtual void NextBatch();
  /* Suited to a while loop, since the end of the batch is only a false result; with NextBatch the
     same loop has to catch an exception and look for code 428. */
  virtual VXBOOL NextInBatch();
  /* Starts a batch, so it precedes NextBatch, NextInBatch and InsertBatch; EndBatch closes it.
     targetLen and bufferLen are both VRLEN, and the compiler does not notice when they are
     swapped. */
  virtual void SetBatch(VXBATCH_MODE mode, VRLEN targetLen, VRLEN bufferLen);
  virtual NINT GetErrorIndex() const;
  virtual VXBOOL JumpTo(LONG offset);
  /* Throws a VXException allocated with new: the catcher deletes it. */
  virtual VXOFFSET GetRecordKeyPos() const;
  /* Full-text searches: while on, the reads walk the matching records. */
  virtual void SetDefaultFullTextIndex(NINT indexno);
  /* The query does not name an index; that is set beforehand with SetDefaultFullTextIndex. The
     argument is a non-const reference, so a literal has to be stored in a VXString first. */
  virtual void FullTextSearchOn(VXString &query);
  virtual VXBOOL IsFullTextSearchOn();
  virtual void FullTextSearchOff();
  /* Both results come back through pointers to the caller's NINT variables, the error first and
     its position second. */
  virtual void GetFullTextSearchErrorDetails(pNINT error, pNINT position);
};

/* Owns a resource handle of a table's data file. Searches end quietly
 * (false) when there is no such resource or no further one. */
class VXResource {
 public:
  /* VXResource does not derive from VXBase, so it has no error, transaction or lock methods of
     that class; its handle is m_resource. It works on the table given here, which has to outlive
     it. */
  explicit VXResource(const VXTable &hTable);
  VXResource(const VXTable &hTable, ULONG type, ULONG number);
  VXResource(const VXTable &hTable, ULONG type, ULONG number, const VXString &name);
  virtual ~VXResource();
  VXResource(const VXResource &) = delete;
  VXResource &operator=(const VXResource &) = delete;
  virtual void Unlock();
  virtual void Add(pVOID data, VRLEN size);
  virtual void Delete();
  virtual void Update(pVOID data, VRLEN size);
  /* The searches are const although they move the handle to another resource, because const covers
     only the m_resource value. A true lock argument asks for the resource to be locked; Unlock
     releases it. */
  virtual VXBOOL First(VXBOOL lock) const;
  virtual VXBOOL Next(VXBOOL lock) const;
  virtual VXBOOL Find(ULONG type, ULONG number, VXBOOL lock) const;
  virtual VXBOOL Find(const VXString &name, VXBOOL lock) const;
  virtual VXBOOL IsLocked() const;
  virtual ULONG GetType() const;
  virtual void SetType(ULONG type);
  virtual ULONG GetNumber() const;
  virtual void SetNumber(ULONG number);
  virtual VXString GetName() const;
  virtual void SetName(const VXString &name);
  virtual VRLEN GetDataLength() const;
  /* Pairs with GetDataLength: the pointer carries no length of its own, so read the two together
     and again after each search. */
  virtual pVOID GetData() const;
  virtual void SetData(pVOID data, VRLEN size);

 private:
  /* Owned by this object, hence the deleted copy constructor and assignment. */
  VXHANDLE m_resource;
};

/* Owns a full-text index dictionary handle of a session, a database or a
 * table. */
class VXFullTextIndexDictionary : public VXBase {
 public:
  /* One constructor for each level, session, database or table; the object given decides which
     handle the dictionary is made for. Explicit, so that none of them turns into a dictionary in a
     call. */
  explicit VXFullTextIndexDictionary(const VXSession &session);
  explicit VXFullTextIndexDictionary(const VXDatabase &database);
  explicit VXFullTextIndexDictionary(const VXTable &table);
  ~VXFullTextIndexDictionary() override;
  VXFullTextIndexDictionary(const VXFullTextIndexDictionary &) = delete;
  VXFullTextIndexDictionary &operator=(const VXFullTextIndexDictionary &) = delete;
  /* Same argument scheme as the option setter of VXFullTextIndex: a named VXString is needed even
     when the option is a number. */
  virtual void SetOption(UCOUNT option, VXString &pvalue, ULONG lvalue);
};

#endif /* __cplusplus */
#endif
