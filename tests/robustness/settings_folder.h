#pragma once

// The per-user settings pointed at a folder of the test's own, with ways to
// put anything where the settings file belongs.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

// Qt's own text for a value a damaged file may hold: a list that claims
// 0x7F000000 items, which Qt's INI reader makes room for before it finds
// the data missing.
inline const QByteArray kVariantBomb = R"ini(@Variant(\0\0\0\t(\x7f\0\0\0\ap))ini";

class SettingsFolder : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.isValid());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder_.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder_.path());
  }

  QString VendorFolder() const { return folder_.filePath(QStringLiteral("Marven")); }
  QString FilePath() const { return folder_.filePath(QStringLiteral("Marven/Vestrel.conf")); }

  void WriteFile(const QByteArray& contents) const {
    ASSERT_TRUE(QDir().mkpath(VendorFolder()));
    QFile file(FilePath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(contents), contents.size());
  }

  QByteArray ReadFile() const {
    QFile file(FilePath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }

  QTemporaryDir folder_;
};
