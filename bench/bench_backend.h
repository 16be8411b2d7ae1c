#pragma once

// The backend the benchmark's builds of the ten exports talk to: the virtual
// timers on real time, with the library's pacer, or with it and the simplest
// good pacer taking turns wait by wait, each wait measured.

#include <array>
#include <chrono>

#include "lanvik/internal/pacer.h"
#include "virtualtimer/virtual_backend.h"

namespace bench {

// The simplest good pacer, the one the library's is measured against: it
// sleeps on absolute deadlines to a fixed 50 us before each, with the
// thread's default timer slack, and then watches the clock.
class SimplePacer final : public lanvik::Pacer {
 public:
  Clock::time_point now() override { return Clock::now(); }
  void mark() override { last_change_ = Clock::now(); }
  void wait(std::chrono::milliseconds duration) override;

 private:
  Clock::time_point last_change_ = Clock::now();
};

// What one pacer's waits took: each counted from the line change it follows
// to the next one (or to the end of the operation), so the line calls are in
// it as they are in an operation's time.
struct WaitAccount {
  std::chrono::nanoseconds nominal{};
  std::chrono::nanoseconds elapsed{};
  std::chrono::nanoseconds cpu{};
  std::chrono::nanoseconds worst_over{};  // of one wait, to its own end
  long short_waits = 0;

  void add(const WaitAccount& other);
};

// Forwards every wait to the library's pacer or, while taking turns, to the
// library's and the simple one by turns, so that both see the same machine
// from one moment to the next; accounts each wait to the pacer that ran it.
// During an operation the thread has the library's timer slack, and the
// simple pacer's turns have the thread's default one.
class TurnPacer final : public lanvik::Pacer {
 public:
  enum Engine { library, simple };

  TurnPacer(lanvik::Pacer& library, lanvik::Pacer& simple) : engines_{&library, &simple} {}

  void take_turns(bool on) { taking_turns_ = on; }
  // The next wait goes to `engine`, the one after it to the other.
  void start_with(Engine engine) { turn_ = engine; }
  // What each engine's waits took since the last call.
  std::array<WaitAccount, 2> take_accounts();

  Clock::time_point now() override { return Clock::now(); }
  void mark() override;
  void wait(std::chrono::milliseconds duration) override;
  void begin_operation() override { engines_[library]->begin_operation(); }
  void end_operation() override;

 private:
  // The wait now running on the line, until the next change ends it.
  struct Pending {
    WaitAccount* account = nullptr;
    Clock::time_point ended{};    // the engine returned
    Clock::time_point resumed{};  // the timer slack was the library's again
    std::chrono::nanoseconds cpu_ended{};
    std::chrono::nanoseconds cpu_resumed{};
  };
  void close_pending(Clock::time_point now, std::chrono::nanoseconds cpu_now);

  std::array<lanvik::Pacer*, 2> engines_;
  bool taking_turns_ = false;
  Engine turn_ = library;
  std::array<WaitAccount, 2> accounts_{};
  Clock::time_point last_change_ = Clock::now();
  std::chrono::nanoseconds cpu_at_change_{};
  Pending pending_;
};

struct Engines;
// The pacers and the virtual ports behind the exports of this binary.
Engines& engines();

}  // namespace bench
