#include <cstring>

#include "model/device_image.h"

#include "eventrules/event_rules.h"
#include "model/event_table.h"
#include "model/time_rule.h"

namespace model {
namespace {

constexpr std::uint8_t kErased = 0xFF;

std::uint8_t* EventBytes(TDeviceImage& image) {
  return &image.events[0][0];
}

}  // namespace

std::uint8_t DeviceWeekday(const QDate& date) {
  // Qt counts Monday 1 ... Sunday 7, which is the device's order.
  return static_cast<std::uint8_t>(date.dayOfWeek());
}

QString DeviceClockText(const TDeviceImage& image) {
  return QStringLiteral("День: %1 Время: %2:%3:%4")
      .arg(int{image.weekday})
      .arg(int{image.hours})
      .arg(int{image.minutes})
      .arg(int{image.seconds});
}

void StampLoads(TDeviceImage& image, const std::array<bool, kLoads>& checked) {
  for (std::size_t k = 0; k < checked.size(); ++k) {
    image.loads[k] = checked[k] ? 1 : 0;
  }
}

void StageEvents(EventStage& stage, const EventTableModel& model,
                 const std::array<QString, kEventRows>& timeCells) {
  for (std::size_t i = 0; i < timeCells.size(); ++i) {
    std::uint8_t* event = &stage[LANVIK_EVENT_SIZE * i];
    event[LANVIK_EV_CONTROL] =
        eventrules::EncodeControl(model.chan[i], model.state[i], model.day[i]);
    if (const std::optional<TimeOfDay> time = ParseTimeText(timeCells[i])) {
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
  std::memcpy(EventBytes(image), stage.data(), stage.size());
}

void BuildImage(TDeviceImage& image, EventStage& stage, const EventTableModel& model,
                const std::array<bool, kLoads>& checked,
                const std::array<QString, kEventRows>& timeCells) {
  StampLoads(image, checked);
  StageEvents(stage, model, timeCells);
  CopyStageToImage(image, stage);
}

ReceivedView ApplyImage(const TDeviceImage& received) {
  ReceivedView view;
  view.image = received;
  for (std::size_t k = 0; k < view.loads.size(); ++k) {
    view.loads[k] = received.loads[k] != 0;
  }
  // Erased bytes stay in the stage as received, so a write of an event whose
  // time does not parse sends them back untouched.
  std::memcpy(view.stage.data(), &received.events[0][0], view.stage.size());
  EventTableModel& model = view.model;
  for (std::size_t i = 0; i < view.rows.size(); ++i) {
    std::uint8_t* event = view.image.events[i];
    for (int b = 0; b < LANVIK_EVENT_SIZE; ++b) {
      if (event[b] == kErased) {
        event[b] = 0;
      }
    }
    const std::uint8_t control = event[LANVIK_EV_CONTROL];
    model.chan[i] = static_cast<std::uint8_t>(control >> 6);
    model.state[i] = static_cast<std::uint8_t>((control >> 5) & 1);
    model.day[i] = static_cast<std::uint8_t>(control & 0x0F);
    EventRowTexts& row = view.rows[i];
    row.time = QStringLiteral("%1:%2:%3")
                   .arg(int{event[LANVIK_EV_HOURS]})
                   .arg(int{event[LANVIK_EV_MINUTES]})
                   .arg(int{event[LANVIK_EV_SECONDS]});
    row.chan = ItemText(ChanItems(), model.chan[i]);
    row.state = ItemText(StateItems(), model.state[i]);
    row.day = ItemText(DayItems(), model.day[i]);
  }
  return view;
}

}  // namespace model
