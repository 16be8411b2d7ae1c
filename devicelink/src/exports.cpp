// The ten exported functions: each hands over to the process's one Link and
// turns anything thrown into a failure, so nothing crosses the C boundary.
#include <cerrno>
#include <new>

#include "lanvik.h"
#include "lanvik/internal/immortal.h"
#include "lanvik/internal/protocol.h"

namespace {

// The Link is built on the first call, from whichever thread makes it. If its construction throws,
// the static stays uninitialized and the next call tries again.
lanvik::Link& link() {
  static lanvik::Immortal<lanvik::Link> instance(lanvik::default_backend());
  return instance.get();
}

// link() is evaluated inside the try, so a failure to build the Link is caught along with one from
// the operation. When nothing is thrown, the operation's result is returned as it is and errno is
// not touched here.
template <typename Operation>
std::int32_t guarded(Operation operation) noexcept {
  try {
    return operation(link());
  } catch (const std::bad_alloc&) {
    errno = ENOMEM;
  } catch (...) {
    // Anything other than a failed allocation ends up as EIO, the same value a vanished port
    // gives.
    errno = EIO;
  }
  return -1;
}

}  // namespace

extern "C" {

LANVIK_API int32_t LANVIK_CALL cominit(int32_t port) {
  return guarded([&](lanvik::Link& l) { return l.cominit(port); });
}

LANVIK_API int32_t LANVIK_CALL comclose(void) {
  return guarded([](lanvik::Link& l) { return l.comclose(); });
}

LANVIK_API int32_t LANVIK_CALL getall(TDeviceImage* image) {
  return guarded([&](lanvik::Link& l) { return l.getall(image); });
}

// The image arrives by value, so the operation works on this call's own copy and not on the
// caller's structure.
LANVIK_API int32_t LANVIK_CALL setall(TDeviceImage image) {
  return guarded([&](lanvik::Link& l) { return l.setall(image); });
}

LANVIK_API int32_t LANVIK_CALL getalarm(uint8_t* table) {
  return guarded([&](lanvik::Link& l) { return l.getalarm(table); });
}

LANVIK_API int32_t LANVIK_CALL setalarm(const uint8_t* table) {
  return guarded([&](lanvik::Link& l) { return l.setalarm(table); });
}

// The pointers are handed on as given, null included; nothing is dereferenced at this level.
LANVIK_API int32_t LANVIK_CALL getstate(uint8_t* load1, uint8_t* load2, uint8_t* load3,
                                        uint8_t* load4) {
  return guarded([&](lanvik::Link& l) { return l.getstate(load1, load2, load3, load4); });
}

// Where the header defines lanvik_setstate as a macro, this definition becomes setstate itself;
// elsewhere the header's symver line ties it to that name.
LANVIK_API int32_t LANVIK_CALL lanvik_setstate(int32_t load1, int32_t load2, int32_t load3,
                                               int32_t load4) {
  return guarded([&](lanvik::Link& l) { return l.setstate(load1, load2, load3, load4); });
}

LANVIK_API int32_t LANVIK_CALL gettime(uint8_t* weekday, uint8_t* hours, uint8_t* minutes,
                                       uint8_t* seconds) {
  return guarded([&](lanvik::Link& l) { return l.gettime(weekday, hours, minutes, seconds); });
}

// The values go on at full width; no range is checked or narrowed here.
LANVIK_API int32_t LANVIK_CALL settime(int32_t weekday, int32_t hours, int32_t minutes,
                                       int32_t seconds) {
  return guarded([&](lanvik::Link& l) { return l.settime(weekday, hours, minutes, seconds); });
}

}  // extern "C"
