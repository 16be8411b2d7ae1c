#pragma once

// The device image on its way to and from the window: building it for a
// write from the loads, the clock and the event table, and applying one a
// read received.

#include <QDateTime>
#include <QString>
#include <array>

#include "lanvik.h"
#include "timer/event_table.h"

namespace timer {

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

}  // namespace timer
