/*
 * Converts between the timer's image and its JSON document. ImageDocument prints a received image,
 * ParseDocument checks a document and fills a table, and WriteImage builds an image from such a
 * table. Checking does not stop at the first bad value: Checker adds each problem to the parsed
 * result, and the field concerned keeps its default. A table is therefore fit for WriteImage only
 * when the list of problems is empty. DocumentUse decides which times are accepted and whether the
 * clock is looked at.
 */
#include "document.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>

#include "received_image.h"
#include "timer/time_rule.h"

namespace timerctl {
namespace {

using Json = nlohmann::json;

constexpr std::size_t kShownLength = 40;

// A value as the document has it, cut short when long, for a message.
std::string Shown(const Json& value) {
  std::string text = value.dump();
  if (text.size() <= kShownLength) {
    return text;
  }
  // Three bytes are kept for the dots, so at most 37 bytes of the value remain. If a character
  // fills bytes 36 to 38, `end` moves back from 37 to 36 and the character is dropped whole.
  std::size_t end = kShownLength - 3;
  // Not in the middle of a UTF-8 sequence.
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
    --end;
  }
  return text.substr(0, end) + "...";
}

std::optional<std::int64_t> Integer(const Json& value) {
  // Tested first because is_number_integer is true for unsigned values as well. A number beyond
  // the signed range is held at its maximum, so that it fails a range check as too large instead
  // of turning negative.
  if (value.is_number_unsigned()) {
    const auto number = value.get<std::uint64_t>();
    return number > std::numeric_limits<std::int64_t>::max()
               ? std::numeric_limits<std::int64_t>::max()
               : static_cast<std::int64_t>(number);
  }
  // Negative numbers arrive here. A number written as 1.0 is a float to the parser and is refused.
  if (value.is_number_integer()) {
    return value.get<std::int64_t>();
  }
  return std::nullopt;
}

// The parser's message without its "[json.exception...] " prefix.
std::string ParseErrorText(const char* what) {
  const std::string text = what;
  const std::size_t end = text.find("] ");
  // rfind from position 0 tests only the start of the text. A message without the prefix is
  // returned whole.
  return text.rfind("[json.", 0) == 0 && end != std::string::npos ? text.substr(end + 2) : text;
}

// Collects problems in the caller's list, which must outlive it. The pointers it returns point
// into the document and hold only as long as that does.
class Checker {
 public:
  explicit Checker(std::vector<std::string>& problems) : problems_(problems) {}

  void Problem(const std::string& field, const std::string& why) {
    problems_.push_back(field + ": " + why);
  }

  // The member `key` of `object`, or none after noting that it is missing.
  const Json* Member(const Json& object, const char* key, const std::string& field) {
    // Callers make sure `object` is an object first; on another kind of value find gives end, and
    // the member would be reported as missing.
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
    // The range is tested in 64 bits, before the cast: 4294967297 is refused here, where a cast to
    // int first could have made it 1.
    if (!number || *number < low || *number > high) {
      Problem(field, "must be " + what + ", not " + Shown(value));
      return std::nullopt;
    }
    return static_cast<int>(*number);
  }

 private:
  std::vector<std::string>& problems_;
};

void CheckLoads(const Json& document, Checker& check, TableDocument& table) {
  const Json* loads = check.Array(document, "loads", table.loads.size(), "booleans");
  if (loads == nullptr) {
    return;
  }
  // Array has confirmed the length, so `at` stays in range. A wrong item is noted and the loop
  // goes on, so one run reports them all.
  for (std::size_t k = 0; k < table.loads.size(); ++k) {
    const Json& load = loads->at(k);
    if (!load.is_boolean()) {
      check.Problem(".loads[" + std::to_string(k) + "]",
                    "must be true or false, not " + Shown(load));
      continue;
    }
    table.loads[k] = load.get<bool>();
  }
}

// The four members are checked independently, so one event can add several problems, and a bad
// member leaves its field in `entry` unchanged.
void CheckEvent(const Json& event, const std::string& field, DocumentUse use, Checker& check,
                EventEntry& entry) {
  if (!event.is_object()) {
    check.Problem(field, "must be an object with load, action, day and time, not " + Shown(event));
    return;
  }
  if (const Json* load = check.Member(event, "load", field + ".load")) {
    // Loads count from 1 in the document; WriteImage takes 1 off for the image.
    if (auto number = check.IntegerIn(*load, field + ".load", 1, timer::kLoads, "an integer 1-4")) {
      entry.load = *number;
    }
  }
  if (const Json* action = check.Member(event, "action", field + ".action")) {
    // Comparing with a string is simply false for a number or null, so no test of the type is
    // needed.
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
  if (const Json* time = check.Member(event, "time", field + ".time")) {
    // get would throw on a value that is not a string, so such a value becomes empty text here and
    // is refused by the is_string test below.
    const std::string text = time->is_string() ? time->get<std::string>() : std::string();
    // The program's own time rule, so that what passes for a write is what
    // its write would send.
    const bool fits =
        time->is_string() &&
        (use == DocumentUse::plan ? ParseRecordTime(text).has_value()
                                  : timer::ParseTimeText(QString::fromStdString(text)).has_value());
    if (fits) {
      // Kept as written, since WriteImage hands the text on to BuildImage.
      entry.time = text;
    } else if (use == DocumentUse::plan) {
      check.Problem(field + ".time",
                    "must be a time \"HH:MM:SS\" (each number 0-255), not " + Shown(*time));
    } else {
      check.Problem(field + ".time",
                    "must be a time of day \"HH:MM:SS\" (hours 0-23, minutes and seconds 0-59), "
                    "not " +
                        Shown(*time));
    }
  }
}

void CheckEvents(const Json& document, DocumentUse use, Checker& check, TableDocument& table) {
  const Json* events = check.Array(document, "events", table.events.size(), "events");
  if (events == nullptr) {
    return;
  }
  // Field names count from 0, so a problem in the third event is reported under ".events[2]".
  for (std::size_t i = 0; i < table.events.size(); ++i) {
    CheckEvent(events->at(i), ".events[" + std::to_string(i) + "]", use, check, table.events[i]);
  }
}

// A document without a clock is planned from the computer's, as a write
// would stamp it; one with a clock must give all four fields as bytes.
void CheckClock(const Json& document, Checker& check, TableDocument& table) {
  // Only an absent clock is passed over. One that is present but null is not an object and is
  // reported.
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
    // The loop goes on after a bad field so that all four are reported; the 0 stored for it is
    // never used, because `complete` is then false.
    complete = complete && number.has_value();
    *value = number.value_or(0);
  }
  // The clock is handed over whole or not at all, so the table never holds a partly read one.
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
  // Three digits at most keep stoi from overflowing, and signs are not digits: " 7 " gives 7,
  // while "-1", "1 2" and "0255" give nothing. "256" gets past this test and fails the limit
  // below.
  if (text.empty() || text.size() > 3 ||
      !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  const int number = std::stoi(std::string(text));
  return number <= 255 ? std::optional(number) : std::nullopt;
}

std::string Hex(const TDeviceImage& image) {
  static constexpr char kDigits[] = "0123456789abcdef";
  // Reads the image as raw memory, so the text follows the struct's byte order, two digits a byte
  // with the high half first: 0x0A becomes "0a".
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(&image);
  std::string text;
  text.reserve(2 * sizeof image);
  for (std::size_t i = 0; i < sizeof image; ++i) {
    text += kDigits[bytes[i] >> 4];
    text += kDigits[bytes[i] & 0x0F];
  }
  return text;
}

}  // namespace

std::string ImageDocument(const TDeviceImage& received) {
  const ReceivedImage image = ApplyReadRules(received);
  nlohmann::ordered_json document;
  // The clock comes from the bytes as received, while loads and events come from the image after
  // the read rules.
  document["clock"] = {{"weekday", int{received.weekday}},
                       {"hours", int{received.hours}},
                       {"minutes", int{received.minutes}},
                       {"seconds", int{received.seconds}}};
  document["loads"] = image.view.loads;
  nlohmann::ordered_json events = nlohmann::ordered_json::array();
  for (int i = 0; i < timer::kEventRows; ++i) {
    // The model counts loads from 0, so channel 0 prints as load 1, and any state other than 0
    // prints as "on".
    events.push_back({{"load", image.model.chan[i] + 1},
                      {"action", image.model.state[i] != 0 ? "on" : "off"},
                      {"day", image.model.day[i]},
                      {"time", EventTimeText(image.shown, i)}});
  }
  document["events"] = std::move(events);
  // The untouched bytes go along, so what the read rules changed above can still be seen.
  document["raw"] = Hex(received);
  return document.dump(2) + "\n";
}

ParsedDocument ParseDocument(std::string_view text, DocumentUse use) {
  ParsedDocument parsed;
  Json document;
  try {
    document = Json::parse(text.begin(), text.end());
  } catch (const Json::parse_error& error) {
    // Without a parsed document there is nothing to check, so a syntax error is the only problem
    // reported.
    parsed.problems.push_back("not JSON: " + ParseErrorText(error.what()));
    return parsed;
  }
  if (!document.is_object()) {
    parsed.problems.push_back("must be a JSON object as `read --json` prints it, not " +
                              Shown(document));
    return parsed;
  }
  Checker check(parsed.problems);
  CheckLoads(document, check, parsed.table);
  CheckEvents(document, use, check, parsed.table);
  // For other uses the clock is not looked at, so a malformed one raises no problem there.
  if (use == DocumentUse::plan) {
    CheckClock(document, check, parsed.table);
  }
  return parsed;
}

std::optional<RecordTime> ParseRecordTime(std::string_view text) {
  // The program's own rule goes first, and only text it refuses is read as three plain bytes. "99:
  // 5:200" gives 99, 5 and 200 that way.
  if (const auto time = timer::ParseTimeText(
          QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())))) {
    return RecordTime{time->hours, time->minutes, time->seconds};
  }
  std::array<int, 3> fields{};
  for (std::size_t i = 0; i < fields.size(); ++i) {
    // The first two fields end at a colon and the last takes all that remains. In "1:2:3:4" the
    // last is "3:4", which RecordByte refuses because of the colon.
    const std::size_t colon = i + 1 < fields.size() ? text.find(':') : text.size();
    if (colon == std::string_view::npos) {
      return std::nullopt;
    }
    const std::optional<int> field = RecordByte(text.substr(0, colon));
    if (!field) {
      return std::nullopt;
    }
    fields[i] = *field;
    // After the last field `colon` equals the length, and removing one more than that would be
    // undefined, hence the min.
    text.remove_prefix(std::min(colon + 1, text.size()));
  }
  return RecordTime{fields[0], fields[1], fields[2]};
}

// Expects a table that passed ParseDocument without problems. The time comes from `now`;
// `table.clock` is not consulted here.
TDeviceImage WriteImage(const TableDocument& table, const QDateTime& now) {
  timer::EventTableModel model;
  std::array<QString, timer::kEventRows> timeCells;
  for (std::size_t i = 0; i < table.events.size(); ++i) {
    const EventEntry& event = table.events[i];
    // Loads 1-4 become channels 0-3. A load of 0 would wrap to 255, which is why the range must be
    // checked beforehand.
    model.chan[i] = static_cast<std::uint8_t>(event.load - 1);
    model.state[i] = event.on ? 1 : 0;
    model.day[i] = static_cast<std::uint8_t>(event.day);
    timeCells[i] = QString::fromStdString(event.time);
  }
  // Starts from zeros, so that a byte BuildImage does not set has a known value. The two marks are
  // set after it so that they are what is sent.
  TDeviceImage image{};
  timer::EventTable stage{};
  timer::BuildImage(image, stage, model, table.loads, now, timeCells);
  // The program sends back the end mark of its last read, which is "P" when
  // that read succeeded. This process has read nothing, so it sends what a
  // valid image carries rather than zero.
  image.marker = LANVIK_MARKER;
  image.endmark = LANVIK_ENDMARK;
  return image;
}

}  // namespace timerctl
