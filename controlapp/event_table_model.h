#pragma once

// The event table behind the grid: load, action and day of each of the
// sixteen events as the editors chose them, and the sixteen event records
// on their way into or out of the device image.

#include <array>
#include <cstdint>

#include "lanvik.h"
#include "model/event_table.h"

namespace timer {

// The 16 event records on their way into or out of the image.
using EventStage = std::array<std::uint8_t, LANVIK_TABLE_SIZE>;

// Load, action and day of each event as the editors chose them, indexed by
// grid row - 1. Byte col * 16 + row - 1 belongs to grid column col (0 load,
// 1 action, 2 day) and grid row row.
struct EventTableModel {
  std::array<std::uint8_t, model::kEventRows> chan{};   // load index 0-3
  std::array<std::uint8_t, model::kEventRows> state{};  // action: 0 off, 1 on
  std::array<std::uint8_t, model::kEventRows> day{};    // day code 0-8; a read keeps 0-15

  std::uint8_t& at(int col, int row);
  std::uint8_t at(int col, int row) const;

  bool operator==(const EventTableModel&) const = default;
};
static_assert(sizeof(EventTableModel) == 3 * model::kEventRows);

}  // namespace timer
