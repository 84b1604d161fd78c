// The "Learn" control: pressing starts and cancels listening through its
// hook, and what it shows follows the controller's learn status.
#include <gtest/gtest.h>

#include <vector>

#include "tests/editor/editor_script.h"

using namespace sv;

namespace {

using edtest::EditorScript;

}  // namespace

TEST(EditorLearn, PressingStartsThenCancelsListening) {
  EditorScript script(1.15f);
  std::vector<bool> requests;
  script.editor.onLearn = [&requests](bool start) { requests.push_back(start); };
  script.click(edtest::kLearn);
  EXPECT_TRUE(script.editor.learn.listening);
  script.click(edtest::kLearn);
  EXPECT_FALSE(script.editor.learn.listening);
  EXPECT_EQ(requests, (std::vector<bool>{true, false}));
  // No parameter of the mirror is touched: the controller makes the edits.
  EXPECT_TRUE(script.take().empty());
}

TEST(EditorLearn, AKeyFoundIsShownForItsSecondsThenTheControlIsIdleAgain) {
  EditorScript script;
  LearnStatus status;
  status.listening = true;
  status.progress = 0.5f;
  script.editor.takeLearnStatus(status);
  const std::int32_t listening = script.editor.learnDisplayCode();
  EXPECT_NE(listening, 0);

  status = LearnStatus{false, 0.0f, 1, 0, 1};
  script.editor.takeLearnStatus(status);
  const std::int32_t found = script.editor.learnDisplayCode();
  EXPECT_NE(found, 0);
  EXPECT_NE(found, listening);
  // The same status again (every frame) is no new key: the time runs out.
  script.update(-1.0f, 0.0f, kLearnResultSeconds - 0.1f);
  script.editor.takeLearnStatus(status);
  EXPECT_EQ(script.editor.learnDisplayCode(), found);
  script.update(-1.0f, 0.0f, 0.2f);
  script.editor.takeLearnStatus(status);
  EXPECT_EQ(script.editor.learnDisplayCode(), 0);

  // The next key found, even the same one, shows again.
  status.serial = 2;
  script.editor.takeLearnStatus(status);
  EXPECT_EQ(script.editor.learnDisplayCode(), found);
}
