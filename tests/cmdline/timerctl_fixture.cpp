/*
 * Builds the surroundings in which the command-line tests call timerctl::Run inside the test
 * process. SetUp redirects the settings, points doctor at empty paths and puts a known image on
 * port 1. Run and RunInto then share RunWith, which feeds in arguments and input and collects the
 * status and error text. The clock, its synchronised state and the pauses come from lambdas that
 * capture the fixture, so an environment must not outlive it.
 */
#include "timerctl_fixture.h"

#include <QSettings>
#include <QStandardPaths>
#include <filesystem>
#include <sstream>

#include "model/settings_store.h"
#include "support/device_clock.h"
#include "timerctl.h"

namespace timerctl::testing {

QDateTime TestNow() {
  return QDateTime(QDate(2024, 6, 2), QTime(10, 20, 29));
}

virtualtimer::Image PreparedImage() {
  virtualtimer::Image image = virtualtimer::new_device_image(2, 12, 0, 0);
  image[kLoads + 0] = 1;
  image[kLoads + 2] = 7;
  // The control byte holds the load less one in bits 7-6, the action in bit 5 and the day code in
  // the low four bits: 0x61 is 01 1 0 0001, so load 2, on, day 1.
  const auto event = [&image](int index, std::array<std::uint8_t, 4> record) {
    std::copy(record.begin(), record.end(), image.begin() + kEvents + 4 * index);
  };
  event(0, {0x61, 7, 30, 0});        // load 2 on, Monday 07:30:00
  event(1, {0xC8, 22, 15, 5});       // load 4 off, every day 22:15:05
  event(2, {0xAC, 5, 6, 7});         // load 3 on, day code 12, 05:06:07
  event(4, {0x45, 0xFF, 30, 0xFF});  // load 2 off, Friday, erased hours and seconds
  event(5, {0x07, 23, 59, 59});      // load 1 off, Sunday 23:59:59
  return image;                      // events 3 and 6-15 erased
}

std::string Hex(const virtualtimer::Image& image) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (const std::uint8_t byte : image) {
    // The high half goes first, so 0xC8 becomes "c8".
    text += kDigits[byte >> 4];
    text += kDigits[byte & 0x0F];
  }
  return text;
}

void TimerctlTest::SetUp() {
  ASSERT_TRUE(settingsFolder_.isValid());
  // Never the user's own settings.
  QStandardPaths::setTestModeEnabled(true);
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsFolder_.path());
  QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsFolder_.path());
  // A failed ASSERT in SetUp keeps the test body from running, so no command starts while the
  // settings path leads elsewhere.
  ASSERT_TRUE(model::SettingsFilePath().startsWith(settingsFolder_.path()));

  const std::filesystem::path nowhere = settingsFolder_.filePath("no-machine").toStdString();
  doctor_ = {nowhere / "dev", nowhere / "sys", nowhere / "proc", nowhere / "udev", {}, {}};

  virtualtimer::reset();
  virtualtimer::set_device_image(1, PreparedImage());
  // Tests compare elapsed virtual time with exact figures, so it has to start at zero.
  ASSERT_TRUE(NothingExchanged());
}

namespace {

Outcome RunWith(const std::vector<std::string>& args, const std::string& input, std::ostream& out,
                const shared::Environment& environment, const doctor::DoctorSystem& machine) {
  std::istringstream in(input);
  std::ostringstream err;
  Outcome outcome;
  outcome.status = timerctl::Run(args, in, out, err, environment, machine);
  outcome.err = err.str();
  return outcome;
}

}  // namespace

Outcome TimerctlTest::Run(const std::vector<std::string>& args, const std::string& input,
                          bool terminal) {
  shared::Environment environment = TestEnvironment();
  environment.progress = terminal;
  std::ostringstream out;
  Outcome outcome = RunWith(args, input, out, environment, doctor_);
  outcome.out = out.str();
  return outcome;
}

Outcome TimerctlTest::RunInto(std::ostream& out, const std::vector<std::string>& args,
                              const std::string& input) {
  return RunWith(args, input, out, TestEnvironment(), doctor_);
}

shared::Environment TimerctlTest::TestEnvironment() {
  shared::Environment environment;
  environment.now = [this] { return Now(); };
  environment.clockSynchronised = [this] { return clockSynchronised_; };
  environment.pause = [this](std::chrono::milliseconds pause) {
    // The pause is recorded and no time is slept; the hook runs afterwards, so a test can change
    // the device between two tries.
    pauses_.push_back(pause);
    if (onPause_) {
      onPause_();
    }
  };
  return environment;
}

QDateTime TimerctlTest::Now() const {
  return support::VirtualNow(now_);
}

bool TimerctlTest::NothingExchanged() {
  return virtualtimer::elapsed().count() == 0;
}

}  // namespace timerctl::testing
