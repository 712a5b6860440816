/* A host program that works on a Microsoft 365 mailbox through tavrel.dll's Office365 component:
 * it loads the library at run time, creates an object, points it at the service and its
 * identity platform, authorizes (the library opens the system browser on the authorization URL
 * and takes the code at its redirect server), then composes, sends, lists, moves and
 * deletes messages, pages through the mail folders, and creates, lists, updates and deletes
 * categories and contacts.
 *
 * usage: office365_host GRAPH_URL IDENTITY_URL CA_FILE [VARIANT]
 *   GRAPH_URL      the Graph root ("https://127.0.0.1:8443/v1.0")
 *   IDENTITY_URL   the identity platform's origin ("https://127.0.0.1:8444")
 *   CA_FILE        the PEM file of the CA that signed both servers' certificates
 *   VARIANT        narrow (the default), or wide: every text crosses as UTF-16 (+10000)
 * Prints each event it sees and each step's result, then "ok" and exits 0 on success. */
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

/* Property indexes of the Office365 component. */
enum {
  kCategoryCount = 16,
  kCategoryId = 19,
  kContactCount = 25,
  kContactEmail = 28,
  kContactGivenName = 31,
  kContactId = 32,
  kContactPhoneNumber = 38,
  kContactPhoneCount = 39,
  kFolderCount = 47,
  kFolderId = 51,
  kFoldersMarker = 60,
  kMessageAttachmentCount = 63,
  kMessageAttachmentData = 68,
  kMessageAttachmentName = 74,
  kMessageBody = 78,
  kMessageInfoCount = 84,
  kMessageInfoId = 98,
  kMessageInfoSubject = 113,
  kMessageRaw = 62,
  kMessageSubject = 119,
  kMessageTo = 120,
  kOAuthClientId = 125,
  kOAuthServerAuthURL = 132,
  kOAuthServerTokenURL = 133,
  kSSLProvider = 197
};
/* Method indexes. */
enum {
  kAuthorize = 4,
  kConfig = 5,
  kMoveMessage = 31,
  kCreateCategory = 8,
  kCreateContact = 9,
  kCreateDraft = 10,
  kDeleteMessage = 12,
  kDeleteCategory = 14,
  kDeleteContact = 15,
  kGetContactField = 20,
  kListCategories = 24,
  kListContacts = 27,
  kListFolders = 28,
  kListMessages = 29,
  kRetrieveMessageRaw = 38,
  kSendDraft = 41,
  kSendMail = 42,
  kUpdateCategory = 46,
  kUpdateContact = 47
};
enum { kEventFolderList = 6 };

static CreateFn create;
static DestroyFn destroy;
static GetFn get;
static SetFn set;
static DoFn run;
static TextFn lastError;
static void* object;
static int wide;
static int folderEvents;

/* UTF-16 copies of the texts of one call (a small ring, so a call's arguments stay valid). */
static wchar_t ring[8][4096];
static int ringNext;

static void* Text(const char* text) {
  wchar_t* out;
  if (!wide) return (void*)text;
  out = ring[ringNext++ % 8];
  MultiByteToWideChar(CP_UTF8, 0, text, -1, out, 4096);
  return out;
}

/* A text the library handed back, as UTF-8. */
static const char* Narrow(const void* value, char* out, int size) {
  if (!value) return "";
  if (!wide) return (const char*)value;
  WideCharToMultiByte(CP_UTF8, 0, (const wchar_t*)value, -1, out, size, NULL, NULL);
  return out;
}

static int __stdcall OnEvent(void* context, int id, int count, void* params[], int lengths[]) {
  char first[1024];
  (void)context, (void)lengths;
  if (id >= 500 || count == 0) return 0;
  if (id == kEventFolderList) ++folderEvents;
  /* Error and Log begin with an integer, SSLServerAuthentication with the certificate's bytes;
   * the others but Transfer (11) begin with a text. */
  if (id == 5 || id == 7 || id == 9)
    printf("event %d %s\n", id, Narrow(params[1], first, sizeof first));
  else if (id != 11)
    printf("event %d %s\n", id, Narrow(params[0], first, sizeof first));
  return 0;
}

static const char* GetText(int index, int arrayIndex) {
  static char out[4096];
  return Narrow(get(object, index + (wide ? 10000 : 0), arrayIndex, NULL, 0), out, sizeof out);
}

static int GetNumber(int index, int arrayIndex) {
  return (int)(INT_PTR)get(object, index, arrayIndex, NULL, 0);
}

static int SetText(int index, int arrayIndex, const char* text) {
  return set(object, index + (wide ? 10000 : 0), arrayIndex, Text(text), 0);
}

static int SetNumber(int index, int arrayIndex, int value) {
  return set(object, index, arrayIndex, (void*)(INT_PTR)value, 0);
}

static int failures;

static const char kMime[] =
    "From: ann@x.example\r\nTo: bob@x.example\r\nSubject: raw\r\n"
    "MIME-Version: 1.0\r\nContent-Type: text/plain\r\n\r\nHello from MIME\r\n";

/* Runs a method with up to four arguments; texts are given, integers as "#n". */
static int Run(const char* step, int method, int count, const char* a0, const char* a1,
               const char* a2, const char* a3) {
  const char* in[4];
  void* params[5] = {0};
  int lengths[5] = {0};
  int i, rc;
  in[0] = a0, in[1] = a1, in[2] = a2, in[3] = a3;
  for (i = 0; i < count; ++i)
    params[i] = in[i][0] == '#' ? (void*)(INT_PTR)atoi(in[i] + 1) : Text(in[i]);
  rc = run(object, method + (wide ? 10000 : 0), count + 1, params, lengths, 0);
  if (rc == 151) {
    /* The service asked to wait (429 with Retry-After): wait, then ask once more. */
    printf("%s: throttled, waiting\n", step);
    Sleep(1500);
    rc = run(object, method + (wide ? 10000 : 0), count + 1, params, lengths, 0);
  }
  printf("%s: %d %s\n", step, rc, rc ? lastError(object) : "");
  if (rc) ++failures;
  if (rc == 0 && method == kGetContactField) {
    char out[1024];
    printf("field %s\n", Narrow(params[2], out, sizeof out));
  }
  return rc;
}

static void Config(const char* setting) {
  const char* step = strchr(setting, '\n') || strstr(setting, "CACerts") ? "Config" : setting;
  Run(step, kConfig, 1, setting, 0, 0, 0);
}

static char* ReadWholeFile(const char* path) {
  FILE* f = fopen(path, "rb");
  long size;
  char* data;
  if (!f) return NULL;
  fseek(f, 0, SEEK_END);
  size = ftell(f);
  fseek(f, 0, SEEK_SET);
  data = (char*)malloc((size_t)size + 1);
  if (data && fread(data, 1, (size_t)size, f) != (size_t)size) size = 0;
  if (data) data[size] = 0;
  fclose(f);
  return data;
}

int main(int argc, char** argv) {
  HMODULE dll;
  char setting[8192], id[256], contact[256], category[256];
  char* ca;
  int i, pages = 0;
  if (argc < 4) {
    fprintf(stderr, "usage: office365_host GRAPH_URL IDENTITY_URL CA_FILE [wide]\n");
    return 2;
  }
  wide = argc > 4 && strcmp(argv[4], "wide") == 0;
  dll = LoadLibraryA("tavrel.dll");
  if (!dll) return printf("no tavrel.dll\n"), 1;
  create = (CreateFn)(void*)GetProcAddress(dll, "Tavrel_Office365_Create");
  destroy = (DestroyFn)(void*)GetProcAddress(dll, "Tavrel_Office365_Destroy");
  get = (GetFn)(void*)GetProcAddress(dll, "Tavrel_Office365_Get");
  set = (SetFn)(void*)GetProcAddress(dll, "Tavrel_Office365_Set");
  run = (DoFn)(void*)GetProcAddress(dll, "Tavrel_Office365_Do");
  lastError = (TextFn)(void*)GetProcAddress(dll, "Tavrel_Office365_GetLastError");
  if (!create || !destroy || !get || !set || !run || !lastError) return printf("exports\n"), 1;
  ca = ReadWholeFile(argv[3]);
  if (!ca) return printf("no CA file %s\n", argv[3]), 1;

  object = create(OnEvent, NULL, NULL, wide ? 1 : 0);
  if (!object) return printf("Create failed\n"), 1;

  /* The service, its identity platform and the CA both are trusted through. */
  snprintf(setting, sizeof setting, "BaseURL=%s", argv[1]);
  Config(setting);
  snprintf(setting, sizeof setting, "SSLServerCACerts=%s", ca);
  Config(setting);
  Config("OAuthSSLProvider=2");
  snprintf(setting, sizeof setting, "OAuthSSLServerCACerts=%s", ca);
  Config(setting);
  Config("OAuthResetData=0");
  Config("FolderPageSize=2");
  Config("OAuthAutomaticRefresh=1");
  SetNumber(kSSLProvider, 0, 2);
  SetText(kOAuthClientId, 0, "graph-test-app");
  snprintf(setting, sizeof setting, "%s/common/oauth2/v2.0/authorize", argv[2]);
  SetText(kOAuthServerAuthURL, 0, setting);
  snprintf(setting, sizeof setting, "%s/common/oauth2/v2.0/token", argv[2]);
  SetText(kOAuthServerTokenURL, 0, setting);
  Run("Authorize", kAuthorize, 0, 0, 0, 0, 0);

  /* A draft from the composed message, then sent. */
  SetText(kMessageSubject, 0,
          "Gr\xc3\xbc\xc3\x9f"
          "e");
  SetText(kMessageTo, 0, "bob@x.example");
  SetText(kMessageBody, 0, "Hello Bob");
  Run("CreateDraft", kCreateDraft, 2, "#0", "", 0, 0);
  snprintf(id, sizeof id, "%s", GetText(kMessageInfoId, 0));
  printf("draft %s\n", id);
  /* A 3.5 MB file goes to the draft through an upload session (two ranges). */
  {
    char path[MAX_PATH], dir[MAX_PATH];
    FILE* f;
    GetTempPathA(sizeof dir, dir);
    snprintf(path, sizeof path, "%soffice365-host-%lu.bin", dir,
             (unsigned long)GetCurrentProcessId());
    f = fopen(path, "wb");
    if (f) {
      for (i = 0; i < 3670016; ++i) fputc('a' + i % 26, f);
      fclose(f);
    }
    Run("AddAttachment", 2, 3, id, "big.bin", path, 0);
    DeleteFileA(path);
  }
  Run("SendDraft", kSendDraft, 1, id, 0, 0, 0);

  /* A message of the host's own MIME text. */
  snprintf(setting, sizeof setting, "MIMEMessage=%s", kMime);
  Config(setting);
  Run("SendMail (MIME)", kSendMail, 1, "#0", 0, 0, 0);
  Config("MIMEMessage=");

  /* A composed message with a small attachment. */
  SetNumber(kMessageAttachmentCount, 0, 1);
  SetText(kMessageAttachmentName, 0, "note.txt");
  set(object, kMessageAttachmentData, 0, (void*)"hello", 5);
  Run("SendMail", kSendMail, 1, "#1", 0, 0, 0);

  /* The mail folders, two a page, until the marker is empty. */
  do {
    Run("ListFolders", kListFolders, 1, "", 0, 0, 0);
    ++pages;
  } while (GetText(kFoldersMarker, 0)[0] && pages < 10);
  printf("folders %d in %d pages, %d events\n", GetNumber(kFolderCount, 0), pages, folderEvents);
  /* The token expires meanwhile: the next request renews it first. */
  Sleep(2500);
  if (folderEvents != 5) ++failures;

  Run("ListMessages", kListMessages, 2, "", "isRead eq false", 0, 0);
  printf("messages %d\n", GetNumber(kMessageInfoCount, 0));
  /* The MIME message (which the service lists with the subject "sent") comes back byte for
   * byte. */
  for (i = 0; i < GetNumber(kMessageInfoCount, 0); ++i) {
    if (strcmp(GetText(kMessageInfoSubject, i), "sent") == 0) {
      int length = 0;
      const char* raw;
      snprintf(id, sizeof id, "%s", GetText(kMessageInfoId, i));
      Run("RetrieveMessageRaw", kRetrieveMessageRaw, 1, id, 0, 0, 0);
      raw = (const char*)get(object, kMessageRaw, 0, &length, 0);
      printf("raw %d bytes, %s\n", length,
             raw && length == (int)strlen(kMime) && memcmp(raw, kMime, (size_t)length) == 0
                 ? "the same"
                 : "different");
      if (!raw || length != (int)strlen(kMime) || memcmp(raw, kMime, (size_t)length) != 0)
        ++failures;
    }
  }
  snprintf(id, sizeof id, "%s", GetText(kMessageInfoId, 0));
  Run("MoveMessage", kMoveMessage, 2, id, GetText(kFolderId, 1), 0, 0);

  Run("CreateCategory", kCreateCategory, 2, "Blue", "preset1", 0, 0);
  Run("ListCategories", kListCategories, 0, 0, 0, 0, 0);
  for (i = 0; i < GetNumber(kCategoryCount, 0); ++i)
    printf("category %s\n", GetText(kCategoryId, i));
  snprintf(category, sizeof category, "%s", GetText(kCategoryId, 0));
  Run("UpdateCategory", kUpdateCategory, 2, category, "preset2", 0, 0);
  Run("DeleteCategory", kDeleteCategory, 1, category, 0, 0, 0);

  Run("CreateContact", kCreateContact, 4, "Ann", "Lee", "ann@x.example", "");
  Run("ListContacts", kListContacts, 1, "", 0, 0, 0);
  printf("contacts %d, e-mail %s\n", GetNumber(kContactCount, 0), GetText(kContactEmail, 0));
  SetText(kContactGivenName, 0, "Anne");
  SetNumber(kContactPhoneCount, 0, 1);
  SetText(kContactPhoneNumber, 0, "+1 555 0100");
  Run("UpdateContact", kUpdateContact, 1, "#0", 0, 0, 0);
  Run("GetContactField", kGetContactField, 2, "#0", "/json/givenName", 0, 0);
  snprintf(contact, sizeof contact, "%s", GetText(kContactId, 0));

  Run("DeleteMessage", kDeleteMessage, 1, id, 0, 0, 0);
  Run("DeleteContact", kDeleteContact, 1, contact, 0, 0, 0);

  destroy(object);
  free(ca);
  if (failures) return printf("%d steps failed\n", failures), 1;
  printf("ok\n");
  return 0;
}
