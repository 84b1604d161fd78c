/*
 * Drives the installer window's UI object without a real window. A fixture builds a scale-1 UI
 * with the agreement text and replaces its platform hooks with counters, so clicks, keys, wheel
 * and ticks can be sent directly and their effects read from the page, fields, pixels and hook
 * calls. Input through onButtonDown and onButtonUp, onKey, onWheel or onAction changes the page,
 * while tick reads the shared worker channel to move the bar and switch pages. Click targets come
 * from the regions of the last drawn frame. Further tests check window scaling, text wrapping and
 * shortening, and that frames drawn over earlier ones equal frames from a UI that never drew.
 */
#include "installer/ui/ui.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "installer/agreement.h"
#include "installer/setup_product.h"

namespace {

using inst::Page;

// One animation step of 0.03 s, shared by tests that compare two UIs so that both advance by the
// same time.
constexpr float kTickSec = 0.03f;

// A set-up UI at scale 1 without mascot pictures, recording what it asked
// the platform to do.
struct SetupUi : ::testing::Test {
  inst::UI ui{sv::MascotRig::WithoutImages{}};
  // How often the UI asked to close the window; tests expect at most one.
  int destroyed = 0;
  int selfDeletes = 0;
  int workersStarted = 0;
  // One entry per uninstallAll call, holding the remove-user-data choice it was given.
  std::vector<bool> uninstalls;
  // The folder text the last worker was started with.
  std::string workerFolder;

  void SetUp() override {
    ui.setup(1.0f);
    ui.splitAgreement(inst::agreementText());
    ui.hooks.destroyWindow = [this] { ++destroyed; };
    ui.hooks.scheduleSelfDelete = [this] { ++selfDeletes; };
    ui.hooks.startWorker = [this](const std::string& folder) {
      ++workersStarted;
      workerFolder = folder;
    };
    ui.hooks.uninstallAll = [this](bool removeUserData) { uninstalls.push_back(removeUserData); };
    // The worker channel is not a member of the fixture, so its result and progress are reset
    // here; otherwise one test's finished or failed worker would leak into the next.
    inst::workerChannel().setResult(inst::WorkerResult::Running);
    inst::workerChannel().progress.store(0.0f);
  }

  // Centre of the first region of the last frame with this action, in pixels.
  void clickOn(std::int32_t action) {
    // Only the first region with the action is clicked; a missing one fails the test, not silently
    // passes.
    for (const inst::HitRegion& region : ui.regions) {
      if (region.action != action) continue;
      // Regions are in layout units and input is in pixels, so the centre is multiplied by the
      // scale; at scale 1 the numbers are the same.
      const float x = (region.x + region.w / 2.0f) * ui.canvas.scale;
      const float y = (region.y + region.h / 2.0f) * ui.canvas.scale;
      ui.onButtonDown(x, y);
      ui.onButtonUp(x, y);
      // Rendering after the click rebuilds the regions for the page the click led to, so the next
      // clickOn finds that page's buttons.
      ui.render();
      return;
    }
    FAIL() << "no region for action " << action;
  }
};

TEST(SetupWindowScale, DpiAndWorkAreaDecide) {
  struct Case {
    int logPixelsX, workWidth, workHeight;
    float scale;
  };
  const Case cases[] = {
      {96, 1366, 728, 1.0f},
      {192, 3840, 2080, 2.0f},
      {96, 1024, 500, 500.0f * 0.92f / 480.0f},  // 0.958: below 1, no lower limit
      {72, 2560, 1600, 1.0f},                    // DPI factor at least 1
      {480, 7680, 4320, 3.0f},                   // and at most 3
      {144, 1200, 1000, 1200.0f * 0.92f / 760.0f},  // the width decides
  };
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(inst::windowScaleFor(c.logPixelsX, c.workWidth, c.workHeight), c.scale)
        << c.logPixelsX << " dpi, " << c.workWidth << " x " << c.workHeight;
  }
}

TEST_F(SetupUi, CanvasSizeFollowsScaleRoundedHalfAway) {
  struct Case {
    float scale;
    int width, height;
  };
  // At 1.25 the 760 by 480 canvas becomes 950 by 600. At about 0.958 it becomes 728.3 by 460,
  // which is rounded to 728 by 460.
  for (const Case c : {Case{1.0f, 760, 480}, Case{1.25f, 950, 600}, Case{2.0f, 1520, 960},
                       Case{500.0f * 0.92f / 480.0f, 728, 460}}) {
    inst::UI other{sv::MascotRig::WithoutImages{}};
    other.setup(c.scale);
    EXPECT_EQ(other.canvas.width, c.width) << c.scale;
    EXPECT_EQ(other.canvas.height, c.height) << c.scale;
    // The background buffer must match the canvas pixel for pixel, or copying it under a frame
    // would run short or long.
    EXPECT_EQ(other.background.pixels.size(), other.canvas.pixels.size());
  }
}

TEST_F(SetupUi, WrapTextBreaksAtSpacesAndLineFeeds) {
  // The width of exactly "aaa bbb" plus half a pixel, so two short words fit on a line and a third
  // does not.
  const float spaceFor = [&] { return ui.canvas.textWidth("aaa bbb", 12.5f, false, 0.0f) + 0.5f; }();
  struct Case {
    const char* text;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"aaa bbb", {"aaa bbb"}},
      {"aaa bbb ccc", {"aaa bbb", "ccc"}},
      // A word wider than the line stands alone, unbroken.
      {"aaa wwwwwwwwwwwwwwwwwwww bbb", {"aaa", "wwwwwwwwwwwwwwwwwwww", "bbb"}},
      {"wwwwwwwwwwwwwwwwwwww", {"wwwwwwwwwwwwwwwwwwww"}},
      // An explicit break ends the line; an empty paragraph gives an empty line.
      {"aaa\nbbb", {"aaa", "bbb"}},
      {"aaa\n\nbbb", {"aaa", "", "bbb"}},
      {"aaa\n", {"aaa"}},
      {"\naaa", {"", "aaa"}},
      // Runs of spaces make no empty words.
      {"  aaa   bbb  ", {"aaa bbb"}},
      {"", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ui.wrapText(c.text, 12.5f, spaceFor, false), c.lines) << c.text;
  }
}

TEST_F(SetupUi, LongFolderKeepsItsEndBehindDots) {
  ui.folderText = "D:\\Audio\\Plugins\\Shared\\Very Long Folder Name\\VST3";
  // The folder is shortened to a width of 258 at text size 11.5.
  const std::string shown = ui.shortenedFolderText(11.5f, 258.0f);
  ASSERT_EQ(shown.rfind("...", 0), 0u);
  const std::string rest = shown.substr(3);
  EXPECT_LE(ui.canvas.textWidth(rest.c_str(), 11.5f, false, 0.0f), 258.0f);
  // What follows the dots must be the end of the folder text, so the last folder name stays
  // visible.
  EXPECT_EQ(ui.folderText.compare(ui.folderText.size() - rest.size(), rest.size(), rest), 0);
  // One character more would not fit.
  const std::string longer = ui.folderText.substr(ui.folderText.size() - rest.size() - 1);
  EXPECT_GT(ui.canvas.textWidth(longer.c_str(), 11.5f, false, 0.0f), 258.0f);

  ui.folderText = "C:\\VST3";
  // A folder that already fits is returned as it is, without dots.
  EXPECT_EQ(ui.shortenedFolderText(11.5f, 258.0f), "C:\\VST3");
}

TEST_F(SetupUi, CyrillicFolderIsShortenedByWholeLetters) {
  ui.folderText = "D:\\Музыка\\Плагины\\Очень длинное название папки\\ВСТ3";
  const std::string rest = ui.shortenedFolderText(11.5f, 258.0f).substr(3);
  ASSERT_FALSE(rest.empty());
  const unsigned char first = static_cast<unsigned char>(rest[0]);
  // UTF-8 continuation bytes have the form 10xxxxxx, so masking with 0xC0 gives 0x80 only when the
  // cut fell inside a letter.
  EXPECT_NE(first & 0xC0u, 0x80u) << "starts inside a UTF-8 sequence";
  const std::string tail = "\\ВСТ3";
  EXPECT_EQ(rest.substr(rest.size() - tail.size()), tail);
}

TEST_F(SetupUi, AgreementScrollIsClampedWhenDrawn) {
  ui.start(false);
  clickOn(inst::OpenAgreement);
  ASSERT_EQ(ui.page, Page::Agreement);
  // Seventeen per agreement line, against a visible height of 192, so the largest scroll is
  // contentH − 192.
  const float contentH = 17.0f * float(ui.agreementLines().size());
  ASSERT_GT(contentH, 192.0f) << "the agreement should need scrolling";

  // A positive wheel delta scrolls up; at the top the rendered frame clamps it back to 0.
  ui.onWheel(120.0f);  // one notch up from the top
  ui.render();
  EXPECT_EQ(ui.agreementScroll, 0.0f);
  // One notch (−120) moves down by 40.
  ui.onWheel(-120.0f);
  ui.render();
  EXPECT_EQ(ui.agreementScroll, 40.0f);
  ui.onKey(inst::Key::Down);
  // Down adds 34 and PageDown 180, giving 254 unless the agreement is too short for that.
  ui.onKey(inst::Key::PageDown);
  ui.render();
  EXPECT_EQ(ui.agreementScroll, std::min(40.0f + 34.0f + 180.0f, contentH - 192.0f));
  // A hundred pages down would go far past the end; render clamps the result to the largest
  // scroll.
  for (int i = 0; i < 100; ++i) ui.onKey(inst::Key::PageDown);
  ui.render();
  EXPECT_EQ(ui.agreementScroll, contentH - 192.0f);

  // Scrolling input is ignored away from the agreement.
  clickOn(inst::Secondary);
  ASSERT_EQ(ui.page, Page::Main);
  // Set by hand so that any change after this can only come from the input below.
  ui.agreementScroll = 0.0f;
  ui.onWheel(-360.0f);
  ui.onKey(inst::Key::PageDown);
  EXPECT_EQ(ui.agreementScroll, 0.0f);
}

TEST_F(SetupUi, ShortAgreementDoesNotScroll) {
  // Two short paragraphs are shorter than the view, so the largest scroll is 0 and even ten
  // notches down stay at the top.
  ui.splitAgreement("Одна строка.\n\nЕщё одна.");
  ui.start(false);
  ui.page = Page::Agreement;
  ui.onWheel(-1200.0f);
  ui.render();
  EXPECT_EQ(ui.agreementScroll, 0.0f);
}

TEST_F(SetupUi, PressAndReleaseMustHitTheSameRegion) {
  ui.start(false);
  const inst::HitRegion* toggle = nullptr;
  const inst::HitRegion* primary = nullptr;
  for (const inst::HitRegion& r : ui.regions) {
    if (r.action == inst::Toggle) toggle = &r;
    if (r.action == inst::Primary) primary = &r;
  }
  ASSERT_TRUE(toggle != nullptr && primary != nullptr);
  // Points a few units inside each button's top-left corner, so each lies within its region.
  const float tx = toggle->x + 6.0f, ty = toggle->y + 6.0f;
  const float px = primary->x + 10.0f, py = primary->y + 10.0f;

  ui.onButtonDown(tx, ty);
  ui.onButtonUp(px, py);
  EXPECT_FALSE(ui.accepted) << "released on another button";
  ui.onButtonDown(tx, ty);
  // A point near the bottom-left corner that the main page gives no region.
  ui.onButtonUp(5.0f, 470.0f);
  EXPECT_FALSE(ui.accepted) << "released on no button";
  ui.onButtonDown(tx, ty);
  // Leaving the window clears the press, so the later release on the same button does not count as
  // a click.
  ui.onMouseLeave();
  ui.onButtonUp(tx, ty);
  EXPECT_FALSE(ui.accepted) << "leaving cancels the press";
  EXPECT_EQ(ui.pressedId, inst::ActionNone);
  ui.onButtonDown(tx, ty);
  ui.onButtonUp(tx, ty);
  EXPECT_TRUE(ui.accepted);
}

TEST_F(SetupUi, ChromeButtonsWinOverTheTitleStrip) {
  ui.start(false);
  // At height 20 the title strip is a drag area, but the minimise and close buttons in it take
  // precedence over it.
  EXPECT_EQ(ui.actionAt(400.0f, 20.0f), inst::Drag);
  EXPECT_EQ(ui.actionAt(690.0f, 20.0f), inst::Minimize);
  EXPECT_EQ(ui.actionAt(730.0f, 20.0f), inst::Close);
  EXPECT_EQ(ui.actionAt(400.0f, 48.0f), inst::ActionNone);
  // onMouseMove returns true over a chrome button and false over the strip.
  EXPECT_TRUE(ui.onMouseMove(730.0f, 20.0f));
  EXPECT_FALSE(ui.onMouseMove(400.0f, 20.0f)) << "the strip keeps the arrow";
}

TEST_F(SetupUi, PagesFollowTheirActions) {
  struct Case {
    Page from;
    std::int32_t action;
    Page to;
    int destroyedAfter;
  };
  const Case cases[] = {
      {Page::Main, inst::OpenAgreement, Page::Agreement, 0},
      {Page::Main, inst::Secondary, Page::Main, 0},
      {Page::Agreement, inst::Secondary, Page::Main, 0},
      {Page::Agreement, inst::Toggle, Page::Agreement, 0},
      {Page::Done, inst::Primary, Page::Done, 1},
      {Page::Done, inst::Secondary, Page::Done, 0},
      {Page::Error, inst::Secondary, Page::Error, 1},
      {Page::Error, inst::Primary, Page::Installing, 0},
      {Page::ConfirmUninstall, inst::Secondary, Page::ConfirmUninstall, 1},
      {Page::Uninstalled, inst::Primary, Page::Uninstalled, 1},
      {Page::Uninstalled, inst::Toggle, Page::Uninstalled, 0},
      {Page::Installing, inst::Primary, Page::Installing, 0},
      // The close button, Escape and the system's close (Alt+F4) close every
      // page but Installing.
      {Page::Main, inst::Close, Page::Main, 1},
      {Page::Agreement, inst::Close, Page::Agreement, 1},
      {Page::Installing, inst::Close, Page::Installing, 0},
      {Page::Done, inst::Close, Page::Done, 1},
      {Page::Error, inst::Close, Page::Error, 1},
      {Page::ConfirmUninstall, inst::Close, Page::ConfirmUninstall, 1},
      {Page::Uninstalled, inst::Close, Page::Uninstalled, 1},
  };
  for (const Case& c : cases) {
    // A fresh UI per case with only the close hook set, so the count of closes belongs to that one
    // action.
    inst::UI fresh{sv::MascotRig::WithoutImages{}};
    int closed = 0;
    fresh.hooks.destroyWindow = [&closed] { ++closed; };
    fresh.page = c.from;
    fresh.onAction(c.action);
    EXPECT_EQ(fresh.page, c.to) << int(c.from) << " / " << c.action;
    EXPECT_EQ(closed, c.destroyedAfter) << int(c.from) << " / " << c.action;
  }
}

// ИЗМЕНИТЬ asks the platform for a folder, starting at the shown one; only
// a folder the user confirmed replaces it.
TEST_F(SetupUi, BrowseReplacesTheFolderOnlyWhenOneWasChosen) {
  struct Answer {
    bool picked;
    std::string chosen;
  };
  Answer answer;
  std::vector<std::string> starts;
  // The hook receives the folder shown now and writes a choice; only its return value says whether
  // the choice counts.
  ui.hooks.pickFolder = [&](const std::string& start, std::string& chosen) {
    starts.push_back(start);
    chosen = answer.chosen;  // a cancelled dialog may still leave text behind
    return answer.picked;
  };
  ui.folderText = "C:\\Program Files\\Common Files\\VST3";
  ui.start(false);

  answer = {true, "E:\\Плагины\\VST3"};
  clickOn(inst::Browse);
  EXPECT_EQ(ui.folderText, "E:\\Плагины\\VST3");
  answer = {false, ""};
  clickOn(inst::Browse);
  EXPECT_EQ(ui.folderText, "E:\\Плагины\\VST3") << "cancelled";
  answer = {false, "D:\\Typed but cancelled"};
  clickOn(inst::Browse);
  EXPECT_EQ(ui.folderText, "E:\\Плагины\\VST3") << "cancelled with a name typed";
  // Each dialog opens at the folder shown at that moment, so the second and third start from the
  // folder picked the first time.
  EXPECT_EQ(starts, (std::vector<std::string>{"C:\\Program Files\\Common Files\\VST3", "E:\\Плагины\\VST3",
                                              "E:\\Плагины\\VST3"}));
  EXPECT_EQ(ui.page, Page::Main);

  // The folder is chosen on the first page only.
  ui.page = Page::Installing;
  ui.onAction(inst::Browse);
  EXPECT_EQ(starts.size(), 3u);
}

TEST_F(SetupUi, InstallButtonLooksDisabledUntilAccepted) {
  ui.start(false);
  // A point on the button's body left of its label.
  const std::size_t at = std::size_t(433) * std::size_t(ui.canvas.width) + 380u;
  const std::uint32_t disabled = ui.canvas.pixels[at];
  ui.accepted = true;
  ui.render();
  const std::uint32_t enabled = ui.canvas.pixels[at];
  // Disabled: a dark body; enabled: the violet-to-pink gradient.
  EXPECT_LT((disabled >> 16) & 0xFFu, 0x40u);
  EXPECT_GT((enabled >> 16) & 0xFFu, 0xA0u);
  EXPECT_GT(enabled & 0xFFu, 0xC0u);
}

TEST_F(SetupUi, InstallStartsOnlyOnceAccepted) {
  ui.start(false);
  // Return is the same as pressing install, and it does nothing before the agreement is accepted.
  ui.onKey(inst::Key::Return);
  EXPECT_EQ(ui.page, Page::Main);
  EXPECT_EQ(workersStarted, 0);

  clickOn(inst::OpenAgreement);
  // On the agreement page the primary button accepts it and returns to the main page.
  clickOn(inst::Primary);  // accept
  EXPECT_EQ(ui.page, Page::Main);
  EXPECT_TRUE(ui.accepted);
  ui.folderText = "E:\\Плагины";
  ui.onKey(inst::Key::Return);
  EXPECT_EQ(ui.page, Page::Installing);
  EXPECT_EQ(workersStarted, 1);
  EXPECT_EQ(workerFolder, "E:\\Плагины");
  // Starting sets the channel's target to the starting progress, while the shown bar still begins
  // at 0 and eases toward it.
  EXPECT_EQ(inst::workerChannel().progress.load(), inst::kStartProgress);
  EXPECT_EQ(ui.shownProgress, 0.0f);
}

TEST_F(SetupUi, NothingClosesTheWindowWhileInstalling) {
  ui.start(false);
  ui.accepted = true;
  ui.onAction(inst::Primary);
  ASSERT_EQ(ui.page, Page::Installing);
  // Every way of closing or pressing on while installing is tried; none closes the window or
  // starts a second worker.
  ui.onKey(inst::Key::Escape);
  ui.onAction(inst::Close);
  ui.onAction(inst::Secondary);
  ui.onKey(inst::Key::Return);
  EXPECT_EQ(destroyed, 0);
  EXPECT_EQ(workersStarted, 1);
  EXPECT_EQ(ui.page, Page::Installing);
}

TEST_F(SetupUi, DoneWaitsForTheShownBarToCatchUp) {
  ui.start(false);
  ui.accepted = true;
  ui.onAction(inst::Primary);
  inst::WorkerChannel& channel = inst::workerChannel();
  channel.setStatus("Готово", 1.0f, 0);
  channel.setResult(inst::WorkerResult::Succeeded);
  // With a step of 0 the bar cannot move yet, so the page stays on Installing even though the
  // worker has succeeded.
  ui.tick(0.0f, channel);  // the first tick has no step
  EXPECT_EQ(ui.page, Page::Installing);
  EXPECT_EQ(ui.statusText, "Готово");
  int ticks = 0;
  // Done must wait until the shown bar reaches its target; 200 ticks is a cap so a UI that never
  // switches fails instead of looping.
  while (ui.page == Page::Installing && ticks < 200) {
    EXPECT_LE(ui.shownProgress, 1.0f);
    ui.tick(0.03f, channel);
    ++ticks;
  }
  EXPECT_EQ(ui.page, Page::Done);
  EXPECT_GT(ui.shownProgress, 0.995f);
  // 1 - exp-like easing at 5 per second from 0: about a second of ticks.
  EXPECT_GT(ticks, 20);
  EXPECT_LT(ticks, 60);
}

TEST_F(SetupUi, FailureShowsErrorAndRetryStartsAgain) {
  ui.start(false);
  ui.accepted = true;
  ui.onAction(inst::Primary);
  inst::WorkerChannel& channel = inst::workerChannel();
  ui.tick(0.03f, channel);
  // While installing, the mascot sings at 140 beats per minute.
  EXPECT_EQ(ui.rigInput.mood, sv::moodSinging);
  EXPECT_EQ(ui.rigInput.bpm, 140.0f);
  channel.setError(inst::kWriteFailureText);
  ui.tick(0.03f, channel);
  EXPECT_EQ(ui.page, Page::Error);
  EXPECT_EQ(ui.rigInput.mood, sv::moodIdle);
  EXPECT_EQ(ui.rigInput.bpm, 140.0f) << "the tempo stays once Installing was shown";
  EXPECT_EQ(ui.errorText, inst::kWriteFailureText);
  int joins = 0;
  ui.hooks.joinWorker = [&] { ++joins; };
  // Retry first joins the failed worker, then starts a new one and marks the channel as running
  // again.
  clickOn(inst::Primary);
  EXPECT_EQ(ui.page, Page::Installing);
  EXPECT_EQ(joins, 1);
  EXPECT_EQ(workersStarted, 2);
  EXPECT_EQ(channel.currentResult(), inst::WorkerResult::Running);
}

// Pixels in which two frames of the same size differ.
std::size_t differingPixels(const inst::UI& a, const inst::UI& b) {
  // Buffers of different sizes count as wholly different, so a size mismatch can never pass as
  // equal.
  if (a.canvas.pixels.size() != b.canvas.pixels.size()) return std::max(a.canvas.pixels.size(), b.canvas.pixels.size());
  std::size_t count = 0;
  for (std::size_t k = 0; k < a.canvas.pixels.size(); ++k) count += a.canvas.pixels[k] != b.canvas.pixels[k];
  return count;
}

// A retry is a new install: the bar starts from nothing, whatever the
// failed attempt had reached, and the first frame after it looks like the
// first frame of an install that never failed.
TEST_F(SetupUi, RetryAfterALateFailureStartsTheBarFromZero) {
  constexpr float kFailedAt = 0.6f;
  inst::WorkerChannel& channel = inst::workerChannel();
  ui.start(false);
  ui.accepted = true;
  ui.onAction(inst::Primary);
  channel.setStatus(inst::kStepCopyPlugin.text, kFailedAt, 0);
  // A hundred ticks of 0.03 s give the bar enough time to reach 0.6 exactly before the failure.
  for (int i = 0; i < 100; ++i) ui.tick(kTickSec, channel);
  ASSERT_EQ(ui.shownProgress, kFailedAt) << "the bar caught up before the failure";
  channel.setError(inst::kWriteFailureText);
  ui.tick(kTickSec, channel);
  ASSERT_EQ(ui.page, Page::Error);

  clickOn(inst::Primary);  // ПОВТОРИТЬ
  ASSERT_EQ(ui.page, Page::Installing);
  EXPECT_EQ(ui.shownProgress, 0.0f);
  // The failed attempt's 0.6 must not stay as the target, or the new bar would jump toward it.
  EXPECT_EQ(channel.progress.load(), inst::kStartProgress) << "the failed attempt's progress is not the target";
  channel.setStatus(inst::kStepCheckFolder.text, inst::kStartProgress, 0);
  ui.tick(kTickSec, channel);
  // After one tick the bar is still easing toward the starting progress and has not reached it.
  EXPECT_LT(ui.shownProgress, inst::kStartProgress);

  inst::UI first{sv::MascotRig::WithoutImages{}};
  first.setup(1.0f);
  first.start(false);
  first.accepted = true;
  first.onAction(inst::Primary);
  first.tick(kTickSec, channel);
  EXPECT_EQ(ui.shownProgress, first.shownProgress);
  // Ten ticks of animation on both UIs, so that the frames are drawn at the same animation time.
  ui.restartAnimation(10, kTickSec);
  first.restartAnimation(10, kTickSec);
  EXPECT_EQ(differingPixels(ui, first), 0u) << "the retry's first frame equals a first install's";
}

// However the agreement was left (back or accepted) and however far it was
// scrolled, opening it again shows its beginning.
TEST_F(SetupUi, AgreementReopensAtItsTop) {
  ui.start(false);
  clickOn(inst::OpenAgreement);
  ui.restartAnimation(10, kTickSec);
  const std::vector<std::uint32_t> firstOpen = ui.canvas.pixels;
  // Leaving by going back and leaving by accepting are both tried on the same UI.
  for (const std::int32_t leaveBy : {inst::Secondary, inst::Primary}) {
    ASSERT_EQ(ui.page, Page::Agreement);
    ui.onWheel(-3 * 120.0f);
    ui.onKey(inst::Key::PageDown);
    ui.render();
    ASSERT_GT(ui.agreementScroll, 0.0f);
    clickOn(leaveBy);
    ASSERT_EQ(ui.page, Page::Main) << leaveBy;
    // Accepting set the box, so it is cleared here to make the reopened page look as it did the
    // first time.
    ui.accepted = false;
    clickOn(inst::OpenAgreement);
    ASSERT_EQ(ui.page, Page::Agreement) << leaveBy;
    EXPECT_EQ(ui.agreementScroll, 0.0f) << leaveBy;
    ui.restartAnimation(10, kTickSec);
    // Matching the first opening pixel for pixel shows that neither the scroll nor any drawing
    // left over from before was kept.
    EXPECT_TRUE(ui.canvas.pixels == firstOpen) << "the reopened page differs from the first opening, left by " << leaveBy;
  }
}

TEST_F(SetupUi, CelebrationLastsFourSecondsOfDoneClock) {
  // Uninstall mode; the primary click confirms and leads to the Uninstalled page, where the done
  // clock starts.
  ui.start(true);
  clickOn(inst::Primary);
  ASSERT_EQ(ui.page, Page::Uninstalled);
  float elapsed = 0.0f;
  // For the first 3.9 s of the done clock the mascot stays happy on every tick.
  while (elapsed < 3.9f) {
    ui.tick(0.1f, inst::workerChannel());
    elapsed += 0.1f;
    EXPECT_EQ(ui.rigInput.mood, sv::moodHappy) << elapsed;
  }
  for (int i = 0; i < 3; ++i) ui.tick(0.1f, inst::workerChannel());
  EXPECT_GE(ui.doneClock, 4.0f);
  EXPECT_EQ(ui.rigInput.mood, sv::moodIdle);
  // After the four seconds the mascot is idle, and its quiet time counts from the end of the
  // celebration.
  EXPECT_NEAR(ui.rigInput.quietTime, ui.doneClock - 4.0f, 1e-5f);
}

TEST_F(SetupUi, UninstallHonoursTheBoxAndSelfDeletesOnce) {
  ui.start(true);
  EXPECT_EQ(ui.page, Page::ConfirmUninstall);
  clickOn(inst::Toggle);
  // The toggle ticks remove user data, so the single uninstallAll call must receive true.
  clickOn(inst::Primary);
  ASSERT_EQ(uninstalls, std::vector<bool>{true});
  EXPECT_EQ(ui.page, Page::Uninstalled);
  // Escape, the close button and the primary button each ask to close; together they must schedule
  // the self-delete and close the window only once each.
  ui.onKey(inst::Key::Escape);
  ui.onAction(inst::Close);
  clickOn(inst::Primary);
  EXPECT_EQ(selfDeletes, 1);
  EXPECT_EQ(destroyed, 1);
}

// What the pages show, copied from one UI to another.
void copyShownState(const inst::UI& from, inst::UI& to) {
  // Only these fields decide what a page shows, so copying them lets a fresh UI draw the same
  // page.
  to.page = from.page;
  to.hoverId = from.hoverId;
  to.pressedId = from.pressedId;
  to.accepted = from.accepted;
  to.removeUserData = from.removeUserData;
  to.folderText = from.folderText;
  to.errorText = from.errorText;
  to.statusText = from.statusText;
  to.shownProgress = from.shownProgress;
  to.paragraphs = from.paragraphs;
  to.agreementScroll = from.agreementScroll;
}

// A frame keeps what did not change since the last one and redraws the
// rest: after every kind of change, and between changes while the mascot
// and the bar move, it equals the frame of a UI that never drew before.
TEST(SetupUiFrames, KeptPartsFollowEveryChange) {
  // A scale of 1.25 puts pixel edges off whole layout units, so kept and redrawn parts meet on
  // rounded edges.
  constexpr float kScale = 1.25f;  // pixel edges off the layout grid
  inst::UI ui{sv::MascotRig::WithoutImages{}};
  ui.setup(kScale);
  ui.splitAgreement(inst::agreementText());
  ui.start(false);
  using Change = std::function<void(inst::UI&)>;
  struct Step {
    const char* what;
    Change change;
  };
  const Step steps[] = {
      {"hover on close", [](inst::UI& u) { u.hoverId = inst::Close; }},
      {"hover on the link", [](inst::UI& u) { u.hoverId = inst::OpenAgreement; }},
      {"hover gone", [](inst::UI& u) { u.hoverId = inst::ActionNone; }},
      {"box ticked", [](inst::UI& u) { u.accepted = true; }},
      {"install pressed", [](inst::UI& u) { u.pressedId = inst::Primary; }},
      {"press gone", [](inst::UI& u) { u.pressedId = inst::ActionNone; }},
      {"folder chosen", [](inst::UI& u) { u.folderText = "E:\\Плагины\\VST3"; }},
      {"agreement", [](inst::UI& u) { u.page = Page::Agreement; }},
      {"agreement scrolled", [](inst::UI& u) { u.agreementScroll = 300.0f; }},
      {"agreement past its end", [](inst::UI& u) { u.agreementScroll = 1e6f; }},
      {"another agreement", [](inst::UI& u) { u.splitAgreement("Одна строка.\n\nЕщё одна."); }},
      {"installing at 20 %",
       [](inst::UI& u) {
         u.page = Page::Installing;
         u.shownProgress = 0.2f;
         u.statusText = inst::kStepCheckFolder.text;
       }},
      {"installing at 97 %",
       [](inst::UI& u) {
         u.shownProgress = 0.97f;
         u.statusText = inst::kStepRegister.text;
       }},
      {"installing again from 0 %",
       [](inst::UI& u) {
         u.shownProgress = 0.0f;
         u.statusText = "";
       }},
      {"error", [](inst::UI& u) {
         u.page = Page::Error;
         u.errorText = inst::kWriteFailureText;
       }},
      {"another error", [](inst::UI& u) { u.errorText = inst::kFolderFailureText; }},
      {"retry hovered", [](inst::UI& u) { u.hoverId = inst::Primary; }},
      {"done", [](inst::UI& u) {
         u.page = Page::Done;
         u.hoverId = inst::ActionNone;
       }},
      {"confirm uninstall", [](inst::UI& u) { u.page = Page::ConfirmUninstall; }},
      {"remove ticked", [](inst::UI& u) { u.removeUserData = true; }},
      {"uninstalled", [](inst::UI& u) { u.page = Page::Uninstalled; }},
  };
  // Each step draws at a different animation time, so the moving parts differ from step to step.
  int ticks = 3;
  for (const Step& step : steps) {
    step.change(ui);
    // Two frames at different animation times: the second draws over the
    // first where only the moving parts changed.
    ui.restartAnimation(ticks + 5, kTickSec);
    ui.restartAnimation(ticks, kTickSec);

    // A UI that never drew, given the same shown state and animation time, is the reference for
    // the frame.
    inst::UI fresh{sv::MascotRig::WithoutImages{}};
    fresh.setup(kScale);
    fresh.start(false);
    copyShownState(ui, fresh);
    fresh.restartAnimation(ticks, kTickSec);
    std::size_t differing = 0;
    for (std::size_t k = 0; k < ui.canvas.pixels.size(); ++k) differing += ui.canvas.pixels[k] != fresh.canvas.pixels[k];
    EXPECT_EQ(differing, 0u) << step.what;
    // The regions must also match in number, action and height, so clicks land on the same buttons
    // as in a fresh frame.
    ASSERT_EQ(ui.regions.size(), fresh.regions.size()) << step.what;
    for (std::size_t k = 0; k < ui.regions.size(); ++k) {
      EXPECT_EQ(ui.regions[k].action, fresh.regions[k].action) << step.what;
      EXPECT_EQ(ui.regions[k].y, fresh.regions[k].y) << step.what;
    }
    ticks += 4;
  }
}

TEST_F(SetupUi, CancellingTheUninstallRemovesNothing) {
  ui.start(true);
  // Cancelling the confirmation closes the window without uninstalling or scheduling the
  // self-delete.
  clickOn(inst::Secondary);
  EXPECT_TRUE(uninstalls.empty());
  EXPECT_EQ(selfDeletes, 0);
  EXPECT_EQ(destroyed, 1);
}

}  // namespace
