/*
 * Draws a planned week as text: a chart of half-hour cells for each load, then a list of its
 * on-intervals with their lengths. PlanText drives both parts, taking its words and symbols from
 * the set WordsFor picks, so the layout code is the same for both charsets. For the chart,
 * WeekStretches first cuts intervals at the week's end and Cell then turns the stretches into one
 * symbol at a time. The list works from the uncut intervals, so one that crosses the week's end
 * stays a single line.
 */
#include "plan/plan_chart.h"

#include <QString>
#include <QStringList>
#include <algorithm>
#include <utility>
#include <vector>

#include "model/event_table.h"

namespace timerctl::plan {
namespace {

using eventrules::kDaySeconds;
using eventrules::kWeekSeconds;

constexpr std::int32_t kCellSeconds = 30 * 60;
// 48 cells with half-hour cells. The cell length has to divide the day evenly, or the last cells
// of a day would be lost.
constexpr int kCellsInDay = kDaySeconds / kCellSeconds;
constexpr int kHoursBetweenMarks = 3;

struct Words {
  QString load;  // with %1 for its number
  QStringList days;
  QString on;
  QString off;
  QString onAtStart;  // on, then off within the half-hour
  QString onAtEnd;    // off, then on
  QString onBetween;  // any other mixture
  QString heading;    // with %1 for the moment planned from
  QString hours;
  QString minutes;
  QString seconds;
  QString onAllWeek;
  QString offAllWeek;
  QString onInWeek;  // with %1 for the total
  QString to;
  QString runsOn;  // after an interval that goes on past the planned week
};

// Both sets are built on the first call and live until the program ends, so callers may hold the
// reference. The day names start at the second entry of DayItems(), which makes index 0 the first
// day of the week in both sets.
const Words& WordsFor(Charset charset) {
  static const Words utf8{
      .load = QStringLiteral("Канал %1"),
      .days = model::DayItems().mid(1, eventrules::kDaysInWeek),
      .on = QStringLiteral("█"),
      .off = QStringLiteral("·"),
      .onAtStart = QStringLiteral("▌"),
      .onAtEnd = QStringLiteral("▐"),
      .onBetween = QStringLiteral("▒"),
      .heading = QStringLiteral("Неделя от %1 по часам таймера; клетка — полчаса: █ вкл, · выкл, "
                                "▌ ▐ ▒ вкл часть получаса"),
      .hours = QStringLiteral("ч"),
      .minutes = QStringLiteral("мин"),
      .seconds = QStringLiteral("с"),
      .onAllWeek = QStringLiteral("вкл всю неделю"),
      .offAllWeek = QStringLiteral("выкл всю неделю"),
      .onInWeek = QStringLiteral("вкл %1 в неделю"),
      .to = QStringLiteral("–"),
      .runsOn = QStringLiteral(" (и дальше)"),
  };
  static const Words ascii{
      .load = QStringLiteral("load %1"),
      .days = {QStringLiteral("Mo"), QStringLiteral("Tu"), QStringLiteral("We"),
               QStringLiteral("Th"), QStringLiteral("Fr"), QStringLiteral("Sa"),
               QStringLiteral("Su")},
      .on = QStringLiteral("#"),
      .off = QStringLiteral("."),
      .onAtStart = QStringLiteral("+"),
      .onAtEnd = QStringLiteral("+"),
      .onBetween = QStringLiteral("+"),
      .heading = QStringLiteral("The week from %1 by the timer's clock; a cell is half an hour: "
                                "# on, . off, + on for part of it"),
      .hours = QStringLiteral("h"),
      .minutes = QStringLiteral("min"),
      .seconds = QStringLiteral("s"),
      .onAllWeek = QStringLiteral("on all week"),
      .offAllWeek = QStringLiteral("off all week"),
      .onInWeek = QStringLiteral("on %1 a week"),
      .to = QStringLiteral("-"),
      .runsOn = QStringLiteral(" (and on)"),
  };
  return charset == Charset::utf8 ? utf8 : ascii;
}

// The load's on-time as stretches [first, second) of the week, an interval
// over Sunday midnight cut in two.
using Stretches = std::vector<std::pair<std::int32_t, std::int32_t>>;

// An interval from Sunday 23:00 lasting two hours has start 601200 and end 608400; it becomes
// [601200, 604800) and [0, 3600). One cut is enough only while no interval is longer than a week.
Stretches WeekStretches(const std::vector<OnInterval>& intervals) {
  Stretches stretches;
  for (const OnInterval& interval : intervals) {
    const std::int32_t end = interval.start + interval.length;
    stretches.emplace_back(interval.start, std::min(end, kWeekSeconds));
    if (end > kWeekSeconds) {
      stretches.emplace_back(0, end - kWeekSeconds);
    }
  }
  return stretches;
}

// Adds up the seconds of the cell that are on and notes whether its first and last moments are on.
// The stretches must not overlap, or the sum would count the same seconds twice. With a stretch
// from 08:00 to 08:15, the 08:00 cell gets covered = 900, first true and last false, and so the
// symbol for on at the start.
QString Cell(const Stretches& on, std::int32_t begin, const Words& words) {
  const std::int32_t end = begin + kCellSeconds;
  std::int32_t covered = 0;
  bool first = false;
  bool last = false;
  for (const auto& [from, to] : on) {
    // A stretch that misses the cell gives a negative difference, which would eat into the sum if
    // it were not raised to 0.
    covered += std::max(0, std::min(to, end) - std::max(from, begin));
    first = first || (from <= begin && begin < to);
    last = last || (from < end && end <= to);
  }
  if (covered == kCellSeconds) {
    return words.on;
  }
  if (covered == 0) {
    return words.off;
  }
  if (first && !last) {
    return words.onAtStart;
  }
  if (!first && last) {
    return words.onAtEnd;
  }
  // Left here are a cell that is on at both ends with a gap between, and one that is on only
  // somewhere inside.
  return words.onBetween;
}

// A cell is one character wide, so three hours take six: two digits and four blanks. The closing
// 24 stands just past the last cell. Changing the cell length means changing this spacing too.
QString HourMarks() {
  QString marks;
  for (int hour = 0; hour <= 24; hour += kHoursBetweenMarks) {
    marks += QStringLiteral("%1").arg(hour, 2, 10, QLatin1Char('0'));
    if (hour < 24) {
      marks += QString(2 * kHoursBetweenMarks - 2, u' ');
    }
  }
  return marks;
}

// The second must lie within the week, from 0 up to but not including kWeekSeconds, because the
// quotient indexes the seven day names. Interval ends are therefore reduced modulo the week before
// they come here.
QString Moment(std::int32_t secondOfWeek, const Words& words) {
  return words.days[secondOfWeek / kDaySeconds] + u' ' +
         QString::fromStdString(TimeText(secondOfWeek % kDaySeconds));
}

// 281730 seconds give 78 hours with 930 left over, which is 15 minutes and 30 seconds.
QString Length(std::int32_t seconds, const Words& words) {
  QStringList parts{QStringLiteral("%1 %2").arg(seconds / 3600).arg(words.hours)};
  if (seconds % 3600 != 0) {
    parts << QStringLiteral("%1 %2").arg(seconds % 3600 / 60).arg(words.minutes);
  }
  if (seconds % 60 != 0) {
    parts << QStringLiteral("%1 %2").arg(seconds % 60).arg(words.seconds);
  }
  return parts.join(u' ');
}

}  // namespace

std::string LengthText(std::int32_t seconds, Charset charset) {
  return Length(seconds, WordsFor(charset)).toStdString();
}

std::string PlanText(const WeekPlan& plan, Charset charset) {
  const Words& words = WordsFor(charset);
  QStringList names;
  qsizetype width = 0;
  for (std::size_t k = 0; k < plan.on.size(); ++k) {
    names << words.load.arg(k + 1);
    // The widest load name sets the left column for the day names as well, so the cells of all
    // charts line up under their hour marks.
    width = std::max(width, names.back().size());
  }

  QString text =
      words.heading.arg(Moment(eventrules::SecondOfWeek(plan.start), words)) + QStringLiteral("\n");
  for (std::size_t k = 0; k < plan.on.size(); ++k) {
    const Stretches on = WeekStretches(plan.on[k]);
    text += u'\n' + names[static_cast<qsizetype>(k)].leftJustified(width) + QStringLiteral("  ") +
            HourMarks() + u'\n';
    for (int day = 0; day < eventrules::kDaysInWeek; ++day) {
      QString line = words.days[day].rightJustified(width) + QStringLiteral("  ");
      for (int cell = 0; cell < kCellsInDay; ++cell) {
        line += Cell(on, day * kDaySeconds + cell * kCellSeconds, words);
      }
      text += line + u'\n';
    }
  }

  text += u'\n';
  for (std::size_t k = 0; k < plan.on.size(); ++k) {
    const std::vector<OnInterval>& intervals = plan.on[k];
    const QString name = names[static_cast<qsizetype>(k)] + QStringLiteral(": ");
    const std::int32_t total = TotalSeconds(intervals);
    // A load without intervals also ends here, so the lines below always have something to list.
    if (total == 0) {
      text += name + words.offAllWeek + u'\n';
      continue;
    }
    // With the whole week on, an interval would start and end at the same moment and say nothing,
    // so a phrase stands in for the list.
    if (total == kWeekSeconds) {
      text += name + words.onAllWeek + QStringLiteral(", ") + Length(total, words) + u'\n';
      continue;
    }
    text += name + words.onInWeek.arg(Length(total, words)) + u'\n';
    for (const OnInterval& interval : intervals) {
      // The end is taken modulo the week, so an interval that stops exactly at Sunday midnight is
      // shown as ending on Monday at the start of the day.
      text += QStringLiteral("  %1 %2 %3  %4%5\n")
                  .arg(Moment(interval.start, words), words.to,
                       Moment((interval.start + interval.length) % kWeekSeconds, words),
                       Length(interval.length, words), interval.runsOn ? words.runsOn : QString());
    }
  }
  return text.toStdString();
}

}  // namespace timerctl::plan
