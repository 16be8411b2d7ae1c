/*
 * Renders a planned week as a standalone SVG picture, with one horizontal band for each load and
 * time running from left to right. PlanSvg puts the pieces together as strings: the bands first,
 * then the grid, then the line marking the planned start. SVG paints later elements over earlier
 * ones, so this order decides what stays visible. X and BandTop turn seconds and load numbers into
 * pixels for all the pieces, and the small Text, Line and Rect helpers write the elements.
 */
#include "plan/plan_svg.h"

#include <QString>
#include <QStringList>
#include <array>

#include "model/event_table.h"
#include "plan/plan_chart.h"

namespace timerctl::plan {
namespace {

using eventrules::kDaySeconds;
using eventrules::kDaysInWeek;
using eventrules::kLoads;
using eventrules::kWeekSeconds;

// The layout, in pixels: labels on the left, totals on the right, the week
// across, 5 px an hour.
constexpr double kHourWidth = 5;
constexpr double kDayWidth = 24 * kHourWidth;
constexpr double kLeft = 96;
// Seven days of 120 px put the right edge at 936, and the totals beside it bring the width to
// 1086.
constexpr double kRight = kLeft + kDaysInWeek * kDayWidth;
constexpr double kWidth = kRight + 150;
constexpr double kDaysTop = 56;   // baseline of the day names
constexpr double kHoursTop = 72;  // baseline of the hour numbers
constexpr double kBandsTop = 80;
constexpr double kBandHeight = 30;
constexpr double kBandGap = 12;
// There is one gap fewer than there are bands: four loads give 80 + 120 + 36 = 236, and a height
// of 280.
constexpr double kBandsBottom = kBandsTop + kLoads * kBandHeight + (kLoads - 1) * kBandGap;
constexpr double kHeight = kBandsBottom + 44;
constexpr int kHoursBetweenNumbers = 6;

// One colour a load, told apart in print and by most colour-blind eyes.
constexpr std::array<const char*, kLoads> kColours{"#1f77b4", "#e08214", "#2ca02c", "#9467bd"};

// Whole values are written without decimals and others with two, so 96 stays "96" and 1.2 becomes
// "1.20". QString::number ignores the locale, so the decimal separator is a point, as SVG
// requires.
QString Number(double value) {
  return QString::number(value, 'f', value == static_cast<int>(value) ? 0 : 2);
}

// An hour is 5 px, so second 86400, the start of the second day, falls at 96 + 120 = 216. A second
// past the week's end would land among the totals, so callers cut intervals first.
double X(std::int32_t secondOfWeek) {
  return kLeft + secondOfWeek * kHourWidth / 3600.0;
}

double BandTop(int load) {
  return kBandsTop + load * (kBandHeight + kBandGap);
}

// The text and attributes go into the markup as they stand, so they must already be valid XML. All
// places are filled in a single arg call, so a percent sign in the text is not taken for another
// place.
QString Text(double x, double y, const QString& text, const QString& attributes = {}) {
  return QStringLiteral("  <text x=\"%1\" y=\"%2\"%3>%4</text>\n")
      .arg(Number(x), Number(y), attributes.isEmpty() ? QString() : u' ' + attributes, text);
}

QString Line(double x1, double y1, double x2, double y2, const QString& attributes) {
  return QStringLiteral("  <line x1=\"%1\" y1=\"%2\" x2=\"%3\" y2=\"%4\" %5/>\n")
      .arg(Number(x1), Number(y1), Number(x2), Number(y2), attributes);
}

QString Rect(double x, double y, double width, double height, const QString& attributes) {
  return QStringLiteral("    <rect x=\"%1\" y=\"%2\" width=\"%3\" height=\"%4\" %5/>\n")
      .arg(Number(x), Number(y), Number(width), Number(height), attributes);
}

// The grey background of the whole week comes first so that the coloured intervals lie on top of
// it. The group is closed before the labels are added and holds rectangles only.
QString Band(const WeekPlan& plan, int load) {
  const double top = BandTop(load);
  const auto& intervals = plan.on[static_cast<std::size_t>(load)];
  QString band = QStringLiteral("  <g class=\"band\" id=\"load%1\">\n").arg(load + 1) +
                 Rect(kLeft, top, kRight - kLeft, kBandHeight,
                      QStringLiteral("class=\"week\" fill=\"#eef0f3\""));
  const QString on = QStringLiteral("class=\"on\" fill=\"%1\"").arg(kColours[load]);
  for (const OnInterval& interval : intervals) {
    // An interval that runs past Sunday midnight goes on at Monday's start.
    const std::int32_t end = interval.start + interval.length;
    // An interval from Sunday 23:00 lasting two hours gives two rectangles 5 px wide, one at x =
    // 931 and one at x = 96.
    band += Rect(X(interval.start), top, X(std::min(end, kWeekSeconds)) - X(interval.start),
                 kBandHeight, on);
    if (end > kWeekSeconds) {
      band += Rect(kLeft, top, X(end - kWeekSeconds) - kLeft, kBandHeight, on);
    }
  }
  band += QStringLiteral("  </g>\n");
  // SVG places text by its baseline, so it goes 5 px below the band's middle to look centred; for
  // the first band that is 80 + 15 + 5 = 100.
  const double middle = top + kBandHeight / 2 + 5;
  band += Text(16, middle, QStringLiteral("Канал %1").arg(load + 1),
               QStringLiteral("font-weight=\"bold\""));
  band += Text(kRight + 12, middle,
               QString::fromStdString(LengthText(TotalSeconds(intervals), Charset::utf8)));
  return band;
}

QString Grid() {
  QString grid;
  // The first entry of DayItems() is not a day of the week, so the seven names start at index 1.
  const QStringList days = model::DayItems().mid(1, kDaysInWeek);
  for (int day = 0; day < kDaysInWeek; ++day) {
    const double left = kLeft + day * kDayWidth;
    grid += Text(left + kDayWidth / 2, kDaysTop, days[day],
                 QStringLiteral("text-anchor=\"middle\" font-weight=\"bold\""));
    // Midnight is the day's own line.
    for (int hour = kHoursBetweenNumbers; hour < 24; hour += kHoursBetweenNumbers) {
      grid += Text(left + hour * kHourWidth, kHoursTop, QString::number(hour),
                   QStringLiteral("text-anchor=\"middle\" font-size=\"10\" fill=\"#555\""));
    }
  }
  // Lines over the bands: each hour faint, every sixth stronger, days dark.
  for (int hour = 0; hour <= kDaysInWeek * 24; ++hour) {
    const double x = kLeft + hour * kHourWidth;
    // The test for a day has to come first, because multiples of 24 are also multiples of 6.
    const char* stroke = hour % 24 == 0                     ? "#333"
                         : hour % kHoursBetweenNumbers == 0 ? "#999"
                                                            : "#ffffff";
    const double width = hour % 24 == 0 ? 1.2 : hour % kHoursBetweenNumbers == 0 ? 0.8 : 0.4;
    // Day lines start at 42, high enough to separate the day names; the others start at 76, just
    // above the bands and below the hour numbers.
    grid += Line(x, hour % 24 == 0 ? kDaysTop - 14 : kBandsTop - 4, x, kBandsBottom,
                 QStringLiteral("stroke=\"%1\" stroke-width=\"%2\" stroke-opacity=\"0.6\"")
                     .arg(QLatin1StringView(stroke), Number(width)));
  }
  return grid;
}

QString Start(const WeekPlan& plan) {
  const std::int32_t second = eventrules::SecondOfWeek(plan.start);
  const double x = X(second);
  // The weekday counts from 1 and so indexes the full list directly, without the shift made in
  // Grid.
  const QString when = model::DayItems().at(plan.start.weekday) + u' ' +
                       QString::fromStdString(TimeText(second % kDaySeconds));
  return Line(x, kBandsTop - 6, x, kBandsBottom + 6,
              QStringLiteral("class=\"start\" stroke=\"#d62728\" stroke-width=\"1.5\" "
                             "stroke-dasharray=\"4 3\"")) +
         Text(x, kBandsBottom + 20, QStringLiteral("часы таймера: ") + when,
              QStringLiteral("text-anchor=\"middle\" font-size=\"11\" fill=\"#d62728\""));
}

}  // namespace

std::string PlanSvg(const WeekPlan& plan) {
  // Width and height are used several times; arg replaces every occurrence of a place, so the
  // size, the view box and the white background agree.
  QString svg = QStringLiteral(
                    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%1\" height=\"%2\" "
                    "viewBox=\"0 0 %1 %2\" font-family=\"DejaVu Sans, Verdana, sans-serif\" "
                    "font-size=\"13\">\n"
                    "  <title>План недели</title>\n"
                    "  <rect width=\"%1\" height=\"%2\" fill=\"#ffffff\"/>\n")
                    .arg(Number(kWidth), Number(kHeight));
  svg += Text(16, 26,
              QStringLiteral("План недели: когда нагрузки включены, с понедельника по воскресенье"),
              QStringLiteral("font-size=\"16\" font-weight=\"bold\""));
  svg += Text(kRight + 12, kHoursTop, QStringLiteral("вкл в неделю"),
              QStringLiteral("font-size=\"11\" fill=\"#555\""));
  for (int load = 0; load < kLoads; ++load) {
    svg += Band(plan, load);
  }
  svg += Grid();
  // Comes last so that the dashed line is not hidden by a grid line at the same moment.
  svg += Start(plan);
  svg += QStringLiteral("</svg>\n");
  return svg.toStdString();
}

}  // namespace timerctl::plan
