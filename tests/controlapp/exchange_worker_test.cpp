// The worker makes one library call on its own thread with the image it was
// handed, and hands back one outcome, received on the UI thread.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>
#include <QThread>
#include <optional>
#include <string>

#include "exchange_worker.h"
#include "support/device_clock.h"
#include "virtualtimer/harness.h"

namespace {

struct WorkerCase {
  const char* name;
  ExchangeMode mode;
  int port;  // COM1 has a device, COM2 nothing
  bool ok;
};

void PrintTo(const WorkerCase& c, std::ostream* os) {
  *os << c.name;
}

class Worker : public testing::TestWithParam<WorkerCase> {
 protected:
  void SetUp() override { virtualtimer::reset(); }
  void TearDown() override { virtualtimer::reset(); }
};

TEST_P(Worker, MakesOneCallAndHandsBackItsOutcomeOnTheUiThread) {
  const WorkerCase& c = GetParam();
  const exchange::Port port(c.port);
  virtualtimer::set_device_image(1, virtualtimer::new_device_image(2, 10, 20, 30));

  // The computer's clock runs on virtual time, as the device's does.
  const QDateTime start = QDateTime::currentDateTime();
  const exchange::Clock now = [start] { return support::VirtualNow(start); };
  TDeviceImage image{};
  image.loads[2] = 1;
  image.endmark = LANVIK_ENDMARK;
  QObject receiver;
  std::optional<ExchangeOutcome> outcome;
  bool offUiThread = false;
  auto* worker = c.mode == ExchangeMode::write ? new tcomthread(port, image, now, &receiver)
                                               : new tcomthread(port, now, &receiver);
  QObject::connect(worker, &tcomthread::exchangeDone, &receiver, [&] {
    outcome = worker->Outcome();
    offUiThread = QThread::currentThread() != receiver.thread();
  });
  worker->Start();
  // The request was copied: nothing the window changes now reaches it.
  image.loads[2] = 0;

  ASSERT_TRUE(QTest::qWaitFor([&] { return outcome.has_value(); }, 10000));
  EXPECT_FALSE(offUiThread);
  EXPECT_EQ(outcome->mode, c.mode);
  EXPECT_EQ(outcome->ok, c.ok);

  const virtualtimer::Image held = virtualtimer::device_image(1);
  if (c.mode == ExchangeMode::write) {
    EXPECT_EQ(outcome->image.loads[2], 1);  // the image sent, stamped
    if (c.port == 1) {
      EXPECT_EQ(held[LANVIK_OFS_MARKER], LANVIK_MARKER);
      EXPECT_EQ(held[LANVIK_OFS_LOADS + 2], 1);
    }
  } else if (c.ok) {
    EXPECT_EQ(outcome->image.marker, LANVIK_MARKER);  // what came in
    EXPECT_EQ(outcome->image.hours, 10);
  } else {
    EXPECT_EQ(outcome->image.marker, 0);  // nothing answered
  }
}

INSTANTIATE_TEST_SUITE_P(Exchanges, Worker,
                         testing::Values(WorkerCase{"Read", ExchangeMode::read, 1, true},
                                         WorkerCase{"FailedRead", ExchangeMode::read, 2, false},
                                         WorkerCase{"Write", ExchangeMode::write, 1, true},
                                         WorkerCase{"FailedWrite", ExchangeMode::write, 2, false}),
                         [](const testing::TestParamInfo<WorkerCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
