/*
 * Carries the timer's state between the window's entries and the device image. For a write, the
 * rows that ChangedRows flags are encoded into a stage, a byte copy of the event table that
 * outlives the single image, and the stage is then copied over the image's events. For a read,
 * ApplyImage fills the stage with the raw bytes and decodes a cleaned copy for display. The stage
 * is what links the two directions: rows not flagged go back with the bytes it holds.
 */
#include "window_image.h"

#include <cstring>
#include <optional>
#include <span>

#include "eventrules/event_rules.h"
#include "model/time_rule.h"
#include "time_mask.h"

namespace timer {
namespace {

// A read shows "7:5:0" and the editor leaves " 7: 5: 0" behind: the same
// time. Of two texts that make no time, the editor would show the same
// digits or not.
bool SameTime(const QString& a, const QString& b) {
  const std::optional<model::TimeOfDay> first = model::ParseTimeText(a);
  const std::optional<model::TimeOfDay> second = model::ParseTimeText(b);
  // One valid time is enough to decide: an empty optional never equals a filled one, so a time
  // against an unparsable text counts as a change.
  if (first || second) {
    return first == second;
  }
  // With no time on either side, spacing still does not count: "25:0:0" and "25: 0: 0" both lay
  // out as "25: 0: 0".
  return LayIntoTimeMask(a) == LayIntoTimeMask(b);
}

}  // namespace

RowFlags ChangedRows(const EventEntries& now, const EventEntries& known) {
  RowFlags changed{};
  for (std::size_t i = 0; i < changed.size(); ++i) {
    changed[i] = now.model.chan[i] != known.model.chan[i] ||
                 now.model.state[i] != known.model.state[i] ||
                 now.model.day[i] != known.model.day[i] || !SameTime(now.times[i], known.times[i]);
  }
  return changed;
}

QString DeviceClockText(const TDeviceImage& image) {
  return QStringLiteral("День: %1 Время: %2:%3:%4")
      .arg(int{image.weekday})
      .arg(int{image.hours})
      .arg(int{image.minutes})
      .arg(int{image.seconds});
}

void StampLoads(TDeviceImage& image, const std::array<bool, model::kLoads>& checked) {
  for (std::size_t k = 0; k < checked.size(); ++k) {
    image.loads[k] = checked[k] ? 1 : 0;
  }
}

void StageEvents(EventStage& stage, const EventEntries& entries, const RowFlags& changed) {
  const EventTableModel& model = entries.model;
  for (std::size_t i = 0; i < changed.size(); ++i) {
    if (!changed[i]) {
      continue;
    }
    // Row i owns bytes 4i to 4i + 3 of the stage, so row index 2 starts at byte 8.
    std::uint8_t* event = &stage[LANVIK_EVENT_SIZE * i];
    // Written before the time is parsed; a failed parse below then clears the whole byte, load and
    // action bits included.
    event[LANVIK_EV_CONTROL] =
        eventrules::EncodeControl(model.chan[i], model.state[i], model.day[i]);
    if (const std::optional<model::TimeOfDay> time = model::ParseTimeText(entries.times[i])) {
      event[LANVIK_EV_HOURS] = time->hours;
      event[LANVIK_EV_MINUTES] = time->minutes;
      event[LANVIK_EV_SECONDS] = time->seconds;
    } else {
      // Day code 0: the device skips the event, whatever time it keeps.
      event[LANVIK_EV_CONTROL] = 0;
    }
  }
}

void CopyStageToImage(TDeviceImage& image, const EventStage& stage) {
  std::memcpy(&image.events[0][0], stage.data(), stage.size());
}

void BuildImage(TDeviceImage& image, EventStage& stage, const EventEntries& entries,
                const RowFlags& changed, const std::array<bool, model::kLoads>& checked) {
  StampLoads(image, checked);
  // Staging has to precede the copy, or the image would carry the table as it was before these
  // changes.
  StageEvents(stage, entries, changed);
  CopyStageToImage(image, stage);
}

ReceivedView ApplyImage(const TDeviceImage& received) {
  ReceivedView view;
  view.image = received;
  for (std::size_t k = 0; k < view.loads.size(); ++k) {
    view.loads[k] = received.loads[k] != 0;
  }
  // Erased bytes stay in the stage as received, so that a write sends a row
  // the user left alone back untouched.
  std::memcpy(view.stage.data(), &received.events[0][0], view.stage.size());
  EventTableModel& model = view.model;
  for (std::size_t i = 0; i < view.rows.size(); ++i) {
    // Points into the view's own image, so the clearing below reaches neither the caller's image
    // nor the stage filled above. An erased control byte then reads as load index 0, off, day 0,
    // where 0xFF would read as index 3, on, day 15.
    std::uint8_t* event = view.image.events[i];
    for (int b = 0; b < LANVIK_EVENT_SIZE; ++b) {
      if (event[b] == eventrules::kErasedByte) {
        event[b] = 0;
      }
    }
    const eventrules::Event decoded = eventrules::DecodeEvent(
        std::span<const std::uint8_t, eventrules::kRecordSize>(event, eventrules::kRecordSize));
    model.chan[i] = static_cast<std::uint8_t>(decoded.load);
    model.state[i] = decoded.on ? 1 : 0;
    model.day[i] = static_cast<std::uint8_t>(decoded.day);
    EventRowTexts& row = view.rows[i];
    row.time =
        QStringLiteral("%1:%2:%3").arg(decoded.hours).arg(decoded.minutes).arg(decoded.seconds);
    row.chan = model::ItemText(model::ChanItems(), model.chan[i]);
    row.state = model::ItemText(model::StateItems(), model.state[i]);
    row.day = model::ItemText(model::DayItems(), model.day[i]);
  }
  return view;
}

}  // namespace timer
