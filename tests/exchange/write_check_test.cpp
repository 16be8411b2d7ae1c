#include "exchange/write_check.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using exchange::WriteDifference;
using std::chrono::milliseconds;
using Field = WriteDifference::Field;

// A write's image: loads 1 and 3 on, Sunday 23:59:58, event 14 switching
// load 2 off on Mondays at 7:05:00, the others disabled.
TDeviceImage Sent() {
  TDeviceImage image{};
  image.marker = LANVIK_MARKER;
  image.loads[0] = 1;
  image.loads[2] = 1;
  image.weekday = 7;
  image.hours = 23;
  image.minutes = 59;
  image.seconds = 58;
  std::uint8_t* event = image.events[13];
  event[LANVIK_EV_CONTROL] = 1 << 6 | 0 << 5 | 1;
  event[LANVIK_EV_HOURS] = 7;
  event[LANVIK_EV_MINUTES] = 5;
  image.endmark = LANVIK_ENDMARK;
  return image;
}

// The nominal checked write: setall, then getall at once. The device latched
// its clock 5,210 ms after it took the sent one.
const exchange::WriteTimes kCheckedWrite = exchange::NominalTimes(exchange::ReadBack::image);
const exchange::WriteTimes kCheckedHead = exchange::NominalTimes(exchange::ReadBack::head);

// The same write behind a USB adapter whose every line call takes 1 ms:
// setall's 3,558 calls and getall's 1,782 stretch it by 5.3 s, of which
// the 1,998 calls before the head has landed delay the clock by 2 s.
const exchange::WriteTimes kOnAnAdapter{milliseconds{0}, milliseconds{10666 + 3558},
                                        milliseconds{10666 + 3558},
                                        milliseconds{10666 + 3558 + 4746 + 1782}};

// The same write behind an adapter whose status is 16 ms old besides:
// each of the 592 bits received waits that long for it, in setall's receive
// and in the whole read-back, none in the send. The clock landed 11.5 s
// late (5,466 + 1,782 + 592 * 16 + 216 ms) and was latched 6.8 s after.
const exchange::WriteTimes kBehindLateStatus{
    milliseconds{0}, milliseconds{10666 + 3558 + 592 * 16}, milliseconds{10666 + 3558 + 592 * 16},
    milliseconds{10666 + 3558 + 592 * 16 + 4746 + 1782 + 592 * 16}};

void SetClock(TDeviceImage& image, int weekday, int h, int m, int s) {
  image.weekday = static_cast<std::uint8_t>(weekday);
  image.hours = static_cast<std::uint8_t>(h);
  image.minutes = static_cast<std::uint8_t>(m);
  image.seconds = static_cast<std::uint8_t>(s);
}

TEST(CheckWrite, ADeviceThatTookTheWholeWriteHoldsItWithItsClockRunOn) {
  TDeviceImage held = Sent();
  // Over midnight and the week's end: Monday 0:00:03.
  SetClock(held, 1, 0, 0, 3);
  held.marker = 0;
  held.endmark = 0x51;
  EXPECT_TRUE(exchange::CheckWrite(Sent(), held, kCheckedWrite).empty());
}

TEST(CheckWrite, ADeviceThatGaveTheSendUpKeepsItsOldEventsAndSaysWhich) {
  TDeviceImage held = Sent();
  SetClock(held, 1, 0, 0, 3);
  std::memset(held.events, 0xFF, sizeof held.events);
  const std::vector<WriteDifference> differences =
      exchange::CheckWrite(Sent(), held, kCheckedWrite);
  // Every row differs in its day and time; row 14 in all but its spare bit.
  ASSERT_GE(differences.size(), 16U);
  const WriteDifference action{Field::event_action, 14, 1, 0};
  EXPECT_NE(std::find(differences.begin(), differences.end(), action), differences.end());
  const WriteDifference time{Field::event_time, 14, 0xFFFFFF, 7 << 16 | 5 << 8};
  EXPECT_NE(std::find(differences.begin(), differences.end(), time), differences.end());
}

TEST(CheckWrite, NamesEachLoadAndEventFieldThatDiffers) {
  struct Case {
    const char* name;
    void (*change)(TDeviceImage&);
    WriteDifference expected;
  };
  const Case cases[] = {
      {"load 2 on", [](TDeviceImage& i) { i.loads[1] = 1; }, {Field::load, 2, 1, 0}},
      {"load 1 as 2", [](TDeviceImage& i) { i.loads[0] = 2; }, {Field::load, 1, 2, 1}},
      {"row 14 load 4",
       [](TDeviceImage& i) { i.events[13][0] = 3 << 6 | 1; },
       {Field::event_load, 14, 3, 1}},
      {"row 1 day 12", [](TDeviceImage& i) { i.events[0][0] = 12; }, {Field::event_day, 1, 12, 0}},
      {"row 14 spare bit",
       [](TDeviceImage& i) { i.events[13][0] |= 1 << 4; },
       {Field::event_spare, 14, 1, 0}},
      {"row 16 seconds",
       [](TDeviceImage& i) { i.events[15][3] = 1; },
       {Field::event_time, 16, 1, 0}},
  };
  for (const Case& c : cases) {
    TDeviceImage held = Sent();
    SetClock(held, 1, 0, 0, 3);
    c.change(held);
    EXPECT_EQ(exchange::CheckWrite(Sent(), held, kCheckedWrite),
              std::vector<WriteDifference>{c.expected})
        << c.name;
  }
}

TEST(CompareClock, TakesTwoSecondsEitherSideOfWhereTheSentClockHasRunTo) {
  struct Case {
    const char* name;
    int weekday, h, m, s;
    exchange::WriteTimes times;
    exchange::ReadBack readBack;
    bool same;
  };
  // Sent Sunday 23:59:58; by the nominal getall the clock has run 5 s.
  const Case cases[] = {
      {"on time", 1, 0, 0, 3, kCheckedWrite, exchange::ReadBack::image, true},
      {"two behind", 1, 0, 0, 1, kCheckedWrite, exchange::ReadBack::image, true},
      {"three behind", 1, 0, 0, 0, kCheckedWrite, exchange::ReadBack::image, false},
      {"two ahead", 1, 0, 0, 5, kCheckedWrite, exchange::ReadBack::image, true},
      {"three ahead", 1, 0, 0, 6, kCheckedWrite, exchange::ReadBack::image, false},
      {"the old clock", 3, 12, 0, 0, kCheckedWrite, exchange::ReadBack::image, false},
      // A host held up for 4 s between the two: the read-back came later.
      {"a slow write",
       1,
       0,
       0,
       7,
       {milliseconds{0}, milliseconds{10666}, milliseconds{14666}, milliseconds{19412}},
       exchange::ReadBack::image,
       true},
      // The clock landed 2 s late and was latched 3.3 s late: it has run 7 s.
      {"on an adapter", 1, 0, 0, 5, kOnAnAdapter, exchange::ReadBack::image, true},
      {"status late", 1, 0, 0, 5, kBehindLateStatus, exchange::ReadBack::image, true},
      {"status late, behind", 1, 0, 0, 2, kBehindLateStatus, exchange::ReadBack::image, false},
      // settime then gettime: 5,466 + 586 ms, the clock read 10 ms in.
      {"head read back", 7, 23, 59, 58, kCheckedHead, exchange::ReadBack::head, true},
      {"out of range", 7, 23, 59, 61, kCheckedHead, exchange::ReadBack::head, false},
      {"weekday 0", 0, 23, 59, 58, kCheckedHead, exchange::ReadBack::head, false},
  };
  for (const Case& c : cases) {
    TDeviceImage held = Sent();
    SetClock(held, c.weekday, c.h, c.m, c.s);
    EXPECT_EQ(!exchange::CompareClock(Sent(), held, c.times, c.readBack).has_value(), c.same)
        << c.name;
  }
}

TEST(ClockToWrite, StampsTheTimeTheDeviceWillTakeTheClockRoundedToTheNearestSecond) {
  const QDateTime now(QDate(2024, 3, 10), QTime(23, 59, 55, 0));
  // 5,466 ms of fixed waits plus the pacer's overshoot, plus half a second.
  EXPECT_EQ(now.msecsTo(exchange::ClockToWrite(now)), 5982);
}

TEST(StampClock, WritesTheWeekdayMondayOneToSundaySeven) {
  // 4 March 2024 was a Monday.
  const struct {
    QDate date;
    int weekday;
  } kDays[] = {{QDate(2024, 3, 4), 1},
               {QDate(2024, 3, 6), 3},
               {QDate(2024, 3, 9), 6},
               {QDate(2024, 3, 10), 7},
               {QDate(2024, 3, 11), 1}};
  for (const auto& day : kDays) {
    TDeviceImage image{};
    exchange::StampClock(image, QDateTime(day.date, QTime(13, 14, 15)));
    EXPECT_EQ(image.weekday, day.weekday) << day.date.toString().toStdString();
    EXPECT_EQ(image.hours, 13);
    EXPECT_EQ(image.minutes, 14);
    EXPECT_EQ(image.seconds, 15);
  }
}

}  // namespace
