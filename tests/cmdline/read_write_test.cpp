// read, in both forms, and write: what they show of the device, what the
// device holds after a write, and the backup and restore round trip.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>

#include "document.h"
#include "timerctl_fixture.h"

namespace timerctl::testing {
namespace {

using nlohmann::json;

json Event(int load, const char* action, int day, const char* time) {
  return {{"load", load}, {"action", action}, {"day", day}, {"time", time}};
}

using ReadWrite = TimerctlTest;

TEST_F(ReadWrite, ReadJsonShowsTheDeviceByTheProgramsReadRules) {
  const Outcome read = Run({"read", "--json", "--port", "1"});
  ASSERT_EQ(read.status, 0) << read.err;
  EXPECT_EQ(read.err, "");
  const json document = json::parse(read.out);

  EXPECT_EQ(document["clock"],
            (json{{"weekday", 2}, {"hours", 12}, {"minutes", 0}, {"seconds", 0}}));
  EXPECT_EQ(document["loads"], (json{true, false, true, false}));
  const json& events = document["events"];
  ASSERT_EQ(events.size(), 16u);
  EXPECT_EQ(events[0], Event(2, "on", 1, "07:30:00"));
  EXPECT_EQ(events[1], Event(4, "off", 8, "22:15:05"));
  EXPECT_EQ(events[2], Event(3, "on", 12, "05:06:07")) << "day codes 9-15 are kept";
  EXPECT_EQ(events[3], Event(1, "off", 0, "00:00:00")) << "an erased record reads as zeros";
  EXPECT_EQ(events[4], Event(2, "off", 5, "00:30:00")) << "erased time bytes read as 0";
  EXPECT_EQ(events[15], Event(1, "off", 0, "00:00:00"));
  EXPECT_EQ(document["raw"], Hex(PreparedImage())) << "raw is the image as received";

  std::vector<std::string> keys;
  for (const auto& [key, value] : document.items()) {
    keys.push_back(key);
  }
  EXPECT_EQ(keys, (std::vector<std::string>{"clock", "events", "loads", "raw"}));
}

TEST_F(ReadWrite, ReadPrintsATableInTheProgramsWords) {
  const Outcome read = Run({"read", "--port", "1"});
  ASSERT_EQ(read.status, 0) << read.err;
  EXPECT_EQ(read.err, "");
  const std::string head =
      "День: 2 Время: 12:0:0\n"
      "Нагрузки: 1 вкл, 2 выкл, 3 вкл, 4 выкл\n"
      "\n"
      " №  Канал  Действие  День   Время\n";
  EXPECT_EQ(read.out.substr(0, head.size()), head);
  for (const char* row :
       {" 1  2      вкл       ПН     07:30:00\n", " 2  4      выкл      любой  22:15:05\n",
        " 3  3      вкл       (12)   05:06:07\n", " 4  1      выкл      выкл   00:00:00\n",
        " 5  2      выкл      ПТ     00:30:00\n", "16  1      выкл      выкл   00:00:00\n"}) {
    EXPECT_NE(read.out.find(row), std::string::npos) << row << "in\n" << read.out;
  }
  EXPECT_EQ(std::count(read.out.begin(), read.out.end(), '\n'), 4 + 16);
}

TEST_F(ReadWrite, RoundTripGivesBackTheSameLoadsAndEvents) {
  const Outcome first = Run({"read", "--json", "--port", "1"});
  ASSERT_EQ(first.status, 0) << first.err;

  const Outcome write = Run({"write", "-", "--port", "1"}, first.out);
  ASSERT_EQ(write.status, 0) << write.err;
  EXPECT_EQ(write.out, "");
  EXPECT_EQ(write.err, "");

  const Outcome second = Run({"read", "--json", "--port", "1"});
  ASSERT_EQ(second.status, 0) << second.err;
  const json before = json::parse(first.out);
  const json after = json::parse(second.out);
  EXPECT_EQ(after["loads"], before["loads"]);
  EXPECT_EQ(after["events"], before["events"]);
  EXPECT_EQ(after["events"][2]["day"], 12);

  // The clock came from the computer, and the device now holds the events
  // as the program would have written them.
  EXPECT_EQ(after["clock"]["weekday"], 7);
  EXPECT_EQ(after["clock"]["hours"], 10);
  EXPECT_EQ(after["clock"]["minutes"], 20);
  const virtualtimer::Image device = virtualtimer::device_image(1);
  EXPECT_EQ(device[kLoads + 2], 1) << "on is written as 1";
  EXPECT_EQ(device[kEvents + 4 * 2], 0xAC) << "day code 12 sent back in the low four bits";
  EXPECT_EQ(device[kEvents + 4 * 3], 0x00) << "an erased record goes back as zeros";
  EXPECT_EQ(device[kEvents + 4 * 4 + 1], 0x00);
}

TEST_F(ReadWrite, WriteTakesTheDocumentFromAFile) {
  const Outcome read = Run({"read", "--json", "--port", "1"});
  ASSERT_EQ(read.status, 0) << read.err;
  json document = json::parse(read.out);
  document["loads"] = {false, true, false, true};
  document["events"][0] = Event(4, "on", 8, "6:5");
  const std::string path = settingsFolder_.filePath(QStringLiteral("backup.json")).toStdString();
  std::ofstream(path) << document.dump();

  const Outcome write = Run({"write", path, "--port", "1"});
  ASSERT_EQ(write.status, 0) << write.err;
  const virtualtimer::Image device = virtualtimer::device_image(1);
  EXPECT_EQ(std::vector<int>(device.begin() + kLoads, device.begin() + kLoads + 4),
            (std::vector<int>{0, 1, 0, 1}));
  EXPECT_EQ(std::vector<int>(device.begin() + kEvents, device.begin() + kEvents + 4),
            (std::vector<int>{0xE8, 6, 5, 0}))
      << "the program's time rule takes 6:5 as 06:05:00";
}

// The image handed to setall, which the device does not show in full.
TEST(WriteImage, CarriesTheMarkerTheEndMarkAndTheComputersClock) {
  TableDocument table;
  table.loads = {true, false, false, true};
  for (EventEntry& event : table.events) {
    event.time = "00:00:00";
  }
  table.events[15] = {3, true, 9, "23:59:58"};
  const TDeviceImage image = WriteImage(table, TestNow());
  EXPECT_EQ(image.marker, LANVIK_MARKER);
  EXPECT_EQ(image.endmark, LANVIK_ENDMARK) << "a fresh process has read no end mark to send";
  EXPECT_EQ(image.weekday, 7);
  EXPECT_EQ(image.hours, 10);
  EXPECT_EQ(image.minutes, 20);
  EXPECT_EQ(image.seconds, 29);
  EXPECT_EQ(std::vector<int>(image.loads, image.loads + 4), (std::vector<int>{1, 0, 0, 1}));
  EXPECT_EQ(std::vector<int>(image.events[15], image.events[15] + 4),
            (std::vector<int>{2 << 6 | 1 << 5 | 9, 23, 59, 58}));
}

}  // namespace
}  // namespace timerctl::testing
