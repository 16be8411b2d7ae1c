// lanvik.dll (x86_64) under Wine: the harness of the DLL's calls with no
// port, and one whole exchange (getall, setall, settime, gettime) through the
// DLL's own Win32 serial backend on a virtual timer.
//
// Wine maps COM9 through the prefix's dosdevices/com9 link to a
// pseudo-terminal this test makes; every Wine process runs with the line
// shim preloaded (wine_line_shim.cpp), which answers the modem-control calls
// on that pseudo-terminal from a DeviceModel and refuses any open of a real
// serial device. Time is real here: the Win32 pacer waits on Wine's clock.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "lanvik.h"
#include "virtualtimer/device_model.h"
#include "virtualtimer/state_file.h"
#include "wine_fixture.h"

namespace windows_tests {
namespace {

using virtualtimer::Image;

const fs::path kDllFolder = LANVIK_WINE_DLL_FOLDER;

TEST_F(Wine, HarnessChecksTheDllWithNoPort) {
  const Outcome outcome = run_wine({(kDllFolder / "lanvik_harness.exe").string()}, {}, "harness");
  std::printf("%s", outcome.out.c_str());
  EXPECT_EQ(outcome.status, 0) << outcome.out << outcome.err;
  expect_guarded("harness");
}

// The device's image before the exchange and the one the host writes. No
// event of either fires during the test: their times are far from both
// clocks.
Image device_image() {
  Image image = virtualtimer::DeviceModel::new_image(2, 8, 20, 10);
  image[LANVIK_OFS_LOADS + 0] = 1;
  image[LANVIK_OFS_LOADS + 2] = 1;
  for (int i = 0; i < LANVIK_EVENT_COUNT; ++i) {
    const auto at = static_cast<std::size_t>(LANVIK_OFS_EVENTS + i * LANVIK_EVENT_SIZE);
    image[at + LANVIK_EV_CONTROL] =
        static_cast<std::uint8_t>((i % 4) << 6 | (i % 2) << 5 | (1 + i % 7));
    image[at + LANVIK_EV_HOURS] = 3;
    image[at + LANVIK_EV_MINUTES] = static_cast<std::uint8_t>(i);
    image[at + LANVIK_EV_SECONDS] = 0;
  }
  return image;
}

Image host_image() {
  Image image{};
  image[LANVIK_OFS_MARKER] = LANVIK_MARKER;
  image[LANVIK_OFS_LOADS + 1] = 1;
  image[LANVIK_OFS_LOADS + 2] = 0xA5;
  image[LANVIK_OFS_SECONDS] = 5;
  image[LANVIK_OFS_MINUTES] = 4;
  image[LANVIK_OFS_HOURS] = 3;
  image[LANVIK_OFS_WEEKDAY] = 6;
  for (int i = 0; i < LANVIK_EVENT_COUNT; ++i) {
    const auto at = static_cast<std::size_t>(LANVIK_OFS_EVENTS + i * LANVIK_EVENT_SIZE);
    image[at + LANVIK_EV_CONTROL] =
        static_cast<std::uint8_t>((3 - i % 4) << 6 | ((i + 1) % 2) << 5 | 8);
    image[at + LANVIK_EV_HOURS] = 23;
    image[at + LANVIK_EV_MINUTES] = static_cast<std::uint8_t>(59 - i);
    image[at + LANVIK_EV_SECONDS] = static_cast<std::uint8_t>(i);
  }
  image[LANVIK_OFS_ENDMARK] = LANVIK_ENDMARK;
  return image;
}

std::string hex(const Image& image) {
  std::string text;
  for (std::uint8_t b : image) {
    std::array<char, 3> digits{};
    std::snprintf(digits.data(), digits.size(), "%02x", b);
    text += digits.data();
  }
  return text;
}

std::optional<Image> parse_hex(const std::string& text) {
  Image image{};
  if (text.size() != 2 * image.size()) {
    return std::nullopt;
  }
  for (std::size_t i = 0; i < image.size(); ++i) {
    image[i] = static_cast<std::uint8_t>(std::stoul(text.substr(2 * i, 2), nullptr, 16));
  }
  return image;
}

// Seconds into the week of the clock (weekday 1-7, hours, minutes, seconds).
int week_seconds(int weekday, int hours, int minutes, int seconds) {
  return ((weekday - 1) * 24 * 60 + hours * 60 + minutes) * 60 + seconds;
}

int week_seconds(const Image& image) {
  return week_seconds(image[LANVIK_OFS_WEEKDAY], image[LANVIK_OFS_HOURS], image[LANVIK_OFS_MINUTES],
                      image[LANVIK_OFS_SECONDS]);
}

// How far the second clock is ahead of the first, over the week's end too.
int seconds_ahead(int from, int to) {
  constexpr int kWeek = 7 * 24 * 3600;
  return ((to - from) % kWeek + kWeek) % kWeek;
}

// The image without its clock bytes.
Image without_clock(Image image) {
  std::fill_n(image.begin() + LANVIK_OFS_SECONDS, 4, 0);
  return image;
}

// The lines the exchange program printed, by the call's name.
std::map<std::string, Entry> calls(const std::string& out) {
  std::map<std::string, Entry> found;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    Entry entry = parse_entry(line);
    found[entry.kind] = std::move(entry);
  }
  return found;
}

TEST_F(Wine, WholeExchangeThroughTheWin32BackendOnAVirtualTimer) {
  PseudoTerminal terminal;
  ASSERT_FALSE(terminal.slave().empty()) << "no pseudo-terminal";
  const ScopedLink com(port_link(), terminal.slave());

  const Image before = device_image();
  const Image sent = host_image();
  const fs::path state = folder_ / "device.state";
  virtualtimer::SavedState saved;
  saved[0] = virtualtimer::SavedDevice{before, std::chrono::system_clock::now()};
  ASSERT_TRUE(virtualtimer::write_state_file(state, saved));

  constexpr int kWeekday = 3, kHours = 12, kMinutes = 34, kSeconds = 56;
  const Outcome outcome = run_wine(
      {(kDllFolder / "lanvik_exchange.exe").string(), std::to_string(kPort), hex(sent),
       std::to_string(kWeekday), std::to_string(kHours), std::to_string(kMinutes),
       std::to_string(kSeconds)},
      {{"LANVIK_WINE_SHIM_DEVICE", terminal.slave()}, {"LANVIK_WINE_SHIM_STATE", state.string()}},
      "exchange");
  std::printf("%s", outcome.out.c_str());
  EXPECT_EQ(outcome.status, 0) << outcome.out << outcome.err;
  expect_guarded("exchange");

  auto printed = calls(outcome.out);
  for (const char* name : {"cominit", "getall", "setall", "settime", "gettime", "comclose"}) {
    ASSERT_TRUE(printed.count(name)) << name << " did not run:\n" << outcome.out << outcome.err;
    EXPECT_EQ(printed[name].fields["result"], "0") << printed[name].text;
  }
  // Beside another build the machine may hold Wine up past the device's
  // limit: the library said so (ETIMEDOUT) and the exchange was made again.
  for (const char* name : {"getall", "setall", "settime", "gettime"}) {
    if (printed[name].fields["tries"] != "1") {
      std::printf("%s stalled, tries: %s\n", name, printed[name].fields["tries"].c_str());
    }
  }

  // No wait was shorter than its minimum, as the program timed it and as
  // the device saw it. The ratios are Wine's: they say nothing of Windows.
  for (const char* name : {"getall", "setall", "settime", "gettime"}) {
    const double ms = std::stod(printed[name].fields["ms"]);
    const double minimum = std::stod(printed[name].fields["minimum"]);
    EXPECT_GE(ms, minimum) << name;
    std::printf("Wine's Win32 pacer: %-8s %9.1f ms of a %5.0f ms minimum, ratio %.5f\n", name, ms,
                minimum, ms / minimum);
  }
  const std::vector<Entry> record = read_record(record_);
  for (const Entry& v : of_kind(record, "violation")) {
    ADD_FAILURE() << "the device found a wait too short: " << v.text;
  }

  // Wine's server opened COM9 with the shim in place, and the modem calls
  // reached the device in one process: the program's.
  const auto opened = of_kind(record, "opened");
  EXPECT_TRUE(
      std::any_of(opened.begin(), opened.end(),
                  [](const Entry& e) { return e.fields.at("comm").starts_with("wineserver"); }))
      << "the shim did not see Wine open COM9; record " << record_;
  const auto served = of_kind(record, "served");
  ASSERT_EQ(served.size(), 1U) << "record " << record_;
  EXPECT_FALSE(served[0].fields.at("comm").starts_with("wineserver"));
  for (const char* kind : {"ioctls", "pauses"}) {
    for (const Entry& e : of_kind(record, kind)) {
      std::printf("COM%d under Wine: %s\n", kPort, e.text.c_str());
    }
  }

  // The image read is the device's, its clock run on since the file was
  // written (Wine's start-up: seconds).
  const std::optional<Image> read = parse_hex(printed["getall"].fields["image"]);
  ASSERT_TRUE(read) << printed["getall"].text;
  EXPECT_EQ(hex(without_clock(*read)), hex(without_clock(before)));
  EXPECT_LE(seconds_ahead(week_seconds(before), week_seconds(*read)), 60) << hex(*read);

  // The device holds what setall sent (its own marker and end mark), with
  // the clock settime set, run on for the second gettime and exit took.
  const auto after = virtualtimer::read_state_file(state);
  ASSERT_TRUE(after && (*after)[0]) << "the device's state was not saved";
  Image expected = sent;
  expected[LANVIK_OFS_MARKER] = LANVIK_MARKER;
  expected[LANVIK_OFS_ENDMARK] = LANVIK_ENDMARK;
  const Image& held = (*after)[0]->image;
  EXPECT_EQ(hex(without_clock(held)), hex(without_clock(expected)));
  const int set = week_seconds(kWeekday, kHours, kMinutes, kSeconds);
  EXPECT_LE(seconds_ahead(set, week_seconds(held)), 30) << hex(held);

  // gettime read the clock settime set, within the second that passed.
  std::istringstream clock(printed["gettime"].fields["clock"]);
  std::array<int, 4> read_clock{};
  char comma = 0;
  clock >> read_clock[0] >> comma >> read_clock[1] >> comma >> read_clock[2] >> comma >>
      read_clock[3];
  // A gettime the machine stalled was made again: each try takes its own
  // fraction of a second.
  const int gettime_tries = std::stoi(printed["gettime"].fields["tries"]);
  EXPECT_LE(
      seconds_ahead(set, week_seconds(read_clock[0], read_clock[1], read_clock[2], read_clock[3])),
      2 + (gettime_tries - 1))
      << printed["gettime"].text;
}

}  // namespace
}  // namespace windows_tests
