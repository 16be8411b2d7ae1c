// Reads and writes through the window, on the virtual timer of COM1.

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <cmath>

#include "events_page.h"
#include "loads_page.h"
#include "support/window_fixture.h"
#include "time_mask_edit.h"
#include "virtualtimer/adapter.h"

namespace {

class Exchange : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    StoreSettings(0, 0);  // COM1, no read at start-up
  }

  // A device at Wednesday 9:05:00 with loads 1 and 4 on and three events;
  // the others erased.
  static TDeviceImage KnownDevice() {
    TDeviceImage image = ToDeviceImage(virtualtimer::new_device_image(3, 9, 5, 0));
    image.loads[0] = 1;
    image.loads[3] = 1;
    SetEvent(image, 1, Control(2, 1, 3), 7, 5, 0);
    SetEvent(image, 2, Control(3, 0, 12), 23, 59, 59);
    SetEvent(image, 3, Control(1, 1, 8), 6, 30, 0);
    return image;
  }

  std::array<bool, 4> Checks() {
    std::array<bool, 4> checks{};
    for (std::size_t k = 0; k < checks.size(); ++k) {
      checks[k] = Form().TabSheet1->Loads()[k]->isChecked();
    }
    return checks;
  }

  std::vector<QString> Row(int row) {
    return {Grid().Cell(0, row), Grid().Cell(1, row), Grid().Cell(2, row), Grid().Cell(3, row)};
  }
};

using Cells = std::vector<QString>;

TEST_F(Exchange, ReadShowsClockLoadsEventsAndModel) {
  virtualtimer::set_device_image(1, ToHarnessImage(KnownDevice()));
  Open();
  Read();

  EXPECT_TRUE(boxes_.shown.empty());
  EXPECT_EQ(Form().TabSheet1->e_time->text(), QStringLiteral("День: 3 Время: 9:5:0"));
  EXPECT_EQ(Checks(), (std::array<bool, 4>{true, false, false, true}));
  EXPECT_EQ(Row(1), (Cells{"3", "вкл", "СР", "7:5:0"}));
  EXPECT_EQ(Row(2), (Cells{"4", "выкл", "", "23:59:59"}));
  EXPECT_EQ(Row(3), (Cells{"2", "вкл", "любой", "6:30:0"}));
  for (int row = 4; row <= model::kEventRows; ++row) {
    EXPECT_EQ(Row(row), (Cells{"1", "выкл", "выкл", "0:0:0"})) << row;
  }
  const timer::EventTableModel& model = Form().EventModel;
  EXPECT_EQ(model.chan[0], 2);
  EXPECT_EQ(model.state[0], 1);
  EXPECT_EQ(model.day[0], 3);
  EXPECT_EQ(model.day[1], 12);
  EXPECT_EQ(model.day[2], 8);
  for (std::size_t i = 3; i < model::kEventRows; ++i) {
    EXPECT_EQ(model.chan[i] | model.state[i] | model.day[i], 0) << i;
  }
  // The erased events read as zero, kept as received for a write.
  EXPECT_EQ(Form().DevImage.events[5][1], 0);
  EXPECT_EQ(Form().AlarmStage[5 * 4 + 1], 0xFF);
}

TEST_F(Exchange, FailedReadShowsTheErrorAndChangesNothing) {
  virtualtimer::set_device_image(1, ToHarnessImage(KnownDevice()));
  Open();
  Read();
  const QString clock = Form().TabSheet1->e_time->text();
  const timer::EventTableModel model = Form().EventModel;
  ChoosePort(2);  // nothing attached there
  bool lockedWhileShown = false;
  bool busyWhileShown = false;
  boxes_.whileShown = [&] {
    lockedWhileShown = !Form().Button1->isEnabled() && !Form().Button7->isEnabled() &&
                       !Form().Button8->isEnabled();
    const QCursor* cursor = QApplication::overrideCursor();
    busyWhileShown = cursor && cursor->shape() == Qt::WaitCursor;
  };

  Read();

  EXPECT_EQ(boxes_.shown, std::vector<QString>{kExchangeErrorBox});
  EXPECT_TRUE(lockedWhileShown);
  EXPECT_TRUE(busyWhileShown);
  EXPECT_EQ(Form().TabSheet1->e_time->text(), clock);
  EXPECT_EQ(Checks(), (std::array<bool, 4>{true, false, false, true}));
  EXPECT_EQ(Row(1), (Cells{"3", "вкл", "СР", "7:5:0"}));
  EXPECT_EQ(0, std::memcmp(&Form().EventModel, &model, sizeof model));
  // Only the image holds what came in: nothing.
  EXPECT_EQ(Form().DevImage.marker, 0);
  EXPECT_TRUE(Form().Button7->isEnabled());
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(Exchange, WriteSendsCheckBoxesTheComputersClockAndEvents) {
  virtualtimer::set_device_image(1, ToHarnessImage(KnownDevice()));
  Open();
  Read();
  Form().TabSheet1->c2->setChecked(true);
  Form().TabSheet1->c4->setChecked(false);
  Grid().SetCell(3, 1, QStringLiteral("12:34:56"));
  Grid().SetCell(3, 3, QStringLiteral("  :  :  "));  // does not parse
  Grid().SetCell(3, 5, QStringLiteral(" 8: 0: 5"));
  Form().EventModel.day[4] = 2;

  Write();

  EXPECT_TRUE(boxes_.shown.empty());
  const TDeviceImage sent = ToDeviceImage(virtualtimer::device_image(1));
  EXPECT_EQ(sent.marker, LANVIK_MARKER);
  EXPECT_EQ(sent.loads[0], 1);
  EXPECT_EQ(sent.loads[1], 1);
  EXPECT_EQ(sent.loads[2], 0);
  EXPECT_EQ(sent.loads[3], 0);
  // The computer's clock on a Sunday, shown as it was about to be written:
  // the write began at 21:08:13.746, after the read, and the timer took the
  // clock 5.466 s later.
  EXPECT_EQ(sent.weekday, 7);
  EXPECT_EQ(Form().TabSheet1->e_time->text(), QStringLiteral("День: 7 Время: 21:8:19"));
  const std::uint8_t row1[] = {Control(2, 1, 3), 12, 34, 56};
  const std::uint8_t row2[] = {Control(3, 0, 12), 23, 59, 59};
  const std::uint8_t row3[] = {0, 6, 30, 0};  // disabled, time as read
  const std::uint8_t row5[] = {Control(0, 0, 2), 8, 0, 5};
  // Erased and shown as 0:0:0, but left alone: back as the timer gave it.
  const std::uint8_t row6[] = {0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(0, std::memcmp(sent.events[0], row1, 4));
  EXPECT_EQ(0, std::memcmp(sent.events[1], row2, 4));
  EXPECT_EQ(0, std::memcmp(sent.events[2], row3, 4));
  EXPECT_EQ(0, std::memcmp(sent.events[4], row5, 4));
  EXPECT_EQ(0, std::memcmp(sent.events[5], row6, 4));
  // The end mark handed to the library is the one the read left.
  EXPECT_EQ(Form().DevImage.endmark, LANVIK_ENDMARK);
  // The grid shows row 3 as before; only a read would show it disabled.
  EXPECT_EQ(Row(3), (Cells{"2", "вкл", "любой", "  :  :  "}));
  EXPECT_EQ(Form().EventModel.day[2], 8);
}

// Behind a USB adapter the clock lands seconds after the fixed waits; the
// read before the write showed by how much, and the write stamps for it.
TEST_F(Exchange, WriteAfterAReadThroughAnAdapterSetsTheTimersClockOnTheComputers) {
  virtualtimer::use_adapter(*virtualtimer::parse_adapter("interrupt"));
  virtualtimer::set_device_image(1, ToHarnessImage(KnownDevice()));
  Open();
  Read();
  Form().TabSheet1->c2->setChecked(true);

  Write();

  EXPECT_TRUE(boxes_.shown.empty());
  EXPECT_EQ(ToDeviceImage(virtualtimer::device_image(1)).loads[1], 1);
  EXPECT_LE(std::abs(support::DeviceClockAhead(1, [this] { return Now(); })), 0.6);
}

TEST_F(Exchange, WriteBeforeAnyReadSendsDisabledEventsAndNoEndMark) {
  Open();
  Write();

  EXPECT_TRUE(boxes_.shown.empty());
  const TDeviceImage sent = ToDeviceImage(virtualtimer::device_image(1));
  for (int row = 1; row <= model::kEventRows; ++row) {
    for (int b = 0; b < LANVIK_EVENT_SIZE; ++b) {
      EXPECT_EQ(sent.events[row - 1][b], 0) << "row " << row << " byte " << b;
    }
  }
  EXPECT_EQ(sent.weekday, 7);
  EXPECT_EQ(sent.hours, 21);
  EXPECT_EQ(sent.minutes, 8);
  // The device keeps an end mark of its own; the image handed to the
  // library carries what no read has filled in.
  EXPECT_EQ(Form().DevImage.endmark, 0);
  EXPECT_EQ(Form().DevImage.marker, 0);
}

TEST_F(Exchange, WriteWithNothingAttachedShowsTheError) {
  Open();
  ChoosePort(3);
  Write();
  EXPECT_EQ(boxes_.shown, std::vector<QString>{kExchangeErrorBox});
  EXPECT_TRUE(Form().Button8->isEnabled());
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(Exchange, ReceivedDayCodeGoesBackUnchanged) {
  Open();
  TDeviceImage image = ToDeviceImage(virtualtimer::device_image(1));
  SetEvent(image, 7, Control(1, 0, 12) | 0x10, 1, 2, 3);
  SetEvent(image, 8, Control(1, 0, 12) | 0x10, 1, 2, 3);
  virtualtimer::set_device_image(1, ToHarnessImage(image));
  Read();
  EXPECT_EQ(Grid().Cell(2, 7), QString());
  Grid().SetCell(3, 8, QStringLiteral("01:02:04"));
  Write();
  // Left alone, bit 4 too; changed, built from the grid with the day code.
  EXPECT_EQ(virtualtimer::device_image(1)[LANVIK_OFS_EVENTS + 6 * 4], Control(1, 0, 12) | 0x10);
  EXPECT_EQ(virtualtimer::device_image(1)[LANVIK_OFS_EVENTS + 7 * 4], Control(1, 0, 12));
}

struct LockCase {
  const char* name;
  bool write;
};

void PrintTo(const LockCase& c, std::ostream* os) {
  *os << c.name;
}

class ExchangeLocks : public Exchange, public testing::WithParamInterface<LockCase> {};

TEST_P(ExchangeLocks, LoadsAndEventsTakeNoEditUntilItEnds) {
  virtualtimer::set_device_image(1, ToHarnessImage(KnownDevice()));
  Open();
  Read();
  virtualtimer::hold_exchanges();
  (GetParam().write ? Form().Button8 : Form().Button7)->click();
  ASSERT_TRUE(Form().ExchangeRunning());

  // Neither the click nor the typing changes what the window shows.
  QTest::mouseClick(Form().TabSheet1->c2, Qt::LeftButton);
  EXPECT_FALSE(Form().TabSheet1->c2->isChecked());
  ShowEventsPage();
  ClickCell(0, 1);
  EXPECT_FALSE(Form().TabSheet2->cb_chan->isVisible());
  QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("4"));
  EXPECT_EQ(Row(1)[0], QStringLiteral("3"));
  virtualtimer::release_exchanges();
  FinishExchange();

  // What the window shows is what the timer holds.
  EXPECT_FALSE(Form().TabSheet1->c2->isChecked());
  EXPECT_EQ(virtualtimer::device_image(1)[LANVIK_OFS_LOADS + 1], 0);
  EXPECT_EQ(Row(1), (Cells{"3", "вкл", "СР", "7:5:0"}));
  EXPECT_EQ(virtualtimer::device_image(1)[LANVIK_OFS_EVENTS + LANVIK_EV_CONTROL], Control(2, 1, 3));
  // Once it ended, edits go in again.
  ClickCell(0, 1);
  EXPECT_TRUE(Form().TabSheet2->cb_chan->isVisible());
  Form().PageControl1->setCurrentWidget(Form().TabSheet1);
  QTest::mouseClick(Form().TabSheet1->c2, Qt::LeftButton);
  EXPECT_TRUE(Form().TabSheet1->c2->isChecked());
}

INSTANTIATE_TEST_SUITE_P(Exchanges, ExchangeLocks,
                         testing::Values(LockCase{"Read", false}, LockCase{"Write", true}),
                         [](const testing::TestParamInfo<LockCase>& info) {
                           return std::string(info.param.name);
                         });

TEST_F(Exchange, ReadAtStartUpLeavesNoEditorToOverwriteIt) {
  StoreSettings(0, 1);
  virtualtimer::set_device_image(1, ToHarnessImage(KnownDevice()));
  virtualtimer::hold_exchanges();
  Open();  // the read runs for some seconds after the window appears
  ASSERT_TRUE(Form().ExchangeRunning());
  ShowEventsPage();
  ClickCell(3, 1);
  QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("102030"));
  virtualtimer::release_exchanges();
  FinishExchange();

  EXPECT_EQ(Row(1), (Cells{"3", "вкл", "СР", "7:5:0"}));
  ClickCell(3, 1);
  EXPECT_EQ(Form().TabSheet2->me_time->displayText(), QStringLiteral(" 7: 5: 0"));
  ClickCell(0, 2);  // leaving stores what it shows, which is what was read
  Write();
  const virtualtimer::Image held = virtualtimer::device_image(1);
  EXPECT_EQ(held[LANVIK_OFS_EVENTS + LANVIK_EV_HOURS], 7);
  EXPECT_EQ(held[LANVIK_OFS_EVENTS + LANVIK_EV_MINUTES], 5);
}

TEST_F(Exchange, EditorOpenWhenAReadStartsShowsWhatWasReadAfterIt) {
  virtualtimer::set_device_image(1, ToHarnessImage(KnownDevice()));
  Open();
  Read();
  ShowEventsPage();
  ClickCell(0, 1);  // "3" open
  // Meanwhile the timer's first event was set to load 1.
  TDeviceImage changed = KnownDevice();
  SetEvent(changed, 1, Control(0, 1, 3), 7, 5, 0);
  virtualtimer::set_device_image(1, ToHarnessImage(changed));

  Form().Button7->click();
  FinishExchange();

  EXPECT_FALSE(Form().TabSheet2->cb_chan->isVisible());
  EXPECT_EQ(Row(1)[0], QStringLiteral("1"));
  EXPECT_EQ(Form().EventModel.chan[0], 0);
  ClickCell(0, 1);
  EXPECT_EQ(Form().TabSheet2->cb_chan->currentText(), QStringLiteral("1"));
  ClickCell(1, 2);
  Write();
  EXPECT_EQ(virtualtimer::device_image(1)[LANVIK_OFS_EVENTS + LANVIK_EV_CONTROL], Control(0, 1, 3));
}

}  // namespace
