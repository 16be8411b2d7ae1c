/* A caller of lanvik.h written in the oldest C and C++ both read: it must
 * compile without a warning in every dialect header_dialects.cmake names. */
#include "lanvik.h"

int lanvik_header_user(void);

int lanvik_header_user(void) {
  TDeviceImage image;
  uint8_t table[LANVIK_TABLE_SIZE];
  uint8_t a, b, c, d;
  int32_t failed = 0;
  if (cominit(1) != 0) {
    return -1;
  }
  failed |= getall(&image);
  failed |= setall(image);
  failed |= getalarm(table);
  failed |= setalarm(table);
  failed |= getstate(&a, &b, &c, &d);
  failed |= lanvik_setstate(a, b, c, d);
  failed |= gettime(&a, &b, &c, &d);
  failed |= settime(a, b, c, d);
  failed |= comclose();
  image.events[1][LANVIK_EV_CONTROL] =
      (uint8_t)(3 << LANVIK_EV_LOAD_SHIFT | LANVIK_EV_ACTION_ON | LANVIK_EV_EVERY_DAY);
  return failed != 0 || image.events[0][LANVIK_EV_CONTROL] == 0 ||
                 (image.events[1][LANVIK_EV_CONTROL] & (LANVIK_EV_SPARE | LANVIK_EV_DAY_MASK)) == 0
             ? -1
             : 0;
}
