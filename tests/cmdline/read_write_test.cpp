// read, in both forms, and write: what they show of the device, what the
// device holds after a write, and the backup and restore round trip.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>

#include "document/document.h"
#include "timerctl_fixture.h"

namespace timerctl::testing {
namespace {

using nlohmann::json;

// Runs the read and write commands against a simulated timer on port 1 and compares their output,
// and the bytes the timer holds afterwards, with known values. The write tests start from a JSON
// backup, some edit it, and send it back; HeldBytes then gives the part of the device a restore
// has to reproduce. Where a test overwrites the device between backup and restore, it takes
// HeldBytes before that step, or the comparison would be with the wrong bytes. The last test
// builds an image from a table directly, with no device.
json Event(int load, const char* action, int day, const char* time) {
  return {{"load", load}, {"action", action}, {"day", day}, {"time", time}};
}

using ReadWrite = TimerctlTest;

TEST_F(ReadWrite, ReadJsonShowsEachByteAsTheTimerHoldsIt) {
  const Outcome read = Run({"read", "--json", "--port", "1"});
  ASSERT_EQ(read.status, 0) << read.err;
  EXPECT_EQ(read.err, "");
  const json document = json::parse(read.out);

  EXPECT_EQ(document["format"], 2);
  // The outer parentheses keep the commas of the json value from splitting the macro's arguments,
  // which braces alone do not do.
  EXPECT_EQ(document["clock"],
            (json{{"weekday", 2}, {"hours", 12}, {"minutes", 0}, {"seconds", 0}}));
  EXPECT_EQ(document["loads"], (json{true, false, true, false}));
  const json& events = document["events"];
  ASSERT_EQ(events.size(), 16u);
  // JSON events are indexed from 0, while the table and the warnings number them from 1, so
  // events[0] is row 1 there.
  EXPECT_EQ(events[0], Event(2, "on", 1, "07:30:00"));
  EXPECT_EQ(events[1], Event(4, "off", 8, "22:15:05"));
  json noDay = Event(3, "on", 12, "05:06:07");
  noDay["note"] = "never fires: day code 12 names no day";
  EXPECT_EQ(events[2], noDay);
  json erased = Event(4, "on", 15, "255:255:255");
  erased["note"] = "never fires: erased, all bytes 0xFF";
  EXPECT_EQ(events[3], erased);
  // Hours and seconds are erased but the minutes are not, so this record is not the wholly erased
  // case above: load, action and day 5 are still meaningful, and the note names the time as the
  // culprit.
  json erasedHours = Event(2, "off", 5, "255:30:255");
  erasedHours["note"] = "never fires: 255:30:255 is no time of day, erased bytes 0xFF";
  EXPECT_EQ(events[4], erasedHours) << "an erased hour is not midnight";
  EXPECT_EQ(events[15], erased);
  EXPECT_EQ(document["raw"], Hex(PreparedImage())) << "raw is the image as received";

  std::vector<std::string> keys;
  for (const auto& [key, value] : document.items()) {
    keys.push_back(key);
  }
  // nlohmann::json keeps object keys sorted, so the expected list is alphabetical. Comparing the
  // whole list also fails on a key that should not be there.
  EXPECT_EQ(keys, (std::vector<std::string>{"clock", "events", "format", "loads", "raw"}));
}

TEST_F(ReadWrite, ReadPrintsATableInTheProgramsWords) {
  const Outcome read = Run({"read", "--port", "1"});
  ASSERT_EQ(read.status, 0) << read.err;
  EXPECT_EQ(read.err, "");
  const std::string head =
      "День: 2 Время: 12:00:00\n"
      "Нагрузки: 1 вкл, 2 выкл, 3 вкл, 4 выкл\n"
      "\n"
      " №  Канал  Действие  День   Время\n";
  EXPECT_EQ(read.out.substr(0, head.size()), head);
  // Day 8 prints as the word for any day, a code that names no day prints as the number in
  // parentheses, and a wholly erased record is dashes throughout. Row 5 shows that erasure is
  // judged byte by byte: only its hours and seconds become dashes.
  for (const char* row :
       {" 1  2      вкл       ПН     07:30:00\n", " 2  4      выкл      любой  22:15:05\n",
        " 3  3      вкл       (12)   05:06:07\n", " 4  --     --        --     --:--:--\n",
        " 5  2      выкл      ПТ     --:30:--\n", "16  --     --        --     --:--:--\n"}) {
    EXPECT_NE(read.out.find(row), std::string::npos) << row << "in\n" << read.out;
  }
  // The head takes four lines, the empty one included, and each of the 16 records takes one,
  // erased or not.
  EXPECT_EQ(std::count(read.out.begin(), read.out.end(), '\n'), 4 + 16);
}

// The load and event bytes, as they go back to the timer.
std::vector<int> HeldBytes() {
  // Four load bytes and 16 records of 4 bytes make 68 values. The clock is left out because a
  // write sets it anew. As ints, the bytes are printed as numbers when a comparison fails.
  const virtualtimer::Image device = virtualtimer::device_image(1);
  std::vector<int> bytes(device.begin() + kLoads, device.begin() + kLoads + 4);
  bytes.insert(bytes.end(), device.begin() + kEvents, device.begin() + kEvents + 64);
  return bytes;
}

struct OddImage {
  // Becomes the suffix of the test's name, so it has to be unique and made of letters and digits.
  const char* name;
  int event;  // 0-15
  std::array<std::uint8_t, 4> record;
  // Written over load 2 in every row, so rows that leave it out test with that load at 0.
  int load2 = 0;  // the byte of load 2
};

// GoogleTest finds this by argument lookup and prints the row's name instead of a dump of its
// bytes.
void PrintTo(const OddImage& row, std::ostream* os) {
  *os << row.name;
}

// The first record byte holds the load less one in bits 7-6, the action in bit 5 and the day code
// in bits 3-0. 0x48 is therefore load 2, off, day 8, and 0x58 is the same with bit 4 set, which
// none of the JSON fields shows.
const OddImage kOddImages[] = {
    {"Hours25", 6, {0x48, 25, 0, 0}},
    {"Minutes99", 6, {0x48, 12, 99, 0}},
    {"DayCode9", 7, {0x29, 6, 0, 0}},
    {"DayCode15", 7, {0x6F, 6, 0, 0}},
    {"ErasedHour", 8, {0x48, 0xFF, 30, 0}},
    {"ErasedFirstByte", 8, {0xFF, 8, 30, 0}},
    {"Bit4Set", 9, {0x58, 8, 30, 0}},
    {"LoadByteOtherThan1", 0, {0xFF, 0xFF, 0xFF, 0xFF}, 0xFF},
};

class RoundTrip : public TimerctlTest, public ::testing::WithParamInterface<OddImage> {};

TEST_P(RoundTrip, ABackupRestoresTheTimersBytesExactly) {
  virtualtimer::Image image = PreparedImage();
  // Records are 4 bytes apart, so event 6 starts 24 bytes after kEvents.
  std::copy(GetParam().record.begin(), GetParam().record.end(),
            image.begin() + kEvents + 4 * GetParam().event);
  image[kLoads + 1] = static_cast<std::uint8_t>(GetParam().load2);
  virtualtimer::set_device_image(1, image);
  // Taken while the odd image is still on the device; the next image set below replaces it.
  const std::vector<int> before = HeldBytes();
  const Outcome backup = Run({"read", "--json", "--port", "1"});
  ASSERT_EQ(backup.status, 0) << backup.err;

  // Anything else on the timer, as a restore finds it.
  virtualtimer::set_device_image(1, virtualtimer::new_device_image(1, 0, 0, 0));
  const Outcome restore = Run({"write", "-", "--port", "1"}, backup.out);
  ASSERT_EQ(restore.status, 0) << restore.err;
  EXPECT_EQ(HeldBytes(), before);
}

INSTANTIATE_TEST_SUITE_P(OddImages, RoundTrip, ::testing::ValuesIn(kOddImages),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ReadWrite, WriteWarnsOfEventsThatNeverFireAndSendsThemAsTheDocumentSays) {
  const Outcome backup = Run({"read", "--json", "--port", "1"});
  ASSERT_EQ(backup.status, 0) << backup.err;
  json document = json::parse(backup.out);
  // Index 9 becomes event 10 in the warning, and day code 10 passes as a number although it names
  // no day.
  document["events"][9] = Event(1, "on", 10, "08:00:00");
  const Outcome write = Run({"write", "-", "--port", "1"}, document.dump());
  ASSERT_EQ(write.status, 0) << write.err;
  EXPECT_EQ(write.out, "");
  EXPECT_EQ(write.err,
            "timerctl: write: warning: event 3 never fires (day code 12 names no day); it is sent "
            "as the document says\n"
            "timerctl: write: warning: event 5 never fires (255:30:255 is no time of day, erased "
            "bytes 0xFF); it is sent as the document says\n"
            "timerctl: write: warning: event 10 never fires (day code 10 names no day); it is "
            "sent as the document says\n")
      << "erased records are a timer's blanks, not worth a word";
  const virtualtimer::Image device = virtualtimer::device_image(1);
  // Load 1 adds nothing to the top bits, on adds 0x20 and day 10 adds 0x0A, which gives 0x2A.
  EXPECT_EQ(device[kEvents + 4 * 9], 0x2A);
  // The second byte of a record is the hours, so this is the erased hour of event 5, kept and not
  // turned into 0.
  EXPECT_EQ(device[kEvents + 4 * 4 + 1], 0xFF);
}

// Documents printed before each byte was shown as held showed erased bytes
// as 0; their raw image still restores the timer exactly.
TEST_F(ReadWrite, ABackupWithoutFormatRestoresItsRawBytes) {
  const Outcome backup = Run({"read", "--json", "--port", "1"});
  ASSERT_EQ(backup.status, 0) << backup.err;
  json document = json::parse(backup.out);
  document.erase("format");
  for (json& event : document["events"]) {
    event.erase("note");
    // Day 0 at midnight stands where the erased record was, so the fields now disagree with the
    // raw image, which still has 0xFF there.
    if (event["time"] == "255:255:255") {
      event = Event(1, "off", 0, "00:00:00");
    }
  }
  // The erased hour and seconds of event 5 are written as 0 too. Without a format key the raw
  // bytes win over such fields.
  document["events"][4] = Event(2, "off", 5, "00:30:00");
  const std::vector<int> before = HeldBytes();
  virtualtimer::set_device_image(1, virtualtimer::new_device_image(1, 0, 0, 0));
  const Outcome restore = Run({"write", "-", "--port", "1"}, document.dump());
  ASSERT_EQ(restore.status, 0) << restore.err;
  EXPECT_EQ(HeldBytes(), before);
}

TEST_F(ReadWrite, AnEventChangedInABackupIsBuiltFromItsFields) {
  const Outcome backup = Run({"read", "--json", "--port", "1"});
  ASSERT_EQ(backup.status, 0) << backup.err;
  json document = json::parse(backup.out);
  // The format key stays here, so a field that departs from the raw image counts as an edit and
  // replaces those bytes.
  document["events"][4]["time"] = "00:30:00";
  document["loads"][2] = false;
  const Outcome write = Run({"write", "-", "--port", "1"}, document.dump());
  ASSERT_EQ(write.status, 0) << write.err;
  const virtualtimer::Image device = virtualtimer::device_image(1);
  // Event 5 starts at 4 * 4 = 16. Load 2, off, day 5 packs to 0x45, and the erased seconds become
  // 0 along with the edited hour.
  EXPECT_EQ(std::vector<int>(device.begin() + kEvents + 16, device.begin() + kEvents + 20),
            (std::vector<int>{0x45, 0, 30, 0}));
  EXPECT_EQ(device[kLoads + 0], 1);
  EXPECT_EQ(device[kLoads + 2], 0);
}

TEST_F(ReadWrite, RoundTripGivesBackTheSameLoadsAndEvents) {
  const Outcome first = Run({"read", "--json", "--port", "1"});
  ASSERT_EQ(first.status, 0) << first.err;
  const std::vector<int> held = HeldBytes();

  const Outcome write = Run({"write", "-", "--port", "1"}, first.out);
  ASSERT_EQ(write.status, 0) << write.err;
  EXPECT_EQ(write.out, "");

  const Outcome second = Run({"read", "--json", "--port", "1"});
  ASSERT_EQ(second.status, 0) << second.err;
  const json before = json::parse(first.out);
  const json after = json::parse(second.out);
  EXPECT_EQ(after["loads"], before["loads"]);
  EXPECT_EQ(after["events"], before["events"]);
  EXPECT_EQ(HeldBytes(), held) << "load 3 stays 7, erased bytes stay 0xFF";

  // The clock came from the computer.
  EXPECT_EQ(after["clock"]["weekday"], 7);
  // The backup's clock said weekday 2, 12:00:00, so these values cannot have been copied from the
  // document.
  EXPECT_EQ(after["clock"]["hours"], 10);
  EXPECT_EQ(after["clock"]["minutes"], 20);
}

TEST_F(ReadWrite, WriteTakesTheDocumentFromAFile) {
  const Outcome read = Run({"read", "--json", "--port", "1"});
  ASSERT_EQ(read.status, 0) << read.err;
  json document = json::parse(read.out);
  document["loads"] = {false, true, false, true};
  document["events"][0] = Event(4, "on", 8, "6:5");
  const std::string path = settingsFolder_.filePath(QStringLiteral("backup.json")).toStdString();
  // The temporary stream closes at the end of this statement, so the file is complete before write
  // opens it.
  std::ofstream(path) << document.dump();

  const Outcome write = Run({"write", path, "--port", "1"});
  ASSERT_EQ(write.status, 0) << write.err;
  const virtualtimer::Image device = virtualtimer::device_image(1);
  EXPECT_EQ(std::vector<int>(device.begin() + kLoads, device.begin() + kLoads + 4),
            (std::vector<int>{0, 1, 0, 1}));
  // Load 4, on, day 8 is 3 << 6 | 1 << 5 | 8, which is 0xE8; the missing seconds become 0.
  EXPECT_EQ(std::vector<int>(device.begin() + kEvents, device.begin() + kEvents + 4),
            (std::vector<int>{0xE8, 6, 5, 0}))
      << "the program's time rule takes 6:5 as 06:05:00";
}

// The image handed to setall, which the device does not show in full.
TEST(WriteImage, CarriesTheMarkerAndTheEndMark) {
  document::TableDocument table;
  table.loadBytes = {1, 0, 0, 7};
  // The last record is filled, so a copy that stops short of 16 events shows up.
  table.records[15] = {2 << 6 | 1 << 5 | 9, 23, 59, 58};
  const TDeviceImage image = document::WriteImage(table);
  EXPECT_EQ(image.marker, LANVIK_MARKER);
  EXPECT_EQ(image.endmark, LANVIK_ENDMARK) << "a fresh process has read no end mark to send";
  EXPECT_EQ(std::vector<int>(image.loads, image.loads + 4), (std::vector<int>{1, 0, 0, 7}));
  EXPECT_EQ(std::vector<int>(image.events[15], image.events[15] + 4),
            (std::vector<int>{2 << 6 | 1 << 5 | 9, 23, 59, 58}));
}

}  // namespace
}  // namespace timerctl::testing
