// Times the device operations through the ten exports on a virtual timer in
// real time, with the library's pacer and with the simplest good pacer taking
// turns, first on the machine as it is and then beside two busy processes at
// nice 10 that the benchmark starts and ends itself. It prints, for each
// operation and for all of them together, each pacer's time against the sum
// of the fixed waits and its CPU time as a share of that time, the worst
// single wait, and whether the device ever found a wait too short.
//
//   exchange_bench [--runs N]
//
// Each run times every operation once with each pacer in each condition,
// about four minutes a run.

#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engines.h"
#include "lanvik.h"

namespace {

using std::chrono::duration;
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

void read_all() {
  TDeviceImage image;
  getall(&image);
}

std::vector<Operation> operations() {
  return {
      {"getall", 4746, [](const Payload&) { read_all(); }},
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
      // A write and the read that checks it, as the program does them.
      {"setall+getall (checked write)", 10666 + 4746,
       [](const Payload& p) {
         setall(p.image);
         read_all();
       }},
  };
}

double thread_cpu_seconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// One pacer's runs of one operation, or of all of them.
struct Figures {
  std::vector<double> wall_ms;  // each run, of one operation
  double minimum_ms = 0;        // all runs together
  double cpu_s = 0;
  double wall_s = 0;
  nanoseconds worst_wait{};
  std::size_t too_short = 0;

  void add(const Figures& other) {
    minimum_ms += other.minimum_ms;
    cpu_s += other.cpu_s;
    wall_s += other.wall_s;
    worst_wait = std::max(worst_wait, other.worst_wait);
    too_short += other.too_short;
  }
  double median_ratio(int op_minimum_ms) const { return median(wall_ms) / op_minimum_ms; }
  double total_ratio() const { return 1000 * wall_s / minimum_ms; }
  double cpu_per_cent() const { return 100 * cpu_s / wall_s; }
};

void time_once(const Operation& op, lanvik::Pacer& engine, const Payload& payload, Figures& f) {
  bench::Engines& e = bench::engines();
  e.measuring.use(engine);
  e.measuring.clear();
  const std::size_t too_short_before = e.ports.violations(1).size();
  const double cpu0 = thread_cpu_seconds();
  const auto t0 = Clock::now();
  op.run(payload);
  const auto wall = Clock::now() - t0;
  f.cpu_s += thread_cpu_seconds() - cpu0;
  f.wall_s += duration<double>(wall).count();
  f.wall_ms.push_back(duration<double, std::milli>(wall).count());
  f.minimum_ms += op.minimum_ms;
  f.worst_wait = std::max(f.worst_wait, e.measuring.worst_overshoot());
  f.too_short += e.ports.violations(1).size() - too_short_before;
}

// Two processes that spin at nice 10 for as long as this lives. They also end
// when the benchmark dies.
class BusyLoad {
 public:
  BusyLoad() {
    for (pid_t& child : children_) {
      child = ::fork();
      if (child == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        ::setpriority(PRIO_PROCESS, 0, 10);
        volatile unsigned long spin = 0;
        for (;;) {
          spin = spin + 1;
        }
      }
    }
  }
  ~BusyLoad() {
    for (const pid_t child : children_) {
      if (child > 0) {
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
      }
    }
  }
  BusyLoad(const BusyLoad&) = delete;
  BusyLoad& operator=(const BusyLoad&) = delete;

 private:
  std::array<pid_t, 2> children_{};
};

struct PacerFigures {
  std::vector<Figures> library;
  std::vector<Figures> simple;
};

void print_condition(const char* title, const PacerFigures& pf, int runs) {
  const std::vector<Operation> ops = operations();
  std::printf("\n%s, %d run%s, the two pacers in turn\n\n", title, runs, runs == 1 ? "" : "s");
  std::printf(
      "| operation | minimum ms | library: time / minimum | CPU %% | simple pacer: time / minimum "
      "| CPU %% |\n");
  std::printf("|---|---:|---:|---:|---:|---:|\n");
  Figures library_all;
  Figures simple_all;
  for (std::size_t i = 0; i < ops.size(); ++i) {
    const Figures& l = pf.library[i];
    const Figures& s = pf.simple[i];
    std::printf("| %s | %d | %.4f | %.2f | %.4f | %.2f |\n", ops[i].name, ops[i].minimum_ms,
                l.median_ratio(ops[i].minimum_ms), l.cpu_per_cent(),
                s.median_ratio(ops[i].minimum_ms), s.cpu_per_cent());
    library_all.add(l);
    simple_all.add(s);
  }
  std::printf("| all together | %.0f | %.4f | %.2f | %.4f | %.2f |\n",
              library_all.minimum_ms / runs, library_all.total_ratio(), library_all.cpu_per_cent(),
              simple_all.total_ratio(), simple_all.cpu_per_cent());
  std::printf("\nworst single wait over its time: library %.1f us, simple pacer %.1f us\n",
              duration<double, std::micro>(library_all.worst_wait).count(),
              duration<double, std::micro>(simple_all.worst_wait).count());
  std::printf("waits the device found too short: library %zu, simple pacer %zu\n",
              library_all.too_short, simple_all.too_short);
  const bool time_ok = library_all.total_ratio() <= simple_all.total_ratio();
  const bool cpu_ok = library_all.cpu_per_cent() <= simple_all.cpu_per_cent() + 0.3;
  std::printf("library at or below the simple pacer's time: %s; CPU within its share + 0.3: %s\n",
              time_ok ? "yes" : "no", cpu_ok ? "yes" : "no");
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 2;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--runs" && i + 1 < argc) {
      runs = std::max(1, std::atoi(argv[++i]));
    } else {
      std::fprintf(stderr, "usage: %s [--runs N]\n", argv[0]);
      return 2;
    }
  }

  if (cominit(1) != 0) {
    std::fprintf(stderr, "the virtual COM1 did not open\n");
    return 1;
  }
  bench::Engines& e = bench::engines();
  Payload payload;
  getall(&payload.image);
  std::memcpy(payload.table, payload.image.events, sizeof payload.table);

  const std::vector<Operation> ops = operations();
  std::array<PacerFigures, 2> conditions;  // quiet, loaded
  for (PacerFigures& pf : conditions) {
    pf.library.resize(ops.size());
    pf.simple.resize(ops.size());
  }
  for (int run = 0; run < runs; ++run) {
    for (std::size_t c = 0; c < conditions.size(); ++c) {
      PacerFigures& pf = conditions[c];
      std::optional<BusyLoad> load;
      if (c == 1) {
        load.emplace();
      }
      for (std::size_t i = 0; i < ops.size(); ++i) {
        // Each pacer goes first as often as the other.
        const bool library_first = (static_cast<std::size_t>(run) + i) % 2 == 0;
        for (int turn = 0; turn < 2; ++turn) {
          if ((turn == 0) == library_first) {
            time_once(ops[i], e.tuned, payload, pf.library[i]);
          } else {
            time_once(ops[i], e.simple, payload, pf.simple[i]);
          }
        }
      }
    }
  }
  comclose();

  std::printf("virtual timer on COM1, real time\n");
  print_condition("as the machine is", conditions[0], runs);
  print_condition("beside two busy processes at nice 10", conditions[1], runs);
  return 0;
}
