// The seven pages of the setup window, drawn after the chrome on every frame
// in the area right of the mascot panel. Layout units; texts exactly as
// shown to the user.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "installer/ui/ui.h"
#include "installer/ui/ui_style.h"
#include "sv_version.h"

namespace inst {

using namespace style;

namespace {

// Body text of the Main, Error, ConfirmUninstall and Uninstalled pages: wrapped lines sit at a
// start baseline plus 20 per line index, so Main's second line (index 1) has its baseline at 234.
constexpr float kBodySize = 12.5f;
constexpr float kBodyLineStep = 20.0f;
constexpr float kFolderTextSize = 11.5f;
// The folder text starts at x 360, so 258 units end it at 618, 8 units short of the Browse button
// at 626.
constexpr float kFolderTextMaxW = 258.0f;
// The bar's y lies inside the Installing page's live rectangle (y 220 to 340), so the track drawn
// with the titles is covered by the same area that is restored every tick.
constexpr float kProgressBarY = 280.0f;

// A card behind page content: fill, tint and the highlight along its top.
void card(sv::Canvas& canvas, float y, float h) {
  canvas.rrect(kPageX, y, kPageW, h, 16.0f, cardFill, 0.78f);
  canvas.rrect(kPageX, y, kPageW, h, 16.0f, sv::hotPink, 0.05f);
  // The highlight runs from x 350 to 722, inset 8 units from each side of the card's 342 to 730
  // span.
  canvas.rrect(350.0f, y, 372.0f, 1.2f, 0.6f, edgeHighlight, 0.35f);
}

}  // namespace

// Draws only the part of the page kept between ticks; each case returns, and the Installing page's
// moving parts come from drawPageLive afterwards.
void UI::drawPageStatic() {
  switch (page) {
    case Page::Main:
      drawMain();
      return;
    case Page::Agreement:
      drawAgreement();
      return;
    case Page::Installing:
      drawInstallingStatic();
      return;
    case Page::Done:
      drawDone();
      return;
    case Page::Error:
      drawError();
      return;
    case Page::ConfirmUninstall:
      drawConfirmUninstall();
      return;
    case Page::Uninstalled:
      drawUninstalled();
      return;
  }
}

void UI::drawMain() {
  headline("VOCAL TUNE BY YARBO");
  pageTitle("Установка");
  glowTitle("Sovrita " SV_VERSION_SHORT);
  const std::vector<std::string> lines = wrapText(
      "Тюн для вокала от Yarbo. Плагин встанет в папку VST3 — FL Studio найдёт его сам.", kBodySize, kPageW, false);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    canvas.text(lines[i].c_str(), kPageX, 214.0f + kBodyLineStep * float(i), kBodySize, sv::lavender, sv::alignLeft,
                false, 0.0f, 1.0f);
  }
  // The label moves with the wrap count: with two body lines, y1 = 214 + 40 + 16 = 270, so the
  // field below starts at 278.
  const float y1 = 214.0f + kBodyLineStep * float(lines.size()) + 16.0f;
  canvas.text("ПАПКА VST3", 346.0f, y1, 8.5f, sv::lavender, sv::alignLeft, true, 1.8f, 1.0f);

  const float y2 = y1 + 8.0f;
  const bool browseHover = hoverId == Browse;
  canvas.rrect(kPageX, y2, kPageW, 38.0f, 19.0f, black, 0.35f);
  // The dark fill goes first, then the pink tint, which rises from 0.10 to 0.16 while Browse is
  // hovered.
  canvas.rrect(kPageX, y2, kPageW, 38.0f, 19.0f, sv::hotPink, browseHover ? 0.16f : 0.10f);
  const std::string shown = shortenedFolderText(kFolderTextSize, kFolderTextMaxW);
  canvas.text(shown.c_str(), 360.0f, y2 + 24.0f, kFolderTextSize, sv::white, sv::alignLeft, false, 0.0f, 1.0f);
  // The region is added before drawing, and because actionAt checks the last added region first,
  // the order of addRegion calls decides overlaps.
  addRegion(Browse, 626.0f, y2 + 5.0f, 98.0f, 28.0f);
  canvas.rrect(626.0f, y2 + 5.0f, 98.0f, 28.0f, 14.0f, sv::hotPink, browseHover ? 0.30f : 0.16f);
  canvas.text("ИЗМЕНИТЬ", 675.0f, y2 + 23.5f, 8.5f, browseHover ? sv::white : edgeHighlight, sv::alignCentre, true, 1.4f,
              1.0f);

  const float y3 = y2 + 60.0f;
  checkbox(Toggle, 344.0f, y3, accepted, nullptr, 200.0f);
  canvas.text("Принимаю", 376.0f, y3 + 15.0f, 12.0f, sv::white, sv::alignLeft, false, 0.0f, 1.0f);
  // The measured width includes the trailing space, so the link starts one space after "Принимаю".
  const float linkX = 376.0f + canvas.textWidth("Принимаю ", 12.0f, false, 0.0f);
  const char* link = "лицензионное соглашение";
  const float linkW = canvas.textWidth(link, 12.0f, false, 0.0f);
  // Added after the checkbox's region, so the link wins where they overlap.
  addRegion(OpenAgreement, linkX - 2.0f, y3 - 2.0f, linkW + 4.0f, 24.0f);
  const bool linkHover = hoverId == OpenAgreement;
  canvas.text(link, linkX, y3 + 15.0f, 12.0f, linkHover ? sv::white : sv::pink, sv::alignLeft, false, 0.0f, 1.0f);
  canvas.rrect(linkX, y3 + 18.5f, linkW, 1.2f, 0.6f, sv::pink, linkHover ? 0.9f : 0.5f);

  // The install button stays disabled until the box is ticked.
  primaryButton(Primary, kPageX, kButtonY, kPageW, "УСТАНОВИТЬ", accepted);
}

void UI::drawAgreement() {
  headline("ПРОЧИТАЙ ПЕРЕД УСТАНОВКОЙ");
  canvas.text("Лицензия", kPageX, 136.0f, 26.0f, sv::white, sv::alignLeft, true, -0.3f, 1.0f);
  card(canvas, 156.0f, 220.0f);

  // Wrapping measures text at the canvas scale, so the lines are rebuilt only when the paragraphs
  // or the scale change, not on every frame.
  if (agreementCache.paragraphs != paragraphs || agreementCache.scale != canvas.scale) {
    agreementCache.paragraphs = paragraphs;
    agreementCache.scale = canvas.scale;
    agreementCache.lines = agreementLines();
  }
  const std::vector<std::string>& lines = agreementCache.lines;
  const float contentH = kAgreementLineStep * float(lines.size());
  const float maxScroll = std::max(0.0f, contentH - kAgreementVisibleH);
  // Writing the clamp back corrects any scroll set past the ends by wheel or keys: for 20 lines,
  // contentH = 340 and maxScroll = 148.
  agreementScroll = std::clamp(agreementScroll, 0.0f, maxScroll);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const float y = kAgreementFirstBaseline - agreementScroll + kAgreementLineStep * float(i);
    // A line is skipped unless its baseline lies strictly between 172 and 370, which keeps text
    // inside the card.
    if (!(kAgreementShowTop < y && y < kAgreementShowBottom)) continue;
    canvas.text(lines[i].c_str(), 362.0f, y, 11.0f, sv::lavender, sv::alignLeft, false, 0.0f, 1.0f);
  }
  // There is no thumb when the text fits in the visible 192 units.
  if (contentH > kAgreementVisibleH) {
    // The thumb height is proportional to the visible share, at least 30: for contentH 340 it is
    // 192 × 192 / 340 ≈ 108.4, and its top moves from 170 to about 253.6 as scrolling reaches 148.
    const float thumbH = std::max(kAgreementVisibleH * kAgreementVisibleH / contentH, 30.0f);
    const float top = 170.0f + (agreementScroll / (contentH - kAgreementVisibleH)) * (kAgreementVisibleH - thumbH);
    canvas.rrect(720.0f, top, 4.0f, thumbH, 2.0f, sv::hotPink, 0.45f);
  }
  secondaryButton(Secondary, kPageX, kButtonY, 130.0f, "НАЗАД");
  primaryButton(Primary, 488.0f, kButtonY, 242.0f, "ПРИНИМАЮ", true);
}

// Only the Installing page has live parts; every other page is wholly kept.
void UI::drawPageLive() {
  if (page == Page::Installing) drawInstallingLive();
}

// The Installing page is drawn as: the three titles, the percentage, the
// bar's track, the bar's fill, the status line. The percentage ends above
// the track, so the track can be kept with the titles and the rest drawn
// over it each frame in the same order.
void UI::drawInstallingStatic() {
  headline("ПОДОЖДИ ПАРУ СЕКУНД");
  pageTitle("Устанавливаю");
  glowTitle("Sovrita");
  // The track is part of the kept frame; the fill and texts drawn live land on top of it in the
  // same order as a full frame.
  progressTrack(kProgressBarY);
}

void UI::drawInstallingLive() {
  char percent[16];
  // The progress is rounded to the nearest whole percent: 0.456 gives 45.6, then 46 and "46%";
  // "%%" writes a literal percent sign.
  std::snprintf(percent, sizeof percent, "%d%%", int(std::lround(double(100.0f * shownProgress))));
  // Right-aligned at 730, the page's right edge, with the baseline at 262, so it ends above the
  // track at 280.
  canvas.text(percent, 730.0f, 262.0f, 34.0f, sv::white, sv::alignRight, true, 0.0f, 1.0f);
  progressFill(kProgressBarY, shownProgress);
  canvas.text(statusText.c_str(), kPageX, 322.0f, 11.5f, sv::lavender, sv::alignLeft, false, 0.0f, 1.0f);
}

void UI::drawDone() {
  headline("ВСЁ ПОЛУЧИЛОСЬ");
  pageTitle("Готово!");
  glowTitle("Sovrita " SV_VERSION_SHORT);
  card(canvas, 200.0f, 132.0f);
  struct Step {
    const char* text;
    float size;
  };
  constexpr Step kSteps[] = {
      {"Открой FL Studio", 12.0f},
      {"Options  >  Manage plugins  >  Find installed plugins", 11.0f},
      {"Закинь Sovrita на дорожку с вокалом", 12.0f},
  };
  for (int k = 0; k < 3; ++k) {
    // The steps' baselines are 230, 266 and 302; each circle is centred 4 units above its
    // baseline, and the step number is centred in the circle.
    const float g = 230.0f + 36.0f * float(k);
    canvas.circle(370.0f, g - 4.0f, 11.0f, sv::hotPink, 0.18f);
    char number[16];
    std::snprintf(number, sizeof number, "%d", k + 1);
    canvas.text(number, 370.0f, g + 0.5f, 11.0f, sv::pink, sv::alignCentre, true, 0.0f, 1.0f);
    canvas.text(kSteps[k].text, 392.0f, g, kSteps[k].size, sv::white, sv::alignLeft, false, 0.0f, 1.0f);
  }
  primaryButton(Primary, kPageX, kButtonY, kPageW, "ГОТОВО", true);
}

void UI::drawError() {
  headline("ЧТО-ТО ПОШЛО НЕ ТАК");
  pageTitle("Не получилось");
  // The error text starts higher, at 186, than Main's 214; each wrapped line takes 20 units.
  const std::vector<std::string> lines = wrapText(errorText, kBodySize, kPageW, false);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    canvas.text(lines[i].c_str(), kPageX, 186.0f + kBodyLineStep * float(i), kBodySize, errorRose, sv::alignLeft, false,
                0.0f, 1.0f);
  }
  secondaryButton(Secondary, kPageX, kButtonY, 130.0f, "ВЫЙТИ");
  primaryButton(Primary, 488.0f, kButtonY, 242.0f, "ПОВТОРИТЬ", true);
}

void UI::drawConfirmUninstall() {
  headline("УДАЛЕНИЕ");
  pageTitle("Удалить");
  glowTitle("Sovrita?");
  const std::vector<std::string> lines = wrapText(
      "Плагин будет удалён из папки VST3. Проекты в FL Studio не пострадают, но Sovrita в них перестанет звучать.",
      kBodySize, kPageW, false);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    canvas.text(lines[i].c_str(), kPageX, 214.0f + kBodyLineStep * float(i), kBodySize, sv::lavender, sv::alignLeft,
                false, 0.0f, 1.0f);
  }
  // The checkbox here carries its own label; the hint below is plain text at the label's x of 376.
  checkbox(Toggle, 344.0f, 300.0f, removeUserData, "Удалить и мои пресеты с настройками", 340.0f);
  canvas.text("Если собираешься переустановить — не ставь галочку", 376.0f, 336.0f, 10.0f, sv::mauve, sv::alignLeft,
              false, 0.0f, 1.0f);
  secondaryButton(Secondary, kPageX, kButtonY, 130.0f, "ОТМЕНА");
  primaryButton(Primary, 488.0f, kButtonY, 242.0f, "УДАЛИТЬ", true);
}

void UI::drawUninstalled() {
  headline("ГОТОВО");
  pageTitle("Sovrita удалён");
  const std::vector<std::string> lines = wrapText("Спасибо, что пользовался! Возвращайся.", kBodySize, kPageW, false);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    canvas.text(lines[i].c_str(), kPageX, 186.0f + kBodyLineStep * float(i), kBodySize, sv::lavender, sv::alignLeft,
                false, 0.0f, 1.0f);
  }
  // The only button spans the full page width.
  primaryButton(Primary, kPageX, kButtonY, kPageW, "ЗАКРЫТЬ", true);
}

}  // namespace inst
