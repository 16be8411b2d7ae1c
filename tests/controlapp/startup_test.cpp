// Start-up and shut-down with the per-user settings.

#include <QCheckBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>

#include "loads_page.h"
#include "options_page.h"
#include "support/window_fixture.h"

namespace {

class Startup : public WindowTest {
 protected:
  // Whether the library holds an open port with a device behind it.
  bool ReadSucceeds() {
    // Earlier boxes are dropped so that the result speaks for this read alone. A test that cares
    // about boxes shown before has to check them before it calls this.
    boxes_.shown.clear();
    Read();
    return boxes_.shown.empty();
  }
};

TEST_F(Startup, FirstRunChoosesNothingAndClosingCreatesTheKey) {
  Open();
  EXPECT_EQ(Form().TabSheet3->cbcom->currentIndex(), -1);
  EXPECT_EQ(Form().TabSheet3->cbcom->currentText(), QString());
  EXPECT_FALSE(Form().TabSheet3->cbonload->isChecked());
  EXPECT_FALSE(Form().ExchangeRunning());
  EXPECT_TRUE(boxes_.shown.empty());
  // Comes after the check for no boxes, because this read is expected to show one.
  EXPECT_FALSE(ReadSucceeds());  // no port opened

  Form().close();

  EXPECT_FALSE(Form().isVisible());
  // An empty choice is index -1 in the list and is stored as that same number.
  EXPECT_EQ(StoredValue("com"), -1);
  EXPECT_EQ(StoredValue("auto"), 0);
}

TEST_F(Startup, RememberedPortThreeIsOpened) {
  virtualtimer::set_device_image(3, virtualtimer::new_device_image(5, 1, 2, 3));
  // The stored value is the list index, counted from 0, so 2 means COM3, the port given a device
  // above.
  StoreSettings(2, 0);
  Open();
  EXPECT_EQ(Form().TabSheet3->cbcom->currentText(), QStringLiteral("COM3"));
  EXPECT_FALSE(Form().ExchangeRunning());
  ASSERT_TRUE(ReadSucceeds());
  EXPECT_EQ(Form().TabSheet1->e_time->text(), QStringLiteral("День: 5 Время: 1:2:3"));
}

TEST_F(Startup, ReadingAtStartUpBeginsAtOnce) {
  virtualtimer::set_device_image(1, virtualtimer::new_device_image(2, 10, 0, 0));
  StoreSettings(0, 5);  // any nonzero value is "on"
  // Set before the window opens, so that the start-up read is still running when the checks below
  // look at it. It has to be released again before FinishExchange can see the read end.
  virtualtimer::hold_exchanges();
  Open();
  EXPECT_TRUE(Form().TabSheet3->cbonload->isChecked());
  EXPECT_TRUE(Form().ExchangeRunning());
  EXPECT_FALSE(Form().Button7->isEnabled());
  virtualtimer::release_exchanges();
  FinishExchange();
  EXPECT_EQ(Form().TabSheet1->e_time->text(), QStringLiteral("День: 2 Время: 10:0:0"));
  EXPECT_TRUE(Form().Button7->isEnabled());
}

TEST_F(Startup, ReadingAtStartUpShowsTheBusyCursor) {
  StoreSettings(1, 1);  // COM2: nothing attached, so the error box shows mid-exchange
  std::optional<Qt::CursorShape> cursorWhileShown;
  // Runs while a box is up. The optional stays empty if there is no override cursor at that
  // moment, so the comparison below fails for a missing cursor as well as for a wrong one.
  boxes_.whileShown = [&] {
    if (const QCursor* cursor = QApplication::overrideCursor()) {
      cursorWhileShown = cursor->shape();
    }
  };
  Open();
  FinishExchange();
  EXPECT_EQ(boxes_.shown, std::vector<QString>{kExchangeErrorBox});
  EXPECT_EQ(cursorWhileShown, Qt::WaitCursor);
  // The override cursor must be gone once the exchange is over, or the whole application would go
  // on showing it as busy.
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// A settings file that fails to load, the one message it must cause, and the list index left
// showing.
struct BrokenSettings {
  const char* name;
  const char* contents;
  const char* message;
  int comShown;  // cbcom's item index after the failed load
};

void PrintTo(const BrokenSettings& c, std::ostream* os) {
  *os << c.name;
}

class StartupWithBrokenSettings : public Startup,
                                  public testing::WithParamInterface<BrokenSettings> {};

TEST_P(StartupWithBrokenSettings, ShowsTheErrorAndReadsNothingUntilAsked) {
  const BrokenSettings& c = GetParam();
  WriteSettingsFile(c.contents);
  Open();
  EXPECT_TRUE(Form().isVisible());
  EXPECT_EQ(boxes_.shown, std::vector<QString>{QString::fromUtf8(c.message)});
  EXPECT_EQ(Form().TabSheet3->cbcom->currentIndex(), c.comShown);
  // No read starts by itself after a failed load, even in the cases where the file says auto=1.
  EXPECT_FALSE(Form().ExchangeRunning());
  // "Прочитать" reads the port shown, if any.
  EXPECT_EQ(ReadSucceeds(), c.comShown == 0);
}

// When `com` fails, no port is chosen; when only `auto` fails, the port already read stays chosen,
// hence 0. 8589934592 is 2^33, too long for 32 bits, so it is a failed read and not a wrong type.
INSTANTIATE_TEST_SUITE_P(Values, StartupWithBrokenSettings,
                         testing::Values(BrokenSettings{"ComMissing", "[General]\nauto=1\n",
                                                        "Failed to get data for 'com'", -1},
                                         BrokenSettings{"ComText", "[General]\ncom=COM1\nauto=1\n",
                                                        "Invalid data type for 'com'", -1},
                                         BrokenSettings{"AutoMissing", "[General]\ncom=0\n",
                                                        "Failed to get data for 'auto'", 0},
                                         BrokenSettings{"AutoText", "[General]\ncom=0\nauto=yes\n",
                                                        "Invalid data type for 'auto'", 0},
                                         BrokenSettings{"AutoTooLong",
                                                        "[General]\ncom=0\nauto=8589934592\n",
                                                        "Failed to get data for 'auto'", 0}),
                         [](const testing::TestParamInfo<BrokenSettings>& info) {
                           return std::string(info.param.name);
                         });

// Another program (timerctl, the nightly sync) holds the port at start-up:
// the reads say so, and the first one after it is free works.
TEST_F(Startup, PortHeldElsewhereAtStartUpWorksOnceFree) {
  virtualtimer::set_device_image(1, virtualtimer::new_device_image(6, 7, 8, 9));
  // Taken before the window opens, so the very first attempt to use the port already finds it
  // busy.
  virtualtimer::hold_elsewhere(1, true);
  StoreSettings(0, 1);
  Open();
  FinishExchange();
  EXPECT_EQ(boxes_.shown, std::vector<QString>{PortInUseBox(1)});
  EXPECT_FALSE(ReadSucceeds());
  // ReadSucceeds cleared the list first, so this is the box of the second read and not the one
  // from start-up.
  EXPECT_EQ(boxes_.shown, std::vector<QString>{PortInUseBox(1)});

  virtualtimer::hold_elsewhere(1, false);
  // No port is chosen again in between: a read alone must be enough to get the port once it is
  // free.
  EXPECT_TRUE(ReadSucceeds());
  EXPECT_EQ(Form().TabSheet1->e_time->text(), QStringLiteral("День: 6 Время: 7:8:9"));
  Form().close();
  EXPECT_EQ(StoredValue("com"), 0);
}

TEST_F(Startup, ComOutsideTheListChoosesNoPort) {
  // Index 4 would be a fifth entry, COM5, which the list does not have. It is ignored without a
  // box.
  StoreSettings(4, 0);
  Open();
  EXPECT_EQ(Form().TabSheet3->cbcom->currentIndex(), -1);
  EXPECT_TRUE(boxes_.shown.empty());
}

TEST_F(Startup, ClosingSavesTheChoicesAndClosesThePort) {
  StoreSettings(0, 0);
  Open();
  // ChoosePort takes the port number, while the file stores the index. Going to COM4 and back to
  // COM1 must store 0, so it is the last choice that counts.
  ChoosePort(4);
  Form().TabSheet3->cbonload->setChecked(true);
  ChoosePort(1);

  Form().Button1->click();

  EXPECT_FALSE(Form().isVisible());
  EXPECT_EQ(StoredValue("com"), 0);
  EXPECT_EQ(StoredValue("auto"), 1);
  // The port belongs to the library and not to the window, so the library is asked directly:
  // getall gives -1 with no port open.
  TDeviceImage image{};
  EXPECT_EQ(getall(&image), -1);  // the port is closed
}

// Either way the save fails: the file opens but the disk takes nothing
// more, or the folder takes no new file beside the old one.
enum class SaveRefused { disk_full, folder_read_only };

class FailedSave : public Startup, public testing::WithParamInterface<SaveRefused> {
 protected:
  void CloseRefused() {
    // One of the two is filled, according to the parameter, and lives until this method returns.
    // The window therefore has to be closed in here, while saving is still refused; what the test
    // does afterwards runs without the restriction.
    std::optional<FilesCannotGrow> full;
    std::optional<FolderTakesNoNewFiles> readOnly;
    if (GetParam() == SaveRefused::disk_full) {
      full.emplace();
    } else {
      readOnly.emplace(VendorFolder());
    }
    Form().close();
  }
};

TEST_P(FailedSave, KeepsTheWindowThePortAndTheOldFile) {
  StoreSettings(0, 0);
  // Taken before the close, to show that a refused save leaves the old file byte for byte as it
  // was and not cut short.
  const QByteArray before = ReadSettingsFile();
  Open();
  ChoosePort(2);

  CloseRefused();

  EXPECT_TRUE(Form().isVisible());
  EXPECT_EQ(boxes_.shown, std::vector<QString>{QStringLiteral("Failed to set data for 'com'")});
  EXPECT_EQ(ReadSettingsFile(), before);
  // A device is put on COM2 so that the read can tell whether the port chosen before the failed
  // close is still in use.
  virtualtimer::set_device_image(2, virtualtimer::new_device_image(1, 2, 3, 4));
  EXPECT_TRUE(ReadSucceeds());
}

INSTANTIATE_TEST_SUITE_P(Causes, FailedSave,
                         testing::Values(SaveRefused::disk_full, SaveRefused::folder_read_only),
                         [](const testing::TestParamInfo<SaveRefused>& info) {
                           // googletest takes the returned text as part of the test's name, so it
                           // may hold no spaces and must differ between the cases.
                           return info.param == SaveRefused::disk_full ? "DiskFull"
                                                                       : "FolderReadOnly";
                         });

TEST_F(Startup, CloseAfterAFailedSaveClosesWithoutSaving) {
  StoreSettings(0, 0);
  Open();
  {
    const FilesCannotGrow full;
    Form().Button1->click();
    ASSERT_TRUE(Form().isVisible());

    // Still inside the block, so saving would fail again. The window goes this time, and the
    // single box checked below shows that the second close reported nothing new.
    Form().Button1->click();  // the user tries again
  }

  EXPECT_FALSE(Form().isVisible());
  EXPECT_EQ(boxes_.shown, std::vector<QString>{QStringLiteral("Failed to set data for 'com'")});
  TDeviceImage image{};
  EXPECT_EQ(getall(&image), -1);  // the port is closed
}

TEST_F(Startup, SettingsFolderThatCannotBeCreatedSavesNothingAndCloses) {
  // A plain file where the settings' folder would go.
  QFile blocker(QFileInfo(SettingsFilePath()).path());
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  Open();
  ChoosePort(2);

  Form().Button1->click();

  EXPECT_FALSE(Form().isVisible());
  // Unlike the refused saves above, this case shows no box and does not hold the window open.
  EXPECT_TRUE(boxes_.shown.empty());
  EXPECT_FALSE(QFileInfo(SettingsFilePath()).exists());
}

TEST_F(Startup, SettingsWithNoPlaceAreSkippedAndTheWindowCloses) {
  StoreSettings(0, 0);
  Open();
  // The settings file turns into a folder, where no file can be made.
  ASSERT_TRUE(QFile::remove(SettingsFilePath()));
  // The file has to be removed first, since mkpath cannot make a folder where a file of that name
  // exists. This comes after Open(), so the window started from good settings.
  ASSERT_TRUE(QDir().mkpath(SettingsFilePath()));

  Form().close();

  EXPECT_FALSE(Form().isVisible());
  EXPECT_TRUE(boxes_.shown.empty());
  EXPECT_TRUE(QFileInfo(SettingsFilePath()).isDir());
}

}  // namespace

namespace {

// A line that is no setting, junk at the end: the two values still choose
// COM2 and the read at start-up, and the close leaves a clean file.
TEST_F(Startup, StrayLinesInTheSettingsHideNeitherValue) {
  virtualtimer::set_device_image(2, virtualtimer::new_device_image(4, 8, 0, 0));
  // The length is given because the text holds a zero byte, where a plain string would end. It
  // counts 10 + 6 + 19 + 7 bytes for the four lines, 1 for the zero and 7 for the junk, 50 in all.
  WriteSettingsFile(QByteArray("[General]\ncom=1\nthis is no setting\nauto=1\n\0junk=\"\n", 50));
  virtualtimer::hold_exchanges();

  Open();

  EXPECT_EQ(Form().TabSheet3->cbcom->currentText(), QStringLiteral("COM2"));
  EXPECT_TRUE(Form().TabSheet3->cbonload->isChecked());
  EXPECT_TRUE(Form().ExchangeRunning());
  virtualtimer::release_exchanges();
  FinishExchange();
  EXPECT_EQ(Form().TabSheet1->e_time->text(), QStringLiteral("День: 4 Время: 8:0:0"));
  EXPECT_TRUE(boxes_.shown.empty());
  Form().close();
  EXPECT_FALSE(Form().isVisible());
  // The comparison is exact, so the stray line and the junk must be gone and the two values must
  // stand in this order.
  EXPECT_EQ(ReadSettingsFile(), QByteArray("[General]\ncom=1\nauto=1\n"));
}

}  // namespace
