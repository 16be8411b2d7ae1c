#pragma once

// The per-user settings pointed at a folder of the test's own, with ways to
// put anything where the settings file belongs and to see what it holds.

#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <csignal>
#include <optional>

// Qt's own text for a value a damaged file may hold: a list that claims
// 0x7F000000 items, which Qt's INI reader makes room for before it finds
// the data missing.
inline const QByteArray kVariantBomb = R"ini(@Variant(\0\0\0\t(\x7f\0\0\0\ap))ini";

// While it lives, every write that would make a file larger fails, as on a
// full disk; opening and creating files still work.
class FilesCannotGrow {
 public:
  FilesCannotGrow() : oldHandler_(std::signal(SIGXFSZ, SIG_IGN)) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    const rlimit none{0, saved_.rlim_max};
    setrlimit(RLIMIT_FSIZE, &none);
  }
  ~FilesCannotGrow() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, oldHandler_);
  }
  FilesCannotGrow(const FilesCannotGrow&) = delete;
  FilesCannotGrow& operator=(const FilesCannotGrow&) = delete;

 private:
  rlimit saved_{};
  void (*oldHandler_)(int);
};

// While it lives, the folder `path` takes no new file and loses none, as a
// read-only folder does for its user: its write permissions are taken away,
// and so, for this thread, is the right to override them, which a test run
// as root has. Files already in it can still be written.
class FolderTakesNoNewFiles {
 public:
  explicit FolderTakesNoNewFiles(const QString& path) : path_(QFile::encodeName(path)) {
    struct stat st {};
    EXPECT_EQ(::stat(path_.constData(), &st), 0);
    mode_ = st.st_mode & 07777;
    EXPECT_EQ(::chmod(path_.constData(), mode_ & ~0222u), 0);
    // The effective set is the thread's own; the permitted set keeps the
    // capability, so that it can be taken back.
    EXPECT_EQ(::syscall(SYS_capget, &header_, saved_), 0);
    __user_cap_data_struct reduced[2] = {saved_[0], saved_[1]};
    reduced[CAP_DAC_OVERRIDE / 32].effective &= ~(1u << (CAP_DAC_OVERRIDE % 32));
    EXPECT_EQ(::syscall(SYS_capset, &header_, reduced), 0);
  }
  ~FolderTakesNoNewFiles() {
    ::syscall(SYS_capset, &header_, saved_);
    ::chmod(path_.constData(), mode_);
  }
  FolderTakesNoNewFiles(const FolderTakesNoNewFiles&) = delete;
  FolderTakesNoNewFiles& operator=(const FolderTakesNoNewFiles&) = delete;

 private:
  QByteArray path_;
  mode_t mode_ = 0;
  __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct saved_[2]{};
};

class SettingsFolder : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(settingsFolder_.isValid());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsFolder_.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsFolder_.path());
  }

  QString VendorFolder() const { return settingsFolder_.filePath(QStringLiteral("Marven")); }
  QString SettingsFilePath() const {
    return settingsFolder_.filePath(QStringLiteral("Marven/Vestrel.conf"));
  }

  void WriteSettingsFile(const QByteArray& contents) const {
    ASSERT_TRUE(QDir().mkpath(VendorFolder()));
    QFile file(SettingsFilePath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(contents), contents.size());
  }

  // Empty when there is no file; what is not a regular file is not opened
  // (a pipe would wait for a writer).
  QByteArray ReadSettingsFile() const {
    if (!QFileInfo(SettingsFilePath()).isFile()) {
      return {};
    }
    QFile file(SettingsFilePath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }

  // The two values as Qt's own INI writer stores them.
  void StoreSettings(int com, int autoread) const {
    QSettings store(QStringLiteral("Marven"), QStringLiteral("Vestrel"));
    store.setValue(QStringLiteral("com"), com);
    store.setValue(QStringLiteral("auto"), autoread);
  }

  // A value as Qt's own INI reader reads it; empty when it is no integer.
  std::optional<int> StoredValue(const char* name) const {
    QSettings store(SettingsFilePath(), QSettings::IniFormat);
    bool ok = false;
    const int value = store.value(QString::fromLatin1(name)).toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
  }

  QTemporaryDir settingsFolder_;
};
