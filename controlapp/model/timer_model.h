#pragma once

// The timer program's plain data and the rules on it, free of widgets: the
// event table model behind the grid, building the device image from it and
// applying a received image to it, the time rule, the texts of the error box
// and the per-user settings. Shared by the window and the command-line tool.

#include <QDateTime>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <array>
#include <cstdint>
#include <optional>

#include "lanvik.h"

namespace timer {

// Events are grid rows 1-16; row 0 holds the headers.
inline constexpr int kEventRows = LANVIK_EVENT_COUNT;
inline constexpr int kLoads = 4;

// The 16 event records on their way into or out of the image.
using EventTable = std::array<std::uint8_t, LANVIK_TABLE_SIZE>;

// Load, action and day of each event as the editors chose them, indexed by
// grid row - 1. Byte col * 16 + row - 1 belongs to grid column col (0 load,
// 1 action, 2 day) and grid row row.
struct EventTableModel {
  std::array<std::uint8_t, kEventRows> chan{};   // load index 0-3
  std::array<std::uint8_t, kEventRows> state{};  // action: 0 off, 1 on
  std::array<std::uint8_t, kEventRows> day{};    // day code 0-8; a read keeps 0-15

  std::uint8_t& at(int col, int row);
  std::uint8_t at(int col, int row) const;
};
static_assert(sizeof(EventTableModel) == 3 * kEventRows);

// The item lists of the load, action and day editors; a cell of the grid
// shows item k of its column's list.
const QStringList& ChanItems();   // "1" ... "4"
const QStringList& StateItems();  // "выкл", "вкл"
const QStringList& DayItems();    // "выкл", "ПН" ... "ВС", "любой"

// Item `index` of `items`; empty when no item has that index.
QString ItemText(const QStringList& items, int index);

struct TimeOfDay {
  std::uint8_t hours = 0;
  std::uint8_t minutes = 0;
  std::uint8_t seconds = 0;
};

// The time rule: hours, optionally ":" and minutes, optionally ":" and
// seconds, each a run of decimal digits, with any blanks before each number,
// before each ":" and at the end; missing fields count as 0; hours 0-23,
// minutes and seconds 0-59. Empty when the text does not parse.
std::optional<TimeOfDay> ParseTimeText(QStringView text);

// The device's weekday: 1 Monday ... 6 Saturday, 7 Sunday.
std::uint8_t DeviceWeekday(const QDate& date);

// "День: 3 Время: 9:5:0" from the image's weekday, hours, minutes, seconds.
QString DeviceClockText(const TDeviceImage& image);

// Building an image for a write, in this order: the load states (1 where
// checked), the clock from `now`, the event table staged from the model and
// the time cells, then the staged table copied into the image. A time cell
// that does not parse disables its event and leaves its time bytes as they
// were in `stage`.
void StampLoads(TDeviceImage& image, const std::array<bool, kLoads>& checked);
void StampClock(TDeviceImage& image, const QDateTime& now);
void StageEvents(EventTable& stage, const EventTableModel& model,
                 const std::array<QString, kEventRows>& timeCells);
void CopyStageToImage(TDeviceImage& image, const EventTable& stage);
// All four steps of a write.
void BuildImage(TDeviceImage& image, EventTable& stage, const EventTableModel& model,
                const std::array<bool, kLoads>& checked, const QDateTime& now,
                const std::array<QString, kEventRows>& timeCells);

struct EventRowTexts {
  QString chan;
  QString state;
  QString day;
  QString time;
};

struct ReceivedView {
  std::array<bool, kLoads> loads{};
  std::array<EventRowTexts, kEventRows> rows;
};

// Applying an image a read received: the load states, the event table
// copied into `stage` as received, then each event's 0xFF bytes replaced by
// 0 in `image`, its load, action and day stored in `model` and its cells'
// texts returned (an empty day text for codes 9-15).
ReceivedView ApplyImage(TDeviceImage& image, EventTable& stage, EventTableModel& model);

// The error box's caption: the program file's name without folder and
// without everything from its first "." on, first letter kept, the rest in
// lower case.
QString ApplicationTitle(const QString& programPath);

// The error box's text: `message` with a full stop added when its last
// character comes after "." in character-code order.
QString WithFullStop(const QString& message);

// The two remembered choices: the port list's item index (-1 none, 0-3
// COM1-COM4; other values select nothing) and reading at start-up.
struct TimerSettings {
  std::int32_t com = -1;
  bool autoread = false;
};

struct SettingsError {
  QString message;  // e.g. "Failed to get data for 'com'"
};

// Reads "com", then "auto" from the file behind `store` into `settings`.
// The store reads the file itself, as plain INI text, never through Qt's INI
// reader, which would turn "@Variant(...)" texts into objects (a damaged file
// can ask it for gigabytes); `store` only names the file. A file with no
// values at all, one that is missing, cannot be read, is no regular file, is
// over 1 MiB or is damaged (a line that is neither a section, a comment nor
// a value) is a first run: `settings` is left as it is and no error
// results. A value read before a failing one stays in `settings`. Fails with
// "Failed to get data for '<name>'" when a value is missing or does not fit
// 32 bits, "Invalid data type for '<name>'" when it is no integer (a list,
// or an "@" form other than "@String(...)", among them).
[[nodiscard]] std::optional<SettingsError> LoadSettings(QSettings& store, TimerSettings& settings);

// Writes "com", then "auto" (0 or 1) to the file behind `store`, each at
// once, as plain INI text, keeping the file's other values (a damaged or
// unreadable file is replaced); fails with "Failed to set data for '<name>'"
// for the first one that cannot be stored.
[[nodiscard]] std::optional<SettingsError> SaveSettings(QSettings& store,
                                                        const TimerSettings& settings);

// The same on the program's per-user file, Marven/Vestrel.conf in the
// user's settings folder, opened for this call only.
[[nodiscard]] std::optional<SettingsError> LoadSettings(TimerSettings& settings);
[[nodiscard]] std::optional<SettingsError> SaveSettings(const TimerSettings& settings);

}  // namespace timer
