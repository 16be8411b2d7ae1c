#pragma once

// The event table behind the grid: load, action and day of each of the
// sixteen events as the editors chose them, and the editors' item lists.

#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>

#include "eventrules/event_rules.h"
#include "lanvik.h"

namespace model {

// Events are grid rows 1-16; row 0 holds the headers.
inline constexpr int kEventRows = eventrules::kEvents;
using eventrules::kLoads;

// The 16 event records on their way into or out of the image.
using EventStage = std::array<std::uint8_t, LANVIK_TABLE_SIZE>;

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

}  // namespace model
