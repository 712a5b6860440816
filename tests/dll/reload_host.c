/* A host program that loads and unloads a DLL over and over, as a host that loads the library
 * per job does, and checks that the process does not grow: the heap bytes in use (every heap of
 * the process, walked) and the number of open handles stay where they were after a few warm-up
 * rounds. Optionally each round also runs the start-up and tear-down of a component
 * ("startup"), or runs the start-up twice and the tear-down once, leaving the unload to undo the
 * rest ("unbalanced"), or also creates an AmazonSES object, sets properties of it and destroys
 * it, then creates an OAuth object, gives its HTTP client a Kerberos client and destroys it,
 * between the start-up and the tear-down ("object").
 * Usage: reload_host DLL [ROUNDS] [startup|unbalanced|object]. Prints "ok" on success. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

typedef int(__stdcall* StaticInitFn)(void*);
typedef int(__stdcall* StaticDestroyFn)(void);
typedef void*(__stdcall* CreateFn)(void*, void*, void*, int);
typedef int(__stdcall* DestroyFn)(void*);
typedef int(__stdcall* SetFn)(void*, int, int, void*, int);
typedef int(__stdcall* DoFn)(void*, int, int, void*[], int[], int);

/* Creates, uses and destroys one AmazonSES object, then an OAuth object; the number of
 * failures. */
static int ObjectRound(HMODULE dll) {
  CreateFn create = (CreateFn)(void*)GetProcAddress(dll, "Tavrel_AmazonSES_Create");
  DestroyFn destroy = (DestroyFn)(void*)GetProcAddress(dll, "Tavrel_AmazonSES_Destroy");
  SetFn set = (SetFn)(void*)GetProcAddress(dll, "Tavrel_AmazonSES_Set");
  if (!create || !destroy || !set) {
    printf("object exports missing\n");
    return 1;
  }
  void* object = create(NULL, NULL, NULL, 0);
  if (!object) return 1;
  int failures = set(object, 144, 0, (void*)"Subject of a round", 0) != 0;
  failures += set(object, 61, 0, (void*)"a@rcpt.example; b@rcpt.example", 0) != 0;
  failures += destroy(object) != 0;
  /* And an OAuth object whose HTTP client gets its Kerberos client (with its UDP socket and
   * TCP channel) by a setting, created and destroyed. */
  create = (CreateFn)(void*)GetProcAddress(dll, "Tavrel_OAuth_Create");
  destroy = (DestroyFn)(void*)GetProcAddress(dll, "Tavrel_OAuth_Destroy");
  DoFn run = (DoFn)(void*)GetProcAddress(dll, "Tavrel_OAuth_Do");
  if (!create || !destroy || !run) return failures + 1;
  object = create(NULL, NULL, NULL, 0);
  if (!object) return failures + 1;
  void* config[1] = {(void*)"KerberosIncludePAC=true"};
  int lengths[1] = {0};
  failures += run(object, 4 /* Config */, 1, config, lengths, 0) != 0;
  failures += destroy(object) != 0;
  return failures;
}

/* Bytes in busy blocks over all heaps of the process. */
static SIZE_T HeapBytesInUse(void) {
  HANDLE heaps[256];
  DWORD count = GetProcessHeaps(256, heaps);
  SIZE_T total = 0;
  for (DWORD i = 0; i < count && i < 256; ++i) {
    PROCESS_HEAP_ENTRY entry;
    entry.lpData = NULL;
    if (!HeapLock(heaps[i])) continue;
    while (HeapWalk(heaps[i], &entry))
      if (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) total += entry.cbData;
    HeapUnlock(heaps[i]);
  }
  return total;
}

/* Open handles, counted by asking each handle value in turn (the system's own count is not
 * kept everywhere). */
static DWORD HandleCount(void) {
  DWORD count = 0, flags = 0;
  for (ULONG_PTR value = 4; value < 0x20000; value += 4)
    if (GetHandleInformation((HANDLE)value, &flags)) ++count;
  return count;
}

/* One load, optional start-ups and tear-downs, and unload; 0 on success. */
static int Round(const char* name, int startup, int unbalanced, int object) {
  HMODULE dll = LoadLibraryA(name);
  if (!dll) {
    printf("%s did not load: %lu\n", name, GetLastError());
    return 1;
  }
  int failures = 0;
  if (startup) {
    StaticInitFn init = (StaticInitFn)(void*)GetProcAddress(dll, "Tavrel_Gmail_StaticInit");
    StaticDestroyFn destroy =
        (StaticDestroyFn)(void*)GetProcAddress(dll, "Tavrel_Gmail_StaticDestroy");
    if (!init || !destroy) {
      printf("start-up exports missing\n");
      ++failures;
    } else {
      failures += init(dll) != 0;
      if (unbalanced) failures += init(dll) != 0;
      if (object) failures += ObjectRound(dll);
      failures += destroy() != 0;
    }
  }
  if (!FreeLibrary(dll)) ++failures;
  return failures;
}

/* The lowest free thread-local slot: it moves up when a round keeps a slot. */
static DWORD LowestFreeSlot(void) {
  DWORD slot = TlsAlloc();
  if (slot != TLS_OUT_OF_INDEXES) TlsFree(slot);
  return slot;
}

int main(int argc, char** argv) {
  const char* name = argc > 1 ? argv[1] : "tavrel.dll";
  const int rounds = argc > 2 ? atoi(argv[2]) : 100;
  const int unbalanced = argc > 3 && strcmp(argv[3], "unbalanced") == 0;
  const int object = argc > 3 && strcmp(argv[3], "object") == 0;
  const int startup = unbalanced || object || (argc > 3 && strcmp(argv[3], "startup") == 0);
  int failures = 0;
  /* The start-up loads the system's security package, whose own load and unload keeps about
   * 50 bytes each time under Wine: the host holds it, so that the rounds measure the DLL. */
  if (startup) LoadLibraryA("secur32.dll");
  /* The first rounds may fill caches of the system's own (the loader, the C runtime). */
  for (int i = 0; i < 5; ++i) failures += Round(name, startup, unbalanced, object);
  const SIZE_T heapBefore = HeapBytesInUse();
  const DWORD handlesBefore = HandleCount();
  const DWORD slotBefore = LowestFreeSlot();
  for (int i = 0; i < rounds; ++i) failures += Round(name, startup, unbalanced, object);
  const SIZE_T heapAfter = HeapBytesInUse();
  const DWORD handlesAfter = HandleCount();
  const DWORD slotAfter = LowestFreeSlot();
  const long heapGrowth = (long)heapAfter - (long)heapBefore;
  const long handleGrowth = (long)handlesAfter - (long)handlesBefore;
  printf("%d rounds: heap %ld bytes, handles %ld, lowest free thread-local slot %lu -> %lu\n",
         rounds, heapGrowth, handleGrowth, slotBefore, slotAfter);
  /* Flat: no handle and no thread-local slot kept, and on the heap less than 32 bytes a round
   * (the unwinder of the toolchain's runtime keeps 20 bytes of its lock per load, out of reach). */
  if (heapGrowth >= 32L * rounds || handleGrowth > 0 || slotAfter != slotBefore) ++failures;
  printf(failures ? "failed: %d\n" : "ok\n", failures);
  return failures ? 1 : 0;
}
