// write refuses a document that fails its checks: exit status 2, a message
// naming each faulty field, and not so much as a start sequence on the line.
#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>

#include "timerctl_fixture.h"

namespace timerctl::testing {
namespace {

using nlohmann::json;

// Fit to write: what the faulty documents below are made from.
json GoodDocument() {
  json events = json::array();
  // The loads run 1, 2, 3, 4 and round again: i = 5 gives 1 + 5 % 4 = 2.
  for (int i = 0; i < 16; ++i) {
    events.push_back({{"load", 1 + i % 4}, {"action", "off"}, {"day", 0}, {"time", "00:00:00"}});
  }
  // Event 2 alone differs from the idle pattern, with an action of "on", every day and a time
  // other than midnight.
  events[1] = {{"load", 3}, {"action", "on"}, {"day", 8}, {"time", "06:00:00"}};
  // nlohmann's json makes an object of a list whose items are all pairs led by a string, and an
  // array of any other list, so "loads" becomes an array of four booleans here.
  return {{"loads", {false, true, false, true}}, {"events", events}};
}

// One row of the tables below. The refusal tests run each row's text through the program and look
// for its messages.
struct BadDocument {
  const char* name;
  // Called when the test runs, so a large text such as the 200000 brackets of NestedDeep is not
  // built while the table is set up.
  std::function<std::string()> text;
  // For a write, each message need only occur in the error output, so a row may give just the
  // start of one, as "not JSON: " does. A plan is compared with the first message as a whole line,
  // so the hostile rows must spell theirs out in full.
  std::vector<std::string> messages;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// BadDocument. Without it a failing row would be printed as raw bytes.
void PrintTo(const BadDocument& row, std::ostream* os) {
  *os << row.name;
}

// Each call changes a fresh good document, so no fault leaks from one row into another. The change
// must leave something dump() can write: a key given twice or a byte that is not UTF-8 has to go
// through Text or DayText instead.
std::function<std::string()> Changed(std::function<void(json&)> change) {
  return [change] {
    json document = GoodDocument();
    change(document);
    return document.dump();
  };
}

// For a document given as it stands, down to the byte. A text that holds a zero byte must be built
// with its length, as std::string("...", 12) is, or it would end at that byte.
std::function<std::string()> Text(std::string text) {
  return [text] { return text; };
}

// The good document's text with `value` in place of event 1's day.
std::function<std::string()> DayText(std::function<std::string()> value) {
  // The marker goes through dump() as a JSON string and is then cut out with its quotes, five
  // characters in all. What replaces it is raw text, so it can be something a json object cannot
  // hold: "1, \"day\": 2" leaves the event with two "day" keys, and 1e400 stays as written.
  return [value] {
    json document = GoodDocument();
    document["events"][0]["day"] = "DAY";
    std::string text = document.dump();
    text.replace(text.find("\"DAY\""), 5, value());
    return text;
  };
}

// Widens each byte to one 16-bit unit, which is right for ASCII text only. The byte order mark
// comes first, and a row that wants none cuts it off with substr(2).
std::string Utf16(const std::string& text, bool bigEndian) {
  std::string wide = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
  for (const char c : text) {
    // The braces build the string from a list of characters, so the zero byte counts as one of
    // them: "{" becomes 7B 00, or 00 7B when big-endian.
    wide += bigEndian ? std::string{'\0', c} : std::string{c, '\0'};
  }
  return wide;
}

// Little-endian and without a mark, again for ASCII only: "{" becomes 7B 00 00 00.
std::string Utf32(const std::string& text) {
  std::string wide;
  for (const char c : text) {
    wide += std::string{c, '\0', '\0', '\0'};
  }
  return wide;
}

// Ends just before the refused value, which a row adds as JSON shows it: a text with its quotes, a
// number without. Both rules must stay above the tables, since these strings are set up in the
// order they are defined and the tables use them while being set up.
const std::string kTimeRule =
    "must be a time of day \"HH:MM:SS\" (hours 0-23, minutes and seconds 0-59), not ";
// Codes 9-15 are within the rule although the text names no day for them, so the nearest faulty
// values are -1 and 16.
const std::string kDayRule =
    "must be a day code 0-15 (0 never, 1-7 Monday-Sunday, 8 every day), not ";

// Messages give a field's place counted from 0 and the event's number from 1, so .events[15] is
// event 16. Many values lie just past an edge: loads 0 and 5 around 1-4, 15 and 17 events around
// 16. NotJson is 16 characters long, so the parser stops at column 17. In LongValueCutShort the
// value is shown as its opening quote, 36 of the 100 letters and "...", 40 characters in all.
const BadDocument kBadDocuments[] = {
    {"NotJson", Text("{\"loads\": [true,"), {"not JSON: parse error at line 1, column 17"}},
    {"Empty", Text(""), {"not JSON: "}},
    {"TrailingGarbage", Text(GoodDocument().dump() + " x"), {"not JSON: "}},
    {"NotAnObject", Text("[]"), {"must be a JSON object as `read --json` prints it, not []"}},
    {"MissingLoads", Changed([](json& d) { d.erase("loads"); }), {".loads: missing"}},
    {"MissingEvents", Changed([](json& d) { d.erase("events"); }), {".events: missing"}},
    {"MissingTime",
     Changed([](json& d) { d["events"][3].erase("time"); }),
     {".events[3].time (event 4): missing"}},
    {"Load0",
     Changed([](json& d) { d["events"][0]["load"] = 0; }),
     {".events[0].load (event 1): must be an integer 1-4, not 0"}},
    {"Load5",
     Changed([](json& d) { d["events"][15]["load"] = 5; }),
     {".events[15].load (event 16): must be an integer 1-4, not 5"}},
    {"Hour24",
     Changed([](json& d) { d["events"][1]["time"] = "24:00:00"; }),
     {".events[1].time (event 2): " + kTimeRule + "\"24:00:00\""}},
    {"Minute60",
     Changed([](json& d) { d["events"][1]["time"] = "12:60:00"; }),
     {".events[1].time (event 2): " + kTimeRule + "\"12:60:00\""}},
    {"TimeWithText",
     Changed([](json& d) { d["events"][1]["time"] = "12:00:00 pm"; }),
     {".events[1].time (event 2): " + kTimeRule + "\"12:00:00 pm\""}},
    {"DayMinus1",
     Changed([](json& d) { d["events"][2]["day"] = -1; }),
     {".events[2].day (event 3): " + kDayRule + "-1"}},
    {"Day16",
     Changed([](json& d) { d["events"][2]["day"] = 16; }),
     {".events[2].day (event 3): " + kDayRule + "16"}},
    {"ActionMaybe",
     Changed([](json& d) { d["events"][4]["action"] = "maybe"; }),
     {".events[4].action (event 5): must be \"on\" or \"off\", not \"maybe\""}},
    {"SeventeenEvents",
     Changed([](json& d) { d["events"].push_back(d["events"][0]); }),
     {".events: must hold 16 events, not 17"}},
    {"FifteenEvents",
     Changed([](json& d) { d["events"].erase(15); }),
     {".events: must hold 16 events, not 15"}},
    {"ThreeLoads",
     Changed([](json& d) { d["loads"].erase(3); }),
     {".loads: must hold 4 booleans, not 3"}},
    // Wrong types.
    {"LoadsAsNumbers",
     Changed([](json& d) {
       // Numbers do not stand in for booleans, not even 0 and 1. The messages checked are those
       // for the first and the last element, so the check has to go on past the first fault.
       d["loads"] = {1, 0, 0, 0};
     }),
     {".loads[0]: must be true or false, not 1", ".loads[3]: must be true or false, not 0"}},
    {"LoadsAsText",
     Changed([](json& d) { d["loads"] = "1010"; }),
     {".loads: must be an array of 4 booleans, not \"1010\""}},
    {"LoadAsText",
     Changed([](json& d) { d["events"][0]["load"] = "1"; }),
     {".events[0].load (event 1): must be an integer 1-4, not \"1\""}},
    {"DayAsFraction",
     Changed([](json& d) { d["events"][0]["day"] = 3.5; }),
     {".events[0].day (event 1): " + kDayRule + "3.5"}},
    {"DayHuge",
     Changed([](json& d) { d["events"][0]["day"] = 18446744073709551615u; }),
     {".events[0].day (event 1): " + kDayRule + "18446744073709551615"}},
    {"ActionAsBoolean",
     Changed([](json& d) { d["events"][0]["action"] = true; }),
     {".events[0].action (event 1): must be \"on\" or \"off\", not true"}},
    {"TimeAsNumber",
     Changed([](json& d) { d["events"][0]["time"] = 73000; }),
     {".events[0].time (event 1): " + kTimeRule + "73000"}},
    {"EventsAsObject",
     Changed([](json& d) {
       // The single pair is led by a string, so this makes the object {"load":1} and not an array
       // holding an array.
       d["events"] = {{"load", 1}};
     }),
     {".events: must be an array of 16 events, not {\"load\":1}"}},
    {"EventAsNumber",
     Changed([](json& d) { d["events"][5] = 5; }),
     {".events[5] (event 6): must be an object with load, action, day and time, not 5"}},
    {"LongValueCutShort",
     Changed([](json& d) { d["events"][0]["action"] = std::string(100, 'x'); }),
     {".events[0].action (event 1): must be \"on\" or \"off\", not \"" + std::string(36, 'x') +
      "..."}},
    // A misspelt key would leave its field unwritten.
    {"MisspeltEventKey",
     Changed([](json& d) {
       // Copied before the erase: read afterwards, operator[] would put "action" back as null, and
       // the field would no longer be missing.
       d["events"][2]["acton"] = d["events"][2]["action"];
       d["events"][2].erase("action");
     }),
     {".events[2].acton (event 3): unknown field", ".events[2].action (event 3): missing"}},
    // A key may hold a newline, which would start a line of its own.
    {"KeyWithANewline",
     Text("{\"loads\": [true, true, true, true], \"lo\\nads\": 1}"),
     {".lo\\x0Aads: unknown field"}},
    // A key that looks like an event's field names no event.
    {"KeyLikeAnEvent",
     Text("{\"loads\": [true, true, true, true], \"events[x\": 1, \"events[\": 2}"),
     {".events[x: unknown field", ".events[: unknown field"}},
    {"UnknownTopKey", Changed([](json& d) { d["lods"] = d["loads"]; }), {".lods: unknown field"}},
    {"RawCutShort",
     Changed([](json& d) { d["raw"] = "f501"; }),
     {".raw: must be the image as read, 148 hex digits, not \"f501\""}},
    {"FormatUnknown", Changed([](json& d) { d["format"] = 3; }), {".format: must be 2, not 3"}},
    // Every faulty field is named, not only the first.
    {"EveryFaultNamed",
     Changed([](json& d) {
       // Three faults far apart, in the first event, the last event and the loads, so a check that
       // stops early misses at least one of the messages.
       d["events"][0]["load"] = 0;
       d["events"][15]["day"] = 16;
       d["loads"][2] = nullptr;
     }),
     {".loads[2]: must be true or false, not null",
      ".events[0].load (event 1): must be an integer 1-4, not 0",
      ".events[15].day (event 16): " + kDayRule + "16"}},
};

// Texts made to break a reader: each is refused in one line, for a write and a
// plan alike, and none is read further.
const BadDocument kHostileDocuments[] = {
    {"NestedDeep",
     DayText([] { return std::string(100000, '[') + std::string(100000, ']'); }),
     {".events: nested more than 64 levels deep, far deeper than any document"}},
    {"NumberPastDouble",
     DayText([] { return std::string("1e400"); }),
     {".events[0].day (event 1): " + kDayRule + "1e400"}},
    {"NegativeNumberPastDouble",
     DayText([] { return std::string("-1E+999"); }),
     {".events[0].day (event 1): " + kDayRule + "-1E+999"}},
    {"NumberPastDoubleInANote",
     [] {
       // Done as in DayText, but under a key that is no field of an event. The message expected is
       // the one about the number, not "unknown field".
       json document = GoodDocument();
       document["events"][0]["note"] = "NOTE";
       std::string text = document.dump();
       // The marker is six characters with its quotes. replace() returns a reference to the local
       // string, but the lambda's return type is deduced as a plain std::string, so a copy is
       // handed out.
       return text.replace(text.find("\"NOTE\""), 6, "1e400");
     },
     {".events[0].note (event 1): 1e400 is a number past any field's range"}},
    {"KeyGivenTwice",
     Text("{\"loads\": [true, true, true, true], \"loads\": [false, false, false, false]}"),
     {".loads: given twice; each field must be given once"}},
    {"EventKeyGivenTwice",
     DayText([] { return std::string("1, \"day\": 2"); }),
     {".events[0].day: given twice; each field must be given once"}},
    {"Utf16LittleEndian",
     Text(Utf16(GoodDocument().dump(), false)),
     {"UTF-16 is not read: save the file as UTF-8"}},
    {"Utf16BigEndianWithoutMark",
     Text(Utf16(GoodDocument().dump(), true).substr(2)),
     {"UTF-16 is not read: save the file as UTF-8"}},
    {"Utf32", Text(Utf32(GoodDocument().dump())), {"UTF-32 is not read: save the file as UTF-8"}},
    // Zero bytes that make no text in any encoding: a binary file.
    {"ZeroBytes",
     Text(std::string(100, '\0')),
     {"not a text document (a zero byte at offset 0): give a document as read --json prints it"}},
    {"AZeroByteInAText",
     Text(std::string("{\"loads\": \0}", 12)),
     {"not a text document (a zero byte at offset 10): give a document as read --json prints it"}},
    // What the parser quotes may end inside a character: it does not reach
    // the terminal as it stands.
    {"ParserQuotesPartOfACharacter",
     Text("{\"loads\": \xDC\x84}"),
     {"not JSON: parse error at line 1, column 11: syntax error while parsing value - invalid "
      "literal; last read: '\"loads\": \\xDC'"}},
    {"Latin1",
     Text("{\"loads\": [true, false, false, false], \"lod\xE9\": 1}"),
     {"byte 0xE9 at offset 43 is not UTF-8: save the file as UTF-8"}},
};

// The fixture gives each row its own run. Both tables go through it, so a hostile text must meet
// the same conditions as an ordinary fault.
class RefusedDocument : public TimerctlTest, public ::testing::WithParamInterface<BadDocument> {};

TEST_P(RefusedDocument, ExitsWith2NamingTheFieldAndSendsNothing) {
  // The "-" makes the program read the document from standard input, which is Run's second
  // argument.
  const Outcome write = Run({"write", "-", "--port", "1"}, GetParam().text());
  EXPECT_EQ(write.status, 2);
  EXPECT_EQ(write.out, "");
  for (const std::string& message : GetParam().messages) {
    // Searched for and not compared whole, since one document may bring several messages and the
    // closing note besides. Their order is not checked, and neither is a further message the row
    // does not list.
    EXPECT_NE(write.err.find("timerctl: write: standard input: " + message), std::string::npos)
        << "expected: " << message << "\ngot: " << write.err;
  }
  EXPECT_NE(write.err.find("nothing was sent"), std::string::npos) << write.err;
  // Looks at the line and then at the device: nothing went out, and the device on port 1 still
  // holds the image it was prepared with.
  EXPECT_TRUE(NothingExchanged());
  EXPECT_EQ(virtualtimer::device_image(1), PreparedImage());
}

// GoogleTest takes only letters, digits and underscores in these names and wants them unique
// within an instantiation, so a new row's name must keep to that.
INSTANTIATE_TEST_SUITE_P(Write, RefusedDocument, ::testing::ValuesIn(kBadDocuments),
                         [](const auto& info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(Hostile, RefusedDocument, ::testing::ValuesIn(kHostileDocuments),
                         [](const auto& info) { return std::string(info.param.name); });

// A type of its own, since every test of a parameterised fixture runs with all the tables
// instantiated for it, and the plan test fits only the hostile one.
class RefusedPlan : public TimerctlTest, public ::testing::WithParamInterface<BadDocument> {};

TEST_P(RefusedPlan, ExitsWith2InOneLine) {
  const Outcome plan = Run({"plan", "-"}, GetParam().text());
  EXPECT_EQ(plan.status, 2);
  EXPECT_EQ(plan.out, "");
  // The whole error output is compared, line end included, so a second message or a stray line
  // break quoted from the document fails the test.
  EXPECT_EQ(plan.err, "timerctl: plan: standard input: " + GetParam().messages.front() + "\n");
  EXPECT_TRUE(NothingExchanged());
}

// The ordinary faults are left out: some of those rows expect several messages or give only the
// start of one, which the exact comparison would not accept.
INSTANTIATE_TEST_SUITE_P(Hostile, RefusedPlan, ::testing::ValuesIn(kHostileDocuments),
                         [](const auto& info) { return std::string(info.param.name); });

// The documents above are refused for their faults, not for the document
// they were made from.
TEST_F(TimerctlTest, TheGoodDocumentIsWritten) {
  // The same command and port as in the refusal test, so only the document's content can account
  // for the different outcome.
  const Outcome write = Run({"write", "-", "--port", "1"}, GoodDocument().dump());
  EXPECT_EQ(write.status, 0) << write.err;
  EXPECT_EQ(write.err, "");
  // Read from the device itself, so that a zero exit status alone does not pass for a write.
  EXPECT_EQ(virtualtimer::device_image(1)[kLoads + 1], 1);
}

}  // namespace
}  // namespace timerctl::testing
