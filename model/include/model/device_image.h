#pragma once

// The device image on its way to and from the window: building it for a
// write from the loads, the clock and the event table, and applying one a
// read received.

#include <QDateTime>
#include <QString>
#include <array>

#include "lanvik.h"
#include "model/event_table.h"

namespace model {

// The device's weekday: 1 Monday ... 6 Saturday, 7 Sunday.
std::uint8_t DeviceWeekday(const QDate& date);

// "День: 3 Время: 9:5:0" from the image's weekday, hours, minutes, seconds.
QString DeviceClockText(const TDeviceImage& image);

// Building an image for a write, in this order: the load states (1 where
// checked), the event table staged from the model and the time cells, then
// the staged table copied into the image; the write stamps the clock. A time
// cell that does not parse disables its event and leaves its time bytes as
// they were in `stage`.
void StampLoads(TDeviceImage& image, const std::array<bool, kLoads>& checked);
void StageEvents(EventStage& stage, const EventTableModel& model,
                 const std::array<QString, kEventRows>& timeCells);
void CopyStageToImage(TDeviceImage& image, const EventStage& stage);
// All three steps.
void BuildImage(TDeviceImage& image, EventStage& stage, const EventTableModel& model,
                const std::array<bool, kLoads>& checked,
                const std::array<QString, kEventRows>& timeCells);

struct EventRowTexts {
  QString chan;
  QString state;
  QString day;
  QString time;
};

// What a read shows, from the image it received: the image with each
// event's 0xFF bytes shown as 0, the event table as received (which a write
// of an event whose time does not parse sends back), the load, action and
// day of each event for the editors, the load states and the grid's texts
// (an empty day text for codes 9-15).
struct ReceivedView {
  TDeviceImage image{};
  EventStage stage{};
  EventTableModel model;
  std::array<bool, kLoads> loads{};
  std::array<EventRowTexts, kEventRows> rows;
};

ReceivedView ApplyImage(const TDeviceImage& received);

}  // namespace model
