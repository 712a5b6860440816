/* A host program that obtains an OAuth 2.0 token through tavrel.dll: it loads the library at
 * run time, creates an OAuth object, sets the client's settings and runs an authorization-code
 * grant with PKCE. The library opens the system browser on the authorization URL, waits on its
 * local redirect server for the browser's redirect and exchanges the code for the token.
 *
 * usage: oauth_host AUTHORIZATION_SERVER [VARIANT]
 *   AUTHORIZATION_SERVER  the base URL of the server ("http://127.0.0.1:8080"), which serves
 *                         /authorize, /token and /common/adminconsent
 *   VARIANT is one of:
 *   narrow                (the default) the code grant, event texts in the ANSI code page
 *   wide                  asks for UTF-16 event texts
 *   implicit              runs the implicit grant (the token comes in the redirect's fragment)
 *   refused               the LaunchBrowser handler points the launch at a program file, which
 *                         the library refuses to open
 *   profile3              ClientProfile 3: the library opens no browser (the LaunchBrowser
 *                         command is empty) and the handler opens it itself
 *   formpost              response_mode form_post: the server's page posts the code back
 *   consent               the admin-consent grant; the handler points the consent URL at the
 *                         given server, whose answer names the tenant
 *   consent-notenant      the same for a client whose consent answer names no tenant
 * Prints each event it sees, the result, then "ok" and exits 0 on success; "Browser URL" is the
 * URL the browser is sent to. */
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
typedef HINSTANCE(__stdcall* ShellExecuteFn)(HWND, const char*, const char*, const char*,
                                             const char*, int);

/* Property indexes and method indexes of the OAuth component. */
enum { kClientId = 5, kClientSecret = 7, kServerAuthURL = 39, kServerTokenURL = 40 };
enum { kClientProfile = 6, kGrantType = 23, kUsePKCE = 126 };
enum { kConfig = 4, kGetAuthorization = 6 };
enum { kEventLaunchBrowser = 7, kEventReturnURL = 10 };

static EvtStrFn evtStr;
static int wideEvents, refuseLaunch, openBrowser, consent;
static int launches, returns;
static const char* server;
static char launchedURL[2048], browserURL[2048], launchCommand[256];

/* A writable event text in the form the host prefers. */
static void ReadEventText(void* param, char* out, int size) {
  if (wideEvents) {
    const wchar_t* text =
        (const wchar_t*)evtStr(param, TAVREL_EVTSTR_GET, NULL, TAVREL_EVTSTR_UTF16);
    WideCharToMultiByte(CP_UTF8, 0, text ? text : L"", -1, out, size, NULL, NULL);
  } else {
    const char* text = (const char*)evtStr(param, TAVREL_EVTSTR_GET, NULL, TAVREL_EVTSTR_NARROW);
    snprintf(out, (size_t)size, "%s", text ? text : "");
  }
}

/* The system browser, opened by the host. */
static void OpenBrowser(const char* url) {
  HMODULE shell = LoadLibraryA("shell32.dll");
  ShellExecuteFn open =
      shell ? (ShellExecuteFn)(void*)GetProcAddress(shell, "ShellExecuteA") : NULL;
  if (open) open(NULL, "open", url, NULL, NULL, SW_SHOWNORMAL);
}

static int __stdcall OnEvent(void* context, int id, int count, void* params[], int lengths[]) {
  (void)context, (void)lengths;
  if (id == kEventLaunchBrowser && count == 2) {
    ReadEventText(params[0], launchedURL, sizeof launchedURL);
    ReadEventText(params[1], launchCommand, sizeof launchCommand);
    printf("LaunchBrowser %s\n", launchedURL);
    printf("LaunchBrowser command \"%s\"\n", launchCommand);
    ++launches;
    snprintf(browserURL, sizeof browserURL, "%s", launchedURL);
    const char* path = strstr(launchedURL, "/common/adminconsent?");
    if (consent && path) {
      /* The consent page of the given server instead of the public one. */
      snprintf(browserURL, sizeof browserURL, "%s%s", server, path);
      evtStr(params[0], TAVREL_EVTSTR_SET_COPY, browserURL, TAVREL_EVTSTR_NARROW);
    }
    if (refuseLaunch) {
      snprintf(browserURL, sizeof browserURL, "file:///C:/windows/notepad.exe");
      evtStr(params[0], TAVREL_EVTSTR_SET_COPY, browserURL, TAVREL_EVTSTR_NARROW);
    }
    printf("Browser URL %s\n", browserURL);
    if (openBrowser) OpenBrowser(browserURL);
  } else if (id == kEventReturnURL && count == 4) {
    printf("ReturnURL\n");
    ++returns;
  }
  return 0;
}

/* A Config query's answer ("?" when there is none). */
static const char* Query(DoFn run, void* oauth, const char* name) {
  static char answer[512];
  void* config[2] = {(void*)name, NULL};
  int lengths[2] = {0, 0};
  int rc = run(oauth, kConfig, 2, config, lengths, 0);
  snprintf(answer, sizeof answer, "%s", rc == 0 && config[1] ? (const char*)config[1] : "?");
  return answer;
}

static int Configure(DoFn run, void* oauth, const char* setting) {
  void* config[2] = {(void*)setting, NULL};
  int lengths[2] = {0, 0};
  return run(oauth, kConfig, 2, config, lengths, 0);
}

int main(int argc, char** argv) {
  if (argc < 2) {
    printf("usage: oauth_host AUTHORIZATION_SERVER [VARIANT]\n");
    return 2;
  }
  server = argv[1];
  const char* variant = argc > 2 ? argv[2] : "narrow";
  wideEvents = strcmp(variant, "wide") == 0;
  refuseLaunch = strcmp(variant, "refused") == 0;
  const int implicit = strcmp(variant, "implicit") == 0;
  const int profile3 = strcmp(variant, "profile3") == 0;
  const int formPost = strcmp(variant, "formpost") == 0;
  const int noTenant = strcmp(variant, "consent-notenant") == 0;
  consent = noTenant || strcmp(variant, "consent") == 0;
  openBrowser = profile3;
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
  snprintf(authURL, sizeof authURL, "%s/authorize", server);
  snprintf(tokenURL, sizeof tokenURL, "%s/token", server);
  failures += set(oauth, kClientId, 0, noTenant ? "app2" : "app", 0) != 0;
  failures += set(oauth, kClientSecret, 0, "s3cr&t+/=", 0) != 0;
  /* The UTF-16 form of a text property. */
  failures += set(oauth, kServerAuthURL, 0, authURL, 0) != 0;
  wchar_t wideTokenURL[512];
  MultiByteToWideChar(CP_UTF8, 0, tokenURL, -1, wideTokenURL, 512);
  failures += set(oauth, 10000 + kServerTokenURL, 0, wideTokenURL, 0) != 0;
  failures += set(oauth, kUsePKCE, 0, (void*)1, 0) != 0;
  if (implicit) failures += set(oauth, kGrantType, 0, (void*)1, 0) != 0;
  if (consent) failures += set(oauth, kGrantType, 0, (void*)4, 0) != 0;
  if (profile3) failures += set(oauth, kClientProfile, 0, (void*)3, 0) != 0;
  if (formPost) failures += Configure(run, oauth, "ResponseMode=form_post") != 0;
  failures += Configure(run, oauth, "BrowserResponseTimeout=30") != 0;

  void* out[1] = {NULL};
  int outLengths[1] = {0};
  int rc = run(oauth, kGetAuthorization, 1, out, outLengths, 0);
  printf("GetAuthorization %d %s\n", rc, rc ? lastError(oauth) : (const char*)out[0]);
  if (refuseLaunch) {
    /* Only a web address reaches the shell. */
    if (rc != 816 || strcmp(lastError(oauth),
                            "Launch browser failed: the authorization URL is "
                            "not an http or https URL.") != 0)
      ++failures;
  } else if (consent) {
    /* No token is asked for: with a tenant the grant ends without one (801). */
    const char* tenant = Query(run, oauth, "Microsoft365AdminConsentTenant");
    printf("tenant %s\n", tenant);
    if (noTenant ? rc != 812 || strcmp(lastError(oauth), "Failed to get tenant") != 0
                 : rc != 801 || strcmp(tenant, "contoso") != 0)
      ++failures;
  } else if (rc != 0 || strncmp((const char*)out[0], "Bearer ", 7) != 0) {
    ++failures;
  }
  if (launches != 1 || returns != (refuseLaunch ? 0 : 1)) {
    printf("events: %d launches, %d redirects\n", launches, returns);
    ++failures;
  }
  /* The library's launch command; empty for ClientProfile 3. */
  if (strcmp(launchCommand, profile3 ? "" : "open") != 0) ++failures;
  if (consent) {
    if (!strstr(launchedURL, "/common/adminconsent?") ||
        !strstr(launchedURL, noTenant ? "client_id=app2" : "client_id=app"))
      ++failures;
  } else {
    if (strncmp(launchedURL, authURL, strlen(authURL)) != 0) ++failures;
    if (!strstr(launchedURL, implicit ? "response_type=token" : "code_challenge_method=S256"))
      ++failures;
  }
  if (formPost && !strstr(launchedURL, "response_mode=form_post")) ++failures;
  /* The redirect server listens no more: the redirect was answered, or the launch refused. */
  const char* active = Query(run, oauth, "WebServerActive");
  printf("WebServerActive %s\n", active);
  if (strcmp(active, "False") != 0) ++failures;

  failures += destroy(oauth) != 0;
  if (!FreeLibrary(dll)) ++failures;
  printf(failures ? "failed: %d\n" : "ok\n", failures);
  return failures ? 1 : 0;
}
