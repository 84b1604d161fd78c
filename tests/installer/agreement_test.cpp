/*
 * Tests the installer's agreement helpers: splitAgreement breaks text into paragraphs at blank
 * lines and joins the lines inside each with a space, the product text gives at least five
 * single-line paragraphs, and agreementFileBytes puts the UTF-8 byte order mark first and writes
 * every line feed as CR LF.
 */
#include "installer/agreement.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct SplitCase {
  std::string text;
  std::vector<std::string> paragraphs;
};

TEST(Agreement, SplitsAtBlankLinesAndJoinsLines) {
  // Edge cases are fixed here: leading blank lines vanish, a trailing line feed stays as a space,
  // and a third line feed after a blank line starts the next paragraph with a space.
  const SplitCase cases[] = {
      {"", {}},
      {"one", {"one"}},
      {"one\n\ntwo", {"one", "two"}},
      {"first line\nsecond line\n\nnext", {"first line second line", "next"}},
      {"\n\nlead\n\n\n\ntrail\n", {"lead", "trail "}},
      {"x\n\n\ny", {"x", " y"}},
  };
  for (const SplitCase& c : cases) EXPECT_EQ(inst::splitAgreement(c.text), c.paragraphs) << c.text;
}

TEST(Agreement, TheProductTextHasParagraphsWithoutLineBreaks) {
  const std::vector<std::string> paragraphs = inst::splitAgreement(inst::agreementText());
  ASSERT_GE(paragraphs.size(), 5u);
  EXPECT_EQ(paragraphs.front(), "ЛИЦЕНЗИОННОЕ СОГЛАШЕНИЕ С КОНЕЧНЫМ ПОЛЬЗОВАТЕЛЕМ SOVRITA");
  for (const std::string& paragraph : paragraphs) EXPECT_EQ(paragraph.find('\n'), std::string::npos);
}

TEST(Agreement, FileBytesAreBomAndCrLf) {
  EXPECT_EQ(inst::agreementFileBytes(""), "\xEF\xBB\xBF");
  EXPECT_EQ(inst::agreementFileBytes("а\nб\n\nв"), "\xEF\xBB\xBF" "а\r\nб\r\n\r\nв");
  const std::string file = inst::agreementFileBytes(inst::agreementText());
  // Starting at 3 skips the byte order mark and keeps i - 1 inside the string.
  for (std::size_t i = 3; i < file.size(); ++i) {
    if (file[i] == '\n') {
      ASSERT_EQ(file[i - 1], '\r') << "byte " << i;
    }
  }
}

}  // namespace
