// The settings file as anything may have left it: missing, unreadable,
// unwritable, damaged, or holding values out of range or of the wrong type.
// Loading gives the choices, a first run or one of the store's error
// messages; saving then stores the new choices, which the next load reads
// back, stores nothing without a word where the file has no place, or fails
// with its own message when the folder refused the new file or the file
// took the write but not the text.
// Nothing crashes.

#include <sys/stat.h>

#include <QFileInfo>
#include <limits>

#include "model/settings_store.h"
#include "support/settings_folder.h"

namespace {

using model::SettingsError;
using model::TimerSettings;

class SettingsStore;

enum class Save {
  stores,          // {2, on} is stored and read back
  stores_nothing,  // no error, and the file's place is as it was
  fails,           // `saveError`, and the file is as it was
};

struct Row {
  const char* name;
  void (*arrange)(SettingsStore&);
  const char* loadError;  // nullptr: no error
  std::int32_t com;       // after the load, from -1
  bool autoread;          // after the load, from off
  Save save = Save::stores;
  const char* saveError = nullptr;
};

void PrintTo(const Row& row, std::ostream* os) {
  *os << row.name;
}

class SettingsStore : public SettingsFolder, public testing::WithParamInterface<Row> {
 public:
  void Holding(const QByteArray& contents) { WriteSettingsFile(contents); }
  void FolderInPlaceOfTheFile() { ASSERT_TRUE(QDir().mkpath(SettingsFilePath())); }
  void PipeInPlaceOfTheFile() {
    ASSERT_TRUE(QDir().mkpath(VendorFolder()));
    ASSERT_EQ(::mkfifo(QFile::encodeName(SettingsFilePath()).constData(), 0600), 0);
  }
  void FileInPlaceOfTheFolder() {
    QFile file(VendorFolder());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  }
  void WritesFail() { writesFail_ = true; }
  void FolderReadOnly() { folderReadOnly_ = true; }

  bool writesFail_ = false;
  bool folderReadOnly_ = false;
};

template <std::size_t N>
void HoldingBytes(SettingsStore& test, const char (&contents)[N]) {
  test.Holding(QByteArray(contents, N - 1));
}

constexpr auto kGetCom = "Failed to get data for 'com'";
constexpr auto kGetAuto = "Failed to get data for 'auto'";
constexpr auto kTypeCom = "Invalid data type for 'com'";
constexpr auto kTypeAuto = "Invalid data type for 'auto'";
constexpr auto kSetCom = "Failed to set data for 'com'";

void Nothing(SettingsStore&) {}

const Row kRows[] = {
    // Values as the program writes them.
    {"Com3", [](SettingsStore& t) { t.Holding("[General]\ncom=2\nauto=0\n"); }, nullptr, 2, false},
    {"AutoFiveIsOn", [](SettingsStore& t) { t.Holding("[General]\ncom=0\nauto=5\n"); }, nullptr, 0,
     true},
    {"AllBitsIsNoPort", [](SettingsStore& t) { t.Holding("[General]\ncom=4294967295\nauto=0\n"); },
     nullptr, -1, false},
    {"OutOfListKept", [](SettingsStore& t) { t.Holding("[General]\ncom=7\nauto=1\n"); }, nullptr, 7,
     true},

    // First runs.
    {"NoFileIsAFirstRun", Nothing, nullptr, -1, false},
    {"NoValuesIsFirstRun", [](SettingsStore& t) { t.Holding("[General]\n"); }, nullptr, -1, false},
    {"EmptyFileIsFirstRun", [](SettingsStore& t) { t.Holding(""); }, nullptr, -1, false},

    // Where the file cannot be read or written.
    {"FolderInPlaceOfTheFile", [](SettingsStore& t) { t.FolderInPlaceOfTheFile(); }, nullptr, -1,
     false, Save::stores_nothing},
    {"PipeInPlaceOfTheFile", [](SettingsStore& t) { t.PipeInPlaceOfTheFile(); }, nullptr, -1,
     false},
    {"FileInPlaceOfTheFolder", [](SettingsStore& t) { t.FileInPlaceOfTheFolder(); }, nullptr, -1,
     false, Save::stores_nothing},
    // Of a file past 1 MiB, what stands in the first MiB reads.
    {"OversizedFile",
     [](SettingsStore& t) {
       t.Holding(QByteArray("[General]\ncom=1\nauto=1\n") + QByteArray(2 << 20, ';'));
     },
     nullptr, 1, true},
    {"ValuesPastTheSizeLimit",
     [](SettingsStore& t) {
       t.Holding(QByteArray(2 << 20, ';') + QByteArray("\n[General]\ncom=1\nauto=1\n"));
     },
     nullptr, -1, false},
    {"LineCutByTheSizeLimit",
     [](SettingsStore& t) {
       const QByteArray head("[General]\nauto=1\n");
       t.Holding(head + QByteArray((1 << 20) - head.size() - 5, ';') + "\ncom=12\n");
     },
     kGetCom, -1, false},
    {"WriteFailsOnceTheFileIsOpen",
     [](SettingsStore& t) {
       t.Holding("[General]\ncom=1\nauto=0\n");
       t.WritesFail();
     },
     nullptr, 1, false, Save::fails, kSetCom},
    {"WriteFailsOnAFirstRun", [](SettingsStore& t) { t.WritesFail(); }, nullptr, -1, false,
     Save::fails, kSetCom},
    // The file could be written in place, but the new one cannot be made.
    {"FolderTakesNoNewFile",
     [](SettingsStore& t) {
       t.Holding("[General]\ncom=1\nauto=0\n");
       t.FolderReadOnly();
     },
     nullptr, 1, false, Save::fails, kSetCom},

    // Damaged contents.
    {"ListBombInCom",
     [](SettingsStore& t) { t.Holding("[General]\ncom=" + kVariantBomb + "\nauto=1\n"); }, kTypeCom,
     -1, false},
    {"ListBombInComAsRawBytes",
     [](SettingsStore& t) {
       HoldingBytes(t, "[General]\ncom=@Variant(\0\0\0\t(\x7f\0\0\0\ap)\nauto=1\n");
     },
     kTypeCom, -1, false},
    {"ListBombInAuto",
     [](SettingsStore& t) { t.Holding("[General]\ncom=1\nauto=" + kVariantBomb + "\n"); },
     kTypeAuto, 1, false},
    {"ListBombInAnotherValue",
     [](SettingsStore& t) {
       t.Holding("[General]\ncom=3\nauto=1\n\n[Window]\ngeometry=" + kVariantBomb + "\n");
     },
     nullptr, 3, true},
    {"ByteArrayCom",
     [](SettingsStore& t) { t.Holding("[General]\ncom=@ByteArray(\\x2)\nauto=0\n"); }, kTypeCom, -1,
     false},
    // Lines that are no setting hide none of the values around them.
    {"LineWithoutEquals", [](SettingsStore& t) { t.Holding("[General]\ncom=2\nauto=1\nnoise\n"); },
     nullptr, 2, true},
    {"StrayLineBetween", [](SettingsStore& t) { t.Holding("com=0\nthis is no setting\nauto=1\n"); },
     nullptr, 0, true},
    {"SectionWithoutBracket", [](SettingsStore& t) { t.Holding("[General\ncom=2\nauto=1\n"); },
     nullptr, 2, true},
    {"UnknownKeys",
     [](SettingsStore& t) {
       t.Holding("[General]\ncolour=red\ncom=1\nwidth=@Rect(1 2 3 4)\nauto=0\n");
     },
     nullptr, 1, false},
    {"UnclosedQuote",
     [](SettingsStore& t) { t.Holding("[General]\nnote=\"open\ncom=2\nauto=1\n"); }, nullptr, 2,
     true},
    {"BackslashAtTheEndOfALine",
     [](SettingsStore& t) { t.Holding("[General]\nnote=open\\\ncom=2\nauto=1\n"); }, nullptr, 2,
     true},
    {"TrailingJunk",
     [](SettingsStore& t) {
       HoldingBytes(t, "[General]\ncom=3\nauto=1\n\0\xff\xfe junk = = \"\n\x01[\n\x9b\x00");
     },
     nullptr, 3, true},
    {"CutOffInAName", [](SettingsStore& t) { t.Holding("[General]\ncom=2\nau"); }, kGetAuto, 2,
     false},
    {"CutOffAfterEquals", [](SettingsStore& t) { t.Holding("[General]\ncom="); }, kTypeCom, -1,
     false},
    {"BinaryNoise",
     [](SettingsStore& t) { HoldingBytes(t, "\x00\xff\xfe\x01\n\x7f\x80[\x9b\n\x00\x00"); },
     nullptr, -1, false},
    {"ValuesInAnotherSection", [](SettingsStore& t) { t.Holding("[Vestrel]\ncom=1\nauto=1\n"); },
     nullptr, -1, false},
    {"MarkCommentsQuotesAndCrLf",
     [](SettingsStore& t) {
       t.Holding("\xEF\xBB\xBF; chosen by hand\r\n[general]\r\ncom = \"3\" ; COM4\r\nauto=0\r\n");
     },
     nullptr, 3, false},

    // Values missing, out of range or of the wrong type.
    {"ComMissing", [](SettingsStore& t) { t.Holding("[General]\nauto=1\n"); }, kGetCom, -1, false},
    {"AutoMissingKeepsCom", [](SettingsStore& t) { t.Holding("[General]\ncom=1\n"); }, kGetAuto, 1,
     false},
    {"OtherValueOnly", [](SettingsStore& t) { t.Holding("[General]\nother=1\n"); }, nullptr, -1,
     false},
    {"ComBelowTheList", [](SettingsStore& t) { t.Holding("[General]\ncom=-2\nauto=0\n"); }, nullptr,
     -2, false},
    {"ComLowestWord", [](SettingsStore& t) { t.Holding("[General]\ncom=-2147483648\nauto=0\n"); },
     nullptr, std::numeric_limits<std::int32_t>::min(), false},
    {"ComBelowAWord", [](SettingsStore& t) { t.Holding("[General]\ncom=-2147483649\nauto=0\n"); },
     kGetCom, -1, false},
    {"ComLongerThanAWord",
     [](SettingsStore& t) { t.Holding("[General]\ncom=4294967296\nauto=1\n"); }, kGetCom, -1,
     false},
    {"ComFarTooLong",
     [](SettingsStore& t) { t.Holding("[General]\ncom=123456789012345678901234\nauto=1\n"); },
     kGetCom, -1, false},
    {"ComFraction", [](SettingsStore& t) { t.Holding("[General]\ncom=2.0\nauto=0\n"); }, kTypeCom,
     -1, false},
    {"ComHex", [](SettingsStore& t) { t.Holding("[General]\ncom=0x2\nauto=0\n"); }, kTypeCom, -1,
     false},
    {"ComText", [](SettingsStore& t) { t.Holding("[General]\ncom=abc\nauto=1\n"); }, kTypeCom, -1,
     false},
    {"ComPortName", [](SettingsStore& t) { t.Holding("[General]\ncom=COM3\nauto=0\n"); }, kTypeCom,
     -1, false},
    {"ComList", [](SettingsStore& t) { t.Holding("[General]\ncom=1, 2\nauto=1\n"); }, kTypeCom, -1,
     false},
    {"AutoNegative", [](SettingsStore& t) { t.Holding("[General]\ncom=0\nauto=-1\n"); }, nullptr, 0,
     true},
    {"AutoAboveAWord", [](SettingsStore& t) { t.Holding("[General]\ncom=0\nauto=4294967296\n"); },
     kGetAuto, 0, false},
    {"AutoBoolean", [](SettingsStore& t) { t.Holding("[General]\ncom=3\nauto=true\n"); }, kTypeAuto,
     3, false},
    {"AutoWord", [](SettingsStore& t) { t.Holding("[General]\ncom=0\nauto=on\n"); }, kTypeAuto, 0,
     false},
    {"AutoList", [](SettingsStore& t) { t.Holding("[General]\ncom=0\nauto=0, 1\n"); }, kTypeAuto, 0,
     false},
};

TEST_P(SettingsStore, LoadsWhatItCanAndSavesOrSaysWhy) {
  const Row& row = GetParam();
  row.arrange(*this);
  const bool existed = QFileInfo::exists(SettingsFilePath());
  const QByteArray before = ReadSettingsFile();

  TimerSettings loaded;
  const std::optional<SettingsError> loadError = model::LoadSettings(loaded);
  if (row.loadError) {
    ASSERT_TRUE(loadError);
    EXPECT_EQ(loadError->message.toStdString(), row.loadError);
  } else {
    EXPECT_FALSE(loadError) << loadError->message.toStdString();
  }
  EXPECT_EQ(loaded.com, row.com);
  EXPECT_EQ(loaded.autoread, row.autoread);
  EXPECT_EQ(QFileInfo::exists(SettingsFilePath()), existed) << "loading made or took the file";

  std::optional<SettingsError> saveError;
  {
    std::optional<FilesCannotGrow> full;
    if (writesFail_) {
      full.emplace();
    }
    std::optional<FolderTakesNoNewFiles> readOnly;
    if (folderReadOnly_) {
      readOnly.emplace(VendorFolder());
    }
    saveError = model::SaveSettings({2, true});
  }
  if (row.save != Save::stores) {
    if (row.save == Save::fails) {
      ASSERT_TRUE(saveError);
      EXPECT_EQ(saveError->message.toStdString(), row.saveError);
    } else {
      EXPECT_FALSE(saveError) << saveError->message.toStdString();
    }
    EXPECT_EQ(QFileInfo::exists(SettingsFilePath()), existed);
    EXPECT_EQ(ReadSettingsFile(), before);
    return;
  }
  ASSERT_FALSE(saveError) << saveError->message.toStdString();
  TimerSettings reloaded;
  EXPECT_FALSE(model::LoadSettings(reloaded));
  EXPECT_EQ(reloaded.com, 2);
  EXPECT_TRUE(reloaded.autoread);
  // A clean file of the two values, whatever the file held before; still
  // the INI text that Qt writes and reads for them.
  EXPECT_EQ(ReadSettingsFile(), QByteArray("[General]\ncom=2\nauto=1\n"));
  EXPECT_EQ(StoredValue("com"), 2);
  EXPECT_EQ(StoredValue("auto"), 1);
}

INSTANTIATE_TEST_SUITE_P(Files, SettingsStore, testing::ValuesIn(kRows),
                         [](const testing::TestParamInfo<Row>& info) {
                           return std::string(info.param.name);
                         });

using SettingsSave = SettingsFolder;

TEST_F(SettingsSave, NoPortIsSavedAsMinusOneAndOffAsZero) {
  ASSERT_FALSE(model::SaveSettings({-1, false}));
  EXPECT_TRUE(ReadSettingsFile().contains("com=-1\n"));
  EXPECT_TRUE(ReadSettingsFile().contains("auto=0\n"));
}

// What Qt's own writer stores reads back the same.
TEST_F(SettingsSave, ReadsWhatQtWrites) {
  StoreSettings(3, 1);
  TimerSettings settings;
  EXPECT_FALSE(model::LoadSettings(settings));
  EXPECT_EQ(settings.com, 3);
  EXPECT_TRUE(settings.autoread);
}

}  // namespace
