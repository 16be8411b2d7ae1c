#pragma once

// The errors the settings stores report, in the words of the registry
// accessor the program's users know them from.

#include <QString>
#include <QStringView>

#include "model/settings_store.h"

namespace model {

inline SettingsError GetDataError(QStringView name) {
  return {QStringLiteral("Failed to get data for '%1'").arg(name)};
}

inline SettingsError DataTypeError(QStringView name) {
  return {QStringLiteral("Invalid data type for '%1'").arg(name)};
}

inline SettingsError SetDataError(QStringView name) {
  return {QStringLiteral("Failed to set data for '%1'").arg(name)};
}

}  // namespace model
