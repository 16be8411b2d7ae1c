#include "readwrite/plain_table.h"

#include <QStringList>
#include <algorithm>
#include <span>

#include "eventrules/event_rules.h"
#include "model/event_table.h"
#include "shared/time_text.h"

namespace timerctl::readwrite {
namespace {

using shared::TimeText;

// "День: 2 Время: 12:00:00": the window's words, the time as HH:MM:SS.
QString ClockText(const TDeviceImage& image) {
  return QStringLiteral("День: %1 Время: %2")
      .arg(int{image.weekday})
      .arg(QString::fromStdString(TimeText(image.hours, image.minutes, image.seconds)));
}

// The window's words: its loads page and the headers of its event grid.
const QStringList& Headers() {
  static const QStringList headers{QStringLiteral("№"), QStringLiteral("Канал"),
                                   QStringLiteral("Действие"), QStringLiteral("День"),
                                   QStringLiteral("Время")};
  return headers;
}

QString LoadsLine(const TDeviceImage& received) {
  QStringList loads;
  for (std::size_t k = 0; k < model::kLoads; ++k) {
    loads << QStringLiteral("%1 %2").arg(
        model::ItemText(model::ChanItems(), static_cast<int>(k)),
        model::ItemText(model::StateItems(), received.loads[k] != 0 ? 1 : 0));
  }
  return QStringLiteral("Нагрузки: ") + loads.join(QStringLiteral(", "));
}

QString ByteText(std::uint8_t byte) {
  return byte == eventrules::kErasedByte ? QStringLiteral("--")
                                         : QStringLiteral("%1").arg(int{byte}, 2, 10, QChar(u'0'));
}

// The record's bytes as they are, not as the window's read rules show them:
// an erased byte (0xFF) as "--", a record erased all through as dashes.
QStringList EventCells(const TDeviceImage& received, int i) {
  const std::span<const std::uint8_t, eventrules::kRecordSize> record(received.events[i],
                                                                      eventrules::kRecordSize);
  const QString number = QString::number(i + 1);
  if (eventrules::IsErased(record)) {
    return {number, QStringLiteral("--"), QStringLiteral("--"), QStringLiteral("--"),
            QStringLiteral("--:--:--")};
  }
  const eventrules::Event event = eventrules::DecodeEvent(record);
  // The window leaves the day cell of codes 9-15 empty; a line of text
  // shows the code, so the event is not taken for a blank.
  const QString day = event.day <= eventrules::kEveryDay
                          ? model::ItemText(model::DayItems(), event.day)
                          : QStringLiteral("(%1)").arg(event.day);
  return {number, model::ItemText(model::ChanItems(), event.load),
          model::ItemText(model::StateItems(), event.on ? 1 : 0), day,
          ByteText(record[LANVIK_EV_HOURS]) + u':' + ByteText(record[LANVIK_EV_MINUTES]) + u':' +
              ByteText(record[LANVIK_EV_SECONDS])};
}

}  // namespace

std::string PlainTable(const TDeviceImage& received) {
  std::vector<QStringList> lines{Headers()};
  for (int i = 0; i < model::kEventRows; ++i) {
    lines.push_back(EventCells(received, i));
  }
  std::vector<qsizetype> widths(Headers().size(), 0);
  for (const QStringList& cells : lines) {
    for (qsizetype c = 0; c < cells.size(); ++c) {
      widths[c] = std::max(widths[c], cells[c].size());
    }
  }

  QString text = ClockText(received) + u'\n' + LoadsLine(received) + QStringLiteral("\n\n");
  for (const QStringList& cells : lines) {
    QString line = cells[0].rightJustified(widths[0]);
    for (qsizetype c = 1; c < cells.size(); ++c) {
      line += QStringLiteral("  ") + cells[c].leftJustified(widths[c]);
    }
    while (line.endsWith(u' ')) {
      line.chop(1);
    }
    text += line + u'\n';
  }
  return text.toStdString();
}

}  // namespace timerctl::readwrite
