/*
 * Reads the timer's clock and prints it, e.g. "Wednesday 10:20:05".
 *
 *   cc read_clock.c $(pkg-config --cflags --libs lanvik) -o read_clock
 *   ./read_clock [port]        (port 1, COM1, when none is given)
 *
 * Exit status 0 when the timer answered, 1 when the port did not open or no
 * timer answered, 2 on a bad argument.
 */
#include <lanvik.h>
#include <stdio.h>
#include <stdlib.h>

static const char* weekday_name(unsigned weekday) {
  static const char* const names[] = {"Monday", "Tuesday",  "Wednesday", "Thursday",
                                      "Friday", "Saturday", "Sunday"};
  return weekday >= 1 && weekday <= 7 ? names[weekday - 1] : "(no weekday)";
}

int main(int argc, char** argv) {
  long port = 1;
  if (argc > 2 || (argc == 2 && ((port = strtol(argv[1], NULL, 10)) < 1 || port > 64))) {
    fprintf(stderr, "usage: %s [port 1-64]\n", argv[0]);
    return 2;
  }

  if (cominit((int32_t)port) != 0) {
    fprintf(stderr, "COM%ld did not open (no such port, no access, or in use)\n", port);
    return 1;
  }
  uint8_t weekday = 0, hours = 0, minutes = 0, seconds = 0;
  const int32_t result = gettime(&weekday, &hours, &minutes, &seconds);
  comclose();

  if (result != 0) {
    fprintf(stderr, "no timer answered on COM%ld\n", port);
    return 1;
  }
  printf("%s %02u:%02u:%02u\n", weekday_name(weekday), (unsigned)hours, (unsigned)minutes,
         (unsigned)seconds);
  return 0;
}
