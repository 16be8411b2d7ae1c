/*
 * Checks how the port choice and the read-at-start flag are loaded from and saved to the per-user
 * settings file. The fixture redirects QSettings to a temporary folder, and its helpers read and
 * write the same file directly, so either side can be checked without the other. A file with
 * neither value counts as a first run and gives no error. Once one value is there, a missing or
 * unusable one gives an error that names it, and what was read before it is kept.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include "timer_model.h"

namespace {

using timer::TimerSettings;

// Points the per-user settings at a folder of the test's own.
class SettingsStore : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.isValid());
    // setPath affects QSettings objects created afterwards, so it has to run before any load or
    // save. The path is kept per format, hence one call for each.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder_.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder_.path());
  }

  QString FilePath() const { return folder_.filePath(QStringLiteral("Marven/Vestrel.conf")); }

  void WriteFile(const QByteArray& contents) const {
    // Opening a file for writing does not create its folder, so the folder is made first.
    ASSERT_TRUE(QDir(folder_.path()).mkpath(QStringLiteral("Marven")));
    QFile file(FilePath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(contents);
  }

  QByteArray ReadFile() const {
    QFile file(FilePath());
    // A missing file and an empty one both come back as an empty array.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }

  QTemporaryDir folder_;
};

TEST_F(SettingsStore, FirstRunLeavesTheInitialChoices) {
  TimerSettings settings;
  EXPECT_FALSE(timer::LoadSettings(settings));
  EXPECT_EQ(settings.com, -1);
  EXPECT_FALSE(settings.autoread);
  // Loading must leave no file behind, or the next start would no longer be a first run.
  EXPECT_FALSE(QFile::exists(FilePath()));
}

TEST_F(SettingsStore, SavedChoicesComeBack) {
  // The return value is an optional error, so false means the save went through.
  ASSERT_FALSE(timer::SaveSettings({2, true}));
  TimerSettings settings;
  EXPECT_FALSE(timer::LoadSettings(settings));
  EXPECT_EQ(settings.com, 2);
  EXPECT_TRUE(settings.autoread);
  EXPECT_TRUE(ReadFile().contains("com=2"));
  EXPECT_TRUE(ReadFile().contains("auto=1"));
}

TEST_F(SettingsStore, NoPortIsSavedAsMinusOneAndOffAsZero) {
  ASSERT_FALSE(timer::SaveSettings({-1, false}));
  EXPECT_TRUE(ReadFile().contains("com=-1"));
  EXPECT_TRUE(ReadFile().contains("auto=0"));
}

TEST_F(SettingsStore, AWriteThatCannotBeStoredFailsAtTheFirstValue) {
  // A folder where the file should be: no one can write it, root neither.
  ASSERT_TRUE(QDir(folder_.path()).mkpath(QStringLiteral("Marven/Vestrel.conf")));
  // `com` is written before `auto`, so a store that takes nothing fails on `com` and the message
  // names that value.
  const std::optional<timer::SettingsError> error = timer::SaveSettings({1, true});
  ASSERT_TRUE(error);
  EXPECT_EQ(error->message, QStringLiteral("Failed to set data for 'com'"));
  // And reading a store that cannot be opened is a first run.
  TimerSettings settings;
  EXPECT_FALSE(timer::LoadSettings(settings));
  EXPECT_EQ(settings.com, -1);
}

// File contents and what a load that starts from -1 and false must leave in the settings.
struct FileCase {
  const char* name;
  const char* contents;
  std::int32_t com;
  bool autoread;
  const char* error;  // nullptr when both read
};

void PrintTo(const FileCase& c, std::ostream* os) {
  *os << c.name;
}

class SettingsFile : public SettingsStore, public testing::WithParamInterface<FileCase> {};

TEST_P(SettingsFile, LoadsWhatItCanAndNamesTheValueThatFailed) {
  const FileCase& c = GetParam();
  WriteFile(c.contents);
  TimerSettings settings{-1, false};
  const std::optional<timer::SettingsError> error = timer::LoadSettings(settings);
  if (c.error) {
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message, QString::fromUtf8(c.error));
  } else {
    EXPECT_FALSE(error) << error->message.toStdString();
  }
  // Checked after an error as well: with "com=1" and no `auto`, the load fails but com is already
  // 1, while autoread keeps its starting value.
  EXPECT_EQ(settings.com, c.com);
  EXPECT_EQ(settings.autoread, c.autoread);
}

// The limit is 32 bits. 4294967295 is 2^32 - 1, all bits set, which reads as -1, no port;
// 4294967296 no longer fits and counts as a failed read, not as a wrong type. Text, lists and byte
// arrays are wrong types. A nonzero `auto`, such as 5, means on, and a `com` beyond the list, such
// as 7, is loaded unchanged.
INSTANTIATE_TEST_SUITE_P(
    Contents, SettingsFile,
    testing::Values(
        FileCase{"Com3", "[General]\ncom=2\nauto=0\n", 2, false, nullptr},
        FileCase{"AutoFiveIsOn", "[General]\ncom=0\nauto=5\n", 0, true, nullptr},
        FileCase{"AllBitsIsNoPort", "[General]\ncom=4294967295\nauto=0\n", -1, false, nullptr},
        FileCase{"OutOfListKept", "[General]\ncom=7\nauto=1\n", 7, true, nullptr},
        FileCase{"NoValuesIsFirstRun", "[General]\n", -1, false, nullptr},
        FileCase{"EmptyFileIsFirstRun", "", -1, false, nullptr},
        FileCase{"MalformedFileIsFirstRun", "[General\ncom=2\nauto=1\n", -1, false, nullptr},
        FileCase{"ComMissing", "[General]\nauto=1\n", -1, false, "Failed to get data for 'com'"},
        FileCase{"AutoMissingKeepsCom", "[General]\ncom=1\n", 1, false,
                 "Failed to get data for 'auto'"},
        FileCase{"OtherValueOnly", "[General]\nother=1\n", -1, false,
                 "Failed to get data for 'com'"},
        FileCase{"ComText", "[General]\ncom=abc\nauto=1\n", -1, false,
                 "Invalid data type for 'com'"},
        FileCase{"AutoBoolean", "[General]\ncom=3\nauto=true\n", 3, false,
                 "Invalid data type for 'auto'"},
        FileCase{"ComList", "[General]\ncom=1, 2\nauto=1\n", -1, false,
                 "Invalid data type for 'com'"},
        FileCase{"ComBytes", "[General]\ncom=@ByteArray(1)\nauto=1\n", -1, false,
                 "Invalid data type for 'com'"},
        FileCase{"ComLongerThanAWord", "[General]\ncom=4294967296\nauto=1\n", -1, false,
                 "Failed to get data for 'com'"},
        FileCase{"ComFarTooLong", "[General]\ncom=123456789012345678901234\nauto=1\n", -1, false,
                 "Failed to get data for 'com'"}),
    [](const testing::TestParamInfo<FileCase>& info) { return std::string(info.param.name); });

}  // namespace
