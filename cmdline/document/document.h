#pragma once

// The JSON document of `read --json` and `write`: the clock, the four loads,
// the sixteen events and the raw image. Keys and values are fixed so that
// scripts and backups can rely on them, and a backup restores the timer's
// bytes exactly: a load or event the document still shows as `raw` holds it
// is written back as `raw` has it, whatever its bytes.

#include <QDateTime>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "eventrules/event_rules.h"
#include "lanvik.h"
#include "model/event_table.h"

namespace timerctl::document {

// The document of a read, indented, with a final newline.
std::string ImageDocument(const TDeviceImage& received);

struct EventEntry {
  int load = 1;  // 1-4
  bool on = false;
  int day = 0;  // 0-15
  std::string time;
};

using EventRecord = eventrules::Record;

// What a write takes from a document; its clock is not used.
struct TableDocument {
  std::array<bool, model::kLoads> loads{};
  std::array<EventEntry, model::kEventRows> events;
  // The bytes a write sends, and a plan reads: taken from `raw` where the
  // document shows what it holds (so an erased record stays erased), else
  // built from the fields as the program builds them.
  std::array<std::uint8_t, model::kLoads> loadBytes{};
  std::array<EventRecord, model::kEventRows> records{};
  // Read for a plan only, and only when the document has one.
  std::optional<eventrules::Clock> clock;
};

// What the document is read for. A write sends its events, so each time
// must be a time of day. A plan shows what a timer holding the document
// would do, and a timer can hold any byte in a time field: a time such as
// "99:99:99" is taken (and never fires), and the clock is read.
enum class DocumentUse { write, plan };

struct ParsedDocument {
  TableDocument table;
  // One line per faulty field, naming it and saying why; empty when the
  // document is fit to write.
  std::vector<std::string> problems;
  // Events a write sends although they never fire, one line each.
  std::vector<std::string> warnings;
};

ParsedDocument ParseDocument(std::string_view text, DocumentUse use = DocumentUse::write);

// An event's time as a timer can hold it: by the program's time rule, else
// three numbers 0-255 joined by ":", as `read --json` shows bytes that make
// no time of day. Empty when the text is neither.
struct RecordTime {
  int hours = 0;
  int minutes = 0;
  int seconds = 0;
};
std::optional<RecordTime> ParseRecordTime(std::string_view text);

// Why a record never fires, as a clause ("has day code 12, which names no
// day"); empty when it fires, or is off (day code 0).
std::string NeverFires(const EventRecord& record);

// The image of the document's load and event bytes, carrying the marker and
// end mark of a valid image; the write stamps its clock.
TDeviceImage WriteImage(const TableDocument& table);

}  // namespace timerctl::document
