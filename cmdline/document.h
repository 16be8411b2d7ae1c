#pragma once

// The JSON document of `read --json` and `write`: the clock, the four loads,
// the sixteen events and the raw image. Keys and values are fixed so that
// scripts and backups can rely on them.

#include <QDateTime>
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "lanvik.h"
#include "timer/event_table.h"

namespace timerctl {

// The document of a read, indented, with a final newline.
std::string ImageDocument(const TDeviceImage& received);

struct EventEntry {
  int load = 1;  // 1-4
  bool on = false;
  int day = 0;  // 0-15
  std::string time;
};

// What a write takes from a document; its clock and raw image are not used.
struct TableDocument {
  std::array<bool, timer::kLoads> loads{};
  std::array<EventEntry, timer::kEventRows> events;
};

struct ParsedDocument {
  TableDocument table;
  // One line per faulty field, naming it and saying why; empty when the
  // document is fit to write.
  std::vector<std::string> problems;
};

ParsedDocument ParseDocument(std::string_view text);

// The image the program's write would build from these loads and events,
// stamped with `now`, carrying the marker and end mark of a valid image.
TDeviceImage WriteImage(const TableDocument& table, const QDateTime& now);

}  // namespace timerctl
