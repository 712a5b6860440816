/* A host program that faults on purpose: under the test prefix no debugger takes the crash,
 * so the process ends at once with a failure code. */
#include <stdio.h>

int main(void) {
  volatile int* nowhere = 0;
  puts("faulting");
  fflush(stdout);
  *nowhere = 1;
  puts("still running");
  return 0;
}
