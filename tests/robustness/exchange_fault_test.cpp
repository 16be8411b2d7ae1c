// Every way an exchange can fail, for a read and for a write: the exchange
// error box with the text for why it failed, the buttons and the cursor given back, after a failed
// read a window that shows what it showed before, and a next exchange that goes through once the
// fault is gone.

#include <cerrno>

#include "error_box_text.h"
#include "exchange/write_check.h"
#include "support/window_fixture.h"
#include "window_image.h"

namespace {

using virtualtimer::Fault;

enum class Mode { read, write };

void PrintTo(Mode mode, std::ostream* os) {
  *os << (mode == Mode::read ? "read" : "write");
}

enum class Failure {
  device_fault,       // the timer on COM1 misbehaves
  port_did_not_open,  // COM1 chosen while its adapter was gone
  no_port_chosen,     // first run: no port remembered, none opened
};

struct FaultRow {
  const char* name;
  Failure failure;
  int error;  // what the library says in errno
  Fault fault = Fault::none;
  int bit = 0;  // of what the device sends, counted from 0
};

void PrintTo(const FaultRow& row, std::ostream* os) {
  *os << row.name;
}

constexpr int kEndMarkLastBit = 73 * 8 + 7;

const FaultRow kFaultRows[] = {
    {"NothingAttached", Failure::device_fault, ENXIO, Fault::nothing_attached},
    {"CtsStuckHigh", Failure::device_fault, EPROTO, Fault::cts_stuck_high},
    {"WrongEndMark", Failure::device_fault, EILSEQ, Fault::wrong_endmark},
    {"WrongMarker", Failure::device_fault, EILSEQ, Fault::wrong_marker},
    {"FlippedMarkerBit", Failure::device_fault, EILSEQ, Fault::flipped_bit, 2},
    {"FlippedEndMarkBit", Failure::device_fault, EILSEQ, Fault::flipped_bit, kEndMarkLastBit},
    {"VanishingAtTheStart", Failure::device_fault, EIO, Fault::vanishing, 0},
    {"VanishingMidImage", Failure::device_fault, EIO, Fault::vanishing, 300},
    {"PortDidNotOpen", Failure::port_did_not_open, EBADF},
    {"NoPortChosen", Failure::no_port_chosen, EBADF},
};

// A timer at Wednesday 9:05:00 with loads 1 and 4 on and three events, one
// with the day code 12; the others erased.
TDeviceImage KnownDevice() {
  TDeviceImage image = ToDeviceImage(virtualtimer::new_device_image(3, 9, 5, 0));
  image.loads[0] = 1;
  image.loads[3] = 1;
  const std::uint8_t events[3][4] = {
      {2 << 6 | 1 << 5 | 3, 7, 5, 0}, {3 << 6 | 12, 23, 59, 59}, {1 << 6 | 1 << 5 | 8, 6, 30, 0}};
  std::memcpy(image.events, events, sizeof events);
  return image;
}

class ExchangeFault : public ProgramTest,
                      public testing::WithParamInterface<std::tuple<FaultRow, Mode>> {
 protected:
  // What a user may have changed since the last read.
  void EditWindow() {
    Form().TabSheet1->c2->click();
    Form().TabSheet1->c4->click();
    Grid().SetCell(3, 1, QStringLiteral("12:34:56"));
    Grid().SetCell(3, 5, QStringLiteral("  :  :  "));
    Grid().SetCell(2, 5, QStringLiteral("ВТ"));
    Form().EventModel.day[4] = 2;
  }

  void Arrange(const FaultRow& row) {
    switch (row.failure) {
      case Failure::device_fault:
        virtualtimer::set_fault(1, row.fault, row.bit);
        break;
      case Failure::port_did_not_open:
        // The adapter goes away during a read, and COM1 is chosen again
        // while it is gone: it does not open, nor when the exchange tries
        // it again.
        virtualtimer::set_fault(1, Fault::vanishing, 0);
        Read();
        ChoosePort(1);
        boxes_.shown.clear();
        break;
      case Failure::no_port_chosen:
        break;
    }
  }
};

TEST_P(ExchangeFault, ShowsTheErrorBoxAndGivesTheWindowBack) {
  const auto& [row, mode] = GetParam();
  virtualtimer::set_device_image(1, ToHarnessImage(KnownDevice()));
  if (row.failure != Failure::no_port_chosen) {
    RememberPort(0);
  }
  Open();
  if (row.failure != Failure::no_port_chosen) {
    Read();
    ASSERT_TRUE(boxes_.shown.empty());
  }
  EditWindow();
  Arrange(row);
  // Nothing changes, the clock shown included: the timer did not take one.
  const WindowContents expected = Contents();

  // Nothing was read on the port a first run writes to, and a read would
  // replace the edits: the user is asked, and answers Да.
  const std::size_t questions = mode == Mode::read || row.failure == Failure::no_port_chosen;
  const auto takeQuestions = [this] {
    return std::erase_if(boxes_.shown, [](const ShownBox& shown) {
      return (shown.caption == QStringLiteral("Запись") ||
              shown.caption == QStringLiteral("Чтение")) &&
             shown.icon == QMessageBox::Warning;
    });
  };

  mode == Mode::read ? Read() : Write();

  EXPECT_EQ(takeQuestions(), questions);
  ASSERT_EQ(boxes_.shown.size(), 1u);
  const ShownBox& box = boxes_.shown.front();
  EXPECT_EQ(box.text, timer::ExchangeErrorText(row.error, 1));
  EXPECT_EQ(box.caption, kExchangeErrorCaption);
  EXPECT_EQ(box.icon, QMessageBox::Critical);
  EXPECT_TRUE(box.buttonsLocked);
  EXPECT_EQ(box.cursor, Qt::WaitCursor);
  EXPECT_TRUE(ButtonsEnabled());
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  EXPECT_EQ(Contents(), expected);

  // Nothing stays stuck: with the fault gone and COM1 chosen, the next
  // exchange of the same kind goes through.
  virtualtimer::set_fault(1, Fault::none);
  ChoosePort(1);
  boxes_.shown.clear();
  mode == Mode::read ? Read() : Write();
  EXPECT_EQ(takeQuestions(), questions);
  EXPECT_TRUE(boxes_.shown.empty());
  EXPECT_TRUE(ButtonsEnabled());
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Faults, ExchangeFault,
                         testing::Combine(testing::ValuesIn(kFaultRows),
                                          testing::Values(Mode::read, Mode::write)),
                         [](const testing::TestParamInfo<ExchangeFault::ParamType>& info) {
                           return std::string(std::get<0>(info.param).name) +
                                  (std::get<1>(info.param) == Mode::read ? "_Read" : "_Write");
                         });

}  // namespace
