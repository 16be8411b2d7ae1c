#include "event_table_model.h"

namespace timer {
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

}  // namespace timer
