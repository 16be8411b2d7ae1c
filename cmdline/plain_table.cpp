/*
 * Lays out what was received from the timer as plain aligned text. PlainTable passes the image
 * through ApplyReadRules once, and the clock line, the loads line and the event rows are all taken
 * from that one result. The rows are gathered before anything is printed, because column widths
 * depend on the longest cell in the whole table.
 */
#include "plain_table.h"

#include <QStringList>
#include <algorithm>

#include "received_image.h"

namespace timerctl {
namespace {

// The window's words: its loads page and the headers of its event grid.
const QStringList& Headers() {
  static const QStringList headers{QStringLiteral("№"), QStringLiteral("Канал"),
                                   QStringLiteral("Действие"), QStringLiteral("День"),
                                   QStringLiteral("Время")};
  return headers;
}

QString LoadsLine(const ReceivedImage& image) {
  QStringList loads;
  for (std::size_t k = 0; k < image.view.loads.size(); ++k) {
    loads << QStringLiteral("%1 %2").arg(
        timer::ItemText(timer::ChanItems(), static_cast<int>(k)),
        timer::ItemText(timer::StateItems(), image.view.loads[k] ? 1 : 0));
  }
  return QStringLiteral("Нагрузки: ") + loads.join(QStringLiteral(", "));
}

QStringList EventCells(const ReceivedImage& image, int i) {
  const timer::EventRowTexts& row = image.view.rows[static_cast<std::size_t>(i)];
  // The window leaves the day cell of codes 9-15 empty; a line of text
  // shows the code, so the event is not taken for a blank.
  const QString day =
      row.day.isEmpty() ? QStringLiteral("(%1)").arg(int{image.model.day[i]}) : row.day;
  // Rows are counted from 0 in the image and from 1 in the table. The cells must match Headers()
  // in number and order, since the widths are sized by the headers.
  return {QString::number(i + 1), row.chan, row.state, day,
          QString::fromStdString(EventTimeText(image.shown, i))};
}

}  // namespace

std::string PlainTable(const TDeviceImage& received) {
  const ReceivedImage image = ApplyReadRules(received);
  std::vector<QStringList> lines{Headers()};
  for (int i = 0; i < timer::kEventRows; ++i) {
    lines.push_back(EventCells(image, i));
  }
  std::vector<qsizetype> widths(Headers().size(), 0);
  for (const QStringList& cells : lines) {
    for (qsizetype c = 0; c < cells.size(); ++c) {
      // The header row is measured too, so a column is never narrower than its title.
      widths[c] = std::max(widths[c], cells[c].size());
    }
  }

  QString text =
      timer::DeviceClockText(image.received) + u'\n' + LoadsLine(image) + QStringLiteral("\n\n");
  for (const QStringList& cells : lines) {
    QString line = cells[0].rightJustified(widths[0]);
    for (qsizetype c = 1; c < cells.size(); ++c) {
      line += QStringLiteral("  ") + cells[c].leftJustified(widths[c]);
    }
    // Padding the last column leaves blanks at the line's end; they are cut here, along with the
    // separators of empty last cells.
    while (line.endsWith(u' ')) {
      line.chop(1);
    }
    text += line + u'\n';
  }
  return text.toStdString();
}

}  // namespace timerctl
