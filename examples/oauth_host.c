/* A host program that obtains an OAuth 2.0 token through tavrel.dll: it loads the library at
 * run time, creates an OAuth object, sets the client's settings and runs an authorization-code
 * grant with PKCE. The library opens the system browser on the authorization URL, waits on its
 * local redirect server for the browser's redirect and exchanges the code for the token.
 *
 * usage: oauth_host AUTHORIZATION_SERVER [narrow|wide|implicit|refused]
 *   AUTHORIZATION_SERVER  the base URL of the server ("http://127.0.0.1:8080"), which serves
 *                         /authorize and /token
 *   wide                  asks for UTF-16 event texts
 *   implicit              runs the implicit grant (the token comes in the redirect's fragment)
 *   refused               the LaunchBrowser handler points the launch at a program file, which
 *                         the library refuses to open
 * Prints each event it sees, the authorization value, then "ok" and exits 0 on success. */
#include <stdio.h>
#include <string.h>
#include <wchar.h>
#include <windows.h>

#include "tavrel.h"

typedef void*(__stdcall* CreateFn)(TavrelEventCallback, void*, void*, int);
typedef int(__stdcall* DestroyFn)(void*);
typedef void*(__stdcall* GetFn)(void*, int, int, int*, int);
typedef int(__stdcall* SetFn)(void*, int, int, void*, int);
typedef int(__stdcall* DoFn)(void*, int, int, void*[], int[], int);
typedef const char*(__stdcall* TextFn)(void*);
typedef void*(__stdcall* EvtStrFn)(void*, int, void*, int);

/* Property indexes and method indexes of the OAuth component. */
enum { kClientId = 5, kClientSecret = 7, kServerAuthURL = 39, kServerTokenURL = 40 };
enum { kGrantType = 23, kUsePKCE = 126 };
enum { kConfig = 4, kGetAuthorization = 6 };
enum { kEventLaunchBrowser = 7, kEventReturnURL = 10 };

static EvtStrFn evtStr;
static int wideEvents, refuseLaunch;
static int launches, returns;
static char launchedURL[2048];

static int __stdcall OnEvent(void* context, int id, int count, void* params[], int lengths[]) {
  (void)context, (void)lengths;
  if (id == kEventLaunchBrowser && count == 2) {
    /* The URL is a writable text: read it in the form the host prefers. */
    if (wideEvents) {
      const wchar_t* url = (const wchar_t*)evtStr(params[0], TAVREL_EVTSTR_GET, NULL,
                                                  TAVREL_EVTSTR_UTF16);
      WideCharToMultiByte(CP_UTF8, 0, url ? url : L"", -1, launchedURL, sizeof launchedURL,
                          NULL, NULL);
    } else {
      const char* url =
          (const char*)evtStr(params[0], TAVREL_EVTSTR_GET, NULL, TAVREL_EVTSTR_NARROW);
      snprintf(launchedURL, sizeof launchedURL, "%s", url ? url : "");
    }
    printf("LaunchBrowser %s\n", launchedURL);
    ++launches;
    if (refuseLaunch)
      evtStr(params[0], TAVREL_EVTSTR_SET_COPY, "file:///C:/windows/notepad.exe",
             TAVREL_EVTSTR_NARROW);
  } else if (id == kEventReturnURL && count == 4) {
    printf("ReturnURL\n");
    ++returns;
  }
  return 0;
}

int main(int argc, char** argv) {
  if (argc < 2) {
    printf("usage: oauth_host AUTHORIZATION_SERVER [narrow|wide|implicit|refused]\n");
    return 2;
  }
  const char* variant = argc > 2 ? argv[2] : "narrow";
  wideEvents = strcmp(variant, "wide") == 0;
  refuseLaunch = strcmp(variant, "refused") == 0;
  HMODULE dll = LoadLibraryA("tavrel.dll");
  if (!dll) {
    printf("tavrel.dll did not load: %lu\n", GetLastError());
    return 1;
  }
  CreateFn create = (CreateFn)(void*)GetProcAddress(dll, "Tavrel_OAuth_Create");
  DestroyFn destroy = (DestroyFn)(void*)GetProcAddress(dll, "Tavrel_OAuth_Destroy");
  GetFn get = (GetFn)(void*)GetProcAddress(dll, "Tavrel_OAuth_Get");
  SetFn set = (SetFn)(void*)GetProcAddress(dll, "Tavrel_OAuth_Set");
  DoFn run = (DoFn)(void*)GetProcAddress(dll, "Tavrel_OAuth_Do");
  TextFn lastError = (TextFn)(void*)GetProcAddress(dll, "Tavrel_OAuth_GetLastError");
  evtStr = (EvtStrFn)(void*)GetProcAddress(dll, "Tavrel_EvtStr");
  if (!create || !destroy || !get || !set || !run || !lastError || !evtStr) {
    printf("missing export\n");
    return 1;
  }

  int failures = 0;
  void* oauth = create(OnEvent, NULL, NULL, wideEvents ? 1 : 0);
  if (!oauth) {
    printf("Create failed\n");
    return 1;
  }
  printf("version %s\n", (const char*)get(oauth, 0, 0, NULL, 0));
  char authURL[512], tokenURL[512];
  snprintf(authURL, sizeof authURL, "%s/authorize", argv[1]);
  snprintf(tokenURL, sizeof tokenURL, "%s/token", argv[1]);
  failures += set(oauth, kClientId, 0, "app", 0) != 0;
  failures += set(oauth, kClientSecret, 0, "s3cr&t+/=", 0) != 0;
  /* The UTF-16 form of a text property. */
  failures += set(oauth, kServerAuthURL, 0, authURL, 0) != 0;
  wchar_t wideTokenURL[512];
  MultiByteToWideChar(CP_UTF8, 0, tokenURL, -1, wideTokenURL, 512);
  failures += set(oauth, 10000 + kServerTokenURL, 0, wideTokenURL, 0) != 0;
  failures += set(oauth, kUsePKCE, 0, (void*)1, 0) != 0;
  const int implicit = strcmp(variant, "implicit") == 0;
  if (implicit) failures += set(oauth, kGrantType, 0, (void*)1, 0) != 0;
  void* config[2] = {"BrowserResponseTimeout=30", NULL};
  int configLengths[2] = {0, 0};
  failures += run(oauth, kConfig, 2, config, configLengths, 0) != 0;

  void* out[1] = {NULL};
  int outLengths[1] = {0};
  int rc = run(oauth, kGetAuthorization, 1, out, outLengths, 0);
  if (refuseLaunch) {
    /* Only a web address reaches the shell. */
    printf("GetAuthorization %d %s\n", rc, lastError(oauth));
    if (rc != 816 || strcmp(lastError(oauth), "Launch browser failed: the authorization URL is "
                                              "not an http or https URL.") != 0)
      ++failures;
    if (launches != 1 || returns != 0) ++failures;
  } else if (rc != 0) {
    printf("GetAuthorization failed: %d %s\n", rc, lastError(oauth));
    ++failures;
  } else {
    printf("authorization %s\n", (const char*)out[0]);
    if (strncmp((const char*)out[0], "Bearer ", 7) != 0) ++failures;
    if (launches != 1 || returns != 1) {
      printf("events: %d launches, %d redirects\n", launches, returns);
      ++failures;
    }
  }
  if (strncmp(launchedURL, authURL, strlen(authURL)) != 0) ++failures;
  if (!strstr(launchedURL, implicit ? "response_type=token" : "code_challenge_method=S256"))
    ++failures;
  /* The redirect server listens no more once the redirect was answered. */
  void* active[2] = {"WebServerActive", NULL};
  rc = run(oauth, kConfig, 2, active, configLengths, 0);
  printf("WebServerActive %s\n", rc == 0 && active[1] ? (const char*)active[1] : "?");
  if (!refuseLaunch && (rc != 0 || !active[1] || strcmp((const char*)active[1], "False") != 0))
    ++failures;

  failures += destroy(oauth) != 0;
  if (!FreeLibrary(dll)) ++failures;
  printf(failures ? "failed: %d\n" : "ok\n", failures);
  return failures ? 1 : 0;
}
