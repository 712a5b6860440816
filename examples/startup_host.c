/* A host program that links tavrel.dll through its import library, starts the library, checks
 * that every start-up and tear-down export answers 0, and stops it again.
 * Prints "ok" and exits 0 on success. */
#include <stdio.h>

#include "tavrel.h"

int main(void) {
  int failures = 0;
  failures += Tavrel_AmazonSES_StaticInit(0) != 0;
  failures += Tavrel_Tavreler_StaticInit(0) != 0;
  failures += Tavrel_Gmail_StaticInit(0) != 0;
  failures += Tavrel_OAuth_StaticInit(0) != 0;
  failures += Tavrel_Office365_StaticInit(0) != 0;
  failures += Tavrel_AmazonSES_StaticDestroy() != 0;
  failures += Tavrel_Tavreler_StaticDestroy() != 0;
  failures += Tavrel_Gmail_StaticDestroy() != 0;
  failures += Tavrel_OAuth_StaticDestroy() != 0;
  failures += Tavrel_Office365_StaticDestroy() != 0;
  failures += Tavrel_Gmail_StaticDestroy() != 0; /* a second tear-down is harmless */
  printf(failures ? "failed: %d\n" : "ok\n", failures);
  return failures ? 1 : 0;
}
