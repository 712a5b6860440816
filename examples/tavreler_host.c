/* A host program of the Tavreler component of tavrel.dll. It loads the library at run time,
 * creates one object and runs the steps named on its command line in order, so that one program
 * sends through each provider, at once and from a queue folder, and shows what a host sees when
 * it fails or ends in the middle of a send.
 *
 * usage: tavreler_host WORKDIR STEP...
 *   compose          the test message: From, To, Cc, Bcc, a non-ASCII subject, a plain-text and
 *                    an HTML body, an attachment from a file (written into WORKDIR) and one from
 *                    a stream the host serves
 *   text:N=VALUE     sets the text property N
 *   number:N=VALUE   sets the number property N
 *   config:SETTING   Config with SETTING ("Name=Value")
 *   config-file:NAME=PATH  Config with "NAME=" and the contents of the file PATH
 *   print:N          prints "property N VALUE" for the number property N
 *   authorize        Authorize; prints whether the access token (property 23) is set
 *   send             Send
 *   queue:DIR        Queue into DIR; prints "queued PATH"
 *   walk:DIR         ProcessQueue over DIR
 *   expect:CODE      the result the next method must give (otherwise 0); "any" takes any
 *   die-at-log:N     the Nth Log event from here on ends the process (TerminateProcess)
 *   die-in-stream    the next read of the host stream ends the process
 *   fail-log         the next Log handler returns 5
 * Events other than Log print "event ID" (Error: "event Error CODE TEXT"); at the end the host
 * prints "logs N" and, when every step gave what it expected, "ok" and exits 0. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

#include "tavrel.h"

typedef void*(__stdcall* CreateFn)(TavrelEventCallback, void*, void*, int);
typedef int(__stdcall* DestroyFn)(void*);
typedef void*(__stdcall* GetFn)(void*, int, int, int*, int);
typedef int(__stdcall* SetFn)(void*, int, int, void*, int);
typedef int(__stdcall* DoFn)(void*, int, int, void*[], int[], int);
typedef const char*(__stdcall* TextFn)(void*);

/* Property indexes of the Tavreler component. */
enum {
  kAttachmentCount = 4,
  kAttachmentName = 8,
  kBCc = 9,
  kCc = 10,
  kFrom = 18,
  kIdle = 19,
  kMessageHTML = 21,
  kMessageText = 22,
  kOAuthAccessToken = 23,
  kSendTo = 45,
  kSubject = 129
};

/* Method indexes. */
enum {
  kAddAttachment = 2,
  kAuthorize = 3,
  kConfig = 4,
  kProcessQueue = 5,
  kQueue = 6,
  kSend = 8,
  kSetAttachmentStream = 9
};

/* Event ids. */
enum { kEventError = 1, kEventLog = 2 };

static DoFn Do;
static SetFn Set;
static GetFn Get;
static TextFn GetLastError_;
static void* object;
static int failures;
static int logs;
static int dieAtLog; /* the Log event that ends the process, 0 for none */
static int dieInStream;
static int failNextLog;
static int expected;    /* the result the next method must give */
static int anyExpected; /* ... or any result */

static const char kStreamText[] = "served by the host for method 9";
static size_t streamAt;

static void Fail(const char* what, int code) {
  const char* text = GetLastError_(object);
  printf("FAILED %s: %d %s\n", what, code, text ? text : "");
  ++failures;
}

static int ServeStream(int operation, void* params[], int lengths[]) {
  const unsigned int tag = *(unsigned int*)params[0];
  if (tag != ((1u << 16) | 9u)) return 1;
  const size_t size = strlen(kStreamText);
  if (operation == TAVREL_STREAM_READ) {
    if (dieInStream) {
      fflush(stdout);
      TerminateProcess(GetCurrentProcess(), 9);
    }
    size_t n = size - streamAt;
    if (n > (size_t)lengths[1]) n = (size_t)lengths[1];
    memcpy(params[1], kStreamText + streamAt, n);
    streamAt += n;
    lengths[1] = (int)n;
  } else if (operation == TAVREL_STREAM_SEEK) {
    long long* offset = (long long*)params[1];
    const int origin = *(int*)params[2];
    streamAt = (size_t)(*offset + (origin == 1   ? (long long)streamAt
                                   : origin == 2 ? (long long)size
                                                 : 0));
    *offset = (long long)streamAt;
  } else if (operation == TAVREL_STREAM_SIZE) {
    *(long long*)params[1] = (long long)size;
  }
  return 0;
}

static int TAVREL_CALL OnEvent(void* context, int id, int count, void* params[], int lengths[]) {
  (void)context;
  if (id >= TAVREL_STREAM_READ && id <= TAVREL_STREAM_READ + 9)
    return ServeStream(id, params, lengths);
  if (id == kEventLog) {
    ++logs;
    if (dieAtLog && --dieAtLog == 0) {
      printf("ending in a Log event\n");
      fflush(stdout);
      TerminateProcess(GetCurrentProcess(), 9);
    }
    if (failNextLog) {
      failNextLog = 0;
      return 5;
    }
  } else if (id == kEventError && count == 2) {
    printf("event Error %d %s\n", (int)(intptr_t)params[0], (const char*)params[1]);
  } else {
    printf("event %d\n", id);
  }
  return 0;
}

/* Runs a method and checks its result against the expected one. */
static int Run(const char* what, int method, int count, void* params[]) {
  int lengths[4] = {0};
  const int rc = Do(object, method, count, params, lengths, 0);
  if (!anyExpected && rc != expected) Fail(what, rc);
  printf("%s %d\n", what, rc);
  expected = 0;
  anyExpected = 0;
  return rc;
}

static void Config(const char* text) {
  void* params[2] = {(void*)text, NULL};
  Run("config", kConfig, 2, params);
}

static void SetText(int index, const char* text) {
  const int rc = Set(object, index, 0, (void*)text, 0);
  if (rc) Fail("Set", index);
}

/* Config with NAME= and a file's bytes (a PEM list of certificates, say). */
static void ConfigFromFile(const char* step) {
  const char* equals = strchr(step, '=');
  if (!equals) {
    Fail("config-file without =", 0);
    return;
  }
  FILE* f = fopen(equals + 1, "rb");
  if (!f) {
    Fail("config-file open", 0);
    return;
  }
  const size_t nameLength = (size_t)(equals - step) + 1;
  char* setting = malloc(nameLength + 65536);
  if (!setting) {
    fclose(f);
    Fail("config-file memory", 0);
    return;
  }
  memcpy(setting, step, nameLength);
  const size_t got = fread(setting + nameLength, 1, 65535, f);
  fclose(f);
  setting[nameLength + got] = 0;
  Config(setting);
  free(setting);
}

static void ComposeMessage(const char* workdir) {
  SetText(kFrom, "Sender <sender@tavreler.example>");
  SetText(kSendTo, "to1@rcpt.example, to2@rcpt.example");
  SetText(kCc, "cc@rcpt.example");
  SetText(kBCc, "bcc@rcpt.example");
  SetText(kSubject,
          "Gr\xC3\xBC\xC3\x9F"
          "e aus Z\xC3\xBCrich");
  SetText(kMessageHTML, "<p>Hello <b>HTML</b></p>");
  SetText(kMessageText, "Hello in plain text");

  char file[MAX_PATH];
  snprintf(file, sizeof file, "%s\\attached.txt", workdir);
  FILE* f = fopen(file, "wb");
  if (!f) {
    Fail("fopen", 0);
  } else {
    fputs("attached from a file", f);
    fclose(f);
  }
  void* add[1] = {file};
  Run("AddAttachment", kAddAttachment, 1, add);
  void* none[1] = {(void*)""};
  Run("AddAttachment", kAddAttachment, 1, none);
  if (Set(object, kAttachmentName, 1, (void*)"stream.txt", 0)) Fail("AttachmentName", 1);
  void* stream[2] = {(void*)(intptr_t)1, (void*)(intptr_t)1};
  Run("SetAttachmentStream", kSetAttachmentStream, 2, stream);
  if ((int)(intptr_t)Get(object, kAttachmentCount, 0, NULL, 0) != 2) Fail("AttachmentCount", 0);
}

static void Step(const char* workdir, char* step) {
  char* value = strchr(step, ':');
  if (value) *value++ = 0;
  if (strcmp(step, "compose") == 0) {
    ComposeMessage(workdir);
  } else if (value && (strcmp(step, "text") == 0 || strcmp(step, "number") == 0)) {
    char* equals = strchr(value, '=');
    if (!equals) {
      Fail(step, 0);
      return;
    }
    *equals++ = 0;
    const int index = atoi(value);
    void* v = strcmp(step, "text") == 0 ? (void*)equals : (void*)(intptr_t)atoi(equals);
    const int rc = Set(object, index, 0, v, 0);
    if (rc) Fail(step, rc);
  } else if (value && strcmp(step, "config") == 0) {
    Config(value);
  } else if (value && strcmp(step, "config-file") == 0) {
    ConfigFromFile(value);
  } else if (value && strcmp(step, "print") == 0) {
    printf("property %s %d\n", value, (int)(intptr_t)Get(object, atoi(value), 0, NULL, 0));
  } else if (strcmp(step, "authorize") == 0) {
    Run("Authorize", kAuthorize, 0, NULL);
    const char* token = (const char*)Get(object, kOAuthAccessToken, 0, NULL, 0);
    printf("access token %s\n", token && *token ? "set" : "empty");
  } else if (strcmp(step, "send") == 0) {
    streamAt = 0;
    Run("Send", kSend, 0, NULL);
    if ((int)(intptr_t)Get(object, kIdle, 0, NULL, 0) != 1) Fail("Idle", 0);
  } else if (value && strcmp(step, "queue") == 0) {
    streamAt = 0;
    void* queue[2] = {value, NULL};
    if (Run("Queue", kQueue, 2, queue) == 0) printf("queued %s\n", (const char*)queue[1]);
  } else if (value && strcmp(step, "walk") == 0) {
    void* walk[1] = {value};
    Run("ProcessQueue", kProcessQueue, 1, walk);
  } else if (value && strcmp(step, "expect") == 0) {
    anyExpected = strcmp(value, "any") == 0;
    expected = atoi(value);
  } else if (value && strcmp(step, "die-at-log") == 0) {
    dieAtLog = atoi(value);
  } else if (strcmp(step, "die-in-stream") == 0) {
    dieInStream = 1;
  } else if (strcmp(step, "fail-log") == 0) {
    failNextLog = 1;
  } else {
    printf("unknown step %s\n", step);
    ++failures;
  }
}

int main(int argc, char** argv) {
  if (argc < 3) {
    printf("usage: tavreler_host WORKDIR STEP...\n");
    return 2;
  }
  HMODULE dll = LoadLibraryA("tavrel.dll");
  if (!dll) {
    printf("FAILED LoadLibrary %lu\n", GetLastError());
    return 1;
  }
  CreateFn Create = (CreateFn)(void*)GetProcAddress(dll, "Tavrel_Tavreler_Create");
  DestroyFn Destroy = (DestroyFn)(void*)GetProcAddress(dll, "Tavrel_Tavreler_Destroy");
  Get = (GetFn)(void*)GetProcAddress(dll, "Tavrel_Tavreler_Get");
  Set = (SetFn)(void*)GetProcAddress(dll, "Tavrel_Tavreler_Set");
  Do = (DoFn)(void*)GetProcAddress(dll, "Tavrel_Tavreler_Do");
  GetLastError_ = (TextFn)(void*)GetProcAddress(dll, "Tavrel_Tavreler_GetLastError");
  if (!Create || !Destroy || !Get || !Set || !Do || !GetLastError_) {
    printf("FAILED exports\n");
    return 1;
  }
  object = Create(OnEvent, NULL, NULL, 0);
  if (!object) {
    printf("FAILED Create\n");
    return 1;
  }
  for (int i = 2; i < argc; ++i) Step(argv[1], argv[i]);
  printf("logs %d\n", logs);
  fflush(stdout);

  Destroy(object);
  FreeLibrary(dll);
  if (failures) return 1;
  printf("ok\n");
  return 0;
}
