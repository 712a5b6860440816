/* A host program that loads tavrel.dll at run time, finds its exports by their undecorated
 * names, runs the start-up, and unloads the library. Prints "ok" and exits 0 on success. */
#include <stdio.h>
#include <windows.h>

typedef int(__stdcall* StaticInitFn)(void*);
typedef int(__stdcall* StaticDestroyFn)(void);

int main(void) {
  static const char* const components[] = {"AmazonSES", "Tavreler", "Gmail", "OAuth", "Office365"};
  HMODULE dll = LoadLibraryA("tavrel.dll");
  if (!dll) {
    printf("tavrel.dll did not load: %lu\n", GetLastError());
    return 1;
  }
  int failures = 0;
  for (int i = 0; i < 5; ++i) {
    char name[64];
    snprintf(name, sizeof name, "Tavrel_%s_StaticInit", components[i]);
    StaticInitFn init = (StaticInitFn)(void*)GetProcAddress(dll, name);
    snprintf(name, sizeof name, "Tavrel_%s_StaticDestroy", components[i]);
    StaticDestroyFn destroy = (StaticDestroyFn)(void*)GetProcAddress(dll, name);
    if (!init || !destroy) {
      printf("missing export for %s\n", components[i]);
      ++failures;
      continue;
    }
    failures += init(dll) != 0;
    failures += destroy() != 0;
  }
  if (!FreeLibrary(dll)) ++failures;
  printf(failures ? "failed: %d\n" : "ok\n", failures);
  return failures ? 1 : 0;
}
