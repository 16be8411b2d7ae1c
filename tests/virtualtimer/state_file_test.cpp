// The state file's text: what is written reads back, what is damaged reads
// as nothing, and where the file is.
#include "virtualtimer/state_file.h"

#include <gtest/gtest.h>

#include <string>

#include "virtualtimer/device_model.h"

namespace virtualtimer {
namespace {

using std::chrono::nanoseconds;
using std::chrono::system_clock;

// One image as 148 hex digits, two for each of 74 bytes: f5, four loads (01 00 01 00), the clock
// as seconds 0x17, minutes 0x22, hours 0x0b and weekday 05, then 64 bytes of events and the
// closing 50. The accepted and the damaged texts below are both built from it.
const std::string kHex1 =
    "f50100010017220b05"
    "ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff"
    "ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff"
    "50";

TEST(StateText, WhatIsWrittenReadsBack) {
  SavedState state;
  Image first = DeviceModel::new_image(5, 11, 34, 23);
  first[1] = 1;
  // The odd nanosecond makes all nine fraction digits count: a time rounded on its way through the
  // text would not compare equal.
  state[0] =
      SavedDevice{first, system_clock::from_time_t(1'765'870'000) + nanoseconds(250'000'001)};
  Image third{};
  // Bytes from 255 down to 182, no two alike, so a dropped or swapped byte shows.
  for (std::size_t i = 0; i < third.size(); ++i) {
    third[i] = static_cast<std::uint8_t>(255 - i);
  }
  state[2] = SavedDevice{third, std::nullopt};

  const auto read = parse_state(format_state(state));
  ASSERT_TRUE(read);
  for (std::size_t port = 0; port < state.size(); ++port) {
    // Ports left empty must come back empty. This has to stop the test on a mismatch, as the lines
    // below dereference both sides.
    ASSERT_EQ(read->at(port).has_value(), state[port].has_value()) << port;
    if (state[port]) {
      EXPECT_EQ(read->at(port)->image, state[port]->image) << port;
      EXPECT_EQ(read->at(port)->second_began, state[port]->second_began) << port;
    }
  }
}

// Covers what an editor or a person may put in: CRLF and LF mixed, blank and comment lines, spaces
// before the header, a tab between words, and no time after the image.
TEST(StateText, HandWrittenFormsAreAccepted) {
  const std::string text =
      "# prepared by hand\r\n\r\n  lanvik-virtualtimer-state 1\r\n"
      "# COM1\n"
      "com1 " +
      kHex1 +
      " 1765870000\r\n"
      "com4\t" +
      [] {
        // COM4 gets the same digits in upper case, so its image must equal COM1's.
        std::string upper = kHex1;
        for (char& c : upper) {
          c = static_cast<char>(std::toupper(c));
        }
        return upper;
      }() +
      "\n";
  const auto read = parse_state(text);
  ASSERT_TRUE(read);
  ASSERT_TRUE(read->at(0));
  // Counted from f5 as byte 0, byte 7 is digits 14 and 15, "0b": 11 hours.
  EXPECT_EQ(read->at(0)->image[7], 0x0B);
  EXPECT_EQ(read->at(0)->second_began, system_clock::from_time_t(1'765'870'000));
  EXPECT_FALSE(read->at(1));
  ASSERT_TRUE(read->at(3));
  EXPECT_EQ(read->at(3)->image, read->at(0)->image);
  EXPECT_FALSE(read->at(3)->second_began);
}

struct DamagedCase {
  std::string name;
  friend void PrintTo(const DamagedCase& c, std::ostream* os) { *os << c.name; }
  std::string text;
};

class StateTextDamaged : public ::testing::TestWithParam<DamagedCase> {};

// One bad line spoils the whole text: PortTwice has a good com2 line first, and still no part of
// the state comes back.
TEST_P(StateTextDamaged, ReadsAsNothing) {
  EXPECT_FALSE(parse_state(GetParam().text));
}

const std::string kHeader = "lanvik-virtualtimer-state 1\n";

// Each text has one thing wrong. NotHex keeps 146 digits and adds "zz", so the length is still 148
// and only the digits are bad. TimeBeyondRange is about 1e20 nanoseconds, past the 9.2e18 that a
// signed 64-bit count holds. Binary gives its length because the leading NUL would otherwise end
// the string at once.
INSTANTIATE_TEST_SUITE_P(
    Texts, StateTextDamaged,
    ::testing::Values(
        DamagedCase{"Empty", ""}, DamagedCase{"NoHeader", "com1 " + kHex1 + "\n"},
        DamagedCase{"OtherVersion", "lanvik-virtualtimer-state 2\n"},
        DamagedCase{"ShortImage", kHeader + "com1 " + kHex1.substr(2) + "\n"},
        DamagedCase{"NotHex", kHeader + "com1 " + kHex1.substr(0, 146) + "zz\n"},
        DamagedCase{"PortZero", kHeader + "com0 " + kHex1 + "\n"},
        DamagedCase{"PortFive", kHeader + "com5 " + kHex1 + "\n"},
        DamagedCase{"PortTwice", kHeader + "com2 " + kHex1 + "\ncom2 " + kHex1 + "\n"},
        DamagedCase{"TimeNotANumber", kHeader + "com1 " + kHex1 + " noon\n"},
        DamagedCase{"NegativeTime", kHeader + "com1 " + kHex1 + " -5\n"},
        DamagedCase{"TenFractionDigits", kHeader + "com1 " + kHex1 + " 1.0123456789\n"},
        DamagedCase{"TimeBeyondRange", kHeader + "com1 " + kHex1 + " 99999999999\n"},
        DamagedCase{"ExtraWord", kHeader + "com1 " + kHex1 + " 1 2\n"},
        DamagedCase{"UnknownLine", kHeader + "fault com1\n"},
        DamagedCase{"Binary", std::string("\0\xff\xfe", 3)}),
    [](const auto& info) { return info.param.name; });

// A null pointer stands for a variable that is not set, which is not the same as an empty one. An
// `expected` of nullopt means that no state file is kept.
struct PathCase {
  std::string name;
  friend void PrintTo(const PathCase& c, std::ostream* os) { *os << c.name; }
  const char* state;
  const char* xdg_cache;
  const char* home;
  std::optional<std::filesystem::path> expected;
};

class StatePath : public ::testing::TestWithParam<PathCase> {};

// The three values are passed as arguments, so the test neither reads nor changes the process's
// own environment.
TEST_P(StatePath, FollowsTheEnvironment) {
  const PathCase& c = GetParam();
  EXPECT_EQ(state_path(c.state, c.xdg_cache, c.home), c.expected);
}

// The first argument wins over the cache folder, and that over the home folder. An empty first
// argument ends the search, even with the other two set, while a relative cache folder is passed
// over and the home folder used.
INSTANTIATE_TEST_SUITE_P(
    Environment, StatePath,
    ::testing::Values(
        PathCase{"Variable", "/tmp/x/state", "/c", "/h", "/tmp/x/state"},
        PathCase{"EmptyVariableMeansNone", "", "/c", "/h", std::nullopt},
        PathCase{"XdgCache", nullptr, "/c", "/h", "/c/lanvik/virtualtimer.state"},
        PathCase{"RelativeXdgIsIgnored", nullptr, "c", "/h", "/h/.cache/lanvik/virtualtimer.state"},
        PathCase{"Home", nullptr, nullptr, "/h", "/h/.cache/lanvik/virtualtimer.state"},
        PathCase{"NoHome", nullptr, nullptr, nullptr, std::nullopt}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace virtualtimer
