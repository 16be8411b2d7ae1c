// A thousand exchanges in virtual time, reads and writes taking turns, with
// the user's edits in between and a timer that now and then holds what no
// editor would produce. The test keeps its own account of what the window
// and the timer must hold, worked out from the read and write rules, and
// compares it after every exchange: nothing the user or the timer gave may
// get lost or changed on the way.

#include <QRegularExpression>
#include <random>

#include "exchange/write_check.h"
#include "support/window_fixture.h"

namespace {

constexpr int kExchanges = 1000;
constexpr std::uint32_t kSeed = 20240310;

// The device takes the clock when the 9-byte head is in and starts its
// second afresh; the 65 bytes that follow take 65 x 8 x 10 ms = 5.2 s, so its
// clock has ticked five times when setall returns. A write whose first half
// was valid is read back, 4.746 s more: nine ticks, 9.946 s after the head.
constexpr int kTicksAfterHead = 5;
constexpr int kTicksAfterCheck = 9;

const QStringList kChanItems = {"1", "2", "3", "4"};
const QStringList kStateItems = {"выкл", "вкл"};
const QStringList kDayItems = {"выкл", "ПН", "ВТ", "СР", "ЧТ", "ПТ", "СБ", "ВС", "любой"};

const QStringList& ItemsOfColumn(int col) {
  return col == 0 ? kChanItems : col == 1 ? kStateItems : kDayItems;
}

// Bytes in hex, for readable failures.
template <typename Bytes>
std::string Hex(const Bytes& bytes) {
  std::string text;
  for (const std::uint8_t byte : bytes) {
    text += "0123456789abcdef"[byte >> 4];
    text += "0123456789abcdef"[byte & 0x0F];
    text += ' ';
  }
  return text;
}

QString Item(const QStringList& items, int index) {
  return index >= 0 && index < items.size() ? items[index] : QString();
}

struct Hms {
  int hours;
  int minutes;
  int seconds;
};

// The time rule, written as a pattern: hours, optionally ":" minutes,
// optionally ":" seconds, blanks before each number, before each ":" and at
// the end; hours 0-23, minutes and seconds 0-59.
std::optional<Hms> ParseTime(const QString& text) {
  static const QRegularExpression kRule(QRegularExpression::anchoredPattern(
      QStringLiteral(" *([0-9]+)(?: *: *([0-9]+)(?: *: *([0-9]+))?)? *")));
  const QRegularExpressionMatch match = kRule.match(text);
  if (!match.hasMatch()) {
    return std::nullopt;
  }
  std::array<int, 3> fields{};
  for (int k = 0; k < 3; ++k) {
    QString digits = match.captured(k + 1);
    while (digits.size() > 1 && digits.startsWith(u'0')) {
      digits.remove(0, 1);
    }
    fields[k] = digits.size() > 2 ? 100 : digits.isEmpty() ? 0 : digits.toInt();
  }
  if (fields[0] > 23 || fields[1] > 59 || fields[2] > 59) {
    return std::nullopt;
  }
  return Hms{fields[0], fields[1], fields[2]};
}

// The device's weekday, Monday 1 ... Sunday 7, counted from a known Sunday.
int DeviceWeekday(const QDate& date) {
  const qint64 days = QDate(2024, 1, 7).daysTo(date);
  const int fromSunday = static_cast<int>(((days % 7) + 7) % 7) + 1;  // Sunday 1 ... Saturday 7
  return fromSunday == 1 ? 7 : fromSunday - 1;
}

QString ClockText(int weekday, int hours, int minutes, int seconds) {
  return QStringLiteral("День: %1 Время: %2:%3:%4")
      .arg(weekday)
      .arg(hours)
      .arg(minutes)
      .arg(seconds);
}

// A time text as the time editor shows it: each field's last two digits,
// right-aligned with blanks.
QString AsTheEditorShows(const QString& text) {
  QStringList fields = text.split(u':');
  fields.resize(3);
  for (QString& field : fields) {
    field.remove(QRegularExpression(QStringLiteral("[^0-9]")));
    field = field.right(2).rightJustified(2, u' ');
  }
  return fields.join(u':');
}

// Two time texts mean the same: the same time of day, or, where neither
// parses, the same digits in the editor.
bool SameTime(const QString& a, const QString& b) {
  const std::optional<Hms> first = ParseTime(a);
  const std::optional<Hms> second = ParseTime(b);
  if (first || second) {
    return first && second && first->hours == second->hours && first->minutes == second->minutes &&
           first->seconds == second->seconds;
  }
  return AsTheEditorShows(a) == AsTheEditorShows(b);
}

// What the window and the program's staged event table must hold, and what
// the window last knew the timer to hold: a write sends the rows the user
// changed since as built from the grid, the others as they are staged.
struct Account {
  WindowContents window;
  std::array<std::uint8_t, 64> stage{};
  WindowContents known;
  bool tableKnown = false;

  std::uint8_t& Model(int col, int row) { return window.model[col * model::kEventRows + row - 1]; }

  bool Changed(int row) const {
    for (int col = 0; col < 3; ++col) {
      const std::size_t i = col * model::kEventRows + row - 1;
      if (window.model[i] != known.model[i]) {
        return true;
      }
    }
    return !SameTime(window.cells[row][3], known.cells[row][3]);
  }

  // The loads or a row differ from what the timer was last known to hold.
  bool Unwritten() const {
    for (int row = 1; row <= model::kEventRows; ++row) {
      if (Changed(row)) {
        return true;
      }
    }
    return window.loads != known.loads;
  }

  void TimerHoldsTheWindow() {
    known = window;
    tableKnown = true;
  }
};

// A successful read: everything shown comes from the image as received.
void ApplyRead(Account& account, const virtualtimer::Image& received) {
  account.window.clock = ClockText(received[8], received[7], received[6], received[5]);
  for (int k = 0; k < model::kLoads; ++k) {
    account.window.loads[k] = received[1 + k] != 0;
  }
  std::copy_n(received.begin() + 9, account.stage.size(), account.stage.begin());
  for (int row = 1; row <= model::kEventRows; ++row) {
    std::array<int, 4> e{};
    for (int b = 0; b < 4; ++b) {
      const std::uint8_t byte = received[9 + 4 * (row - 1) + b];
      e[b] = byte == 0xFF ? 0 : byte;
    }
    const int chan = e[0] >> 6;
    const int state = (e[0] >> 5) & 1;
    const int day = e[0] & 0x0F;
    auto& cells = account.window.cells[row];
    cells[0] = Item(kChanItems, chan);
    cells[1] = Item(kStateItems, state);
    cells[2] = Item(kDayItems, day);
    cells[3] = QStringLiteral("%1:%2:%3").arg(e[1]).arg(e[2]).arg(e[3]);
    account.Model(0, row) = static_cast<std::uint8_t>(chan);
    account.Model(1, row) = static_cast<std::uint8_t>(state);
    account.Model(2, row) = static_cast<std::uint8_t>(day);
  }
  account.TimerHoldsTheWindow();
}

// A write of `now` as the clock: the staged table from the model and the
// time cells, the clock shown as sent. Returns the image the device must then hold; it keeps its
// own marker and end mark.
virtualtimer::Image ApplyWrite(Account& account, const QDateTime& now,
                               const virtualtimer::Image& deviceBefore, int ticks) {
  for (int row = 1; row <= model::kEventRows; ++row) {
    if (!account.Changed(row)) {
      continue;
    }
    std::uint8_t* event = &account.stage[4 * (row - 1)];
    const std::optional<Hms> time = ParseTime(account.window.cells[row][3]);
    if (!time) {
      event[0] = 0;
      continue;
    }
    event[0] = static_cast<std::uint8_t>(account.Model(0, row) * 64 + account.Model(1, row) * 32 +
                                         (account.Model(2, row) & 0x0F));
    event[1] = static_cast<std::uint8_t>(time->hours);
    event[2] = static_cast<std::uint8_t>(time->minutes);
    event[3] = static_cast<std::uint8_t>(time->seconds);
  }
  const QTime clock = now.time();
  const int weekday = DeviceWeekday(now.date());
  account.window.clock = ClockText(weekday, clock.hour(), clock.minute(), clock.second());

  virtualtimer::Image device = deviceBefore;
  for (int k = 0; k < model::kLoads; ++k) {
    device[1 + k] = account.window.loads[k] ? 1 : 0;
  }
  // The device's own clock runs on from the time sent.
  int second = clock.msecsSinceStartOfDay() / 1000 + ticks;
  int day = weekday;
  if (second >= 24 * 3600) {
    second -= 24 * 3600;
    day = day % 7 + 1;
  }
  device[5] = static_cast<std::uint8_t>(second % 60);
  device[6] = static_cast<std::uint8_t>(second / 60 % 60);
  device[7] = static_cast<std::uint8_t>(second / 3600);
  device[8] = static_cast<std::uint8_t>(day);
  std::copy(account.stage.begin(), account.stage.end(), device.begin() + 9);
  return device;
}

class Soak : public ProgramTest {
 protected:
  int Pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng_); }
  bool Chance(int in) { return Pick(1, in) == 1; }
  std::uint8_t AnyByte() { return static_cast<std::uint8_t>(Pick(0, 255)); }

  // Texts as the editors and reads leave them, and texts that do not parse.
  QString TimeText() {
    const int h = Pick(0, 23);
    const int m = Pick(0, 59);
    const int s = Pick(0, 59);
    const auto two = [](int n, QChar pad) { return QStringLiteral("%1").arg(n, 2, 10, pad); };
    switch (Pick(0, 7)) {
      case 0:
        return QStringLiteral("%1:%2:%3").arg(h).arg(m).arg(s);
      case 1:
        return two(h, u'0') + u':' + two(m, u'0') + u':' + two(s, u'0');
      case 2:
        return two(h, u' ') + u':' + two(m, u' ') + u':' + two(s, u' ');
      case 3:
        return Chance(2) ? QString::number(h) : QStringLiteral("%1 : %2 ").arg(h).arg(m);
      case 4: {
        static const QStringList kBad = {"",         "  :  :  ", "24:00:00",    "12:60:00",
                                         "12:00:60", "99:99:99", "12:30:",      ":30",
                                         "12::30",   "1 2:30",   "12:30:00:00", "12:30:00x",
                                         "-1:0:0",   "+1:0:0",   "12.30.00",    "2147483648:0:0"};
        return kBad[Pick(0, static_cast<int>(kBad.size()) - 1)];
      }
      default: {
        static const QString kAlphabet = QStringLiteral(" 0123456789::x");
        QString text;
        for (int n = Pick(0, 9); n > 0; --n) {
          text += kAlphabet[Pick(0, static_cast<int>(kAlphabet.size()) - 1)];
        }
        return text;
      }
    }
  }

  // A byte an editor may leave in the model: mostly one of its items,
  // sometimes 255 (closed with nothing chosen) or anything at all.
  std::uint8_t ModelByte(int col) {
    if (Chance(8)) {
      return 255;
    }
    if (Chance(8)) {
      return AnyByte();
    }
    return static_cast<std::uint8_t>(Pick(0, static_cast<int>(ItemsOfColumn(col).size()) - 1));
  }

  void Edit() {
    const int row = Pick(1, model::kEventRows);
    switch (Pick(0, 3)) {
      case 0: {
        const int k = Pick(0, model::kLoads - 1);
        Form().TabSheet1->Loads()[k]->click();
        account_.window.loads[k] = !account_.window.loads[k];
        break;
      }
      case 1:
      case 2: {
        const QString text = TimeText();
        Grid().SetCell(3, row, text);
        account_.window.cells[row][3] = text;
        break;
      }
      default: {
        // As an editor leaves it: the model byte and its cell's word.
        const int col = Pick(0, 2);
        const std::uint8_t value = ModelByte(col);
        Form().EventModel.at(col, row) = value;
        account_.Model(col, row) = value;
        const QString text = Item(ItemsOfColumn(col), value);
        Grid().SetCell(col, row, text);
        account_.window.cells[row][col] = text;
      }
    }
  }

  // What a timer may hold: erased records, day codes 9-15, bit 4 set, 0xFF
  // and out-of-range bytes anywhere, now and then an invalid image.
  virtualtimer::Image DeviceImage() {
    virtualtimer::Image image{};
    image[0] = 0xF5;
    image[73] = 0x50;
    if (Chance(10)) {
      (Chance(2) ? image[0] : image[73]) ^= static_cast<std::uint8_t>(Pick(1, 255));
    }
    for (int k = 1; k <= 4; ++k) {
      const std::uint8_t choices[] = {0, 1, 0xFF, AnyByte()};
      image[k] = choices[Pick(0, 3)];
    }
    image[5] = static_cast<std::uint8_t>(Chance(10) ? 0xFF : Pick(0, 59));
    image[6] = static_cast<std::uint8_t>(Chance(10) ? 0xFF : Pick(0, 59));
    image[7] = static_cast<std::uint8_t>(Chance(10) ? AnyByte() : Pick(0, 23));
    image[8] = static_cast<std::uint8_t>(Chance(10) ? AnyByte() : Pick(1, 7));
    for (int i = 0; i < model::kEventRows; ++i) {
      std::uint8_t* event = &image[9 + 4 * i];
      switch (Pick(0, 3)) {
        case 0:
          std::fill_n(event, 4, 0xFF);
          break;
        case 1:
          event[0] = static_cast<std::uint8_t>(Pick(0, 3) << 6 | Pick(0, 1) << 5 | Pick(0, 1) << 4 |
                                               Pick(0, 8));
          event[1] = static_cast<std::uint8_t>(Pick(0, 23));
          event[2] = static_cast<std::uint8_t>(Pick(0, 59));
          event[3] = static_cast<std::uint8_t>(Pick(0, 59));
          break;
        case 2:
          event[0] = static_cast<std::uint8_t>(Pick(0, 15) << 4 | Pick(9, 15));
          event[1] = static_cast<std::uint8_t>(Pick(0, 23));
          event[2] = static_cast<std::uint8_t>(Pick(0, 59));
          event[3] = static_cast<std::uint8_t>(Pick(0, 59));
          break;
        default:
          for (int b = 0; b < 4; ++b) {
            event[b] = Chance(3) ? 0xFF : AnyByte();
          }
      }
    }
    return image;
  }

  // The clock a write sends, at a moment when neither the device's events
  // nor the ones being written switch a load while the write runs on after
  // the head: the device then holds exactly what was sent.
  QDateTime QuietMoment(const virtualtimer::Image& before,
                        const std::array<std::uint8_t, 64>& sent) {
    const auto fires = [](const std::uint8_t* table, const QDateTime& at) {
      for (int i = 0; i < model::kEventRows; ++i) {
        const std::uint8_t* e = table + 4 * i;
        const int day = e[0] & 0x0F;
        const bool today = day == 8 || day == DeviceWeekday(at.date());
        const QTime time = at.time();
        if (today && e[1] == time.hour() && e[2] == time.minute() && e[3] == time.second()) {
          return true;
        }
      }
      return false;
    };
    while (true) {
      const QDateTime now(QDate(2024, 1, 1).addDays(Pick(0, 2500)),
                          QTime(Pick(0, 23), Pick(0, 59), Pick(0, 59)), Qt::UTC);
      bool quiet = true;
      for (int k = 0; k <= kTicksAfterCheck + 1 && quiet; ++k) {
        const QDateTime at = now.addSecs(k);
        quiet = !fires(before.data() + 9, at) && !fires(sent.data(), at);
      }
      if (quiet) {
        return now;
      }
    }
  }

  std::mt19937 rng_{kSeed};
  Account account_;
};

TEST_F(Soak, AThousandExchangesLoseNothing) {
  virtualtimer::set_device_image(1, DeviceImage());
  RememberPort(0);
  Open();
  // At start-up: nothing shown, the model zero, only the headers written.
  account_.window.cells[0] = {"Канал", "Действие", "День", "Время"};
  ASSERT_EQ(Contents(), account_.window);
  QSignalSpy ended(&Form(), &TForm1::exchangeFinished);
  int failures = 0;

  for (int n = 0; n < kExchanges; ++n) {
    SCOPED_TRACE(testing::Message() << "exchange " << n);
    for (int edits = Pick(0, 3); edits > 0; --edits) {
      Edit();
    }
    const bool reading = n % 2 == 0;
    if (Chance(reading ? 2 : 10)) {
      virtualtimer::set_device_image(1, DeviceImage());
    }
    const virtualtimer::Image before = virtualtimer::device_image(1);
    const bool valid = before[0] == 0xF5 && before[73] == 0x50;
    std::optional<virtualtimer::Image> expectedDevice;
    // A write with nothing read asks first, and so does a read over changes
    // not written; the user answers Да.
    const std::size_t questions = reading ? account_.Unwritten() : !account_.tableKnown;
    if (reading) {
      if (valid) {
        ApplyRead(account_, before);
      }
    } else {
      // The table written does not depend on the clock; the clock is then
      // chosen so that nothing switches while the write runs on.
      Account sent = account_;
      ApplyWrite(sent, now_, before, 0);
      const QDateTime clock = QuietMoment(before, sent.stage);
      // The computer's clock when the write begins, whose stamp that is.
      const qint64 lead = clock.msecsTo(exchange::ClockToWrite(clock));
      now_ = now_.addMSecs(Now().msecsTo(clock) - lead);
      const QString clockShown = account_.window.clock;
      expectedDevice =
          ApplyWrite(account_, clock, before, valid ? kTicksAfterCheck : kTicksAfterHead);
      // The clock written shows once the timer took it.
      if (!valid) {
        account_.window.clock = clockShown;
      }
    }
    boxes_.shown.clear();

    reading ? Read() : Write();

    ASSERT_EQ(boxes_.shown.size(), questions + (valid ? 0u : 1u));
    if (!reading && valid) {
      account_.TimerHoldsTheWindow();
    }
    failures += valid ? 0 : 1;
    ASSERT_TRUE(ButtonsEnabled());
    ASSERT_EQ(QApplication::overrideCursor(), nullptr);
    ASSERT_EQ(Contents(), account_.window);
    ASSERT_EQ(Hex(Form().AlarmStage), Hex(account_.stage));
    if (expectedDevice) {
      ASSERT_EQ(Hex(virtualtimer::device_image(1)), Hex(*expectedDevice));
    }
  }

  EXPECT_EQ(ended.count(), kExchanges);
  EXPECT_FALSE(virtualtimer::timing_violated());
  // Both kinds of exchange came through, and some failed on the way.
  EXPECT_GT(failures, 10);
  EXPECT_LT(failures, kExchanges / 4);
}

}  // namespace
