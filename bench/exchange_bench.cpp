// Times the eight device operations through the ten exports on a virtual
// timer in real time, with the library's pacer and with one plain sleep per
// wait, and prints a table: wall time against the sum of the fixed waits,
// the worst single wait, CPU time, and whether the device ever found a wait
// too short.
//
//   exchange_bench [--runs N] [--loaded]
//
// --loaded keeps the other core busy for the whole run.

#include <pthread.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "engines.h"
#include "lanvik.h"

namespace {

using std::chrono::duration;
using std::chrono::milliseconds;
using std::chrono::nanoseconds;
using Clock = std::chrono::steady_clock;

// What the set operations send: the device's own image, read once.
struct Payload {
  TDeviceImage image{};
  std::uint8_t table[LANVIK_TABLE_SIZE]{};
};

struct Operation {
  const char* name;
  int minimum_ms;
  std::function<void(const Payload&)> run;
};

std::vector<Operation> operations() {
  return {
      {"getall", 4746,
       [](const Payload&) {
         TDeviceImage image;
         getall(&image);
       }},
      {"getalarm", 4746,
       [](const Payload&) {
         std::uint8_t t[LANVIK_TABLE_SIZE];
         getalarm(t);
       }},
      {"getstate", 586,
       [](const Payload&) {
         std::uint8_t b[4];
         getstate(&b[0], &b[1], &b[2], &b[3]);
       }},
      {"gettime", 586,
       [](const Payload&) {
         std::uint8_t b[4];
         gettime(&b[0], &b[1], &b[2], &b[3]);
       }},
      {"setall", 10666, [](const Payload& p) { setall(p.image); }},
      {"setalarm", 10666, [](const Payload& p) { setalarm(p.table); }},
      {"setstate", 5466, [](const Payload&) { lanvik_setstate(1, 0, 1, 0); }},
      {"settime", 5466, [](const Payload&) { settime(3, 12, 0, 0); }},
  };
}

double thread_cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

struct Figures {
  std::vector<double> wall_ms;
  nanoseconds worst_wait{};
  double cpu_s = 0;
  double wall_s = 0;
};

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Runs one operation `runs` times on the engine now in use.
Figures measure(const Operation& op, int runs, const Payload& payload) {
  bench::MeasuringPacer& pacer = bench::engines().measuring;
  Figures f;
  for (int i = 0; i < runs; ++i) {
    pacer.clear();
    const double cpu0 = thread_cpu_seconds();
    const auto t0 = Clock::now();
    op.run(payload);
    const auto wall = Clock::now() - t0;
    f.cpu_s += thread_cpu_seconds() - cpu0;
    f.wall_s += duration<double>(wall).count();
    f.wall_ms.push_back(duration<double, std::milli>(wall).count());
    f.worst_wait = std::max(f.worst_wait, pacer.worst_overshoot());
  }
  return f;
}

void print_table(const char* title, lanvik::Pacer& engine, int runs) {
  bench::Engines& e = bench::engines();
  e.measuring.use(engine);
  const std::size_t violations_before = e.ports.violations(1).size();

  Payload payload;
  getall(&payload.image);
  std::memcpy(payload.table, payload.image.events, sizeof payload.table);

  std::printf("\n%s, %d runs each\n\n", title, runs);
  std::printf(
      "| operation | minimum ms | median ms | min ms | max ms | median / minimum | worst wait "
      "over, us | CPU %% |\n");
  std::printf("|---|---:|---:|---:|---:|---:|---:|---:|\n");
  for (const Operation& op : operations()) {
    const Figures f = measure(op, runs, payload);
    const double med = median(f.wall_ms);
    std::printf("| %s | %d | %.1f | %.1f | %.1f | %.5f | %.1f | %.2f |\n", op.name, op.minimum_ms,
                med, *std::min_element(f.wall_ms.begin(), f.wall_ms.end()),
                *std::max_element(f.wall_ms.begin(), f.wall_ms.end()), med / op.minimum_ms,
                duration<double, std::micro>(f.worst_wait).count(), 100.0 * f.cpu_s / f.wall_s);
  }
  const std::size_t violations = e.ports.violations(1).size() - violations_before;
  std::printf("\nwaits the device found too short: %zu\n", violations);
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 3;
  bool loaded = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--runs" && i + 1 < argc) {
      runs = std::max(1, std::atoi(argv[++i]));
    } else if (arg == "--loaded") {
      loaded = true;
    } else {
      std::fprintf(stderr, "usage: %s [--runs N] [--loaded]\n", argv[0]);
      return 2;
    }
  }

  std::atomic<bool> stop{false};
  std::thread load;
  if (loaded) {
    load = std::thread([&stop] {
      volatile unsigned long spin = 0;
      while (!stop.load(std::memory_order_relaxed)) {
        spin = spin + 1;
      }
    });
  }

  if (cominit(1) != 0) {
    std::fprintf(stderr, "the virtual COM1 did not open\n");
    return 1;
  }
  bench::Engines& e = bench::engines();
  std::printf("virtual timer on COM1, real time%s\n", loaded ? ", other core loaded" : "");
  print_table("library pacer", e.tuned, runs);
  print_table("baseline: one sleep_for per wait", e.naive, runs);
  comclose();

  stop = true;
  if (load.joinable()) {
    load.join();
  }
  return 0;
}
