/* A host program for the shared component boundary: it loads tavrel_probe.dll (a test-only
 * component built on the same code as every component of tavrel.dll), receives its events
 * through a callback and checks the answers of the shared exports. Prints "ok" on success. */
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <windows.h>

#include "tavrel.h"

TAVREL_DECLARE_COMPONENT(Probe)

#define API(name) static __typeof__(&Tavrel_Probe_##name) P##name
API(Create);
API(Destroy);
API(Get);
API(Set);
API(Do);
API(CheckIndex);
API(GetLastError);
API(GetLastErrorCode);
API(GetEventError);
API(GetEventErrorCode);
API(SetLastErrorAndCode);
API(SetEventErrorAndCode);
static __typeof__(&Tavrel_EvtStr) EvtStr;
static __typeof__(&Tavrel_Stream) Stream;

enum { kDataIn = 1, kError = 2, kLog = 3, kQuery = 4 };
enum {
  kName = 1,
  kData = 2,
  kCount = 3,
  kEnabled = 4,
  kItems = 5,
  kAnswer = 6,
  kAccepted = 7,
  kSize = 8,
  kNote = 9,
  kBroken = 10
};
enum { kConfig = 2, kEcho = 3, kFire = 4, kFail = 5, kSetStream = 6, kUseStream = 7 };

static int failures;
#define CHECK(cond)                                                   \
  do {                                                                \
    if (!(cond)) {                                                    \
      printf("%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
      ++failures;                                                     \
    }                                                                 \
  } while (0)

/* What the callback saw, and how it answers. */
typedef struct {
  int events, errorEvents, lastId, lastCount;
  int returnCode;      /* returned from every handler but Error */
  int errorReturnCode; /* returned from the Error handler */
  int errorCode;
  char errorText[128];
  char text1[128], text2[128];
  WCHAR wide1[64];
  int level, length, terminated;
  char bytes[64];
  int queryMode; /* 1 narrow copy, 2 narrow by reference, 3 UTF-16 copy, 4 UTF-16 reference */
  char queryNarrow[64];
  WCHAR queryWide[64];
  /* host stream side */
  const char* streamData;
  int streamPosition, streamOps, streamFail, streamCloses, overReport, streamCount;
  unsigned streamTag;
  int seekOrigin;
  char written[32];
} Seen;

static int OnStream(Seen* seen, int op, int count, void* params[], int lengths[]) {
  seen->streamOps++;
  seen->streamTag = *(const unsigned*)params[0];
  seen->streamCount = count;
  if (seen->streamFail) return 1;
  int size = (int)strlen(seen->streamData);
  switch (op) {
    case TAVREL_STREAM_READ: {
      int n = size - seen->streamPosition;
      if (n > lengths[1]) n = lengths[1];
      memcpy(params[1], seen->streamData + seen->streamPosition, n);
      seen->streamPosition += n;
      lengths[1] = n > 0 && seen->overReport ? n + 100 : n;
      seen->overReport = 0;
      return 0;
    }
    case TAVREL_STREAM_WRITE:
      memcpy(seen->written, params[1], lengths[1] < 31 ? lengths[1] : 31);
      return 0;
    case TAVREL_STREAM_SEEK:
      seen->seekOrigin = *(int*)params[2];
      seen->streamPosition = (int)*(long long*)params[1];
      *(long long*)params[1] = seen->streamPosition;
      return 0;
    case TAVREL_STREAM_CLOSE:
      seen->streamCloses++;
      return 0;
    case TAVREL_STREAM_SIZE:
      *(long long*)params[1] = size;
      return 0;
    default:
      return 1;
  }
}

static const char kByRef[] = "by reference";
static const WCHAR kWideByRef[] = L"\u00e9t\u00e9";

static int __stdcall OnEvent(void* context, int id, int count, void* params[], int lengths[]) {
  Seen* seen = (Seen*)context;
  if (id >= 500 && id <= 506) return OnStream(seen, id, count, params, lengths);
  seen->events++;
  seen->lastId = id;
  seen->lastCount = count;
  switch (id) {
    case kError:
      seen->errorEvents++;
      seen->errorCode = (int)(intptr_t)params[0];
      snprintf(seen->errorText, sizeof seen->errorText, "%s", (const char*)params[1]);
      return seen->errorReturnCode;
    case kLog:
      seen->level = (int)(intptr_t)params[0];
      if (lengths[1] == 0 && lengths[2] == 0) {
        if (seen->wide1[0] == 1) { /* the test asked for UTF-16 texts */
          lstrcpynW(seen->wide1, (const WCHAR*)params[1], 64);
        } else {
          snprintf(seen->text1, sizeof seen->text1, "%s", (const char*)params[1]);
          snprintf(seen->text2, sizeof seen->text2, "%s", (const char*)params[2]);
        }
      }
      break;
    case kDataIn:
      seen->length = lengths[0];
      memcpy(seen->bytes, params[0], lengths[0] < 64 ? lengths[0] : 64);
      seen->terminated = ((const char*)params[0])[lengths[0]] == 0;
      break;
    case kQuery: {
      void* handle = params[0];
      const char* narrow = (const char*)EvtStr(handle, TAVREL_EVTSTR_GET, 0, TAVREL_EVTSTR_NARROW);
      const WCHAR* wide = (const WCHAR*)EvtStr(handle, TAVREL_EVTSTR_GET, 0, TAVREL_EVTSTR_UTF16);
      snprintf(seen->queryNarrow, sizeof seen->queryNarrow, "%s", narrow ? narrow : "(null)");
      lstrcpynW(seen->queryWide, wide ? wide : L"(null)", 64);
      if (seen->queryMode == 1) EvtStr(handle, TAVREL_EVTSTR_SET_COPY, "changed", 1);
      if (seen->queryMode == 2) EvtStr(handle, TAVREL_EVTSTR_SET_REF, (void*)kByRef, 1);
      if (seen->queryMode == 3) EvtStr(handle, TAVREL_EVTSTR_SET_COPY, L"Gr\u00fc\u00dfe", 2);
      if (seen->queryMode == 4) EvtStr(handle, TAVREL_EVTSTR_SET_REF, (void*)kWideByRef, 2);
      /* pointers into the text just read */
      if (seen->queryMode == 5 && narrow)
        EvtStr(handle, TAVREL_EVTSTR_SET_REF, (void*)(narrow + 1), 1);
      if (seen->queryMode == 6 && narrow)
        EvtStr(handle, TAVREL_EVTSTR_SET_COPY, (void*)(narrow + 1), 1);
      if (seen->queryMode == 7 && wide) EvtStr(handle, TAVREL_EVTSTR_SET_REF, (void*)(wide + 1), 2);
      if (seen->queryMode == 8 && wide)
        EvtStr(handle, TAVREL_EVTSTR_SET_COPY, (void*)(wide + 1), 2);
      CHECK(EvtStr(handle, 5, "x", 1) == 0);
      CHECK(EvtStr(handle, TAVREL_EVTSTR_GET, 0, 3) == 0);
      params[1] = (void*)1;                   /* accept */
      *(long long*)params[2] = 0x100000002LL; /* size */
      params[3] = (void*)42;                  /* note */
      break;
    }
    default:
      break;
  }
  return seen->returnCode;
}

static int DoText(void* probe, int method, const void* text, void** out) {
  void* params[3] = {(void*)text, 0, 0};
  int lengths[3] = {0, 0, 0};
  int result = PDo(probe, method, 2, params, lengths, 0);
  if (out) *out = params[1];
  return result;
}

static int Fire(void* probe, const char* name) {
  return DoText(probe, kFire, name, 0);
}

static void TestNullHandle(void) {
  CHECK(PGet(0, 0, 0, 0, 0) == 0);
  CHECK(PSet(0, kName, 0, "x", 0) == 200);
  CHECK(PDo(0, kEcho, 0, 0, 0, 0) == 200);
  CHECK(PCheckIndex(0, kItems, 0) == 200);
  CHECK(PGetLastError(0) == 0);
  CHECK(PGetEventError(0) == 0);
  CHECK(PGetLastErrorCode(0) == 200);
  CHECK(PGetEventErrorCode(0) == 200);
  CHECK(PSetLastErrorAndCode(0, 5, "x") == 200);
  CHECK(PSetEventErrorAndCode(0, 5, "x") == 200);
  CHECK(PDestroy(0) == 0);
  CHECK(EvtStr(0, TAVREL_EVTSTR_GET, 0, 1) == 0);
}

static void TestProperties(void) {
  Seen seen = {0};
  void* probe = PCreate(OnEvent, &seen, 0, 0);
  CHECK(probe != 0);
  if (!probe) return;
  CHECK(strcmp((const char*)PGet(probe, 0, 0, 0, 0), "TAVREL_VERSION_24_0_9717") == 0);
  CHECK((intptr_t)PGet(probe, 8000, 0, 0, 0) == 65001);
  CHECK(PGet(probe, 10000, 0, 0, 0) == 0);

  /* text, with its UTF-16 variants */
  CHECK(PSet(probe, kName, 0, "plain", 0) == 0);
  CHECK(strcmp((const char*)PGet(probe, kName, 0, 0, 0), "plain") == 0);
  CHECK(PSet(probe, 10000 + kName, 0, L"Gr\u00fc\u00dfe", 0) == 0);
  CHECK(strcmp((const char*)PGet(probe, kName, 0, 0, 0),
               "Gr\xc3\xbc\xc3\x9f"
               "e") == 0);
  CHECK(lstrcmpW((const WCHAR*)PGet(probe, 10000 + kName, 0, 0, 0), L"Gr\u00fc\u00dfe") == 0);
  CHECK(PSet(probe, kName, 0, 0, 0) == 0); /* null is the empty text */
  CHECK(strcmp((const char*)PGet(probe, kName, 0, 0, 0), "") == 0);
  CHECK(((const WCHAR*)PGet(probe, 10000 + kName, 0, 0, 0))[0] == 0);

  /* bytes, with the UTF-16 variant counting characters */
  int length = -1;
  CHECK(PSet(probe, kData, 0, "ab\0cd", 5) == 0);
  const char* data = (const char*)PGet(probe, kData, 0, &length, 0);
  CHECK(length == 5 && memcmp(data, "ab\0cd", 5) == 0);
  CHECK(PSet(probe, 20000 + kData, 0, L"\u00e9t\u00e9", 0) == 0);
  data = (const char*)PGet(probe, kData, 0, &length, 0);
  CHECK(length == 5 && memcmp(data, "\xc3\xa9t\xc3\xa9", 5) == 0);
  const WCHAR* wide = (const WCHAR*)PGet(probe, 20000 + kData, 0, &length, 0);
  CHECK(length == 3 && memcmp(wide, L"\u00e9t\u00e9", 8) == 0);
  CHECK(PGet(probe, kBroken, 0, &length, 0) == 0 && length == 5);

  /* integers and booleans; a setter's failure is mapped and kept */
  CHECK(PSet(probe, kEnabled, 0, (void*)7, 0) == 0);
  CHECK((intptr_t)PGet(probe, kEnabled, 0, 0, 0) == 1);
  CHECK(PSet(probe, kCount, 0, (void*)-1, 0) == 10061);
  CHECK(PGetLastErrorCode(probe) == 10061);
  CHECK(strstr(PGetLastError(probe), "10061") != 0);
  PSetLastErrorAndCode(probe, 0, 0);
  CHECK(PSet(probe, kCount, 0, (void*)2, 0) == 0);
  CHECK(PGetLastErrorCode(probe) == 0);

  /* an array property and its index checks */
  CHECK(strcmp((const char*)PGet(probe, kItems, 1, 0, 0), "item1") == 0);
  CHECK(PGetLastErrorCode(probe) == 0);
  CHECK(strcmp((const char*)PGet(probe, kItems, 2, 0, 0), "") == 0);
  CHECK(PGetLastErrorCode(probe) == 432);
  CHECK(strcmp(PGetLastError(probe), "Invalid item index (out of range).") == 0);
  CHECK(((const WCHAR*)PGet(probe, 10000 + kItems, 5, 0, 0))[0] == 0);
  CHECK(PCheckIndex(probe, kItems, 1) == 0);
  CHECK(PCheckIndex(probe, kItems, 2) == 280);
  CHECK(PCheckIndex(probe, kName, 99) == 0);

  /* indexes that are not properties, or not writable */
  CHECK(PSet(probe, kItems, 0, "x", 0) == -1);
  CHECK(PSet(probe, 0, 0, "x", 0) == -1);
  CHECK(PSet(probe, 99, 0, "x", 0) == -1);
  PSetLastErrorAndCode(probe, 9, "kept");
  CHECK(PGet(probe, 99, 0, 0, 0) == 0 && PGetLastErrorCode(probe) == 0);
  CHECK(PSetLastErrorAndCode(probe, 12, "set by host") == 12);
  CHECK(PGetLastErrorCode(probe) == 12 && strcmp(PGetLastError(probe), "set by host") == 0);
  CHECK(PDestroy(probe) == 0);
}

static void TestMethods(void) {
  void* probe = PCreate(0, 0, 0, 0);
  CHECK(probe != 0);
  if (!probe) return;
  void* out = 0;
  CHECK(DoText(probe, kConfig, "BuildInfo", &out) == 0 &&
        strcmp((const char*)out, "24.0.9717") == 0);
  CHECK(DoText(probe, kConfig, "majorversion", &out) == 0 && strcmp((const char*)out, "24") == 0);
  CHECK(DoText(probe, kConfig, "CodePage", &out) == 0 && strcmp((const char*)out, "65001") == 0);
  CHECK(DoText(probe, 10000 + kConfig, L"BuildInfo", &out) == 0);
  CHECK(lstrcmpW((const WCHAR*)out, L"24.0.9717") == 0);
  CHECK(DoText(probe, kConfig, "NoSuchSetting", &out) == -1);
  CHECK(PGetLastErrorCode(probe) == -1);
  /* Config with one parameter has no place for its answer and writes none */
  void* one[2] = {(void*)"CodePage=1252", (void*)0x1234};
  int oneLength[2] = {0, 0};
  CHECK(PDo(probe, kConfig, 1, one, oneLength, 0) == 0 && one[1] == (void*)0x1234);
  CHECK((intptr_t)PGet(probe, 8000, 0, 0, 0) == 1252);
  CHECK(DoText(probe, kConfig, "CodePage=65001", 0) == 0);

  CHECK(DoText(probe, kEcho, "hi", &out) == 0 && strcmp((const char*)out, "echo:hi") == 0);
  CHECK(DoText(probe, 10000 + kEcho, L"\u00e9", &out) == 0);
  CHECK(lstrcmpW((const WCHAR*)out, L"echo:\u00e9") == 0);
  CHECK(DoText(probe, kEcho, 0, &out) == 0 && strcmp((const char*)out, "echo:") == 0);

  /* results go through the default texts and are kept as the last error code */
  void* code[1] = {(void*)200};
  CHECK(PDo(probe, kFail, 1, code, 0, 0) == 200);
  CHECK(PGetLastErrorCode(probe) == 200 && strcmp(PGetLastError(probe), "Out of memory.") == 0);
  code[0] = (void*)301;
  CHECK(PDo(probe, kFail, 1, code, 0, 0) == 301 &&
        strcmp(PGetLastError(probe), "Interrupted.") == 0);
  CHECK(PDo(probe, 100, 0, 0, 0, 0) == 0 && PGetLastErrorCode(probe) == 0);
  CHECK(PDo(probe, 2002, 0, 0, 0, 0) == 0);

  /* 2003: code-page conversion into the host's buffer, the count in the third entry */
  WCHAR buffer[8] = {0};
  void* conv[3] = {(void*)"A\xc3\xa9", buffer, 0};
  int convLengths[3] = {3, 8, 0};
  PSetLastErrorAndCode(probe, 77, "untouched");
  CHECK(PDo(probe, 2003, 2, conv, convLengths, 0) == 0);
  CHECK((intptr_t)conv[2] == 2 && buffer[0] == L'A' && buffer[1] == 0xe9);
  convLengths[1] = 0;
  conv[2] = 0;
  CHECK(PDo(probe, 2003, 2, conv, convLengths, 0) == 0 && (intptr_t)conv[2] == 2);
  CHECK(PDo(probe, 2003, 3, conv, convLengths, 0) == -1);
  CHECK(PGetLastErrorCode(probe) == 77);
  PDestroy(probe);
}

static void TestEvents(void) {
  /* no callback: events are dropped and the operation goes on */
  void* quiet = PCreate(0, 0, 0, 0);
  PSet(quiet, kName, 0, "n", 0);
  CHECK(Fire(quiet, "Log") == 0 && PGetEventErrorCode(quiet) == 0);
  CHECK(Fire(quiet, "Query") == 0 && strcmp((const char*)PGet(quiet, kAnswer, 0, 0, 0), "n") == 0);
  PDestroy(quiet);

  Seen seen = {0};
  void* probe = PCreate(OnEvent, &seen, 0, 0);
  PSet(probe, kName, 0, "message", 0);
  PSet(probe, kCount, 0, (void*)3, 0);
  CHECK(Fire(probe, "Log") == 0);
  CHECK(seen.lastId == kLog && seen.lastCount == 3 && seen.level == 3);
  CHECK(strcmp(seen.text1, "message") == 0 && strcmp(seen.text2, "probe") == 0);

  /* bytes arrive terminated, without the library writing past data it does not own */
  PSet(probe, kData, 0, "12345", 5);
  CHECK(Fire(probe, "DataIn") == 0);
  CHECK(seen.lastId == kDataIn && seen.length == 5 && memcmp(seen.bytes, "12345", 5) == 0);
  CHECK(seen.terminated);

  /* writable texts, booleans, integers and 64-bit values come back */
  const int modes[] = {0, 1, 2, 3, 4, 5, 6, 7, 8};
  const char* expected[] = {"message",
                            "changed",
                            "by reference",
                            "Gr\xc3\xbc\xc3\x9f"
                            "e",
                            "\xc3\xa9t\xc3\xa9",
                            "essage",
                            "essage",
                            "essage",
                            "essage"};
  for (int i = 0; i < 9; ++i) {
    seen.queryMode = modes[i];
    PSet(probe, kEnabled, 0, 0, 0);
    CHECK(Fire(probe, "Query") == 0);
    CHECK(strcmp(seen.queryNarrow, "message") == 0 && lstrcmpW(seen.queryWide, L"message") == 0);
    CHECK(strcmp((const char*)PGet(probe, kAnswer, 0, 0, 0), expected[i]) == 0);
    CHECK((intptr_t)PGet(probe, kAccepted, 0, 0, 0) == 1);
    CHECK((intptr_t)PGet(probe, kSize, 0, 0, 0) == 2);
    CHECK((intptr_t)PGet(probe, kNote, 0, 0, 0) == 42);
  }
  /* a later event sees its own text, not what an earlier one left in the record */
  seen.queryMode = 0;
  PSet(probe, kName, 0, "second", 0);
  Fire(probe, "Query");
  CHECK(strcmp(seen.queryNarrow, "second") == 0 && lstrcmpW(seen.queryWide, L"second") == 0);
  PSet(probe, kName, 0, "message", 0);

  /* a failing handler: the event error is set once and an Error event follows */
  CHECK(seen.errorEvents == 0);
  seen.returnCode = 7;
  CHECK(Fire(probe, "Log") == 0);
  CHECK(PGetEventErrorCode(probe) == 7);
  CHECK(strcmp(PGetEventError(probe), "An unhandled error occurred in the Log event handler") == 0);
  CHECK(seen.errorEvents == 1 && seen.errorCode == 7);
  CHECK(strcmp(seen.errorText, "An unhandled error occurred in the Log event handler") == 0);
  seen.returnCode = 9;
  CHECK(Fire(probe, "Query") == 0);
  CHECK(PGetEventErrorCode(probe) == 7 && seen.errorEvents == 1);
  CHECK(strcmp(PGetEventError(probe), "An unhandled error occurred in the Log event handler") == 0);

  /* a failing Error handler sets the event error but raises no second Error */
  seen.returnCode = 0;
  CHECK(PSetEventErrorAndCode(probe, 0, "") == 0);
  seen.errorReturnCode = 7;
  CHECK(Fire(probe, "Error") == 0);
  CHECK(seen.errorEvents == 2 && PGetEventErrorCode(probe) == 7);
  CHECK(strcmp(PGetEventError(probe), "An unhandled error occurred in the Error event handler") ==
        0);
  PDestroy(probe);

  /* flag bit 0: text parameters arrive as UTF-16 */
  Seen wideSeen = {0};
  wideSeen.wide1[0] = 1;
  void* wideProbe = PCreate(OnEvent, &wideSeen, 0, 1);
  PSet(wideProbe, kName, 0,
       "Gr\xc3\xbc\xc3\x9f"
       "e",
       0);
  CHECK(Fire(wideProbe, "Log") == 0);
  CHECK(lstrcmpW(wideSeen.wide1, L"Gr\u00fc\u00dfe") == 0);
  wideSeen.queryMode = 3;
  CHECK(Fire(wideProbe, "Query") == 0);
  CHECK(lstrcmpW(wideSeen.queryWide, L"Gr\u00fc\u00dfe") == 0);
  CHECK(strcmp((const char*)PGet(wideProbe, kAnswer, 0, 0, 0),
               "Gr\xc3\xbc\xc3\x9f"
               "e") == 0);
  PDestroy(wideProbe);
}

/* A host stream object for Tavrel_Stream: a fixed text read from a position. */
typedef struct {
  TavrelStreamObject base;
  char data[16];
  long long position;
  int flushed, closed, *destroyed;
} TextStream;

#define SELF ((TextStream*)self)
static void __attribute__((thiscall)) TsDestroy(TavrelStreamObject* self, unsigned flag) {
  *SELF->destroyed = (int)flag;
}
static const char* __attribute__((thiscall)) TsErrorText(TavrelStreamObject* self) {
  (void)self;
  return "no error";
}
static int __attribute__((thiscall)) TsErrorCode(TavrelStreamObject* self) {
  (void)self;
  return 33;
}
/* answers its argument as the byte: a host's boolean need not be 0 or 1 */
static unsigned char __attribute__((thiscall)) TsQuery(TavrelStreamObject* self, int arg) {
  (void)self;
  return (unsigned char)arg;
}
static long long __attribute__((thiscall)) TsGet64(TavrelStreamObject* self) {
  (void)self;
  return 0x500000006LL;
}
static int __attribute__((thiscall)) TsSet64(TavrelStreamObject* self, long long value) {
  SELF->position = value;
  return 3;
}
static int __attribute__((thiscall))
TsRead(TavrelStreamObject* self, void* buffer, int count, void* result) {
  int left = (int)strlen(SELF->data) - (int)SELF->position;
  int n = count < left ? count : left;
  memcpy(buffer, SELF->data + SELF->position, n);
  SELF->position += n;
  *(int*)result = n;
  return 0;
}
static int __attribute__((thiscall))
TsWrite(TavrelStreamObject* self, const void* data, int length, void* result) {
  (void)self;
  (void)data;
  *(int*)result = length;
  return 4;
}
static int __attribute__((thiscall))
TsSeek(TavrelStreamObject* self, long long offset, int origin, void* result) {
  SELF->position = origin == 0 ? offset : SELF->position + offset;
  *(long long*)result = SELF->position;
  return 0;
}
static int __attribute__((thiscall)) TsFlush(TavrelStreamObject* self) {
  SELF->flushed++;
  return 8;
}
static int __attribute__((thiscall)) TsClose(TavrelStreamObject* self) {
  SELF->closed++;
  return 0;
}
static const TavrelStreamMethods kTextStreamMethods = {
    0,       0,       TsDestroy, TsErrorText, TsErrorCode, 0,       TsQuery,
    TsGet64, TsSet64, TsRead,    TsWrite,     TsSeek,      TsFlush, TsClose};

static void TestStreamObjects(void) {
  void* result = 0;
  int code = 0;
  unsigned char flag = 9;
  CHECK(Stream(0, 508, 0, &result) == 0 &&
        strcmp((const char*)result, "Invalid stream pointer.") == 0);
  CHECK(Stream(0, 509, 0, &code) == 0 && code == -1);
  CHECK(Stream(0, 505, 0, &flag) == 0 && flag == 0);
  CHECK(Stream(0, 504, 0, 0) == 0);
  CHECK(Stream(0, 500, 0, &code) == -1);
  CHECK(Stream(0, 503, 0, 0) == -1);

  int destroyed = 0;
  TextStream ts = {{&kTextStreamMethods}, "hello world", 0, 0, 0, &destroyed};
  char buffer[16] = {0};
  int count = 0;
  void* readArgs[2] = {buffer, (void*)5};
  CHECK(Stream(&ts, 500, readArgs, &count) == 0 && count == 5 && memcmp(buffer, "hello", 5) == 0);
  void* writeArgs[2] = {"abc", (void*)3};
  CHECK(Stream(&ts, 501, writeArgs, &count) == 4 && count == 3);
  long long offset = 6, position = 0;
  void* seekArgs[2] = {&offset, (void*)0};
  CHECK(Stream(&ts, 502, seekArgs, &position) == 0 && position == 6);
  CHECK(Stream(&ts, 500, readArgs, &count) == 0 && memcmp(buffer, "world", 5) == 0);
  CHECK(Stream(&ts, 503, 0, 0) == 8 && ts.flushed == 1);
  void* queryArgs[1] = {(void*)1};
  CHECK(Stream(&ts, 505, queryArgs, &flag) == 0 && flag == 1);
  for (int host = 0; host < 256; host += 85) { /* 0, 85, 170, 255 */
    queryArgs[0] = (void*)(intptr_t)host;
    flag = 9;
    CHECK(Stream(&ts, 505, queryArgs, &flag) == 0 && flag == (host != 0));
  }
  queryArgs[0] = (void*)2;
  CHECK(Stream(&ts, 505, queryArgs, &flag) == 0 && flag == 1);
  unsigned int words[2] = {0, 0};
  CHECK(Stream(&ts, 506, 0, words) == 0 && words[0] == 6 && words[1] == 5);
  long long value = 2;
  void* setArgs[1] = {&value};
  CHECK(Stream(&ts, 507, setArgs, 0) == 3 && ts.position == 2);
  CHECK(Stream(&ts, 508, 0, &result) == 0 && strcmp((const char*)result, "no error") == 0);
  CHECK(Stream(&ts, 509, 0, &code) == 0 && code == 33);
  CHECK(Stream(&ts, 600, 0, 0) == 0);
  /* an unknown operation does not even read the object */
  CHECK(Stream((void*)16, 600, 0, 0) == 0 && Stream((void*)16, 499, 0, 0) == 0);
  CHECK(Stream(&ts, 504, 0, 0) == 0 && ts.closed == 1 && destroyed == 1);
}

static int UseStream(void* probe, int index, int op, int argument) {
  void* params[4] = {(void*)(intptr_t)index, (void*)(intptr_t)op, (void*)(intptr_t)argument, 0};
  int lengths[4] = {0, 0, 0, 0};
  CHECK(PDo(probe, kUseStream, 4, params, lengths, 0) == 0);
  return (int)(intptr_t)params[3];
}

static int SetStream(void* probe, int index, int flag) {
  void* params[2] = {(void*)(intptr_t)index, (void*)(intptr_t)flag};
  int lengths[2] = {0, 0};
  return PDo(probe, kSetStream, 2, params, lengths, 0);
}

static void TestHostStreams(void) {
  Seen seen = {0};
  seen.streamData = "hello host";
  void* probe = PCreate(OnEvent, &seen, 0, 0);
  CHECK(SetStream(probe, 2, 1) == 0);
  CHECK(seen.streamOps == 0);

  /* read in pieces until the host reports the end */
  CHECK(UseStream(probe, 2, 500, 0) == 10);
  int length = 0;
  CHECK(memcmp(PGet(probe, kData, 0, &length, 0), "hello host", 10) == 0 && length == 10);
  CHECK(seen.streamTag == ((2u << 16) | kSetStream) && seen.streamCount == 0);
  CHECK(seen.events == 0); /* stream calls are not events */

  PSet(probe, kData, 0, "abc", 3);
  CHECK(UseStream(probe, 2, 501, 0) == 3 && memcmp(seen.written, "abc", 3) == 0);
  CHECK(UseStream(probe, 2, 502, 4) == 4 && seen.seekOrigin == 0);
  CHECK(UseStream(probe, 2, 506, 0) == 10);

  /* a host that reports more bytes than the buffer holds is not believed */
  seen.streamPosition = 0;
  seen.overReport = 1;
  CHECK(UseStream(probe, 2, 500, 0) == 10);
  CHECK(memcmp(PGet(probe, kData, 0, &length, 0), "hello host", 10) == 0 && length == 10);

  /* failed operations: no bytes, -1 from seek, 0 from size */
  seen.streamFail = 1;
  CHECK(UseStream(probe, 2, 500, 0) == 0);
  CHECK(UseStream(probe, 2, 501, 0) == 0);
  CHECK(UseStream(probe, 2, 502, 1) == -1);
  CHECK(UseStream(probe, 2, 506, 0) == 0);
  seen.streamFail = 0;
  CHECK(UseStream(probe, 2, 504, 0) == 0 && seen.streamCloses == 1);

  /* the streams made by the growth are unbound: they never call the host */
  int ops = seen.streamOps;
  CHECK(UseStream(probe, 0, 500, 0) == 0 && UseStream(probe, 0, 504, 0) == 0);
  CHECK(UseStream(probe, 1, 502, 0) == -1);
  CHECK(seen.streamOps == ops);

  /* shrinking deletes streams without calling the host; 0 removes one */
  CHECK(UseStream(probe, 0, 1, 1) == 1);
  CHECK(seen.streamOps == ops && seen.streamCloses == 1);
  CHECK(UseStream(probe, 2, 500, 0) == -2);
  CHECK(SetStream(probe, 0, 0) == 0 && UseStream(probe, 0, 500, 0) == -2);
  CHECK(SetStream(probe, 0, 1) == 0 && UseStream(probe, 0, 506, 0) == 10);
  CHECK(SetStream(probe, -1, 1) == 432);
  PDestroy(probe);
  CHECK(seen.streamOps == ops + 1); /* Destroy does not call the host either */
}

int main(void) {
  HMODULE dll = LoadLibraryA("tavrel_probe.dll");
  if (!dll) {
    printf("tavrel_probe.dll did not load: %lu\n", GetLastError());
    return 1;
  }
#define FIND(var, name)                                    \
  var = (__typeof__(var))(void*)GetProcAddress(dll, name); \
  CHECK(var != 0)
  FIND(PCreate, "Tavrel_Probe_Create");
  FIND(PDestroy, "Tavrel_Probe_Destroy");
  FIND(PGet, "Tavrel_Probe_Get");
  FIND(PSet, "Tavrel_Probe_Set");
  FIND(PDo, "Tavrel_Probe_Do");
  FIND(PCheckIndex, "Tavrel_Probe_CheckIndex");
  FIND(PGetLastError, "Tavrel_Probe_GetLastError");
  FIND(PGetLastErrorCode, "Tavrel_Probe_GetLastErrorCode");
  FIND(PGetEventError, "Tavrel_Probe_GetEventError");
  FIND(PGetEventErrorCode, "Tavrel_Probe_GetEventErrorCode");
  FIND(PSetLastErrorAndCode, "Tavrel_Probe_SetLastErrorAndCode");
  FIND(PSetEventErrorAndCode, "Tavrel_Probe_SetEventErrorAndCode");
  FIND(EvtStr, "Tavrel_EvtStr");
  FIND(Stream, "Tavrel_Stream");
  if (failures) return 1;
  TestNullHandle();
  TestProperties();
  TestMethods();
  TestEvents();
  TestStreamObjects();
  TestHostStreams();
  FreeLibrary(dll);
  printf(failures ? "failed: %d\n" : "ok\n", failures);
  return failures ? 1 : 0;
}
