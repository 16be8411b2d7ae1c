#pragma once

// The device image on its way to and from the window: building it for a
// write from the loads, the clock and the event table, and applying one a
// read received.

#include <QString>
#include <array>

#include "event_table_model.h"
#include "lanvik.h"
#include "model/event_table.h"

namespace timer {

// The texts of the grid's time cells, grid row 1 first.
using TimeCells = std::array<QString, model::kEventRows>;

// What the user chose for the events: the editors' model and the time cells.
struct EventEntries {
  EventTableModel model;
  TimeCells times;
};

// Rows whose load, action or day differs between `now` and `known`, or
// whose time does: as the time rule reads it, or, where neither text makes
// a time of day, as the time editor shows it.
using RowFlags = std::array<bool, model::kEventRows>;
RowFlags ChangedRows(const EventEntries& now, const EventEntries& known);

// "День: 3 Время: 9:5:0" from the image's weekday, hours, minutes, seconds.
QString DeviceClockText(const TDeviceImage& image);

// Building an image for a write, in this order: the load states (1 where
// checked), the event table staged from the entries, then the staged table
// copied into the image; the write stamps the clock.
//
// Only the rows in `changed` are staged from the model and the time cells;
// the others keep the bytes `stage` holds, which are the device's own as
// read (or as last written), erased bytes and values the grid cannot show
// included. A changed row whose time cell does not parse disables its event
// and keeps its time bytes as they were in `stage`.
void StampLoads(TDeviceImage& image, const std::array<bool, model::kLoads>& checked);
void StageEvents(EventStage& stage, const EventEntries& entries, const RowFlags& changed);
void CopyStageToImage(TDeviceImage& image, const EventStage& stage);
// All three steps.
void BuildImage(TDeviceImage& image, EventStage& stage, const EventEntries& entries,
                const RowFlags& changed, const std::array<bool, model::kLoads>& checked);

struct EventRowTexts {
  QString chan;
  QString state;
  QString day;
  QString time;
};

// What a read shows, from the image it received: the image with each
// event's 0xFF bytes shown as 0, the event table as received (which a write
// sends back for each row the user leaves alone), the load, action and day
// of each event for the editors, the load states and the grid's texts (an
// empty day text for codes 9-15).
struct ReceivedView {
  TDeviceImage image{};
  EventStage stage{};
  EventTableModel model;
  std::array<bool, model::kLoads> loads{};
  std::array<EventRowTexts, model::kEventRows> rows;
};

ReceivedView ApplyImage(const TDeviceImage& received);

}  // namespace timer
