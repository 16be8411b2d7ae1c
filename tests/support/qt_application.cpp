// One QApplication for the whole test program, made before the first test
// and gone after the last, on the offscreen platform.

#include <gtest/gtest.h>

#include <QApplication>
#include <QStandardPaths>
#include <optional>

namespace {

class QtApplication final : public testing::Environment {
 public:
  void SetUp() override {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QStandardPaths::setTestModeEnabled(true);
    app_.emplace(argc_, argv_);
  }

  void TearDown() override { app_.reset(); }

 private:
  char name_[19] = "timer_window_tests";
  char* argv_[2] = {name_, nullptr};
  int argc_ = 1;
  std::optional<QApplication> app_;
};

// Google Test owns the environment.
[[maybe_unused]] testing::Environment* const kQtApplication =
    testing::AddGlobalTestEnvironment(new QtApplication);

}  // namespace
