// The settings file the fuzzer found: "com" holds a value that Qt's INI
// reader unpacks into a list and, before it finds the data missing, asks
// for room for the 0x7F000000 items the list claims, some 21 GB. The
// settings store must answer from the file's text instead.

#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <new>

#include "largest_allocation.h"
#include "model/settings_store.h"
#include "support/settings_folder.h"

namespace {

constexpr std::size_t kGigabytes = std::size_t{2} << 30;
// Reading a settings file of at most 1 MiB takes nothing near this.
constexpr std::size_t kSmall = std::size_t{16} << 20;

constexpr int kAskedForGigabytes = 0;
constexpr int kDidNot = 7;

// The child that lets Qt's reader try gets too little address space for
// the block, so that the request fails at once instead of mapping it.
void CapAddressSpace() {
  std::ifstream statm("/proc/self/statm");
  unsigned long long pages = 0;
  statm >> pages;
  const rlim_t cap =
      pages * static_cast<unsigned long long>(sysconf(_SC_PAGESIZE)) + (512ULL << 20);
  const rlimit limit{cap, cap};
  if (pages == 0 || setrlimit(RLIMIT_AS, &limit) != 0) {
    std::_Exit(kDidNot);
  }
}

class SettingsBomb : public SettingsFolder {
 protected:
  void SetUp() override {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    SettingsFolder::SetUp();
    WriteSettingsFile("[General]\ncom=" + kVariantBomb + "\nauto=1\n");
  }
};

TEST_F(SettingsBomb, QtsOwnReaderAsksForGigabytes) {
  if (!largest_allocation::SeesFailedRequests()) {
    GTEST_SKIP() << "a sanitizer's allocator would hand out the block";
  }
  EXPECT_EXIT(
      {
        CapAddressSpace();
        largest_allocation::Reset();
        try {
          const QSettings store(SettingsFilePath(), QSettings::IniFormat);
          static_cast<void>(store.value(QStringLiteral("com")));
        } catch (const std::bad_alloc&) {
          // Some Qt versions throw when the block is refused; this one goes on.
        }
        std::_Exit(largest_allocation::Bytes() > kGigabytes ? kAskedForGigabytes : kDidNot);
      },
      testing::ExitedWithCode(kAskedForGigabytes), "");
}

TEST_F(SettingsBomb, TheStoreNamesTheValueWithoutAskingForIt) {
  const QString wrongType = QStringLiteral("Invalid data type for 'com'");
  largest_allocation::Reset();

  model::TimerSettings settings;
  const std::optional<model::SettingsError> error = model::LoadSettings(settings);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->message, wrongType);
  EXPECT_EQ(settings.com, -1);
  // Closing the window saves over the value, and the next start reads it.
  ASSERT_FALSE(model::SaveSettings({1, true}));
  model::TimerSettings reloaded;
  EXPECT_FALSE(model::LoadSettings(reloaded));
  EXPECT_EQ(reloaded.com, 1);
  EXPECT_TRUE(reloaded.autoread);

  EXPECT_LT(largest_allocation::Bytes(), kSmall);
}

}  // namespace
