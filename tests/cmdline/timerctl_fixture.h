#pragma once

// Runs timerctl's command lines in this process on the virtual-clock build
// of the library, so that exchanges finish at once, with the program's
// settings kept in a folder of the test's own.

#include <gtest/gtest.h>

#include <QDateTime>
#include <QTemporaryDir>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "support/device_image.h"
#include "timerctl.h"
#include "virtualtimer/harness.h"

namespace timerctl::testing {

struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

// A Sunday: the weekday written is 7.
QDateTime TestNow();

// Offsets in the image.
using namespace support::offsets;

// What the device on COM1 holds at the start of each test: Tuesday
// 12:00:00, loads on, off, on (as 7), off, and events that show the read
// rules (a day code 12, erased records, an erased time byte). None of them
// fires at the clock times the tests use.
virtualtimer::Image PreparedImage();

// The image's 74 bytes as 148 lower-case hex digits.
std::string Hex(const virtualtimer::Image& image);

class TimerctlTest : public ::testing::Test {
 protected:
  void SetUp() override;

  Outcome Run(const std::vector<std::string>& args, const std::string& input = {},
              bool terminal = false);
  // The same with standard output on `out`, which Outcome::out leaves empty.
  Outcome RunInto(std::ostream& out, const std::vector<std::string>& args,
                  const std::string& input = {});

  shared::Environment TestEnvironment();

  // No exchange has run since SetUp: virtual time moves only by the
  // library's waits.
  static bool NothingExchanged();

  // The computer's clock as the commands see it: `now_` at SetUp, running
  // on with virtual time as the devices' clocks do.
  QDateTime Now() const;

  QTemporaryDir settingsFolder_;
  QDateTime now_ = TestNow();
  // The machine doctor looks at: an empty folder unless a test builds one,
  // never this machine's own.
  doctor::DoctorSystem doctor_;
  // The pauses between the tries of an exchange, which take no time here;
  // `onPause_` runs in each.
  std::vector<std::chrono::milliseconds> pauses_;
  std::function<void()> onPause_;
  // What the kernel says of the computer's clock, as the commands see it.
  bool clockSynchronised_ = true;
};

}  // namespace timerctl::testing
