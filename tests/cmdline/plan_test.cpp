// plan: the week each load is on, from documents and from the timer, its
// warnings, the chart, the picture, and agreement with the virtual timer.
#include <gtest/gtest.h>

#include <QFile>
#include <QXmlStreamReader>
#include <algorithm>
#include <cstdlib>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>

#include "plan/plan_chart.h"
#include "plan/plan_svg.h"
#include "shared/utf8_locale.h"
#include "timerctl.h"
#include "timerctl_fixture.h"
#include "virtualtimer/device_model.h"

namespace timerctl::testing {
namespace {

using nlohmann::json;
using std::chrono::seconds;

// Seconds in a week, 604800. Moments of the week are counted from Monday 00:00:00 as 0, so Sunday
// 23:00 is kWeek - 3600, and sums that run past the end wrap with % kWeek.
constexpr std::int32_t kWeek = 7 * 24 * 3600;

// One event as a test states it. Days 1 to 7 are Monday to Sunday, 8 is every day and 0 is off; 9
// is used for a day that does not exist. The time is passed on as text, so a case can hold
// "99:99:99".
struct Row {
  int row;  // 1-16
  int load;
  const char* action;
  int day;
  const char* time;
};

// A document as read --json prints it; rows not given are off (day 0).
json Document(std::array<bool, 4> loads, std::optional<std::array<int, 4>> clock,
              const std::vector<Row>& rows) {
  json document;
  // With no clock given the key is left out altogether, which is how a case makes plan start from
  // the computer's time.
  if (clock) {
    document["clock"] = {{"weekday", (*clock)[0]},
                         {"hours", (*clock)[1]},
                         {"minutes", (*clock)[2]},
                         {"seconds", (*clock)[3]}};
  }
  document["loads"] = loads;
  json events = json::array();
  // The document gets its full sixteen events first. Day 0 makes each filler an off event, so plan
  // warns about every row a case leaves out; Warnings() drops those again.
  for (int i = 0; i < 16; ++i) {
    events.push_back({{"load", 1}, {"action", "off"}, {"day", 0}, {"time", "00:00:00"}});
  }
  for (const Row& row : rows) {
    // Rows are numbered from 1 and the array from 0, so row must stay within 1 to 16. If a row is
    // given twice, the later one replaces the earlier.
    events[row.row - 1] = {
        {"load", row.load}, {"action", row.action}, {"day", row.day}, {"time", row.time}};
  }
  document["events"] = std::move(events);
  return document;
}

// "3 12:30:00-6 18:45:30 281730": start, end, seconds.
std::vector<std::string> Intervals(const json& load) {
  std::vector<std::string> texts;
  // The start, the end and the length are all kept in the text, so a wrong length shows even when
  // both ends are right. In the example above, Wednesday 12:30:00 to Saturday 18:45:30 is 3 days
  // (259200 s) and 6:15:30 (22530 s), together 281730.
  for (const json& interval : load["intervals"]) {
    texts.push_back(std::to_string(interval["start"]["weekday"].get<int>()) + " " +
                    interval["start"]["time"].get<std::string>() + "-" +
                    std::to_string(interval["end"]["weekday"].get<int>()) + " " +
                    interval["end"]["time"].get<std::string>() + " " +
                    std::to_string(interval["seconds"].get<int>()));
  }
  return texts;
}

// "overridden 1 by 2", "never_on load 1 by 2", "off 4"; off warnings for
// the rows a case leaves unset are left out.
std::vector<std::string> Warnings(const json& plan, const std::vector<Row>& rows) {
  std::vector<std::string> texts;
  for (const json& warning : plan["warnings"]) {
    const std::string kind = warning["kind"];
    // Warnings about a load or the clock carry no event and get 0 here, which is no row's number.
    const int event = warning.value("event", 0);
    // Only the kind "off" is filtered by this. With an empty list of rows every event counts as
    // unset, so the tests that read from the timer see no off warnings at all.
    const bool unset = std::none_of(rows.begin(), rows.end(),
                                    [event](const Row& row) { return row.row == event; });
    if (kind == "off" && unset) {
      continue;
    }
    std::string text = kind;
    // The event number comes before the load: a warning that has both is written with its event
    // only. One with neither, such as "clock", stays the bare kind.
    if (event != 0) {
      text.append(" ").append(std::to_string(event));
    } else if (warning.contains("load")) {
      text += " load " + std::to_string(warning["load"].get<int>());
    }
    if (warning.contains("events")) {
      text += " by";
      for (const int other : warning["events"]) {
        text.append(" ").append(std::to_string(other));
      }
    }
    texts.push_back(text);
  }
  return texts;
}

// The seven texts Intervals() gives for a load that is on once every day. shift is how many days
// later the interval ends, and the end day wraps from 7 to 1: with shift 1, day 7 gives (7 + 1 -
// 1) % 7 + 1 = 1, so Sunday's interval ends on Monday.
std::vector<std::string> EveryDay(const char* from, const char* to, int seconds, int shift = 0) {
  std::vector<std::string> texts;
  for (int day = 1; day <= 7; ++day) {
    texts.push_back(std::to_string(day) + " " + from + "-" +
                    std::to_string((day + shift - 1) % 7 + 1) + " " + to + " " +
                    std::to_string(seconds));
  }
  return texts;
}

// One document and the plan expected from it. loads and clock are the state the week starts from,
// intervals and warnings are in the texts of Intervals() and Warnings(), and both are compared in
// order.
struct PlanCase {
  const char* name;
  std::array<bool, 4> loads;
  std::optional<std::array<int, 4>> clock;
  std::vector<Row> rows;
  std::vector<std::vector<std::string>> intervals;  // one list a load
  std::vector<std::string> warnings;
  // Weekday, hours, minutes, seconds of the moment the plan must start from. It differs from the
  // document's clock when that is missing or shows no real moment.
  std::array<int, 4> start = {3, 12, 30, 0};
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in failure
// messages in place of the whole struct.
void PrintTo(const PlanCase& row, std::ostream* os) {
  *os << row.name;
}

// The same moment as the default of PlanCase::start. Cases with this clock leave start out, so the
// two values have to change together.
constexpr std::array<int, 4> kWednesday = {3, 12, 30, 0};

// The planned week runs from the clock round to the same moment, and intervals meeting at that
// seam are joined. In AnEventAtTheClocksSecondHasFiredAlready the off at Wednesday 12:30:00 is
// past, so the load stays on until Thursday 12:30:00; with the on from Wednesday 12:00:00 at the
// week's end that is 1800 + 86400 = 88200 s. A load whose state has changed by the end stops at
// the seam instead: load 3 in EventsThatNeverTakeEffect is on from Monday 06:00:00 to Wednesday
// 12:30:00, 196200 s.
const PlanCase kPlanCases[] = {
    {"EveryDayPair",
     {true, false, false, false},
     kWednesday,
     {{1, 1, "on", 8, "07:00:00"}, {2, 1, "off", 8, "22:30:00"}},
     {EveryDay("07:00:00", "22:30:00", 55800), {}, {}, {}},
     {}},
    {"SingleWeekday",
     {false, false, false, false},
     kWednesday,
     {{1, 2, "on", 1, "06:15:00"}, {2, 2, "off", 1, "8:00"}},
     {{}, {"1 06:15:00-1 08:00:00 6300"}, {}, {}},
     {}},
    {"FirstAndLastSecondOfADay",
     {false, false, false, false},
     kWednesday,
     {{1, 3, "on", 2, "00:00:00"},
      {2, 3, "off", 2, "23:59:59"},
      {3, 4, "on", 7, "23:59:59"},
      {4, 4, "off", 1, "00:00:00"}},
     {{}, {}, {"2 00:00:00-2 23:59:59 86399"}, {"7 23:59:59-1 00:00:00 1"}},
     {}},
    {"SameMomentTheLaterRowWins",
     {false, false, false, false},
     kWednesday,
     {{1, 1, "on", 8, "08:00:00"}, {2, 1, "off", 8, "08:00:00"}},
     {{}, {}, {}, {}},
     {"overridden 1 by 2", "never_on load 1 by 2"}},
    {"SameMomentOnOneDayOnly",
     {false, false, false, false},
     kWednesday,
     {{1, 2, "off", 8, "10:00:00"}, {2, 2, "on", 5, "10:00:00"}},
     {{}, {"5 10:00:00-6 10:00:00 86400"}, {}, {}},
     {}},
    {"SameMomentSameActionEveryDay",
     {false, false, true, false},
     kWednesday,
     {{1, 3, "on", 3, "09:00:00"}, {2, 3, "on", 8, "09:00:00"}, {3, 3, "off", 8, "17:00:00"}},
     {{}, {}, EveryDay("09:00:00", "17:00:00", 28800), {}},
     {"overridden 1 by 2"}},
    {"EveryDayEventOverriddenDayByDay",
     {false, false, false, false},
     kWednesday,
     {{1, 1, "on", 8, "06:00:00"},
      {2, 1, "off", 1, "06:00:00"},
      {3, 1, "off", 2, "06:00:00"},
      {4, 1, "off", 3, "06:00:00"},
      {5, 1, "off", 4, "06:00:00"},
      {6, 1, "off", 5, "06:00:00"},
      {7, 1, "off", 6, "06:00:00"},
      {8, 1, "off", 7, "06:00:00"}},
     {{}, {}, {}, {}},
     {"overridden 1 by 2 3 4 5 6 7 8", "never_on load 1 by 2 3 4 5 6 7 8"}},
    {"AnEventAtTheClocksSecondHasFiredAlready",
     {true, false, false, false},
     kWednesday,
     {{1, 1, "on", 8, "12:00:00"}, {2, 1, "off", 8, "12:30:00"}},
     {{"1 12:00:00-1 12:30:00 1800", "2 12:00:00-2 12:30:00 1800", "3 12:00:00-4 12:30:00 88200",
       "5 12:00:00-5 12:30:00 1800", "6 12:00:00-6 12:30:00 1800", "7 12:00:00-7 12:30:00 1800"},
      {},
      {},
      {}},
     {}},
    {"LoadOnAllWeek",
     {false, false, false, true},
     kWednesday,
     {},
     {{}, {}, {}, {"1 00:00:00-1 00:00:00 604800"}},
     {}},
    {"CurrentStateHoldsUntilTheNextEvent",
     {false, false, true, false},
     kWednesday,
     {{1, 3, "on", 6, "10:00:00"}, {2, 3, "off", 6, "18:45:30"}},
     {{}, {}, {"3 12:30:00-6 18:45:30 281730"}, {}},
     {}},
    {"EventsThatNeverTakeEffect",
     {false, false, false, true},
     kWednesday,
     {{1, 1, "on", 0, "07:00:00"},
      {2, 1, "on", 9, "07:00:00"},
      {3, 2, "on", 8, "99:99:99"},
      {4, 2, "on", 8, "24:00:00"},
      {5, 3, "on", 1, "06:00:00"},
      {6, 4, "off", 2, "06:00:00"}},
     {{}, {}, {"1 06:00:00-3 12:30:00 196200"}, {"3 12:30:00-2 06:00:00 495000"}},
     {"off 1", "no_day 2", "bad_time 3", "bad_time 4", "never_off load 3 by 5",
      "never_on load 4 by 6"}},
    {"ClockShowsNoMomentOfTheWeek",
     {true, false, false, false},
     std::array<int, 4>{9, 12, 0, 0},
     {{1, 1, "off", 1, "12:00:00"}},
     {{"1 00:00:00-1 12:00:00 43200"}, {}, {}, {}},
     {"clock", "never_on load 1 by 1"},
     {1, 0, 0, 0}},
    {"WithoutAClockFromTheComputersTime",
     {true, false, false, false},
     std::nullopt,
     {{1, 1, "off", 8, "12:00:00"}, {2, 1, "on", 8, "13:00:00"}},
     {EveryDay("13:00:00", "12:00:00", 82800, 1), {}, {}, {}},
     {},
     {7, 10, 20, 29}},
};

// The fixture supplies Run() and the simulated ports, the parameter supplies the document and its
// expected plan.
class PlanDocuments : public TimerctlTest, public ::testing::WithParamInterface<PlanCase> {};

TEST_P(PlanDocuments, GiveTheIntervalsAndWarnings) {
  const PlanCase& c = GetParam();
  // The "-" makes plan read the document from standard input, which is Run's second argument.
  const Outcome outcome = Run({"plan", "-", "--json"}, Document(c.loads, c.clock, c.rows).dump());
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  const json plan = json::parse(outcome.out);
  EXPECT_EQ(plan["start"], (json{{"weekday", c.start[0]},
                                 {"hours", c.start[1]},
                                 {"minutes", c.start[2]},
                                 {"seconds", c.start[3]}}));
  // Asserted, not just expected, because the loop below indexes four loads.
  ASSERT_EQ(plan["loads"].size(), 4u);
  for (std::size_t k = 0; k < 4; ++k) {
    const json& load = plan["loads"][k];
    EXPECT_EQ(Intervals(load), c.intervals[k]) << "load " << k + 1;
    // on_seconds has to equal the sum of the load's own intervals, so the total and the list
    // cannot drift apart; a load that is never on must give 0.
    int total = 0;
    for (const json& interval : load["intervals"]) {
      total += interval["seconds"].get<int>();
    }
    EXPECT_EQ(load["on_seconds"], total) << "load " << k + 1;
  }
  EXPECT_EQ(Warnings(plan, c.rows), c.warnings);
  // Each warning is on standard error too.
  for (const json& warning : plan["warnings"]) {
    // Off warnings are one per event in the JSON but are gathered into a single line on standard
    // error, so their messages are not looked up one by one.
    if (warning["kind"] != "off") {
      EXPECT_NE(
          outcome.err.find("timerctl: plan: warning: " + warning["message"].get<std::string>()),
          std::string::npos)
          << outcome.err;
    }
  }
  // A plan made from a document must not touch a port.
  EXPECT_TRUE(NothingExchanged());
}

// The case's name becomes part of the test's name, so names must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Weeks, PlanDocuments, ::testing::ValuesIn(kPlanCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The README's example timer: load 1 every day 07:00-22:30, load 2 on Monday
// mornings, load 3 on Saturdays (on now, at Wednesday 12:30), load 4 on
// Sunday at noon.
json ExampleDocument() {
  // Load 1 is on at the start, which fits its 07:00 to 22:30 pattern at 12:30, so all seven days
  // look alike. Load 3 is on before its first event, so Saturday's on at 10:00 changes nothing and
  // the interval runs from the start to Saturday 18:45:30. Rows 9 to 16 stay off and cause the one
  // warning the chart test expects.
  return Document({true, false, true, false}, kWednesday,
                  {{1, 1, "on", 8, "07:00:00"},
                   {2, 1, "off", 8, "22:30:00"},
                   {3, 2, "on", 1, "06:15:00"},
                   {4, 2, "off", 1, "08:00:00"},
                   {5, 3, "on", 6, "10:00:00"},
                   {6, 3, "off", 6, "18:45:30"},
                   {7, 4, "on", 7, "12:00:00"},
                   {8, 4, "off", 7, "13:30:00"}});
}

using PlanOutput = TimerctlTest;

TEST_F(PlanOutput, ChartAndIntervalsOfAKnownWeek) {
  const Outcome outcome = Run({"plan", "-"}, ExampleDocument().dump());
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  // A day is 48 cells of half an hour, so this is a day on which the load stays off.
  const std::string empty = "  ················································\n";
  std::string expected =
      "Неделя от СР 12:30:00 по часам таймера; клетка — полчаса: █ вкл, · выкл, ▌ ▐ ▒ вкл "
      "часть получаса\n"
      "\n"
      "Канал 1  00    03    06    09    12    15    18    21    24\n";
  // 07:00 is the start of cell 14 and 22:30 the start of cell 45: 14 cells off, 31 on, 3 off.
  for (const char* day : {"ПН", "ВТ", "СР", "ЧТ", "ПТ", "СБ", "ВС"}) {
    expected += std::string("     ") + day + "  ··············███████████████████████████████···\n";
  }
  // Half-filled cells show which part is on. Load 2 starts at 06:15, in the second half of cell
  // 12, which gives ▐; load 3 stops at 18:45:30, about halfway through cell 37, which gives ▌.
  expected +=
      "\n"
      "Канал 2  00    03    06    09    12    15    18    21    24\n"
      "     ПН  ············▐███································\n"
      "     ВТ" +
      empty + "     СР" + empty + "     ЧТ" + empty + "     ПТ" + empty + "     СБ" + empty +
      "     ВС" + empty +
      "\n"
      "Канал 3  00    03    06    09    12    15    18    21    24\n"
      "     ПН" +
      empty + "     ВТ" + empty +
      "     СР  ·························███████████████████████\n"
      "     ЧТ  ████████████████████████████████████████████████\n"
      "     ПТ  ████████████████████████████████████████████████\n"
      "     СБ  █████████████████████████████████████▌··········\n"
      "     ВС" +
      empty +
      "\n"
      "Канал 4  00    03    06    09    12    15    18    21    24\n"
      "     ПН" +
      empty + "     ВТ" + empty + "     СР" + empty + "     ЧТ" + empty + "     ПТ" + empty +
      "     СБ" + empty +
      "     ВС  ························███·····················\n"
      "\n"
      "Канал 1: вкл 108 ч 30 мин в неделю\n";
  // Seven days of 15 h 30 min make the 108 h 30 min in the heading above.
  for (const char* day : {"ПН", "ВТ", "СР", "ЧТ", "ПТ", "СБ", "ВС"}) {
    expected += std::string("  ") + day + " 07:00:00 – " + day + " 22:30:00  15 ч 30 мин\n";
  }
  expected +=
      "Канал 2: вкл 1 ч 45 мин в неделю\n"
      "  ПН 06:15:00 – ПН 08:00:00  1 ч 45 мин\n"
      "Канал 3: вкл 78 ч 15 мин 30 с в неделю\n"
      "  СР 12:30:00 – СБ 18:45:30  78 ч 15 мин 30 с\n"
      "Канал 4: вкл 1 ч 30 мин в неделю\n"
      "  ВС 12:00:00 – ВС 13:30:00  1 ч 30 мин\n";
  EXPECT_EQ(outcome.out, expected);
  EXPECT_EQ(outcome.err,
            "timerctl: plan: warning: events 9, 10, 11, 12, 13, 14, 15 and 16 are off (day 0, "
            "\"выкл\") and never fire\n");
}

TEST_F(PlanOutput, AsciiChartForATerminalWithoutUtf8) {
  const Outcome forced = Run({"plan", "-", "--ascii"}, ExampleDocument().dump());
  ASSERT_EQ(forced.status, 0) << forced.err;
  // Searched for as pieces, since the layout is already compared in full by the test above. In
  // ASCII a cell that is partly on is + whichever part it is, so both ▐ and ▌ become the same
  // sign.
  for (const char* line :
       {"The week from We 12:30:00 by the timer's clock; a cell is half an hour: # on, . off, + "
        "on for part of it\n",
        "load 2  00    03    06    09    12    15    18    21    24\n"
        "    Mo  ............+###................................\n",
        "    Sa  #####################################+..........\n",
        "load 3: on 78 h 15 min 30 s a week\n"
        "  We 12:30:00 - Sa 18:45:30  78 h 15 min 30 s\n"}) {
    EXPECT_NE(forced.out.find(line), std::string::npos) << line << "in\n" << forced.out;
  }
  // The cast matters where char is signed: a byte of a UTF-8 sequence would be negative there and
  // pass as below 0x80.
  EXPECT_TRUE(std::all_of(forced.out.begin(), forced.out.end(), [](char c) {
    return static_cast<unsigned char>(c) < 0x80;
  })) << forced.out;

  // The same without --ascii when the terminal does not take UTF-8.
  std::istringstream in(ExampleDocument().dump());
  std::ostringstream out;
  std::ostringstream err;
  // The program's own Run is called here, with its namespace because the fixture has a Run too, so
  // that the test can hand it an environment whose utf8 is false.
  shared::Environment ascii;
  ascii.utf8 = false;
  EXPECT_EQ(timerctl::Run({"plan", "-"}, in, out, err, ascii), 0) << err.str();
  EXPECT_EQ(out.str(), forced.out);
}

TEST(LocaleCharset, FollowsTheLocale) {
  const char* before = std::getenv("LC_ALL");
  // Copied before the first setenv, because changing the variable may invalidate the text getenv
  // pointed to.
  const std::string saved = before != nullptr ? before : "";
  // LC_ALL overrides LC_CTYPE and LANG, so the result does not depend on how the machine running
  // the test is set up.
  for (const auto& [locale, utf8] : {std::pair{"C.UTF-8", true}, {"C", false}, {"POSIX", false}}) {
    ::setenv("LC_ALL", locale, 1);
    EXPECT_EQ(shared::LocaleIsUtf8(), utf8) << locale;
  }
  // Only whether before was null is used here, not the text behind it. The checks in the loop do
  // not stop the test, so this is reached after a mismatch too and later tests get the old locale
  // back.
  before != nullptr ? ::setenv("LC_ALL", saved.c_str(), 1) : ::unsetenv("LC_ALL");
}

struct SvgRect {
  double x;
  double width;
};

// The picture's bands, by their id, with their "on" rectangles; fails the
// test when the text is no well-formed XML.
std::map<std::string, std::vector<SvgRect>> Bands(const std::string& svg) {
  // Reads the picture as a stream of tokens and keeps two depths: how deep the current element is,
  // and how deep the band being read is. A rectangle of class "on" counts only inside a band, so
  // others, such as a background, are left out.
  std::map<std::string, std::vector<SvgRect>> bands;
  QXmlStreamReader reader(QByteArray::fromStdString(svg));
  std::string band;
  int depth = 0;
  // -1 means outside any band; no element has that depth, so the end-element test cannot match by
  // accident.
  int bandDepth = -1;
  while (!reader.atEnd()) {
    const QXmlStreamReader::TokenType token = reader.readNext();
    if (token == QXmlStreamReader::StartElement) {
      ++depth;
      if (depth == 1) {
        EXPECT_EQ(reader.name(), QStringLiteral("svg"));
        EXPECT_EQ(reader.namespaceUri(), QStringLiteral("http://www.w3.org/2000/svg"));
      }
      const QXmlStreamAttributes attributes = reader.attributes();
      if (reader.name() == QStringLiteral("g") &&
          attributes.value(QStringLiteral("class")) == QStringLiteral("band")) {
        band = attributes.value(QStringLiteral("id")).toString().toStdString();
        // Creates an empty entry, so a load that is never on still counts as a band; the tests
        // rely on this when they expect four.
        bands[band];
        bandDepth = depth;
      } else if (bandDepth > 0 && reader.name() == QStringLiteral("rect") &&
                 attributes.value(QStringLiteral("class")) == QStringLiteral("on")) {
        bands[band].push_back({attributes.value(QStringLiteral("x")).toDouble(),
                               attributes.value(QStringLiteral("width")).toDouble()});
      }
    } else if (token == QXmlStreamReader::EndElement) {
      // Compared before depth is lowered, since the band's own depth was taken after its start had
      // raised it.
      if (depth == bandDepth) {
        bandDepth = -1;
      }
      --depth;
    }
  }
  // A parse error ends the loop as well, because atEnd() is then true, so only this check tells
  // broken XML from a finished picture.
  EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString();
  return bands;
}

// The picture's scale: the week from x 96, 5 px an hour.
double X(int day, double hours) {
  // day counts from 0 for Monday, unlike the 1 to 7 in documents. Wednesday 12:30 is X(2, 12.5) =
  // 96 + 60.5 * 5 = 398.5, and the whole week is 840 px wide.
  return 96 + (day * 24 + hours) * 5;
}

TEST_F(PlanOutput, PictureIsAnSvgWithOneBandALoad) {
  const std::string path = settingsFolder_.filePath(QStringLiteral("week.svg")).toStdString();
  const Outcome outcome = Run({"plan", "-", "--svg", path}, ExampleDocument().dump());
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_NE(outcome.out.find("Канал 1: вкл 108 ч 30 мин"), std::string::npos)
      << "the chart is printed as well";
  QFile file(QString::fromStdString(path));
  // Stops here if plan did not write the file, as the rest compares its contents.
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const std::string svg = file.readAll().toStdString();
  EXPECT_NE(svg.find("Канал 4"), std::string::npos);
  EXPECT_NE(svg.find(">ВС<"), std::string::npos);

  const auto bands = Bands(svg);
  ASSERT_EQ(bands.size(), 4u);
  // One rectangle a day, expected in order from Monday, so the index is the day that X() takes.
  // Each is 15.5 hours, or 77.5 px, wide.
  ASSERT_EQ(bands.at("load1").size(), 7u);
  for (int day = 0; day < 7; ++day) {
    EXPECT_DOUBLE_EQ(bands.at("load1")[day].x, X(day, 7));
    EXPECT_DOUBLE_EQ(bands.at("load1")[day].width, 15.5 * 5);
  }
  ASSERT_EQ(bands.at("load3").size(), 1u);
  EXPECT_DOUBLE_EQ(bands.at("load3")[0].x, X(2, 12.5));
  // 18:45:30 is 18.75833... hours and is rounded here, so the right edge is compared with a
  // tolerance of a hundredth of a pixel.
  EXPECT_NEAR(bands.at("load3")[0].x + bands.at("load3")[0].width, X(5, 18.7583), 0.01);
  ASSERT_EQ(bands.at("load4").size(), 1u);
  EXPECT_DOUBLE_EQ(bands.at("load4")[0].x, X(6, 12));

  // To standard output in place of the chart, the same picture.
  const Outcome piped = Run({"plan", "-", "--svg", "-"}, ExampleDocument().dump());
  ASSERT_EQ(piped.status, 0) << piped.err;
  // Byte for byte what the file holds, so nothing of the chart may be mixed into standard output.
  EXPECT_EQ(piped.out, svg);
}

TEST(PlanPictureAndChart, AnIntervalOverSundayMidnightGoesOnAtMonday) {
  plan::WeekPlan plan;
  // An interval is its start and its length in seconds, not its end: 7200 here, although Monday
  // 01:00 is second 3600. The index counts from 0, so on[1] is load 2.
  plan.on[1] = {{kWeek - 3600, 2 * 3600}};  // Sunday 23:00 to Monday 01:00
  plan.on[2] = {{0, kWeek}};
  const auto bands = Bands(plan::PlanSvg(plan));
  ASSERT_EQ(bands.size(), 4u);
  // The one interval has to be drawn as two rectangles of an hour, 5 px each: one at the right
  // edge of the week and one back at the left.
  ASSERT_EQ(bands.at("load2").size(), 2u);
  EXPECT_DOUBLE_EQ(bands.at("load2")[0].x, X(6, 23));
  EXPECT_DOUBLE_EQ(bands.at("load2")[0].width, 5);
  EXPECT_DOUBLE_EQ(bands.at("load2")[1].x, X(0, 0));
  EXPECT_DOUBLE_EQ(bands.at("load2")[1].width, 5);
  ASSERT_EQ(bands.at("load3").size(), 1u);
  EXPECT_DOUBLE_EQ(bands.at("load3")[0].width, 7 * 24 * 5);
  EXPECT_TRUE(bands.at("load1").empty());

  // The chart too: Sunday's last two cells and Monday's first two.
  const std::string chart = plan::PlanText(plan, plan::Charset::ascii);
  // 48 cells less the two that are on.
  const std::string dots(46, '.');
  EXPECT_NE(chart.find("load 2  00    03"), std::string::npos) << chart;
  EXPECT_NE(chart.find("    Mo  ##" + dots + "\n"), std::string::npos) << chart;
  EXPECT_NE(chart.find("    Su  " + dots + "##\n"), std::string::npos) << chart;
  // The list under the chart does not split the interval: it stays one line of 2 h across
  // midnight.
  EXPECT_NE(chart.find("load 2: on 2 h a week\n  Su 23:00:00 - Mo 01:00:00  2 h\n"),
            std::string::npos)
      << chart;
}

TEST_F(PlanOutput, BadDocumentsAreRefusedWith2) {
  json document = ExampleDocument();
  // Refused as it is written, whereas "99:99:99" in kPlanCases is accepted and only gives a
  // bad_time warning.
  document["events"][2]["time"] = "25:61";
  document["clock"]["hours"] = 300;
  const Outcome outcome = Run({"plan", "-"}, document.dump());
  // Status 2 is for a document that cannot be used; an exchange that fails gives 1. Both mistakes
  // are reported in one run, and nothing is planned.
  EXPECT_EQ(outcome.status, 2);
  EXPECT_EQ(outcome.out, "");
  EXPECT_EQ(outcome.err,
            "timerctl: plan: standard input: .events[2].time (event 3): must be a time "
            "\"HH:MM:SS\" (each "
            "number 0-255), not \"25:61\"\n"
            "timerctl: plan: standard input: .clock.hours: must be an integer 0-255, not 300\n");
}

// --- from the timer ---

// Events in the timer's own bytes, with what a document cannot show: an
// erased hours byte, and records erased whole.
virtualtimer::Image TrickyImage() {
  // The clock stands at Tuesday 23:59:58, two seconds before midnight, so the plan starts at the
  // very end of a day. Loads 1 and 3 are on.
  virtualtimer::Image image = virtualtimer::new_device_image(2, 23, 59, 58);
  image[kLoads + 0] = 1;
  image[kLoads + 2] = 1;
  // Writes one record of four bytes: a code, then hours, minutes and seconds. The code holds the
  // load less one in its top two bits, on as 0x20 and the day in the low four bits: 0x67 is load
  // 2, on, day 7. index counts from 0 while warnings count from 1, so event(5, ...) is the one
  // reported as "bad_time 6".
  const auto event = [&image](int index, std::array<std::uint8_t, 4> record) {
    std::copy(record.begin(), record.end(), image.begin() + kEvents + 4 * index);
  };
  event(0, {0x28, 7, 0, 0});      // load 1 on every day 07:00:00
  event(1, {0x08, 22, 30, 0});    // load 1 off every day 22:30:00
  event(2, {0x03, 7, 0, 0});      // load 1 off Wednesday 07:00:00: wins that day
  event(3, {0x67, 23, 59, 59});   // load 2 on Sunday 23:59:59
  event(4, {0x41, 0, 0, 5});      // load 2 off Monday 00:00:05
  event(5, {0xA8, 0xFF, 0, 0});   // load 3 on every day, erased hours: never
  event(6, {0xAC, 6, 0, 0});      // load 3 on, day code 12: never
  event(7, {0xE5, 12, 0, 0});     // load 4 on Friday 12:00:00 ...
  event(8, {0xC5, 12, 0, 0});     // ... and off at the same moment: off wins
  event(9, {0xE8, 0, 0, 0});      // load 4 on every day 00:00:00
  event(10, {0xC8, 0, 0, 30});    // load 4 off every day 00:00:30
  // This moment counts as past when the plan starts, and comes round again only as the planned
  // week ends, so load 2 stays off until Sunday 23:59:59.
  event(11, {0x62, 23, 59, 58});  // load 2 on Tuesday at the clock's second: a week on
  return image;                   // events 13-16 erased
}

TEST_F(PlanOutput, FromTheTimerAgreesWithTheVirtualTimerSecondBySecond) {
  virtualtimer::set_device_image(1, TrickyImage());
  const Outcome outcome = Run({"plan", "--port", "1", "--json"}, {}, true);
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_FALSE(NothingExchanged());
  EXPECT_NE(outcome.err.find("reading COM1"), std::string::npos) << "the progress line";
  const json plan = json::parse(outcome.out);
  // The record overridden on Wednesdays only gets no warning, since it still fires on the other
  // days; record 8 loses its only moment and does.
  EXPECT_EQ(Warnings(plan, {}),
            (std::vector<std::string>{"bad_time 6", "no_day 7", "overridden 8 by 9", "erased 13",
                                      "erased 14", "erased 15", "erased 16"}));
  EXPECT_NE(outcome.err.find("warning: events 13, 14, 15 and 16 are erased"), std::string::npos)
      << outcome.err;

  // The plan's week, second by second.
  std::array<std::vector<bool>, 4> planned;
  // Turns the intervals into one flag for each second, indexed from Monday 00:00:00, so that the
  // plan can be compared with the device at any moment.
  for (std::size_t k = 0; k < 4; ++k) {
    planned[k].assign(kWeek, false);
    for (const json& interval : plan["loads"][k]["intervals"]) {
      const auto& start = interval["start"];
      const std::string time = start["time"];
      const int from = (start["weekday"].get<int>() - 1) * 86400 +
                       std::stoi(time.substr(0, 2)) * 3600 + std::stoi(time.substr(3, 2)) * 60 +
                       std::stoi(time.substr(6, 2));
      for (int s = 0; s < interval["seconds"].get<int>(); ++s) {
        // The remainder carries an interval over Sunday midnight: load 2, from second 604799 and 6
        // s long, marks 604799 and then 0 to 4.
        planned[k][static_cast<std::size_t>((from + s) % kWeek)] = true;
      }
    }
  }
  // The device from the moment planned from, living through the week.
  const json& start = plan["start"];
  EXPECT_EQ(start, (json{{"weekday", 2}, {"hours", 23}, {"minutes", 59}, {"seconds", 58}}));
  // Tuesday 23:59:58 is 86400 + 86398 = second 172798 of the week.
  const int from = (start["weekday"].get<int>() - 1) * 86400 + start["hours"].get<int>() * 3600 +
                   start["minutes"].get<int>() * 60 + start["seconds"].get<int>();
  const virtualtimer::DeviceModel::Time t0{};
  // A model of its own, moved only by advance(), so the week passes without waiting and apart from
  // the timer on COM1.
  virtualtimer::DeviceModel device(TrickyImage(), t0);
  int disagreements = 0;
  // Second 0 is checked as well, so the loads as they stand at the start must agree with the plan,
  // not only the changes after it.
  for (int s = 0; s < kWeek; ++s) {
    device.advance(t0 + seconds(s));
    for (std::size_t k = 0; k < 4; ++k) {
      const bool on = device.image()[kLoads + k] != 0;
      // The loop counts from the plan's start and the flags from Monday, so from is added: s = 2
      // looks at 172800, Wednesday 00:00:00. The count goes up only on a mismatch, and only the
      // first four are reported one by one, which keeps a plan that is wrong for hours from
      // flooding the log.
      if (on != planned[k][static_cast<std::size_t>((from + s) % kWeek)] && ++disagreements < 5) {
        ADD_FAILURE() << "load " << k + 1 << " at second " << s << " of the week from the start";
      }
    }
  }
  EXPECT_EQ(disagreements, 0);
}

// The same timer planned as it is and from its backup: each record read
// the same way, an erased one named erased from either.
TEST_F(PlanOutput, FromTheTimerAndFromItsBackupWarnAlike) {
  virtualtimer::set_device_image(1, TrickyImage());
  const Outcome backup = Run({"read", "--json", "--port", "1"});
  ASSERT_EQ(backup.status, 0) << backup.err;
  const Outcome fromFile = Run({"plan", "-", "--json"}, backup.out);
  const Outcome fromTimer = Run({"plan", "--port", "1", "--json"});
  ASSERT_EQ(fromFile.status, 0) << fromFile.err;
  ASSERT_EQ(fromTimer.status, 0) << fromTimer.err;
  // Whole warnings are compared, messages included. The plans themselves are not: the second run
  // reads the timer anew, when its clock may have moved on.
  EXPECT_EQ(json::parse(fromFile.out)["warnings"], json::parse(fromTimer.out)["warnings"]);
  // Pins the list down too, since two empty lists would also be equal.
  EXPECT_EQ(Warnings(json::parse(fromFile.out), {}),
            (std::vector<std::string>{"bad_time 6", "no_day 7", "overridden 8 by 9", "erased 13",
                                      "erased 14", "erased 15", "erased 16"}));
}

TEST_F(PlanOutput, FromATimerThatDoesNotAnswerExits1) {
  // Nothing is attached to COM2, so the read fails, and no chart of an empty week may be printed
  // in its place.
  const Outcome outcome = Run({"plan", "--port", "2"});
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.out, "");
  EXPECT_NE(outcome.err.find("no valid answer from the timer on COM2"), std::string::npos)
      << outcome.err;
}

}  // namespace
}  // namespace timerctl::testing
