// The window stays responsive while an exchange runs: the program's own
// window, on a virtual timer in real time, reads once and writes once, while
// a 1 ms timer on the UI thread measures the longest gap between two of its
// ticks, against the same window idle.
//
//   ui_stall_bench

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "main_window.h"
#include "message_boxes.h"
#include "model/settings_store.h"

namespace {

// An exchange that fails would wait for a user to dismiss its box; a
// question is answered Да at once.
class CountedBoxes final : public MessageBoxes {
 public:
  void ShowExchangeError(QWidget*, const QString&) override { ++errors; }
  void ShowWriteError(QWidget*) override { ++errors; }
  void ShowPlatformError(QWidget*, const QString&) override { ++errors; }
  void ShowPortInUse(QWidget*, int) override { ++errors; }
  bool AskWriteUnread(QWidget*) override { return true; }
  bool AskCloseUnwritten(QWidget*) override { return true; }
  bool AskReadUnwritten(QWidget*) override { return true; }
  int errors = 0;
};

struct Gaps {
  double longest_ms = 0;
  double p99_ms = 0;
  long ticks = 0;
};

// Runs the event loop until `done` says so, ticking every millisecond.
template <typename Done>
Gaps measure(Done done) {
  std::vector<double> gaps;
  QElapsedTimer clock;
  clock.start();
  qint64 last = clock.nsecsElapsed();
  QEventLoop loop;
  QTimer tick;
  tick.setTimerType(Qt::PreciseTimer);
  tick.setInterval(1);
  QObject::connect(&tick, &QTimer::timeout, [&] {
    const qint64 now = clock.nsecsElapsed();
    gaps.push_back(static_cast<double>(now - last) / 1e6);
    last = now;
    if (done()) {
      loop.quit();
    }
  });
  tick.start();
  loop.exec();
  std::sort(gaps.begin(), gaps.end());
  Gaps g;
  g.ticks = static_cast<long>(gaps.size());
  if (!gaps.empty()) {
    g.longest_ms = gaps.back();
    g.p99_ms = gaps[gaps.size() * 99 / 100];
  }
  return g;
}

void print(const char* what, const Gaps& g) {
  std::printf("| %s | %ld | %.2f | %.2f |\n", what, g.ticks, g.p99_ms, g.longest_ms);
}

}  // namespace

int main(int argc, char* argv[]) {
  if (qEnvironmentVariableIsEmpty("DISPLAY")) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  // The window loads and saves its settings: keep the user's out of it.
  QTemporaryDir config;
  qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
  QApplication app(argc, argv);
  if (model::SaveSettings(model::TimerSettings{0, false})) {
    std::fprintf(stderr, "could not prepare the settings\n");
    return 1;
  }

  CountedBoxes boxes;
  TForm1 window(boxes);
  window.show();
  auto* read = window.findChild<QPushButton*>(QStringLiteral("Button7"));
  auto* write = window.findChild<QPushButton*>(QStringLiteral("Button8"));

  std::printf("the window on a virtual timer on COM1, real time\n\n");
  std::printf(
      "| while | ticks | 99th percentile gap ms | longest gap ms |\n|---|---:|---:|---:|\n");
  QElapsedTimer idle;
  idle.start();
  print("idle, 2 s", measure([&] { return idle.elapsed() >= 2000; }));
  read->click();
  print("read (getall)", measure([&] { return read->isEnabled(); }));
  write->click();
  print("write (setall)", measure([&] { return write->isEnabled(); }));
  std::printf("\nexchange errors: %d\n", boxes.errors);
  return boxes.errors == 0 ? 0 : 1;
}
