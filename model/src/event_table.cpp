/*
 * Fixed item lists for an event's load, action and day, with a lookup of one text by its index.
 */
#include <QStringLiteral>

#include "model/event_table.h"

namespace model {

const QStringList& ChanItems() {
  static const QStringList items{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"),
                                 QStringLiteral("4")};
  return items;
}

const QStringList& StateItems() {
  static const QStringList items{QStringLiteral("выкл"), QStringLiteral("вкл")};
  return items;
}

// An item's index is its day code: 0 off, 1-7 Monday to Sunday, 8 any day.
const QStringList& DayItems() {
  static const QStringList items{
      QStringLiteral("выкл"), QStringLiteral("ПН"), QStringLiteral("ВТ"),
      QStringLiteral("СР"),   QStringLiteral("ЧТ"), QStringLiteral("ПТ"),
      QStringLiteral("СБ"),   QStringLiteral("ВС"), QStringLiteral("любой")};
  return items;
}

// An index outside the list gives an empty text, as day code 9 does with the nine day items.
QString ItemText(const QStringList& items, int index) {
  return index >= 0 && index < items.size() ? items.at(index) : QString();
}

}  // namespace model
