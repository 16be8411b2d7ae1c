#include <gtest/gtest.h>

#include <cstring>

#include "time_mask.h"
#include "window_image.h"

namespace {

using timer::EventEntries;
using timer::EventStage;
using timer::EventTableModel;

constexpr std::uint8_t Control(int chan, int state, int day) {
  return static_cast<std::uint8_t>(chan << 6 | state << 5 | day);
}

TDeviceImage ErasedImage() {
  TDeviceImage image{};
  std::memset(&image, 0xFF, sizeof image);
  image.marker = LANVIK_MARKER;
  image.endmark = LANVIK_ENDMARK;
  return image;
}

void SetEvent(TDeviceImage& image, int row, std::uint8_t control, int h, int m, int s) {
  std::uint8_t* event = image.events[row - 1];
  event[LANVIK_EV_CONTROL] = control;
  event[LANVIK_EV_HOURS] = static_cast<std::uint8_t>(h);
  event[LANVIK_EV_MINUTES] = static_cast<std::uint8_t>(m);
  event[LANVIK_EV_SECONDS] = static_cast<std::uint8_t>(s);
}

// What the window holds once it has shown a read.
EventEntries Entries(const timer::ReceivedView& view) {
  EventEntries entries{view.model, {}};
  for (std::size_t i = 0; i < entries.times.size(); ++i) {
    entries.times[i] = view.rows[i].time;
  }
  return entries;
}

// A write of `entries` over a window that last knew `known`.
void Build(TDeviceImage& image, EventStage& stage, const EventEntries& entries,
           const EventEntries& known, const std::array<bool, model::kLoads>& checked) {
  timer::BuildImage(image, stage, entries, timer::ChangedRows(entries, known), checked);
}

TEST(ApplyImage, ErasedEventsShowAsLoadOneOffNeverAtMidnight) {
  const timer::ReceivedView view = timer::ApplyImage(ErasedImage());
  const TDeviceImage& image = view.image;
  const EventStage& stage = view.stage;
  const EventTableModel& model = view.model;

  for (std::size_t i = 0; i < view.rows.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(view.rows[i].chan, QStringLiteral("1"));
    EXPECT_EQ(view.rows[i].state, QStringLiteral("выкл"));
    EXPECT_EQ(view.rows[i].day, QStringLiteral("выкл"));
    EXPECT_EQ(view.rows[i].time, QStringLiteral("0:0:0"));
    EXPECT_EQ(model.chan[i], 0);
    EXPECT_EQ(model.state[i], 0);
    EXPECT_EQ(model.day[i], 0);
    for (int b = 0; b < LANVIK_EVENT_SIZE; ++b) {
      EXPECT_EQ(image.events[i][b], 0) << "byte " << b;
    }
  }
  // The stage keeps what came in, for a write of an unparsable time.
  for (const std::uint8_t byte : stage) {
    EXPECT_EQ(byte, 0xFF);
  }
  // 0xFF load bytes are "on"; only the event bytes are replaced.
  EXPECT_EQ(view.loads, (std::array<bool, 4>{true, true, true, true}));
  EXPECT_EQ(image.loads[0], 0xFF);
  EXPECT_EQ(image.endmark, LANVIK_ENDMARK);
}

TEST(ApplyImage, ShowsEachFieldOfAnEvent) {
  TDeviceImage image{};
  image.loads[1] = 1;
  image.loads[3] = 7;
  SetEvent(image, 1, Control(2, 1, 3), 9, 5, 0);
  SetEvent(image, 2, Control(3, 0, 8), 23, 59, 59);
  SetEvent(image, 3, Control(0, 1, 12), 12, 0, 0);           // day code no item names
  SetEvent(image, 4, Control(1, 0, 7) | 0x10, 6, 0xFF, 30);  // bit 4 ignored, one erased byte

  const timer::ReceivedView view = timer::ApplyImage(image);
  const EventTableModel& model = view.model;

  EXPECT_EQ(view.loads, (std::array<bool, 4>{false, true, false, true}));
  const struct {
    const char16_t* chan;
    const char16_t* state;
    const char16_t* day;
    const char16_t* time;
    int c, s, d;
  } expected[] = {
      {u"3", u"вкл", u"СР", u"9:5:0", 2, 1, 3},
      {u"4", u"выкл", u"любой", u"23:59:59", 3, 0, 8},
      {u"1", u"вкл", u"", u"12:0:0", 0, 1, 12},
      {u"2", u"выкл", u"ВС", u"6:0:30", 1, 0, 7},
  };
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(i + 1);
    EXPECT_EQ(view.rows[i].chan, QString::fromUtf16(expected[i].chan));
    EXPECT_EQ(view.rows[i].state, QString::fromUtf16(expected[i].state));
    EXPECT_EQ(view.rows[i].day, QString::fromUtf16(expected[i].day));
    EXPECT_EQ(view.rows[i].time, QString::fromUtf16(expected[i].time));
    EXPECT_EQ(model.chan[i], expected[i].c);
    EXPECT_EQ(model.state[i], expected[i].s);
    EXPECT_EQ(model.day[i], expected[i].d);
  }
  EXPECT_EQ(view.image.events[3][LANVIK_EV_MINUTES], 0);
  EXPECT_EQ(view.stage[3 * 4 + LANVIK_EV_MINUTES], 0xFF);
}

TEST(BuildImage, StampsLoadsAndEvents) {
  TDeviceImage image{};
  image.endmark = 0x33;  // whatever the last read left
  EventStage stage{};
  EventEntries entries;
  EventTableModel& model = entries.model;
  model.chan[0] = 2;
  model.state[0] = 1;
  model.day[0] = 8;
  model.day[1] = 12;    // a read's day code goes back as it came
  model.chan[2] = 255;  // editors closed with no item
  model.state[2] = 255;
  model.day[2] = 255;
  entries.times[0] = QStringLiteral("12:34:56");
  entries.times[1] = QStringLiteral(" 7: 5: 0");
  entries.times[2] = QStringLiteral("1:2:3");
  // Nothing read: the window's empty grid is all it knew.
  Build(image, stage, entries, EventEntries{}, {true, false, false, true});

  EXPECT_EQ(image.loads[0], 1);
  EXPECT_EQ(image.loads[1], 0);
  EXPECT_EQ(image.loads[2], 0);
  EXPECT_EQ(image.loads[3], 1);
  EXPECT_EQ(image.weekday, 0) << "the write stamps the clock";
  EXPECT_EQ(image.events[0][0], Control(2, 1, 8));
  EXPECT_EQ(image.events[0][1], 12);
  EXPECT_EQ(image.events[0][2], 34);
  EXPECT_EQ(image.events[0][3], 56);
  EXPECT_EQ(image.events[1][0], Control(0, 0, 12));
  EXPECT_EQ(image.events[1][1], 7);
  EXPECT_EQ(image.events[1][2], 5);
  EXPECT_EQ(image.events[1][3], 0);
  // 255 x 64 + 255 x 32 + 15, kept to 8 bits.
  EXPECT_EQ(image.events[2][0], (255 * 64 + 255 * 32 + 15) & 0xFF);
  // Empty cells: disabled, time bytes as the stage held them.
  for (int row = 4; row <= model::kEventRows; ++row) {
    EXPECT_EQ(image.events[row - 1][0], 0) << row;
  }
  EXPECT_EQ(0, std::memcmp(&image.events[0][0], stage.data(), stage.size()));
  EXPECT_EQ(image.marker, 0);
  EXPECT_EQ(image.endmark, 0x33);
}

TEST(BuildImage, ChangedRowWithUnparsableTimeIsDisabledWithItsBytesAsReceived) {
  TDeviceImage image = ErasedImage();
  SetEvent(image, 3, Control(1, 1, 2), 10, 20, 30);
  // As the window keeps what a read shows.
  const timer::ReceivedView view = timer::ApplyImage(image);
  image = view.image;
  EventStage stage = view.stage;
  const EventEntries known = Entries(view);
  EventEntries entries = known;
  entries.times[2] = QStringLiteral("  :  :  ");
  entries.times[4] = QStringLiteral("24:00:00");

  Build(image, stage, entries, known, {});

  const std::uint8_t* row3 = image.events[2];
  EXPECT_EQ(row3[0], 0);
  EXPECT_EQ(row3[1], 10);
  EXPECT_EQ(row3[2], 20);
  EXPECT_EQ(row3[3], 30);
  // Row 5 was erased: its time bytes go back as 0xFF, not as the 0 shown.
  const std::uint8_t* row5 = image.events[4];
  EXPECT_EQ(row5[0], 0);
  EXPECT_EQ(row5[1], 0xFF);
  EXPECT_EQ(row5[2], 0xFF);
  EXPECT_EQ(row5[3], 0xFF);
  // Row 1, erased and left alone, goes back erased, not as "0:0:0".
  for (int b = 0; b < LANVIK_EVENT_SIZE; ++b) {
    EXPECT_EQ(image.events[0][b], 0xFF) << "byte " << b;
  }
}

TEST(BuildImage, ReadThenWriteSendsTheEventsBack) {
  TDeviceImage received{};
  for (int row = 1; row <= model::kEventRows; ++row) {
    SetEvent(received, row, Control(row % 4, row % 2, row % 9), row, row * 3, 59 - row);
  }
  const timer::ReceivedView view = timer::ApplyImage(received);
  TDeviceImage image = view.image;
  EventStage stage = view.stage;
  // Every row's time through the editor, which pads each field.
  EventEntries entries = Entries(view);
  for (QString& time : entries.times) {
    time = timer::LayIntoTimeMask(time);
  }

  Build(image, stage, entries, Entries(view), view.loads);

  EXPECT_EQ(0, std::memcmp(&image.events[0][0], &received.events[0][0], LANVIK_TABLE_SIZE));
}

// A record the grid cannot show as it is, read and then written with its
// row left alone or changed by the user (`touch`): left alone it goes back
// byte for byte, changed it is built from what the grid shows.
struct OddRow {
  const char* name;
  std::array<std::uint8_t, LANVIK_EVENT_SIZE> received;
  void (*touch)(EventEntries&, std::size_t i);
  std::array<std::uint8_t, LANVIK_EVENT_SIZE> touched;
};

void PrintTo(const OddRow& row, std::ostream* os) {
  *os << row.name;
}

class OddRows : public testing::TestWithParam<OddRow> {};

constexpr std::size_t kOddRow = 1;  // grid row 2

struct Written {
  std::array<std::uint8_t, LANVIK_EVENT_SIZE> odd{};
  bool othersAsRead = true;
};

Written WriteAfterRead(const OddRow& row, bool touch) {
  TDeviceImage received{};
  for (int r = 1; r <= model::kEventRows; ++r) {
    SetEvent(received, r, Control(r % 4, 1, r % 8 + 1), r, 2 * r, 3 * r);
  }
  std::memcpy(received.events[kOddRow], row.received.data(), LANVIK_EVENT_SIZE);
  const timer::ReceivedView view = timer::ApplyImage(received);
  TDeviceImage image = view.image;
  EventStage stage = view.stage;
  const EventEntries known = Entries(view);
  EventEntries entries = known;
  if (touch) {
    row.touch(entries, kOddRow);
  }
  Build(image, stage, entries, known, view.loads);
  Written written;
  std::memcpy(written.odd.data(), image.events[kOddRow], LANVIK_EVENT_SIZE);
  for (std::size_t i = 0; i < model::kEventRows; ++i) {
    if (i != kOddRow && std::memcmp(image.events[i], received.events[i], LANVIK_EVENT_SIZE) != 0) {
      written.othersAsRead = false;
    }
  }
  return written;
}

TEST_P(OddRows, LeftAloneGoesBackAsReadChangedIsBuiltFromTheGrid) {
  const OddRow& row = GetParam();
  const Written untouched = WriteAfterRead(row, false);
  EXPECT_EQ(untouched.odd, row.received);
  EXPECT_TRUE(untouched.othersAsRead);
  const Written touched = WriteAfterRead(row, true);
  EXPECT_EQ(touched.odd, row.touched);
  EXPECT_TRUE(touched.othersAsRead);
}

void LoadOne(EventEntries& e, std::size_t i) {
  e.model.chan[i] = 0;
}
void ActionOff(EventEntries& e, std::size_t i) {
  e.model.state[i] = 0;
}
void Monday(EventEntries& e, std::size_t i) {
  e.model.day[i] = 1;
}
void EveryDay(EventEntries& e, std::size_t i) {
  e.model.day[i] = 8;
}
void HalfPastNine(EventEntries& e, std::size_t i) {
  e.times[i] = QStringLiteral("09:30:00");
}

const OddRow kOddRows[] = {
    // Load 3, on, Wednesday, at 25:10:20: shown "25:10:20", which no time
    // rule takes, so a changed row goes disabled with its time bytes.
    {"HourTwentyFive", {0xA3, 25, 10, 20}, LoadOne, {0, 25, 10, 20}},
    {"MinuteSixty", {Control(0, 1, 1), 7, 60, 0}, ActionOff, {0, 7, 60, 0}},
    {"SecondSixty", {Control(1, 1, 2), 7, 0, 60}, HalfPastNine, {Control(1, 1, 2), 9, 30, 0}},
    // Shown as load 1, off, "выкл" at 0:0:0.
    {"ErasedRecord", {0xFF, 0xFF, 0xFF, 0xFF}, Monday, {Control(0, 0, 1), 0, 0, 0}},
    // Friday 07:00 whose seconds were erased: an event that never fires,
    // shown as one at 7:0:0.
    {"ErasedSecond", {0x25, 7, 0, 0xFF}, EveryDay, {Control(0, 1, 8), 7, 0, 0}},
    {"ErasedControl", {0xFF, 6, 30, 0}, HalfPastNine, {0, 9, 30, 0}},
    {"DayNine", {Control(2, 1, 9), 8, 30, 0}, HalfPastNine, {Control(2, 1, 9), 9, 30, 0}},
    {"DayTwelve", {Control(1, 0, 12), 8, 30, 0}, LoadOne, {Control(0, 0, 12), 8, 30, 0}},
    {"DayFifteen", {Control(3, 1, 15), 8, 30, 0}, ActionOff, {Control(3, 0, 15), 8, 30, 0}},
    {"DayTwelveSetToMonday", {Control(1, 0, 12), 8, 30, 0}, Monday, {Control(1, 0, 1), 8, 30, 0}},
    // Bit 4 means nothing to the grid; a changed row is built without it.
    {"BitFour", {Control(0, 1, 5) | 0x10, 6, 0, 0}, HalfPastNine, {Control(0, 1, 5), 9, 30, 0}},
    {"BitFourWithDayFifteen", {0xFF & ~0x20, 6, 0, 0}, LoadOne, {Control(0, 0, 15), 6, 0, 0}},
};

INSTANTIATE_TEST_SUITE_P(Rows, OddRows, testing::ValuesIn(kOddRows),
                         [](const testing::TestParamInfo<OddRow>& info) {
                           return std::string(info.param.name);
                         });

TEST(ChangedRows, ARowIsChangedOnlyWhenWhatItMeansIsChanged) {
  EventEntries known;
  known.model.day = {12, 3};
  known.times = {QStringLiteral("7:5:0"), QStringLiteral("25:10:20"), QStringLiteral("7:5:0"),
                 QStringLiteral("25:10:20")};
  EventEntries now = known;
  now.times[0] = QStringLiteral(" 7: 5: 0");  // through the editor, unchanged
  now.times[1] = QStringLiteral("25:10:20");  // unparsable, unchanged
  now.times[2] = QStringLiteral("07:05:01");  // a second later
  now.times[3] = QStringLiteral("99:99:99");  // another unparsable time
  now.model.chan[4] = 2;
  now.model.state[5] = 1;
  now.model.day[1] = 255;  // an editor closed with no item
  now.model.day[6] = 1;
  now.model.chan[7] = 1;  // changed and changed back
  now.model.chan[7] = 0;

  const timer::RowFlags changed = timer::ChangedRows(now, known);

  const timer::RowFlags expected{false, true, true, true, true, true, true};
  EXPECT_EQ(changed, expected);
  now.model.day[1] = 3;
  now.times[2] = QStringLiteral("7:05:00");
  now.times[3] = QStringLiteral("25:10:20");
  EXPECT_EQ(timer::ChangedRows(now, known),
            (timer::RowFlags{false, false, false, false, true, true, true}));
}

TEST(DeviceClock, TextHasNoLeadingZeros) {
  TDeviceImage image{};
  image.weekday = 3;
  image.hours = 9;
  image.minutes = 5;
  image.seconds = 0;
  EXPECT_EQ(timer::DeviceClockText(image), QStringLiteral("День: 3 Время: 9:5:0"));
  image.weekday = 7;
  image.hours = 23;
  image.minutes = 59;
  image.seconds = 58;
  EXPECT_EQ(timer::DeviceClockText(image), QStringLiteral("День: 7 Время: 23:59:58"));
}

TEST(EventModel, ByteIndexIsColumnTimesSixteenPlusRowMinusOne) {
  EventTableModel model;
  model.at(2, 5) = 8;
  model.at(0, 16) = 3;
  model.at(1, 1) = 1;
  std::array<std::uint8_t, 48> bytes{};
  std::memcpy(bytes.data(), &model, sizeof model);
  EXPECT_EQ(bytes[36], 8);
  EXPECT_EQ(bytes[15], 3);
  EXPECT_EQ(bytes[16], 1);
  EXPECT_EQ(model.day[4], 8);
}

}  // namespace
