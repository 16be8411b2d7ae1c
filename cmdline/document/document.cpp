#include "document/document.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <span>
#include <vector>

#include "document/strict_json.h"
#include "eventrules/hex_text.h"
#include "model/time_rule.h"
#include "shared/time_text.h"

namespace timerctl::document {

using shared::TimeText;
namespace {

using Json = nlohmann::json;

constexpr std::size_t kShownLength = 40;

// Documents that show each byte as the timer holds it. Those without a
// format showed erased bytes (0xFF) as 0, as the program's read does.
constexpr int kFormat = 2;

// A value as the document has it, cut short when long, for a message.
std::string Shown(const Json& value) {
  std::string text = value.dump();
  if (text.size() <= kShownLength) {
    return text;
  }
  std::size_t end = kShownLength - 3;
  // Not in the middle of a UTF-8 sequence.
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
    --end;
  }
  return text.substr(0, end) + "...";
}

std::optional<std::int64_t> Integer(const Json& value) {
  if (value.is_number_unsigned()) {
    const auto number = value.get<std::uint64_t>();
    return number > std::numeric_limits<std::int64_t>::max()
               ? std::numeric_limits<std::int64_t>::max()
               : static_cast<std::int64_t>(number);
  }
  if (value.is_number_integer()) {
    return value.get<std::int64_t>();
  }
  return std::nullopt;
}

// A field path with the event counted from 1, as the tables count it:
// ".events[2].day (event 3)". A key of the document's own may start the
// same way (".events[x"): it names no event.
std::string Labelled(const std::string& field) {
  constexpr std::string_view kEvents = ".events[";
  const std::size_t digits = field.find_first_not_of("0123456789", kEvents.size());
  if (field.rfind(kEvents, 0) != 0 || digits == kEvents.size() || digits == std::string::npos ||
      field[digits] != ']' || digits - kEvents.size() > 2) {
    return field;
  }
  const int index = std::stoi(field.substr(kEvents.size()));
  return field + " (event " + std::to_string(index + 1) + ")";
}

class Checker {
 public:
  explicit Checker(std::vector<std::string>& problems) : problems_(problems) {}

  std::size_t Count() const { return problems_.size(); }

  void Problem(const std::string& field, const std::string& why) {
    problems_.push_back(Labelled(field) + ": " + why);
  }

  // Each member of `object` must be one of `known`: a misspelt key would
  // otherwise go unnoticed, its value not written.
  void OnlyKnown(const Json& object, const std::set<std::string>& known, const std::string& field) {
    for (const auto& [key, value] : object.items()) {
      if (!known.contains(key)) {
        Problem(field + "." + Printable(key), "unknown field");
      }
    }
  }

  // The member `key` of `object`, or none after noting that it is missing.
  const Json* Member(const Json& object, const char* key, const std::string& field) {
    const auto found = object.find(key);
    if (found == object.end()) {
      Problem(field, "missing");
      return nullptr;
    }
    return &*found;
  }

  // An array of exactly `size` items, else none after noting why not.
  const Json* Array(const Json& object, const char* key, std::size_t size, const char* items) {
    const std::string field = std::string(".") + key;
    const Json* value = Member(object, key, field);
    if (value == nullptr) {
      return nullptr;
    }
    if (!value->is_array()) {
      Problem(field, "must be an array of " + std::to_string(size) + " " + items + ", not " +
                         Shown(*value));
      return nullptr;
    }
    if (value->size() != size) {
      Problem(field, "must hold " + std::to_string(size) + " " + items + ", not " +
                         std::to_string(value->size()));
      return nullptr;
    }
    return value;
  }

  std::optional<int> IntegerIn(const Json& value, const std::string& field, int low, int high,
                               const std::string& what) {
    const std::optional<std::int64_t> number = Integer(value);
    if (!number || *number < low || *number > high) {
      Problem(field, "must be " + what + ", not " + Shown(value));
      return std::nullopt;
    }
    return static_cast<int>(*number);
  }

 private:
  std::vector<std::string>& problems_;
};

// The image a read received, as the document's raw field carries it.
struct RawImage {
  TDeviceImage image{};
  // The document shows erased bytes as 0, as documents did before they had
  // a format.
  bool erasedAsZero = false;
};

std::optional<RawImage> CheckRaw(const Json& document, Checker& check) {
  const auto found = document.find("raw");
  if (found == document.end()) {
    return std::nullopt;
  }
  const std::string text = found->is_string() ? found->get<std::string>() : std::string();
  RawImage raw;
  const std::optional<std::vector<std::uint8_t>> bytes = eventrules::ParseHex(text);
  if (!bytes || bytes->size() != sizeof raw.image) {
    check.Problem(".raw", "must be the image as read, " + std::to_string(2 * sizeof raw.image) +
                              " hex digits, not " + Shown(*found));
    return std::nullopt;
  }
  std::memcpy(&raw.image, bytes->data(), sizeof raw.image);
  raw.erasedAsZero = !document.contains("format");
  return raw;
}

void CheckFormat(const Json& document, Checker& check) {
  const auto found = document.find("format");
  if (found != document.end() && Integer(*found) != kFormat) {
    check.Problem(".format", "must be " + std::to_string(kFormat) + ", not " + Shown(*found));
  }
}

void CheckLoads(const Json& document, const std::optional<RawImage>& raw, Checker& check,
                TableDocument& table) {
  const Json* loads = check.Array(document, "loads", table.loads.size(), "booleans");
  if (loads == nullptr) {
    return;
  }
  for (std::size_t k = 0; k < table.loads.size(); ++k) {
    const Json& load = loads->at(k);
    if (!load.is_boolean()) {
      check.Problem(".loads[" + std::to_string(k) + "]",
                    "must be true or false, not " + Shown(load));
      continue;
    }
    table.loads[k] = load.get<bool>();
    const bool asRaw = raw && (raw->image.loads[k] != 0) == table.loads[k];
    table.loadBytes[k] = asRaw ? raw->image.loads[k] : (table.loads[k] ? 1 : 0);
  }
}

EventRecord RawRecord(const TDeviceImage& image, std::size_t index) {
  EventRecord record;
  std::copy_n(image.events[index], record.size(), record.begin());
  return record;
}

bool Shows(const EventEntry& entry, const RecordTime& time, const EventRecord& record) {
  const eventrules::Event event = eventrules::DecodeEvent(record);
  return entry.load == event.load + 1 && entry.on == event.on && entry.day == event.day &&
         time.hours == event.hours && time.minutes == event.minutes &&
         time.seconds == event.seconds;
}

// Whether the document shows event `index` as raw holds it.
bool ShowsRaw(const EventEntry& entry, const RecordTime& time, const RawImage& raw,
              std::size_t index) {
  EventRecord record = RawRecord(raw.image, index);
  if (raw.erasedAsZero) {
    std::replace(record.begin(), record.end(), eventrules::kErasedByte, std::uint8_t{0});
  }
  return Shows(entry, time, record);
}

EventRecord BuiltRecord(const EventEntry& entry, const RecordTime& time) {
  return eventrules::EncodeEvent({.load = entry.load - 1,
                                  .on = entry.on,
                                  .day = entry.day,
                                  .hours = time.hours,
                                  .minutes = time.minutes,
                                  .seconds = time.seconds});
}

const char* kTimeOfDayRule =
    "must be a time of day \"HH:MM:SS\" (hours 0-23, minutes and seconds 0-59), not ";

// The fields of one event, checked; the time as bytes, not yet by the
// program's rule.
std::optional<RecordTime> CheckEventFields(const Json& event, const std::string& field,
                                           DocumentUse use, Checker& check, EventEntry& entry) {
  check.OnlyKnown(event, {"load", "action", "day", "time", "note"}, field);
  if (const Json* load = check.Member(event, "load", field + ".load")) {
    if (auto number = check.IntegerIn(*load, field + ".load", 1, model::kLoads, "an integer 1-4")) {
      entry.load = *number;
    }
  }
  if (const Json* action = check.Member(event, "action", field + ".action")) {
    if (*action == "on" || *action == "off") {
      entry.on = *action == "on";
    } else {
      check.Problem(field + ".action", "must be \"on\" or \"off\", not " + Shown(*action));
    }
  }
  if (const Json* day = check.Member(event, "day", field + ".day")) {
    if (auto code = check.IntegerIn(*day, field + ".day", 0, 15,
                                    "a day code 0-15 (0 never, 1-7 Monday-Sunday, 8 every day)")) {
      entry.day = *code;
    }
  }
  const Json* time = check.Member(event, "time", field + ".time");
  if (time == nullptr) {
    return std::nullopt;
  }
  const std::optional<RecordTime> parsed =
      time->is_string() ? ParseRecordTime(time->get<std::string>()) : std::nullopt;
  if (parsed) {
    entry.time = time->get<std::string>();
  } else if (use == DocumentUse::plan) {
    check.Problem(field + ".time",
                  "must be a time \"HH:MM:SS\" (each number 0-255), not " + Shown(*time));
  } else {
    check.Problem(field + ".time", kTimeOfDayRule + Shown(*time));
  }
  return parsed;
}

// A write sends an event as raw holds it while the document shows it so,
// whatever its bytes; an event given anew must have a time by the
// program's own rule, so that what passes is what its write would send.
void CheckEvent(const Json& event, std::size_t index, DocumentUse use,
                const std::optional<RawImage>& raw, Checker& check, TableDocument& table) {
  const std::string field = ".events[" + std::to_string(index) + "]";
  if (!event.is_object()) {
    check.Problem(field, "must be an object with load, action, day and time, not " + Shown(event));
    return;
  }
  const std::size_t before = check.Count();
  EventEntry& entry = table.events[index];
  const std::optional<RecordTime> time = CheckEventFields(event, field, use, check, entry);
  if (check.Count() != before) {
    return;
  }
  // A plan takes any time bytes, as a timer holding them would.
  if (raw && ShowsRaw(entry, *time, *raw, index)) {
    table.records[index] = RawRecord(raw->image, index);
  } else if (use == DocumentUse::plan || model::ParseTimeText(QString::fromStdString(entry.time))) {
    table.records[index] = BuiltRecord(entry, *time);
  } else {
    check.Problem(field + ".time", kTimeOfDayRule + Shown(event["time"]));
  }
}

void CheckEvents(const Json& document, DocumentUse use, const std::optional<RawImage>& raw,
                 Checker& check, TableDocument& table) {
  const Json* events = check.Array(document, "events", table.events.size(), "events");
  if (events == nullptr) {
    return;
  }
  for (std::size_t i = 0; i < table.events.size(); ++i) {
    CheckEvent(events->at(i), i, use, raw, check, table);
  }
}

// A document without a clock is planned from the computer's, as a write
// would stamp it; one with a clock must give all four fields as bytes.
void CheckClock(const Json& document, Checker& check, TableDocument& table) {
  const auto found = document.find("clock");
  if (found == document.end()) {
    return;
  }
  if (!found->is_object()) {
    check.Problem(".clock", "must be an object with weekday, hours, minutes and seconds, not " +
                                Shown(*found));
    return;
  }
  eventrules::Clock clock;
  bool complete = true;
  for (const auto& [key, value] : {std::pair{"weekday", &clock.weekday},
                                   {"hours", &clock.hours},
                                   {"minutes", &clock.minutes},
                                   {"seconds", &clock.seconds}}) {
    const std::string field = std::string(".clock.") + key;
    const Json* member = check.Member(*found, key, field);
    const std::optional<int> number =
        member != nullptr ? check.IntegerIn(*member, field, 0, 255, "an integer 0-255")
                          : std::nullopt;
    complete = complete && number.has_value();
    *value = number.value_or(0);
  }
  if (complete) {
    table.clock = clock;
  }
}

std::optional<int> RecordByte(std::string_view text) {
  while (!text.empty() && text.front() == ' ') {
    text.remove_prefix(1);
  }
  while (!text.empty() && text.back() == ' ') {
    text.remove_suffix(1);
  }
  if (text.empty() || text.size() > 3 ||
      !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  const int number = std::stoi(std::string(text));
  return number <= 255 ? std::optional(number) : std::nullopt;
}

std::string Hex(const TDeviceImage& image) {
  return eventrules::HexText(
      std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(&image), sizeof image));
}

std::string RecordTimeText(const EventRecord& record) {
  return TimeText(record[LANVIK_EV_HOURS], record[LANVIK_EV_MINUTES], record[LANVIK_EV_SECONDS]);
}

nlohmann::ordered_json EventJson(const EventRecord& record) {
  const eventrules::Event event = eventrules::DecodeEvent(record);
  nlohmann::ordered_json json{{"load", event.load + 1},
                              {"action", event.on ? "on" : "off"},
                              {"day", event.day},
                              {"time", RecordTimeText(record)}};
  if (const std::string why = NeverFires(record); !why.empty()) {
    json["note"] = "never fires: " + why;
  }
  return json;
}

std::vector<std::string> NeverFiringWarnings(const TableDocument& table) {
  std::vector<std::string> warnings;
  for (std::size_t i = 0; i < table.records.size(); ++i) {
    const EventRecord& record = table.records[i];
    const std::string why = NeverFires(record);
    // An erased record is how a timer leaves an event it was never given.
    if (!why.empty() && !eventrules::IsErased(record)) {
      warnings.push_back("event " + std::to_string(i + 1) + " never fires (" + why +
                         "); it is sent as the document says");
    }
  }
  return warnings;
}

// The fields checked a huge number as null, which stands in its place:
// their messages show it as the document has it. A field that takes any
// value (a note) refuses it all the same, as nothing could hold it.
void ShowHugeNumbers(const std::vector<HugeNumber>& huge, std::vector<std::string>& problems) {
  constexpr std::string_view kNull = "not null";
  for (const HugeNumber& number : huge) {
    const std::string prefix = Labelled(number.field) + ": ";
    const auto named = std::find_if(problems.begin(), problems.end(),
                                    [&](const std::string& p) { return p.starts_with(prefix); });
    if (named != problems.end()) {
      if (named->ends_with(kNull)) {
        named->replace(named->size() - (kNull.size() - 4), kNull.size() - 4, number.text);
      }
    } else {
      problems.push_back(prefix + number.text + " is a number past any field's range");
    }
  }
}

}  // namespace

std::string NeverFires(const EventRecord& record) {
  if (eventrules::IsErased(record)) {
    return "erased, all bytes 0xFF";
  }
  const eventrules::Event event = eventrules::DecodeEvent(record);
  if (event.day == eventrules::kDayOff) {
    return {};
  }
  if (event.day > eventrules::kEveryDay) {
    return "day code " + std::to_string(event.day) + " names no day";
  }
  if (!eventrules::TimeOfDay(event)) {
    const bool erased =
        std::find(record.begin() + 1, record.end(), eventrules::kErasedByte) != record.end();
    return RecordTimeText(record) + " is no time of day" + (erased ? ", erased bytes 0xFF" : "");
  }
  return {};
}

std::string ImageDocument(const TDeviceImage& received) {
  nlohmann::ordered_json document;
  document["format"] = kFormat;
  document["clock"] = {{"weekday", int{received.weekday}},
                       {"hours", int{received.hours}},
                       {"minutes", int{received.minutes}},
                       {"seconds", int{received.seconds}}};
  nlohmann::ordered_json loads = nlohmann::ordered_json::array();
  for (const std::uint8_t load : received.loads) {
    loads.push_back(load != 0);
  }
  document["loads"] = std::move(loads);
  nlohmann::ordered_json events = nlohmann::ordered_json::array();
  for (std::size_t i = 0; i < model::kEventRows; ++i) {
    events.push_back(EventJson(RawRecord(received, i)));
  }
  document["events"] = std::move(events);
  document["raw"] = Hex(received);
  return document.dump(2) + "\n";
}

ParsedDocument ParseDocument(std::string_view text, DocumentUse use) {
  ParsedDocument parsed;
  StrictJson read = ReadStrictJson(text);
  if (!read.refusal.empty()) {
    parsed.problems.push_back(read.refusal);
    return parsed;
  }
  const Json& document = read.value;
  if (!document.is_object()) {
    parsed.problems.push_back("must be a JSON object as `read --json` prints it, not " +
                              Shown(document));
    return parsed;
  }
  Checker check(parsed.problems);
  check.OnlyKnown(document, {"format", "clock", "loads", "events", "raw"}, "");
  CheckFormat(document, check);
  const std::optional<RawImage> raw = CheckRaw(document, check);
  CheckLoads(document, raw, check, parsed.table);
  CheckEvents(document, use, raw, check, parsed.table);
  if (use == DocumentUse::plan) {
    CheckClock(document, check, parsed.table);
  }
  ShowHugeNumbers(read.huge, parsed.problems);
  if (use == DocumentUse::write && parsed.problems.empty()) {
    parsed.warnings = NeverFiringWarnings(parsed.table);
  }
  return parsed;
}

std::optional<RecordTime> ParseRecordTime(std::string_view text) {
  if (const auto time = model::ParseTimeText(
          QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())))) {
    return RecordTime{time->hours, time->minutes, time->seconds};
  }
  std::array<int, 3> fields{};
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const std::size_t colon = i + 1 < fields.size() ? text.find(':') : text.size();
    if (colon == std::string_view::npos) {
      return std::nullopt;
    }
    const std::optional<int> field = RecordByte(text.substr(0, colon));
    if (!field) {
      return std::nullopt;
    }
    fields[i] = *field;
    text.remove_prefix(std::min(colon + 1, text.size()));
  }
  return RecordTime{fields[0], fields[1], fields[2]};
}

TDeviceImage WriteImage(const TableDocument& table) {
  TDeviceImage image{};
  std::copy(table.loadBytes.begin(), table.loadBytes.end(), image.loads);
  for (std::size_t i = 0; i < table.records.size(); ++i) {
    std::copy(table.records[i].begin(), table.records[i].end(), image.events[i]);
  }
  // The program sends back the end mark of its last read, which is "P" when
  // that read succeeded. This process has read nothing, so it sends what a
  // valid image carries rather than zero.
  image.marker = LANVIK_MARKER;
  image.endmark = LANVIK_ENDMARK;
  return image;
}

}  // namespace timerctl::document
