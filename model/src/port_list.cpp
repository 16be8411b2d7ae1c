/*
 * Makes the port names offered for choice, COM1 up to COM with the number kListedPorts, in rising
 * order.
 */
#include "model/port_list.h"

namespace model {

std::string PortName(int number) {
  return "COM" + std::to_string(number);
}

QStringList PortItems() {
  QStringList items;
  for (int number = 1; number <= kListedPorts; ++number) {
    items << QString::fromStdString(PortName(number));
  }
  return items;
}

}  // namespace model
