/*
 * Gives tests plain functions over the single VirtualClock that virtual_clock() returns, whose
 * backend holds the virtual ports and whose pacer keeps the virtual time. Most functions pass one
 * call straight on and keep nothing here. As that object outlives a test, a test should begin with
 * reset(), which lifts holds and stalls, restores the default adapter and state file settings, and
 * marks the start for elapsed().
 */
#include "virtualtimer/harness.h"

#include "lanvik.h"
#include "virtual_clock.h"

namespace virtualtimer {

void reset() {
  VirtualClock& clock = virtual_clock();
  clock.pacer.hold(false);
  clock.pacer.cancel_stall();
  // The library's handle would keep its port busy for the next test.
  comclose();
  clock.backend.use_state_file(std::nullopt);
  // All-zero timing is the "direct" model: calls take no time and CTS is that of the moment.
  clock.backend.set_adapter(AdapterTiming{});
  clock.backend.reset(std::chrono::system_clock::now());
  // Read last, so that elapsed() leaves out any virtual time the steps above take.
  clock.origin = clock.pacer.now().time_since_epoch().count();
}

Image device_image(int port) {
  return virtual_clock().backend.device_image(port);
}

void set_device_image(int port, const Image& image) {
  virtual_clock().backend.set_device_image(port, image);
}

void set_fault(int port, Fault fault, int bit_position) {
  virtual_clock().backend.set_fault(port, fault, bit_position);
}

void hold_elsewhere(int port, bool held) {
  virtual_clock().backend.hold_elsewhere(port, held);
}

bool timing_violated() {
  return virtual_clock().backend.timing_violated();
}

std::chrono::nanoseconds elapsed() {
  VirtualClock& clock = virtual_clock();
  // The origin is a bare tick count, so the difference becomes a duration of the pacer's clock
  // before it is converted.
  const VirtualPacer::Clock::duration since_origin(clock.pacer.now().time_since_epoch().count() -
                                                   clock.origin);
  return std::chrono::duration_cast<std::chrono::nanoseconds>(since_origin);
}

std::vector<Violation> violations(int port) {
  return virtual_clock().backend.violations(port);
}

void advance(std::chrono::nanoseconds duration) {
  virtual_clock().pacer.advance(duration);
}

void hold_exchanges() {
  virtual_clock().pacer.hold(true);
}

void release_exchanges() {
  virtual_clock().pacer.hold(false);
}

void stall_every_exchange(std::chrono::nanoseconds after, std::chrono::nanoseconds pause) {
  virtual_clock().pacer.stall_every(after, pause);
}

void cancel_stalls() {
  virtual_clock().pacer.cancel_stall();
}

void await_held_exchange() {
  virtual_clock().pacer.await_held();
}

void stall_host(std::chrono::nanoseconds after, std::chrono::nanoseconds pause) {
  virtual_clock().pacer.stall(after, pause);
}

Image new_device_image(int weekday, int hours, int minutes, int seconds) {
  return DeviceModel::new_image(weekday, hours, minutes, seconds);
}

void use_adapter(const AdapterTiming& timing) {
  virtual_clock().backend.set_adapter(timing);
}

void use_state_file(const std::filesystem::path& path) {
  virtual_clock().backend.use_state_file(path);
}

}  // namespace virtualtimer
