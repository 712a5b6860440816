/* tavrel.h: the C interface of tavrel.dll.
 *
 * Every export uses the standard calling convention (__stdcall) and is exported under its
 * undecorated name; link with libtavrel.dll.a or load the DLL with LoadLibrary/GetProcAddress.
 */
#ifndef TAVREL_H
#define TAVREL_H

#ifdef __cplusplus
extern "C" {
#endif

#if defined(_WIN32)
#define TAVREL_CALL __stdcall
#else
#define TAVREL_CALL
#endif

#ifndef TAVREL_API
#define TAVREL_API
#endif

/* The host's event callback: context as given to Create, the event id (its one-based position in
 * the alphabetical list of the component's event names; 2004 for PlatformRequest; 500 to 506 for
 * host stream operations), the parameter count, and arrays of parameter values and lengths.
 * Returns 0 when the event was handled. */
typedef int(TAVREL_CALL* TavrelEventCallback)(void* context, int eventId, int paramCount,
                                              void* params[], int lengths[]);

/* Start-up and tear-down. The library starts itself on the first StaticInit or Create; a host may
 * call these itself. Each returns 0. */
TAVREL_API int TAVREL_CALL Tavrel_AmazonSES_StaticInit(void* module);
TAVREL_API int TAVREL_CALL Tavrel_AmazonSES_StaticDestroy(void);
TAVREL_API int TAVREL_CALL Tavrel_Gmail_StaticInit(void* module);
TAVREL_API int TAVREL_CALL Tavrel_Gmail_StaticDestroy(void);
TAVREL_API int TAVREL_CALL Tavrel_OAuth_StaticInit(void* module);
TAVREL_API int TAVREL_CALL Tavrel_OAuth_StaticDestroy(void);
TAVREL_API int TAVREL_CALL Tavrel_Office365_StaticInit(void* module);
TAVREL_API int TAVREL_CALL Tavrel_Office365_StaticDestroy(void);
TAVREL_API int TAVREL_CALL Tavrel_Tavreler_StaticInit(void* module);
TAVREL_API int TAVREL_CALL Tavrel_Tavreler_StaticDestroy(void);

/* Event texts that the host may change: during its handler the host reads or replaces a writable
 * text parameter (its params slot holds the handle) through Tavrel_EvtStr.
 * mode 0 get (returns the text, null when none), 1 set by reference (the host keeps the text
 * alive until the handler returns), 2 set by copy; kind 1 narrow text in the object's code page,
 * kind 2 UTF-16. Sets return 0; a null handle, another mode or kind return 0. */
#define TAVREL_EVTSTR_GET 0
#define TAVREL_EVTSTR_SET_REF 1
#define TAVREL_EVTSTR_SET_COPY 2
#define TAVREL_EVTSTR_NARROW 1
#define TAVREL_EVTSTR_UTF16 2
TAVREL_API void* TAVREL_CALL Tavrel_EvtStr(void* handle, int mode, void* value, int kind);

/* Host streams. When the host installs a stream with a component method, the library calls the
 * host's event callback with one of these operations as the event id and 0 as the count; the
 * params array holds {address of the stream tag, operation pointer 1, operation pointer 2} and
 * lengths[1] carries counts in and out (see each operation). The tag's low 16 bits are the
 * installing method, the high 16 bits its index argument. A stream installed through a property
 * (the value 1) has the tag (entry << 16) | 0x40000000 | property index. A non-zero return fails
 * the operation. */
#define TAVREL_STREAM_READ 500  /* params[1] buffer, lengths[1] size in, bytes read out (0: end) */
#define TAVREL_STREAM_WRITE 501 /* params[1] data, lengths[1] length in, bytes taken out */
#define TAVREL_STREAM_SEEK 502  /* params[1] 64-bit offset in, new position out; params[2] origin */
#define TAVREL_STREAM_FLUSH 503
#define TAVREL_STREAM_CLOSE 504 /* the library has finished with the stream */
#define TAVREL_STREAM_QUERY 505
#define TAVREL_STREAM_SIZE 506  /* params[1] 64-bit value: the stream's size out */
#define TAVREL_STREAM_SET64 507
#define TAVREL_STREAM_ERROR_TEXT 508
#define TAVREL_STREAM_ERROR_CODE 509

/* The other direction: the host's own stream object driven through Tavrel_Stream. The object
 * starts with a pointer to its operations in this order, each taking the object first in the
 * member-call convention of 32-bit x86 (the object in ECX); other targets have no such
 * convention and use their ordinary one. */
#if defined(_MSC_VER) && defined(_M_IX86)
#define TAVREL_STREAM_METHOD __thiscall
#elif (defined(__GNUC__) || defined(__clang__)) && defined(__i386__)
#define TAVREL_STREAM_METHOD __attribute__((thiscall))
#else
#define TAVREL_STREAM_METHOD
#endif
/* g++ and gcc -pedantic warn that the convention is meant for class members: these pointers are
 * the members of a C++ object's method table, written out. */
#if defined(__GNUC__) && !defined(__clang__) && defined(__i386__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wattributes"
#endif
typedef struct TavrelStreamObject TavrelStreamObject;
typedef struct TavrelStreamMethods {
  void* unused0;
  void* unused1;
  void(TAVREL_STREAM_METHOD* destroy)(TavrelStreamObject* self, unsigned int deleteFlag);
  const char*(TAVREL_STREAM_METHOD* lastErrorText)(TavrelStreamObject* self);
  int(TAVREL_STREAM_METHOD* lastErrorCode)(TavrelStreamObject* self);
  void* unused5;
  unsigned char(TAVREL_STREAM_METHOD* query)(TavrelStreamObject* self, int arg);
  long long(TAVREL_STREAM_METHOD* get64)(TavrelStreamObject* self);
  int(TAVREL_STREAM_METHOD* set64)(TavrelStreamObject* self, long long value);
  int(TAVREL_STREAM_METHOD* read)(TavrelStreamObject* self, void* buffer, int count, void* result);
  int(TAVREL_STREAM_METHOD* write)(TavrelStreamObject* self, const void* data, int length,
                                   void* result);
  int(TAVREL_STREAM_METHOD* seek)(TavrelStreamObject* self, long long offset, int origin,
                                  void* result);
  int(TAVREL_STREAM_METHOD* flush)(TavrelStreamObject* self);
  int(TAVREL_STREAM_METHOD* close)(TavrelStreamObject* self);
} TavrelStreamMethods;
struct TavrelStreamObject {
  const TavrelStreamMethods* methods;
};
#if defined(__GNUC__) && !defined(__clang__) && defined(__i386__)
#pragma GCC diagnostic pop
#endif
/* operation 500 read(args[0] buffer, args[1] count, result), 501 write(args[0], args[1], result),
 * 502 seek(64-bit offset at args[0], origin args[1], result), 503 flush, 504 close and destroy,
 * 505 query(args[0]) -> one byte at result, 506 64-bit value -> two words at result (low, high),
 * 507 set the 64-bit value at args[0], 508 the last error text -> its address at result,
 * 509 the last error code -> result. A null stream: 504 returns 0, 505 writes 0, 508 writes
 * "Invalid stream pointer.", 509 writes -1, the others return -1. */
TAVREL_API int TAVREL_CALL Tavrel_Stream(void* stream, int operation, void* args[], void* result);

/* The object functions of a component. Each component NAME exports the same set, which
 * TAVREL_DECLARE_COMPONENT(NAME) declares:
 *   Tavrel_NAME_Create(callback, context, reserved, flags): the object, null when out of memory;
 *     flag bit 0 makes every text parameter of its events UTF-16.
 *   Tavrel_NAME_Destroy(object): 0.
 *   Tavrel_NAME_Get(object, index, arrayIndex, length, reserved): index 0 the version text,
 *     8000 the code page; index + 10000 returns text as UTF-16, index + 20000 a byte array as
 *     UTF-16 with its length in characters.
 *   Tavrel_NAME_Set(object, index, arrayIndex, value, length): the result code.
 *   Tavrel_NAME_Do(object, method, paramCount, params, lengths, reserved): the result code;
 *     method + 10000 takes and returns texts as UTF-16.
 *   Tavrel_NAME_CheckIndex(object, index, arrayIndex): 0, or 280 out of range.
 *   Tavrel_NAME_GetLastError / _GetEventError (object): the texts;
 *   Tavrel_NAME_GetLastErrorCode / _GetEventErrorCode (object): the codes;
 *   Tavrel_NAME_SetLastErrorAndCode / _SetEventErrorAndCode (object, code, text): the code.
 * A null object answers 200 (null texts, 0 from Get and Destroy).
 * TAVREL_DECLARE_COMPONENT_OBJECT(NAME) declares all of them but Get. */
#define TAVREL_DECLARE_COMPONENT_OBJECT(NAME)                                                     \
  TAVREL_API void* TAVREL_CALL Tavrel_##NAME##_Create(TavrelEventCallback callback, void* context, \
                                                      void* reserved, int flags);                 \
  TAVREL_API int TAVREL_CALL Tavrel_##NAME##_Destroy(void* object);                               \
  TAVREL_API int TAVREL_CALL Tavrel_##NAME##_Set(void* object, int index, int arrayIndex,         \
                                                 void* value, int length);                        \
  TAVREL_API int TAVREL_CALL Tavrel_##NAME##_Do(void* object, int method, int paramCount,         \
                                                void* params[], int lengths[], int reserved);     \
  TAVREL_API int TAVREL_CALL Tavrel_##NAME##_CheckIndex(void* object, int index, int arrayIndex); \
  TAVREL_API const char* TAVREL_CALL Tavrel_##NAME##_GetLastError(void* object);                  \
  TAVREL_API int TAVREL_CALL Tavrel_##NAME##_GetLastErrorCode(void* object);                      \
  TAVREL_API const char* TAVREL_CALL Tavrel_##NAME##_GetEventError(void* object);                 \
  TAVREL_API int TAVREL_CALL Tavrel_##NAME##_GetEventErrorCode(void* object);                     \
  TAVREL_API int TAVREL_CALL Tavrel_##NAME##_SetLastErrorAndCode(void* object, int code,          \
                                                                 const char* text);               \
  TAVREL_API int TAVREL_CALL Tavrel_##NAME##_SetEventErrorAndCode(void* object, int code,         \
                                                                  const char* text);
#define TAVREL_DECLARE_COMPONENT(NAME)                                                      \
  TAVREL_DECLARE_COMPONENT_OBJECT(NAME)                                                     \
  TAVREL_API void* TAVREL_CALL Tavrel_##NAME##_Get(void* object, int index, int arrayIndex, \
                                                   int* length, int reserved);

/* The OAuth component: obtains, caches and refreshes OAuth 2.0 tokens. */
TAVREL_DECLARE_COMPONENT(OAuth)

/* The Gmail component: messages, drafts and labels of a Gmail mailbox, and the account's
 * contacts and contact groups. */
TAVREL_DECLARE_COMPONENT(Gmail)

/* The AmazonSES component: sends mail and manages identities with Amazon SES. Its Get stores
 * the 64-bit properties (the send statistics' counters) through value64 and returns 0. */
TAVREL_DECLARE_COMPONENT_OBJECT(AmazonSES)
TAVREL_API void* TAVREL_CALL Tavrel_AmazonSES_Get(void* object, int index, int arrayIndex,
                                                  int* length, long long* value64);

/* The Office365 component: mail, folders, categories and contacts of a Microsoft 365 mailbox
 * through Microsoft Graph. */
TAVREL_DECLARE_COMPONENT(Office365)

/* The Tavreler component: one message composed once and sent, or queued and sent later,
 * through the AmazonSES, Gmail or Office365 service that ServiceProvider names. */
TAVREL_DECLARE_COMPONENT(Tavreler)

#ifdef __cplusplus
}
#endif

#endif /* TAVREL_H */
