#include <QRegularExpression>
#include <QVariant>
#include <limits>

#include "timer_model.h"

namespace timer {
namespace {

constexpr auto kOrganisation = "Marven";
constexpr auto kApplication = "Vestrel";
constexpr QStringView kComName = u"com";
constexpr QStringView kAutoName = u"auto";

SettingsError GetDataError(QStringView name) {
  return {QStringLiteral("Failed to get data for '%1'").arg(name)};
}

SettingsError DataTypeError(QStringView name) {
  return {QStringLiteral("Invalid data type for '%1'").arg(name)};
}

SettingsError SetDataError(QStringView name) {
  return {QStringLiteral("Failed to set data for '%1'").arg(name)};
}

struct DwordRead {
  std::int32_t value = 0;
  std::optional<SettingsError> error;
};

// A value is kept as a 32-bit word: any number from -2^31 to 2^32 - 1 reads
// as its low 32 bits, as the word it was saved from. A longer number cannot
// be such a word; a text that is no number is the wrong type.
DwordRead ReadDword(const QSettings& store, QStringView name) {
  if (!store.contains(name.toString())) {
    return {0, GetDataError(name)};
  }
  const QVariant data = store.value(name.toString());
  qlonglong number = 0;
  switch (data.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
      number = data.toLongLong();
      break;
    case QMetaType::ULong:
    case QMetaType::ULongLong:
      if (data.toULongLong() > std::numeric_limits<std::uint32_t>::max()) {
        return {0, GetDataError(name)};
      }
      number = data.toLongLong();
      break;
    case QMetaType::QString: {
      static const QRegularExpression kDecimal(QStringLiteral("^\\s*[+-]?[0-9]+\\s*$"));
      const QString text = data.toString();
      if (!kDecimal.match(text).hasMatch()) {
        return {0, DataTypeError(name)};
      }
      bool ok = false;
      number = text.toLongLong(&ok, 10);
      if (!ok) {
        return {0, GetDataError(name)};
      }
      break;
    }
    default:
      return {0, DataTypeError(name)};
  }
  if (number < std::numeric_limits<std::int32_t>::min() ||
      number > std::numeric_limits<std::uint32_t>::max()) {
    return {0, GetDataError(name)};
  }
  return {static_cast<std::int32_t>(static_cast<std::uint32_t>(number)), std::nullopt};
}

std::optional<SettingsError> WriteDword(QSettings& store, QStringView name, std::int32_t value) {
  store.setValue(name.toString(), value);
  store.sync();
  if (store.status() != QSettings::NoError) {
    return SetDataError(name);
  }
  return std::nullopt;
}

}  // namespace

std::optional<SettingsError> LoadSettings(QSettings& store, TimerSettings& settings) {
  const bool empty = store.allKeys().isEmpty();
  if (empty || store.status() != QSettings::NoError) {
    return std::nullopt;
  }
  const DwordRead com = ReadDword(store, kComName);
  if (com.error) {
    return com.error;
  }
  settings.com = com.value;
  const DwordRead autoread = ReadDword(store, kAutoName);
  if (autoread.error) {
    return autoread.error;
  }
  settings.autoread = autoread.value != 0;
  return std::nullopt;
}

std::optional<SettingsError> SaveSettings(QSettings& store, const TimerSettings& settings) {
  if (auto error = WriteDword(store, kComName, settings.com)) {
    return error;
  }
  return WriteDword(store, kAutoName, settings.autoread ? 1 : 0);
}

std::optional<SettingsError> LoadSettings(TimerSettings& settings) {
  QSettings store(kOrganisation, kApplication);
  return LoadSettings(store, settings);
}

std::optional<SettingsError> SaveSettings(const TimerSettings& settings) {
  QSettings store(kOrganisation, kApplication);
  return SaveSettings(store, settings);
}

}  // namespace timer
