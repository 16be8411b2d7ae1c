// The program's settings store in the registry of a Wine prefix: values put
// there with `reg add` as a user or another program might leave them, read
// by the store; and what the store saves, read back with `reg query`. The
// store runs in settings_probe.exe, with timer.exe's installed folder on
// Wine's search path for its DLLs.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "wine_fixture.h"

namespace windows_tests {
namespace {

const fs::path kProbe = fs::path(LANVIK_WINE_PROGRAM_FOLDER) / "settings_probe.exe";
const std::string kKey = "HKCU\\Software\\Marven\\Vestrel";

// A Windows path to the same folder, through Wine's Z: drive.
std::string WindowsPath(const fs::path& path) {
  std::string text = "Z:" + path.string();
  std::replace(text.begin(), text.end(), '/', '\\');
  return text;
}

class WineSettings : public Wine {
 protected:
  // The output without the carriage returns of a Windows program's text
  // mode.
  Outcome Session(const std::vector<std::string>& command, const std::string& name) {
    Outcome outcome =
        run_wine(command, {{"WINEPATH", WindowsPath(LANVIK_WINE_INSTALLED_FOLDER)}}, name);
    std::erase(outcome.out, '\r');
    return outcome;
  }

  void ClearKey() { Session({"reg", "delete", kKey, "/f"}, "clear"); }

  void AddValue(const std::string& name, const std::string& type, const std::string& data) {
    std::vector<std::string> command{"reg", "add", kKey, "/v", name, "/t", type, "/f"};
    if (!data.empty()) {
      command.insert(command.end(), {"/d", data});
    }
    const Outcome added = Session(command, "add-" + name);
    ASSERT_EQ(added.status, 0) << added.out << added.err;
  }

  // `reg query`'s line for the value: "    com    REG_DWORD    0x2".
  std::string QueryValue(const std::string& name) {
    const Outcome query = Session({"reg", "query", kKey, "/v", name}, "query-" + name);
    std::istringstream lines(query.out);
    for (std::string line; std::getline(lines, line);) {
      std::istringstream words(line);
      std::string first, type, data;
      if (words >> first >> type >> data && first == name) {
        return type + " " + data;
      }
    }
    return "missing";
  }
};

struct StoredValue {
  std::string name, type, data;
};

struct LoadCase {
  const char* name;
  std::vector<StoredValue> values;
  std::string printed;  // what settings_probe load prints
};

void PrintTo(const LoadCase& row, std::ostream* out) {
  *out << row.name;
}

class WineSettingsLoad : public WineSettings, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(WineSettingsLoad, ReadsOnlyFourByteDwords) {
  ClearKey();
  for (const StoredValue& value : GetParam().values) {
    AddValue(value.name, value.type, value.data);
  }
  const Outcome loaded = Session({kProbe.string(), "load"}, "load");
  EXPECT_EQ(loaded.out, GetParam().printed) << loaded.err;
  expect_guarded("load");
}

const StoredValue kAuto{"auto", "REG_DWORD", "0"};

// Wine's reg takes REG_BINARY data as hex digits and REG_SZ as text, stored
// in UTF-16 with its terminating zero: "1" is 4 bytes, "12" 6.
INSTANTIATE_TEST_SUITE_P(
    Cases, WineSettingsLoad,
    ::testing::Values(
        LoadCase{"NoKeyIsAFirstRun", {}, "com=-1 auto=0\n"},
        LoadCase{"DwordsRestored",
                 {{"com", "REG_DWORD", "2"}, {"auto", "REG_DWORD", "5"}},
                 "com=2 auto=1\n"},
        LoadCase{"AllOnesIsNoPort", {{"com", "REG_DWORD", "0xffffffff"}, kAuto}, "com=-1 auto=0\n"},
        LoadCase{"ComMissing", {kAuto}, "com=-1 auto=0\nerror: Failed to get data for 'com'\n"},
        LoadCase{"AutoMissingKeepsCom",
                 {{"com", "REG_DWORD", "3"}},
                 "com=3 auto=0\nerror: Failed to get data for 'auto'\n"},
        LoadCase{"QwordIsTooLong",
                 {{"com", "REG_QWORD", "1"}, kAuto},
                 "com=-1 auto=0\nerror: Failed to get data for 'com'\n"},
        LoadCase{"FiveBytesAreTooLong",
                 {{"com", "REG_BINARY", "0100000000"}, kAuto},
                 "com=-1 auto=0\nerror: Failed to get data for 'com'\n"},
        LoadCase{"SixByteTextIsTooLong",
                 {{"com", "REG_SZ", "12"}, kAuto},
                 "com=-1 auto=0\nerror: Failed to get data for 'com'\n"},
        LoadCase{"FourBytesOfBinaryAreTheWrongType",
                 {{"com", "REG_BINARY", "02000000"}, kAuto},
                 "com=-1 auto=0\nerror: Invalid data type for 'com'\n"},
        LoadCase{"FourByteTextIsTheWrongType",
                 {{"com", "REG_SZ", "1"}, kAuto},
                 "com=-1 auto=0\nerror: Invalid data type for 'com'\n"},
        LoadCase{"EmptyBinaryIsTheWrongType",
                 {{"com", "REG_DWORD", "1"}, {"auto", "REG_BINARY", ""}},
                 "com=1 auto=0\nerror: Invalid data type for 'auto'\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WineSettings, SavesBothAsDwordsCreatingTheKey) {
  ClearKey();
  const Outcome saved = Session({kProbe.string(), "save", "-1", "0"}, "save-first");
  ASSERT_EQ(saved.out, "saved\n") << saved.err;
  EXPECT_EQ(QueryValue("com"), "REG_DWORD 0xffffffff");
  EXPECT_EQ(QueryValue("auto"), "REG_DWORD 0x0");

  // A value of another type is replaced by the word.
  AddValue("com", "REG_SZ", "text");
  const Outcome again = Session({kProbe.string(), "save", "2", "1"}, "save-again");
  ASSERT_EQ(again.out, "saved\n") << again.err;
  EXPECT_EQ(QueryValue("com"), "REG_DWORD 0x2");
  EXPECT_EQ(QueryValue("auto"), "REG_DWORD 0x1");
  expect_guarded("save");
}

}  // namespace
}  // namespace windows_tests
