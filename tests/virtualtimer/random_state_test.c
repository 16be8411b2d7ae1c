/* A C program that keeps random()'s state with the C library's initstate()
 * and setstate() and talks to the timer through liblanvik (the drop-in
 * here) in the same process: setstate() must stay the C library's, and the
 * device must not see a write. Exit status 0 when both hold. */
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>

#include "lanvik.h"

/* Tried again, three tries in all, while the library says the machine held
 * this process up past the device's limit (ETIMEDOUT), as another build
 * beside it may. */
static int loads_now(uint8_t loads[4]) {
  int result = -1;
  int tries;
  for (tries = 0; tries < 3; ++tries) {
    errno = 0;
    result = getstate(&loads[0], &loads[1], &loads[2], &loads[3]);
    if (result == 0 || errno != ETIMEDOUT) {
      break;
    }
  }
  return result;
}

int main(void) {
  static char first_state[64];
  static char second_state[64];
  uint8_t before[4], after[4];
  char* previous;
  long a, b;
  int i;

  if (cominit(1) != 0 || loads_now(before) != 0) {
    fprintf(stderr, "the virtual timer on COM1 did not answer\n");
    return 1;
  }

  previous = initstate(7, first_state, sizeof first_state);
  a = random();
  if (setstate(previous) != first_state) {
    fprintf(stderr, "setstate() did not give back the state it replaced\n");
    return 1;
  }
  if (setstate(first_state) != previous) {
    fprintf(stderr, "setstate() did not give back the state it replaced, the second time\n");
    return 1;
  }
  b = random();
  /* The same seed in another buffer runs through the same numbers. */
  initstate(7, second_state, sizeof second_state);
  if (random() != a || random() != b) {
    fprintf(stderr, "random() did not go on from the state setstate() restored\n");
    return 1;
  }

  if (loads_now(after) != 0) {
    fprintf(stderr, "the virtual timer on COM1 did not answer the second time\n");
    return 1;
  }
  comclose();
  for (i = 0; i < 4; ++i) {
    if (before[i] != after[i]) {
      fprintf(stderr, "load %d changed from %u to %u\n", i + 1, before[i], after[i]);
      return 1;
    }
  }
  puts("random()'s setstate and the library's apart");
  return 0;
}
