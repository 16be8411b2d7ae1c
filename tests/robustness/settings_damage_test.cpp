// The settings file as anything may have left it: missing, unreadable,
// unwritable, damaged, or holding values out of range or of the wrong type.
// Loading gives the choices, a first run or one of the store's error
// messages; saving then either stores the new choices, which the next load
// reads back, or fails with its own message. Nothing crashes.

#include <sys/stat.h>

#include <QFileInfo>

#include "settings_folder.h"
#include "timer_model.h"

namespace {

// Declared ahead because each type needs the other: a row's arrange takes the fixture by
// reference, and the fixture's base class is parameterized by the row.
class SettingsDamage;

// Rows are filled by position, so a new field belongs at the end with a default value, as
// keptBySave has; anywhere else it would shift the values in kRows.
struct DamageRow {
  const char* name;
  // A plain function pointer, so the lambdas in kRows must capture nothing and reach the test's
  // folder through the fixture they are given.
  void (*arrange)(SettingsDamage&);
  const char* loadError;             // nullptr: no error
  // Checked even when loadError is set: ListBombInAuto expects the error for 'auto' and still com
  // 1, read before it.
  std::int32_t com;                  // after the load, from -1
  bool autoread;                     // after the load, from off
  const char* saveError;             // nullptr: the save stores {2, on}
  const char* keptBySave = nullptr;  // text the file still holds after the save
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in DamageRow's namespace;
// without it a failure would print the row as raw bytes.
void PrintTo(const DamageRow& row, std::ostream* os) {
  *os << row.name;
}

// The folder helpers of SettingsFolder are protected and the lambdas in kRows are not members, so
// these public methods pass the calls on.
class SettingsDamage : public SettingsFolder, public testing::WithParamInterface<DamageRow> {
 public:
  void Holding(const QByteArray& contents) { WriteFile(contents); }
  void FolderInPlaceOfTheFile() { ASSERT_TRUE(QDir().mkpath(FilePath())); }
  void PipeInPlaceOfTheFile() {
    ASSERT_TRUE(QDir().mkpath(VendorFolder()));
    // Opening a pipe for reading normally blocks until a writer comes, so a load that simply
    // opened this path would hang the test.
    ASSERT_EQ(::mkfifo(QFile::encodeName(FilePath()).constData(), 0600), 0);
  }
  // SetUp leaves the vendor folder uncreated, so its name is still free for a file; no settings
  // file can then be created beneath it.
  void FileInPlaceOfTheFolder() {
    QFile file(VendorFolder());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  }
};

template <std::size_t N>
void HoldingBytes(SettingsDamage& test, const char (&contents)[N]) {
  // N counts the literal's closing zero, so N - 1 drops only that one and keeps the zero bytes
  // inside; a conversion from a plain pointer would stop at the first of them.
  test.Holding(QByteArray(contents, N - 1));
}

// Expected when the value is absent or is a whole number too big for 32 bits, such as -2147483649;
// text that is no whole number, such as 2.0 or 0x2, gives the type message instead.
constexpr auto kGetCom = "Failed to get data for 'com'";
constexpr auto kGetAuto = "Failed to get data for 'auto'";
constexpr auto kTypeCom = "Invalid data type for 'com'";
constexpr auto kTypeAuto = "Invalid data type for 'auto'";
constexpr auto kSetCom = "Failed to set data for 'com'";

// A row with nullptr, -1 and false expects the same as a first run: a line without "=" discards
// even the valid com=2 above it.
const DamageRow kRows[] = {
    // Where the file cannot be read or written.
    {"NoFileIsAFirstRun", [](SettingsDamage&) {}, nullptr, -1, false, nullptr},
    {"FolderInPlaceOfTheFile", [](SettingsDamage& t) { t.FolderInPlaceOfTheFile(); }, nullptr, -1,
     false, kSetCom},
    {"PipeInPlaceOfTheFile", [](SettingsDamage& t) { t.PipeInPlaceOfTheFile(); }, nullptr, -1,
     false, nullptr},
    {"FileInPlaceOfTheFolder", [](SettingsDamage& t) { t.FileInPlaceOfTheFolder(); }, nullptr, -1,
     false, kSetCom},
    {"OversizedFile",
     [](SettingsDamage& t) {
       // The 2,097,152 semicolons form one comment line, so the values before it are well formed
       // and only the size can make the load pass them over.
       t.Holding(QByteArray("[General]\ncom=1\nauto=1\n") + QByteArray(2 << 20, ';'));
     },
     nullptr, -1, false, nullptr},

    // Damaged contents.
    {"ListBombInCom",
     [](SettingsDamage& t) { t.Holding("[General]\ncom=" + kVariantBomb + "\nauto=1\n"); },
     kTypeCom, -1, false, nullptr},
    {"ListBombInComAsRawBytes",
     [](SettingsDamage& t) {
       // The compiler resolves these escapes, so the file gets real zero, tab and bell bytes,
       // where kVariantBomb is a raw string that leaves the backslashes for the INI reader.
       HoldingBytes(t, "[General]\ncom=@Variant(\0\0\0\t(\x7f\0\0\0\ap)\nauto=1\n");
     },
     kTypeCom, -1, false, nullptr},
    {"ListBombInAuto",
     [](SettingsDamage& t) { t.Holding("[General]\ncom=1\nauto=" + kVariantBomb + "\n"); },
     kTypeAuto, 1, false, nullptr},
    {"ListBombInAnotherValue",
     [](SettingsDamage& t) {
       t.Holding("[General]\ncom=3\nauto=1\n\n[Window]\ngeometry=" + kVariantBomb + "\n");
     },
     nullptr, 3, true, nullptr, "geometry=@Variant("},
    {"ByteArrayCom",
     [](SettingsDamage& t) { t.Holding("[General]\ncom=@ByteArray(\\x2)\nauto=0\n"); }, kTypeCom,
     -1, false, nullptr},
    {"LineWithoutEquals", [](SettingsDamage& t) { t.Holding("[General]\ncom=2\nauto=1\nnoise\n"); },
     nullptr, -1, false, nullptr},
    {"SectionWithoutBracket", [](SettingsDamage& t) { t.Holding("[General\ncom=2\nauto=1\n"); },
     nullptr, -1, false, nullptr},
    {"CutOffInAName", [](SettingsDamage& t) { t.Holding("[General]\ncom=2\nau"); }, nullptr, -1,
     false, nullptr},
    {"CutOffAfterEquals", [](SettingsDamage& t) { t.Holding("[General]\ncom="); }, kTypeCom, -1,
     false, nullptr},
    {"BinaryNoise",
     [](SettingsDamage& t) { HoldingBytes(t, "\x00\xff\xfe\x01\n\x7f\x80[\x9b\n\x00\x00"); },
     nullptr, -1, false, nullptr},
    {"ValuesInAnotherSection", [](SettingsDamage& t) { t.Holding("[Vestrel]\ncom=1\nauto=1\n"); },
     kGetCom, -1, false, nullptr},
    {"MarkCommentsQuotesAndCrLf",
     [](SettingsDamage& t) {
       t.Holding("\xEF\xBB\xBF; chosen by hand\r\n[general]\r\ncom = \"3\" ; COM4\r\nauto=0\r\n");
     },
     nullptr, 3, false, nullptr},

    // Values out of range or of the wrong type.
    {"ComBelowTheList", [](SettingsDamage& t) { t.Holding("[General]\ncom=-2\nauto=0\n"); },
     nullptr, -2, false, nullptr},
    {"ComLowestWord", [](SettingsDamage& t) { t.Holding("[General]\ncom=-2147483648\nauto=0\n"); },
     nullptr, std::numeric_limits<std::int32_t>::min(), false, nullptr},
    {"ComBelowAWord", [](SettingsDamage& t) { t.Holding("[General]\ncom=-2147483649\nauto=0\n"); },
     kGetCom, -1, false, nullptr},
    {"ComFraction", [](SettingsDamage& t) { t.Holding("[General]\ncom=2.0\nauto=0\n"); }, kTypeCom,
     -1, false, nullptr},
    {"ComHex", [](SettingsDamage& t) { t.Holding("[General]\ncom=0x2\nauto=0\n"); }, kTypeCom, -1,
     false, nullptr},
    {"ComPortName", [](SettingsDamage& t) { t.Holding("[General]\ncom=COM3\nauto=0\n"); }, kTypeCom,
     -1, false, nullptr},
    {"AutoNegative", [](SettingsDamage& t) { t.Holding("[General]\ncom=0\nauto=-1\n"); }, nullptr,
     0, true, nullptr},
    {"AutoAboveAWord", [](SettingsDamage& t) { t.Holding("[General]\ncom=0\nauto=4294967296\n"); },
     kGetAuto, 0, false, nullptr},
    {"AutoWord", [](SettingsDamage& t) { t.Holding("[General]\ncom=0\nauto=on\n"); }, kTypeAuto, 0,
     false, nullptr},
    {"AutoList", [](SettingsDamage& t) { t.Holding("[General]\ncom=0\nauto=0, 1\n"); }, kTypeAuto,
     0, false, nullptr},
};

TEST_P(SettingsDamage, LoadsWhatItCanAndSavesOrSaysWhy) {
  const DamageRow& row = GetParam();
  row.arrange(*this);

  timer::TimerSettings loaded;
  const std::optional<timer::SettingsError> loadError = timer::LoadSettings(loaded);
  if (row.loadError) {
    ASSERT_TRUE(loadError);
    EXPECT_EQ(loadError->message.toStdString(), row.loadError);
  } else {
    // The message is evaluated only when the expectation fails, which is when loadError holds a
    // value.
    EXPECT_FALSE(loadError) << loadError->message.toStdString();
  }
  EXPECT_EQ(loaded.com, row.com);
  EXPECT_EQ(loaded.autoread, row.autoread);

  // No row expects a load to give com 2, so reading 2 back shows that the save took effect.
  const std::optional<timer::SettingsError> saveError = timer::SaveSettings({2, true});
  if (row.saveError) {
    ASSERT_TRUE(saveError);
    EXPECT_EQ(saveError->message.toStdString(), row.saveError);
    return;
  }
  ASSERT_FALSE(saveError) << saveError->message.toStdString();
  // A fresh object, so that values left in `loaded` cannot pass for ones read from the file.
  timer::TimerSettings reloaded;
  EXPECT_FALSE(timer::LoadSettings(reloaded));
  EXPECT_EQ(reloaded.com, 2);
  EXPECT_TRUE(reloaded.autoread);
  // Still the INI text that Qt writes and reads for these values.
  const QSettings asQtReadsIt(FilePath(), QSettings::IniFormat);
  EXPECT_EQ(asQtReadsIt.value(QStringLiteral("com")).toInt(), 2);
  // Read as a number because the text "true" would convert to 0 here.
  EXPECT_EQ(asQtReadsIt.value(QStringLiteral("auto")).toInt(), 1);
  if (row.keptBySave) {
    // Searches the raw bytes, since asking Qt for this value would make its reader unpack the
    // list.
    EXPECT_TRUE(ReadFile().contains(row.keptBySave)) << ReadFile().toStdString();
  }
}

INSTANTIATE_TEST_SUITE_P(Files, SettingsDamage, testing::ValuesIn(kRows),
                         [](const testing::TestParamInfo<DamageRow>& info) {
                           // GoogleTest needs these names unique and made of letters, digits or
                           // underscores, so a new row's name must be too.
                           return std::string(info.param.name);
                         });

}  // namespace
