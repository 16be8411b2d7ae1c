#pragma once

// The event table's words: how many events and loads there are, and the
// item lists a load, an action and a day are shown with.

#include <QString>
#include <QStringList>

#include "eventrules/event_rules.h"

namespace model {

// Events are grid rows 1-16; row 0 holds the headers.
inline constexpr int kEventRows = eventrules::kEvents;
using eventrules::kLoads;

// The item lists of the load, action and day editors; a cell of the grid
// shows item k of its column's list.
const QStringList& ChanItems();   // "1" ... "4"
const QStringList& StateItems();  // "выкл", "вкл"
const QStringList& DayItems();    // "выкл", "ПН" ... "ВС", "любой"

// Item `index` of `items`; empty when no item has that index.
QString ItemText(const QStringList& items, int index);

}  // namespace model
