/*
 * lanvik: the four-channel load timer on a serial port's modem-control lines.
 *
 * The timer is clocked bit by bit over DTR (clock), RTS (data to the device)
 * and CTS (data from the device); no byte passes the data pins. The device
 * shows its whole state as one 74-byte image (TDeviceImage) and takes state
 * back in the same layout.
 *
 * Every function returns 0 for success and -1 for failure; after -1, errno
 * says why (on Windows the errno of the C runtime the DLL uses, msvcrt):
 *
 *   ETIMEDOUT  the computer held the library up past the device's limit
 *              (100 ms without a clock edge) during the exchange; the
 *              library stopped clocking at once and sent nothing more.
 *              Worth trying again.
 *   ENXIO      CTS never went high: nothing is attached (every bit read 0).
 *   EPROTO     CTS never went low: the port does not carry CTS (USB
 *              CDC-ACM adapters, on Linux cdc_acm, cannot drive the timer).
 *   EILSEQ     the marker or the end mark was wrong: a device answered,
 *              garbled.
 *   EIO        a line call failed: the port vanished.
 *   EBUSY      another call of the library is running in this process
 *              (comclose during one too: it closes nothing), or cominit of
 *              the system console, or of a port another program holds.
 *   EBADF      no port is open; nothing moves on any line.
 *   EINVAL     a null pointer where a result is stored or a table read.
 *   ENOENT, EACCES, EPERM  cominit: no such port, no access.
 *
 * EBUSY, EBADF and EINVAL come at once, before any line moves. One call runs
 * at a time in a process: a call from another thread meanwhile is refused
 * with EBUSY and changes nothing.
 *
 * Ports: port 1 is COM1. On Linux COM n is /dev/comN where that exists (a
 * name a udev rule can give an adapter), else /dev/ttyS(n-1); numbers below 1
 * name no port. On Windows COM n is \\.\COMn.
 */
#ifndef LANVIK_H
#define LANVIK_H

#include <stdint.h>

/* stdcall on 32-bit Windows, which existing callers bind to; the platform's C
 * convention everywhere else. */
#if defined(_WIN32) && !defined(_WIN64)
#define LANVIK_CALL __stdcall
#else
#define LANVIK_CALL
#endif

/* On Windows the module-definition file names the exports; on ELF only the
 * functions marked here leave the library. */
#if defined(_WIN32) || defined(LANVIK_STATIC)
#define LANVIK_API
#else
#define LANVIK_API __attribute__((visibility("default")))
#endif

#define LANVIK_IMAGE_SIZE 74
#define LANVIK_HEAD_SIZE 9
#define LANVIK_EVENT_COUNT 16
#define LANVIK_EVENT_SIZE 4
#define LANVIK_TABLE_SIZE (LANVIK_EVENT_COUNT * LANVIK_EVENT_SIZE)

/* The least each function blocks for, in milliseconds: the sum of the
 * protocol's fixed waits. A real port adds the time of each line call, and
 * a busy machine more. */
#define LANVIK_GETALL_MS 4746   /* getall, getalarm */
#define LANVIK_SETALL_MS 10666  /* setall, setalarm */
#define LANVIK_GETSTATE_MS 586  /* getstate, gettime */
#define LANVIK_SETSTATE_MS 5466 /* setstate, settime */

#define LANVIK_MARKER 0xF5
#define LANVIK_ENDMARK 0x50 /* "P" */

/* Byte offsets in the image. */
#define LANVIK_OFS_MARKER 0
#define LANVIK_OFS_LOADS 1 /* four bytes, load 1 first; 0 off, other on */
#define LANVIK_OFS_SECONDS 5
#define LANVIK_OFS_MINUTES 6
#define LANVIK_OFS_HOURS 7
#define LANVIK_OFS_WEEKDAY 8 /* 1 Monday ... 7 Sunday */
#define LANVIK_OFS_EVENTS 9  /* event 1 at 9, event 16 at 69 */
#define LANVIK_OFS_ENDMARK 73

/* An event record, four bytes: byte 0 says which load, what and on which
 * day, bytes 1-3 when (hours 0-23, minutes, seconds 0-59). Note the clock
 * above runs the other way: seconds first. Byte 0, bit by bit:
 *
 *   bits 7-6  the load index 0-3, counted from 0: 0 is load 1 (loads[0]),
 *             3 is load 4
 *   bit 5     the action: 1 switches the load on, 0 switches it off
 *   bit 4     spare: the device ignores it; write 0
 *   bits 3-0  the day code: 0 never (the event is off), 1-7 Monday to
 *             Sunday, 8 every day; 9-15 name no day and never fire
 *
 * so byte 0 = load << 6 | action << 5 | day. A record erased to 0xFF, as a
 * new timer's are, never fires. */
#define LANVIK_EV_CONTROL 0
#define LANVIK_EV_HOURS 1
#define LANVIK_EV_MINUTES 2
#define LANVIK_EV_SECONDS 3
#define LANVIK_EV_LOAD_SHIFT 6   /* (byte 0 >> 6) is the load index */
#define LANVIK_EV_ACTION_ON 0x20 /* set: on; clear: off */
#define LANVIK_EV_SPARE 0x10
#define LANVIK_EV_DAY_MASK 0x0F
#define LANVIK_EV_EVERY_DAY 8

/* Bytes only, so no compiler pads it; the pragma, which GCC, Clang and MSVC
 * all take, keeps that so on an ABI that would round a structure's size up
 * (and, unlike a packed attribute, draws no -Wpacked warning). */
#pragma pack(push, 1)
typedef struct TDeviceImage {
  uint8_t marker;
  uint8_t loads[4];
  uint8_t seconds;
  uint8_t minutes;
  uint8_t hours;
  uint8_t weekday;
  uint8_t events[LANVIK_EVENT_COUNT][LANVIK_EVENT_SIZE];
  uint8_t endmark;
} TDeviceImage;
#pragma pack(pop)

/* The size check where the language has one: C11, C++11 and later (and
 * MSVC, whose __cplusplus says 199711L unless told otherwise). */
#if defined(__cplusplus) && (__cplusplus >= 201103L || (defined(_MSC_VER) && _MSC_VER >= 1600))
static_assert(sizeof(TDeviceImage) == LANVIK_IMAGE_SIZE, "TDeviceImage must be 74 bytes");
#elif !defined(__cplusplus) && defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
_Static_assert(sizeof(TDeviceImage) == LANVIK_IMAGE_SIZE, "TDeviceImage must be 74 bytes");
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Opens COM `port` exclusively and sets DTR and RTS low. An open port is
 * closed first. 0 when the port opened, -1 when it did not: ENOENT no such
 * port, EBUSY held by another program (on Linux one that holds it with
 * TIOCEXCL too, which root could open past) or the system console (on Linux
 * named by /sys/class/tty/console/active or console= on the kernel's
 * command line; it is not even opened), EACCES or EPERM no access. On
 * Windows GetLastError() also says what CreateFile found. */
LANVIK_API int32_t LANVIK_CALL cominit(int32_t port);

/* Closes the port. 0 when a port was closed, -1 when none was open (EBADF)
 * or a call is running (EBUSY: the port stays open). */
LANVIK_API int32_t LANVIK_CALL comclose(void);

/* Reads the whole image into *image, also when it is not valid (all zero
 * when nothing answers, and from where an exchange broke off). 0 when it
 * carries the marker and the end mark, else -1. Blocks for at least
 * LANVIK_GETALL_MS. */
LANVIK_API int32_t LANVIK_CALL getall(TDeviceImage* image);

/* Reads the device's image, then writes `image` with the marker forced to
 * 0xF5 and every other byte, the end mark too, as given. 0 when the image
 * read first was valid and the write went out whole, else -1. The new image
 * is sent after an invalid read too, but not after ETIMEDOUT or EIO: then
 * the exchange stops where it broke. Blocks for at least LANVIK_SETALL_MS. */
LANVIK_API int32_t LANVIK_CALL setall(TDeviceImage image);

/* Reads the 64-byte event table into `table`. Result and time as getall. */
LANVIK_API int32_t LANVIK_CALL getalarm(uint8_t* table);

/* Writes the 64-byte event table; loads and end mark are sent back as just
 * read, and the clock as the device's has run on to the moment the table's
 * head reaches it (to the nearest second), so the write leaves the device's
 * clock running where it was going. When the image read first was not valid
 * nothing is sent: -1. Else 0 when the write went out whole. Blocks for at
 * least LANVIK_SETALL_MS (a failed read: LANVIK_GETALL_MS). */
LANVIK_API int32_t LANVIK_CALL setalarm(const uint8_t* table);

/* Reads the four load states (0 off, other on). 0 when the head read carries
 * the marker and no stall broke it, else -1. Blocks for at least
 * LANVIK_GETSTATE_MS. */
LANVIK_API int32_t LANVIK_CALL getstate(uint8_t* load1, uint8_t* load2, uint8_t* load3,
                                        uint8_t* load4);

/* Writes the four load states (low bytes used); the clock is sent on as
 * setalarm sends it. As setalarm, nothing is sent when the image read first
 * was not valid: -1. Else 0 when the head went out whole. Blocks for at
 * least LANVIK_SETSTATE_MS (a failed read: LANVIK_GETALL_MS). */
#if defined(__GNUC__) && !defined(_WIN32)
/* The C library's <stdlib.h> declares a setstate() of its own (the state of
 * random()), so C and C++ callers here name this one lanvik_setstate. The
 * library exports it as setstate in its version LANVIK_1, not as the default
 * setstate, and the reference below names that version: a program's calls
 * of lanvik_setstate reach the library, and its calls of random()'s
 * setstate() the C library, in whatever order the two are linked and
 * loaded. */
LANVIK_API int32_t LANVIK_CALL lanvik_setstate(int32_t load1, int32_t load2, int32_t load3,
                                               int32_t load4);
__asm__(".symver lanvik_setstate, setstate@LANVIK_1");
#else
#define lanvik_setstate setstate
LANVIK_API int32_t LANVIK_CALL setstate(int32_t load1, int32_t load2, int32_t load3, int32_t load4);
#endif

/* Reads the clock (weekday 1 Monday ... 7 Sunday). Result and time as
 * getstate. */
LANVIK_API int32_t LANVIK_CALL gettime(uint8_t* weekday, uint8_t* hours, uint8_t* minutes,
                                       uint8_t* seconds);

/* Sets the clock (low bytes used); the loads are sent back as just read.
 * Result, what is sent and time as setstate. */
LANVIK_API int32_t LANVIK_CALL settime(int32_t weekday, int32_t hours, int32_t minutes,
                                       int32_t seconds);

#ifdef __cplusplus
}
#endif

#endif /* LANVIK_H */
