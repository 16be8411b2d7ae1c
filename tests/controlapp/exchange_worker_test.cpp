// The worker's steps in order, each on the UI thread, around the library
// call on its own thread.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>
#include <QThread>
#include <string>
#include <vector>

#include "exchange_worker.h"
#include "virtualtimer/harness.h"

namespace {

class RecordingSteps final : public QObject, public ExchangeSteps {
 public:
  void LockButtons() override { Record("LockButtons"); }
  void SetBusyCursor() override { Record("SetBusyCursor"); }
  void PrepareWrite() override {
    Record("PrepareWrite");
    image.loads[2] = 1;
    image.endmark = LANVIK_ENDMARK;
  }
  void ShowReceived() override { Record("ShowReceived"); }
  void ShowExchangeError() override { Record("ShowExchangeError"); }
  void UnlockButtons() override { Record("UnlockButtons"); }
  void SetIdleCursor() override { Record("SetIdleCursor"); }
  void ExchangeEnded() override {
    Record("ExchangeEnded");
    ended = true;
  }

  TDeviceImage image{};
  std::vector<std::string> steps;
  bool offUiThread = false;
  bool ended = false;

 private:
  void Record(const char* step) {
    steps.emplace_back(step);
    offUiThread |= QThread::currentThread() != QCoreApplication::instance()->thread();
  }
};

struct WorkerCase {
  const char* name;
  std::uint8_t mode;
  int port;  // COM1 has a device, COM2 nothing
  std::vector<std::string> steps;
};

void PrintTo(const WorkerCase& c, std::ostream* os) {
  *os << c.name;
}

class Worker : public testing::TestWithParam<WorkerCase> {
 protected:
  void SetUp() override { virtualtimer::reset(); }
  void TearDown() override { virtualtimer::reset(); }
};

TEST_P(Worker, RunsItsStepsInOrderOnTheUiThread) {
  const WorkerCase& c = GetParam();
  cominit(c.port);
  RecordingSteps steps;
  QPointer<tcomthread> worker = new tcomthread(c.mode, steps.image, steps, &steps);
  EXPECT_EQ(worker->WriteMode, c.mode);

  ASSERT_TRUE(QTest::qWaitFor([&] { return steps.ended; }, 10000));
  worker->wait();

  EXPECT_EQ(steps.steps, c.steps);
  EXPECT_FALSE(steps.offUiThread);
  if (c.mode == 1 && c.port == 1) {
    // What the write step built is what went out.
    const virtualtimer::Image sent = virtualtimer::device_image(1);
    EXPECT_EQ(sent[LANVIK_OFS_MARKER], LANVIK_MARKER);
    EXPECT_EQ(sent[LANVIK_OFS_LOADS + 2], 1);
  }
  if (c.mode == 0 && c.port == 1) {
    EXPECT_EQ(steps.image.marker, LANVIK_MARKER);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Exchanges, Worker,
    testing::Values(WorkerCase{"Read",
                               0,
                               1,
                               {"LockButtons", "SetBusyCursor", "ShowReceived", "UnlockButtons",
                                "SetIdleCursor", "ExchangeEnded"}},
                    WorkerCase{"FailedRead",
                               0,
                               2,
                               {"LockButtons", "SetBusyCursor", "ShowExchangeError",
                                "UnlockButtons", "SetIdleCursor", "ExchangeEnded"}},
                    WorkerCase{"Write",
                               1,
                               1,
                               {"LockButtons", "SetBusyCursor", "PrepareWrite", "UnlockButtons",
                                "SetIdleCursor", "ExchangeEnded"}},
                    WorkerCase{"FailedWrite",
                               1,
                               2,
                               {"LockButtons", "SetBusyCursor", "PrepareWrite", "ShowExchangeError",
                                "UnlockButtons", "SetIdleCursor", "ExchangeEnded"}}),
    [](const testing::TestParamInfo<WorkerCase>& info) { return std::string(info.param.name); });

}  // namespace
