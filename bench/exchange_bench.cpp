// Times the device operations through the ten exports on a virtual timer in
// real time, the library's pacer and the simplest good pacer taking turns
// wait by wait, so that both see the same machine from one moment to the
// next: first the machine as it is, then beside two busy processes at nice 10
// that the benchmark starts and ends itself. It prints, for each operation
// and all of them together, what each pacer's waits took against their fixed
// times and its CPU time as a share of that, the worst single wait, and
// whether any wait ended early, by the pacer's clock or by the device's.
// Then each operation once behind each of the virtual timer's adapter models
// (the library's pacer alone): its time over its minimum, so that what a
// change costs on an adapter shows.
//
//   exchange_bench [--runs N] [--adapter MODEL]... [--no-adapters]
//
// A run times each operation once in each condition, about two minutes
// (--runs 0: none); the adapters take about a minute each (--adapter
// chooses some, in the LANVIK_VIRTUALTIMER_ADAPTER form).

#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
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

// What the set operations send: the device's own image, read once.
struct Payload {
  TDeviceImage image{};
  std::uint8_t table[LANVIK_TABLE_SIZE]{};
};

struct Operation {
  const char* name;
  int minimum_ms;
  std::function<std::int32_t(const Payload&)> run;
};

std::int32_t read_all() {
  TDeviceImage image;
  return getall(&image);
}

std::vector<Operation> operations() {
  return {
      {"getall", LANVIK_GETALL_MS, [](const Payload&) { return read_all(); }},
      {"getalarm", LANVIK_GETALL_MS,
       [](const Payload&) {
         std::uint8_t t[LANVIK_TABLE_SIZE];
         return getalarm(t);
       }},
      {"getstate", LANVIK_GETSTATE_MS,
       [](const Payload&) {
         std::uint8_t b[4];
         return getstate(&b[0], &b[1], &b[2], &b[3]);
       }},
      {"gettime", LANVIK_GETSTATE_MS,
       [](const Payload&) {
         std::uint8_t b[4];
         return gettime(&b[0], &b[1], &b[2], &b[3]);
       }},
      {"setall", LANVIK_SETALL_MS, [](const Payload& p) { return setall(p.image); }},
      {"setalarm", LANVIK_SETALL_MS, [](const Payload& p) { return setalarm(p.table); }},
      {"setstate", LANVIK_SETSTATE_MS, [](const Payload&) { return lanvik_setstate(1, 0, 1, 0); }},
      {"settime", LANVIK_SETSTATE_MS, [](const Payload&) { return settime(3, 12, 0, 0); }},
      // A write and the read that checks it, as the program does them.
      {"setall+getall (checked write)", LANVIK_SETALL_MS + LANVIK_GETALL_MS,
       [](const Payload& p) { return setall(p.image) | read_all(); }},
  };
}

// The single operations, without the checked write, which is two of them.
constexpr std::size_t kSingleOperations = 8;

const char* const kAdapterModels[] = {"direct",  "request", "interrupt",
                                      "polling", "packets", "latency=1.5ms,stale=3ms,jitter=0.5ms",
                                      "acm"};

// Each operation once behind each adapter model: its time over its minimum.
void print_adapters(const std::vector<std::string>& models, const Payload& payload) {
  bench::Engines& e = bench::engines();
  const std::vector<Operation> ops = operations();
  std::vector<std::vector<double>> ratios(kSingleOperations);
  std::vector<std::size_t> short_waits;
  std::vector<int> failed;
  e.turns.take_turns(false);
  for (const std::string& model : models) {
    e.ports.set_adapter(virtualtimer::parse_adapter(model));
    const std::size_t violations_before = e.ports.violations(1).size();
    int failures = cominit(1) == 0 ? 0 : 1;
    for (std::size_t i = 0; i < kSingleOperations; ++i) {
      const auto started = std::chrono::steady_clock::now();
      failures += ops[i].run(payload) == 0 ? 0 : 1;
      const duration<double, std::milli> took = std::chrono::steady_clock::now() - started;
      ratios[i].push_back(took.count() / ops[i].minimum_ms);
    }
    comclose();
    short_waits.push_back(e.ports.violations(1).size() - violations_before);
    failed.push_back(failures);
  }
  e.ports.set_adapter(virtualtimer::AdapterTiming{});

  std::printf("\nbehind each adapter model: time / minimum, the library's pacer\n\n");
  std::printf("| operation | minimum ms |");
  for (const std::string& model : models) {
    std::printf(" %s |", model.c_str());
  }
  std::printf("\n|---|---:|");
  for (std::size_t m = 0; m < models.size(); ++m) {
    std::printf("---:|");
  }
  std::printf("\n");
  for (std::size_t i = 0; i < kSingleOperations; ++i) {
    std::printf("| %s | %d |", ops[i].name, ops[i].minimum_ms);
    for (const double ratio : ratios[i]) {
      std::printf(" %.4f |", ratio);
    }
    std::printf("\n");
  }
  std::printf("\n");
  for (std::size_t m = 0; m < models.size(); ++m) {
    std::printf("%s: %d operations failed, %zu waits the device found too short\n",
                models[m].c_str(), failed[m], short_waits[m]);
  }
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

using bench::TurnPacer;
using bench::WaitAccount;
// Of each operation, what the library's and the simple pacer's waits took.
using Accounts = std::vector<std::array<WaitAccount, 2>>;

double ratio(const WaitAccount& a) {
  return duration<double>(a.elapsed) / duration<double>(a.nominal);
}

double cpu_per_cent(const WaitAccount& a) {
  return 100 * duration<double>(a.cpu) / duration<double>(a.elapsed);
}

void print_condition(const char* title, const Accounts& accounts, int runs) {
  const std::vector<Operation> ops = operations();
  std::printf("\n%s, %d run%s\n\n", title, runs, runs == 1 ? "" : "s");
  std::printf(
      "| operation | minimum ms | library: time / minimum | CPU %% | simple pacer: time / minimum "
      "| CPU %% |\n");
  std::printf("|---|---:|---:|---:|---:|---:|\n");
  std::array<WaitAccount, 2> all{};
  for (std::size_t i = 0; i < ops.size(); ++i) {
    const WaitAccount& l = accounts[i][TurnPacer::library];
    const WaitAccount& s = accounts[i][TurnPacer::simple];
    std::printf("| %s | %d | %.4f | %.2f | %.4f | %.2f |\n", ops[i].name, ops[i].minimum_ms,
                ratio(l), cpu_per_cent(l), ratio(s), cpu_per_cent(s));
    all[TurnPacer::library].add(l);
    all[TurnPacer::simple].add(s);
  }
  const WaitAccount& l = all[TurnPacer::library];
  const WaitAccount& s = all[TurnPacer::simple];
  std::printf("| all together | %.0f | %.4f | %.2f | %.4f | %.2f |\n",
              duration<double, std::milli>(l.nominal + s.nominal).count() / runs, ratio(l),
              cpu_per_cent(l), ratio(s), cpu_per_cent(s));
  std::printf("\nworst single wait over its time: library %.1f us, simple pacer %.1f us\n",
              duration<double, std::micro>(l.worst_over).count(),
              duration<double, std::micro>(s.worst_over).count());
  std::printf("waits that ended early: library %ld, simple pacer %ld\n", l.short_waits,
              s.short_waits);
  std::printf("library at or below the simple pacer's time: %s; CPU within its share + 0.3: %s\n",
              ratio(l) <= ratio(s) ? "yes" : "no",
              cpu_per_cent(l) <= cpu_per_cent(s) + 0.3 ? "yes" : "no");
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 2;
  std::vector<std::string> models;
  bool adapters = true;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--runs" && i + 1 < argc) {
      runs = std::max(0, std::atoi(argv[++i]));
    } else if (arg == "--adapter" && i + 1 < argc && virtualtimer::parse_adapter(argv[i + 1])) {
      models.emplace_back(argv[++i]);
    } else if (arg == "--no-adapters") {
      adapters = false;
    } else {
      std::fprintf(stderr, "usage: %s [--runs N] [--adapter MODEL]... [--no-adapters]\n", argv[0]);
      return 2;
    }
  }
  if (models.empty()) {
    models.assign(std::begin(kAdapterModels), std::end(kAdapterModels));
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
  std::array<Accounts, 2> conditions;  // as the machine is, loaded
  for (Accounts& accounts : conditions) {
    accounts.resize(ops.size());
  }
  e.turns.take_turns(true);
  for (int run = 0; run < runs; ++run) {
    for (std::size_t c = 0; c < conditions.size(); ++c) {
      std::optional<BusyLoad> load;
      if (c == 1) {
        load.emplace();
      }
      for (std::size_t i = 0; i < ops.size(); ++i) {
        // Each pacer takes a wait's place as often as the other.
        e.turns.start_with((static_cast<std::size_t>(run) + i) % 2 == 0 ? TurnPacer::library
                                                                        : TurnPacer::simple);
        e.turns.take_accounts();
        ops[i].run(payload);
        const std::array<WaitAccount, 2> taken = e.turns.take_accounts();
        for (std::size_t engine = 0; engine < taken.size(); ++engine) {
          conditions[c][i][engine].add(taken[engine]);
        }
      }
    }
  }
  comclose();

  std::printf("virtual timer on COM1, real time\n");
  std::printf("waits the device found too short: %zu\n", e.ports.violations(1).size());
  if (runs > 0) {
    print_condition("as the machine is", conditions[0], runs);
    print_condition("beside two busy processes at nice 10", conditions[1], runs);
  }
  if (adapters) {
    print_adapters(models, payload);
  }
  return 0;
}
