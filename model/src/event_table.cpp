#include <QStringLiteral>

#include "model/event_table.h"

namespace model {
namespace {

// One template for the const and the mutable model.
template <typename Model>
auto& Column(Model& model, int col) {
  switch (col) {
    case 0:
      return model.chan;
    case 1:
      return model.state;
    default:
      return model.day;
  }
}

}  // namespace

std::uint8_t& EventTableModel::at(int col, int row) {
  return Column(*this, col).at(static_cast<std::size_t>(row - 1));
}

std::uint8_t EventTableModel::at(int col, int row) const {
  return Column(*this, col).at(static_cast<std::size_t>(row - 1));
}

const QStringList& ChanItems() {
  static const QStringList items{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"),
                                 QStringLiteral("4")};
  return items;
}

const QStringList& StateItems() {
  static const QStringList items{QStringLiteral("выкл"), QStringLiteral("вкл")};
  return items;
}

const QStringList& DayItems() {
  static const QStringList items{
      QStringLiteral("выкл"), QStringLiteral("ПН"), QStringLiteral("ВТ"),
      QStringLiteral("СР"),   QStringLiteral("ЧТ"), QStringLiteral("ПТ"),
      QStringLiteral("СБ"),   QStringLiteral("ВС"), QStringLiteral("любой")};
  return items;
}

QString ItemText(const QStringList& items, int index) {
  return index >= 0 && index < items.size() ? items.at(index) : QString();
}

}  // namespace model
