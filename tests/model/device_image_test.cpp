#include <gtest/gtest.h>

#include <cstring>

#include "model/device_image.h"
#include "model/event_table.h"

namespace {

using model::EventStage;
using model::EventTableModel;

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

std::array<QString, model::kEventRows> TimeCells(const model::ReceivedView& view) {
  std::array<QString, model::kEventRows> cells;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    cells[i] = view.rows[i].time;
  }
  return cells;
}

TEST(ApplyImage, ErasedEventsShowAsLoadOneOffNeverAtMidnight) {
  const model::ReceivedView view = model::ApplyImage(ErasedImage());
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

  const model::ReceivedView view = model::ApplyImage(image);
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
  EventTableModel model;
  model.chan[0] = 2;
  model.state[0] = 1;
  model.day[0] = 8;
  model.day[1] = 12;    // a read's day code goes back as it came
  model.chan[2] = 255;  // editors closed with no item
  model.state[2] = 255;
  model.day[2] = 255;
  std::array<QString, model::kEventRows> cells;
  cells[0] = QStringLiteral("12:34:56");
  cells[1] = QStringLiteral(" 7: 5: 0");
  cells[2] = QStringLiteral("1:2:3");
  model::BuildImage(image, stage, model, {true, false, false, true}, cells);

  EXPECT_EQ(image.loads[0], 1);
  EXPECT_EQ(image.loads[1], 0);
  EXPECT_EQ(image.loads[2], 0);
  EXPECT_EQ(image.loads[3], 1);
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

TEST(BuildImage, UnparsableTimeDisablesTheEventAndKeepsTheBytesAsReceived) {
  TDeviceImage image = ErasedImage();
  SetEvent(image, 3, Control(1, 1, 2), 10, 20, 30);
  // As the window keeps what a read shows.
  const model::ReceivedView view = model::ApplyImage(image);
  image = view.image;
  EventStage stage = view.stage;
  EventTableModel model = view.model;
  std::array<QString, model::kEventRows> cells = TimeCells(view);
  cells[2] = QStringLiteral("  :  :  ");
  cells[4] = QStringLiteral("24:00:00");

  model::BuildImage(image, stage, model, {}, cells);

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
  // An erased row whose "0:0:0" parses is sent as a real event at midnight.
  EXPECT_EQ(image.events[0][0], 0);
  EXPECT_EQ(image.events[0][1], 0);
}

TEST(BuildImage, ReadThenWriteSendsTheEventsBack) {
  TDeviceImage received{};
  for (int row = 1; row <= model::kEventRows; ++row) {
    SetEvent(received, row, Control(row % 4, row % 2, row % 9), row, row * 3, 59 - row);
  }
  TDeviceImage image = received;
  // As the window keeps what a read shows.
  const model::ReceivedView view = model::ApplyImage(image);
  image = view.image;
  EventStage stage = view.stage;
  EventTableModel model = view.model;

  model::BuildImage(image, stage, model, view.loads, TimeCells(view));

  EXPECT_EQ(0, std::memcmp(&image.events[0][0], &received.events[0][0], LANVIK_TABLE_SIZE));
}

TEST(DeviceClock, TextHasNoLeadingZeros) {
  TDeviceImage image{};
  image.weekday = 3;
  image.hours = 9;
  image.minutes = 5;
  image.seconds = 0;
  EXPECT_EQ(model::DeviceClockText(image), QStringLiteral("День: 3 Время: 9:5:0"));
  image.weekday = 7;
  image.hours = 23;
  image.minutes = 59;
  image.seconds = 58;
  EXPECT_EQ(model::DeviceClockText(image), QStringLiteral("День: 7 Время: 23:59:58"));
}

TEST(DeviceClock, WeekdayRunsMondayOneToSundaySeven) {
  // 4 March 2024 was a Monday.
  for (int offset = 0; offset < 7; ++offset) {
    EXPECT_EQ(model::DeviceWeekday(QDate(2024, 3, 4).addDays(offset)), offset + 1);
  }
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

TEST(EventModel, ItemTextIsEmptyWhereNoItemIs) {
  EXPECT_EQ(model::ItemText(model::DayItems(), 8), QStringLiteral("любой"));
  EXPECT_EQ(model::ItemText(model::DayItems(), 9), QString());
  EXPECT_EQ(model::ItemText(model::ChanItems(), -1), QString());
  EXPECT_EQ(model::ItemText(model::StateItems(), 255), QString());
}

}  // namespace
