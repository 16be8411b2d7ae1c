/*
 * Checks the texts of the control program's message boxes: the closing full stop, the title made
 * from a program path and the message for a failed exchange. The first two run a table of inputs
 * and expected outputs through a parameterised test. The exchange messages are also compared with
 * one another, because the causes have to be told apart.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <set>
#include <vector>

#include "error_box_text.h"

namespace {

struct TextCase {
  const char* name;
  const char16_t* in;
  const char16_t* out;
};

// GoogleTest finds this by argument-dependent lookup and prints the name where it would otherwise
// dump the struct's bytes.
void PrintTo(const TextCase& c, std::ostream* os) {
  *os << c.name;
}

class FullStop : public testing::TestWithParam<TextCase> {};

// The last character's code decides: above U+002E a point is added, at or below it the text stays.
// The slash, 0x2F, is just above and gives "a/."; the comma, 0x2C, is below.
TEST_P(FullStop, AddedAfterCharactersAboveThePoint) {
  EXPECT_EQ(timer::WithFullStop(QString::fromUtf16(GetParam().in)),
            QString::fromUtf16(GetParam().out));
}

INSTANTIATE_TEST_SUITE_P(
    Messages, FullStop,
    testing::Values(TextCase{"Letter", u"Use escape key to abandon changes",
                             u"Use escape key to abandon changes."},
                    TextCase{"Digit", u"Error 5", u"Error 5."},
                    TextCase{"Cyrillic", u"Ошибка", u"Ошибка."},
                    TextCase{"FullStop", u"Done.", u"Done."},
                    TextCase{"Quote", u"Failed to get data for 'com'",
                             u"Failed to get data for 'com'"},
                    TextCase{"Parenthesis", u"(none)", u"(none)"},
                    TextCase{"Blank", u"trailing ", u"trailing "}, TextCase{"Comma", u"a,", u"a,"},
                    TextCase{"Slash", u"a/", u"a/."}, TextCase{"Empty", u"", u""}),
    [](const testing::TestParamInfo<TextCase>& info) { return std::string(info.param.name); });

class Title : public testing::TestWithParam<TextCase> {};

// Folders go first, so the point in /a.b/timer cuts nothing. TIMER gives Timer while timer stays
// as it is: the first letter keeps its case.
TEST_P(Title, IsTheFileNameUpToItsFirstPoint) {
  EXPECT_EQ(timer::ApplicationTitle(QString::fromUtf16(GetParam().in)),
            QString::fromUtf16(GetParam().out));
}

INSTANTIATE_TEST_SUITE_P(Paths, Title,
                         testing::Values(TextCase{"Plain", u"/usr/bin/timer", u"timer"},
                                         TextCase{"Extension", u"/opt/Timer.exe", u"Timer"},
                                         TextCase{"UpperCase", u"TIMER", u"Timer"},
                                         TextCase{"TwoPoints", u"/x/timer.v2.bin", u"timer"},
                                         TextCase{"FolderWithPoint", u"/a.b/timer", u"timer"}),
                         [](const testing::TestParamInfo<TextCase>& info) {
                           return std::string(info.param.name);
                         });

// The program's own message where nothing answered or no port is open, and
// a text of its own for each failure the library names otherwise.
TEST(ExchangeErrorText, OwnMessageForNothingAttachedAndATextForEachOtherCause) {
  const QString own = QStringLiteral("Устройство не подключено или не выбран COM порт");
  for (int error : {0, ENXIO, EBADF, ENOENT, EBUSY}) {
    EXPECT_EQ(timer::ExchangeErrorText(error, 1), own) << error;
  }
  std::vector<QString> texts;
  for (int error : {ETIMEDOUT, EPROTO, EILSEQ, EIO}) {
    texts.push_back(timer::ExchangeErrorText(error, 3));
    EXPECT_NE(texts.back(), own) << error;
  }
  // A set drops duplicates, so equal sizes mean that no two causes share a text.
  EXPECT_EQ(std::set<QString>(texts.begin(), texts.end()).size(), texts.size());
  // Index 0 is ETIMEDOUT, the first in the list above; reordering that list would point this check
  // at another cause.
  EXPECT_TRUE(texts[0].contains(QStringLiteral("3")));
}

}  // namespace
