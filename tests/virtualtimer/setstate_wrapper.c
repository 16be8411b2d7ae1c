/* A library of someone else's that calls lanvik_setstate: loaded into a
 * process that has the C library already (Python's ctypes here), it must
 * still reach liblanvik's setstate, not the C library's. */
#include <errno.h>

#include "lanvik.h"

__attribute__((visibility("default"))) int32_t switch_loads(int32_t port, int32_t load1,
                                                            int32_t load2, int32_t load3,
                                                            int32_t load4);

int32_t switch_loads(int32_t port, int32_t load1, int32_t load2, int32_t load3, int32_t load4) {
  int32_t result;
  if (cominit(port) != 0) {
    return -1;
  }
  result = lanvik_setstate(load1, load2, load3, load4);
  {
    /* The caller hears why the switch failed, not how the close went. */
    const int error = errno;
    comclose();
    errno = error;
  }
  return result;
}
