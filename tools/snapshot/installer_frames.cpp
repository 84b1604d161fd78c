// The setup window's pages as its tick draws them: inst::UI set up at the
// frame's scale with a long Cyrillic VST3 folder, brought to a page through
// its actions or, for the install pages, through a worker channel whose
// reports the tick turns into Installing, Done or Error; the animation
// advances in 30 ms steps. Deterministic: the mascot rig has its own seeded
// generator.
#include <string>

#include "installer/agreement.h"
#include "installer/setup_product.h"
#include "installer/ui/ui.h"
#include "installer/worker_channel.h"
#include "tools/snapshot/snapshot_frames.h"

namespace snapshot {

namespace {

constexpr float kTickSec = 0.03f;
constexpr int kSettleTicks = 40;  // 1.2 s: the mascot has settled into her idle

// A folder deep enough to be shortened, in Cyrillic.
constexpr const char* kLongCyrillicFolder =
    "D:\\Музыка\\Плагины\\Общие\\Очень длинное название папки\\VST3";
constexpr float kInstallingProgress = 0.4f;

enum class Shot {
  Main,
  AgreementMiddle,
  AgreementEnd,
  Installing,
  Done,
  Error,
  ConfirmUninstall,
  Uninstalled,
};

void tickFor(inst::UI& ui, inst::WorkerChannel& channel, int ticks) {
  for (int i = 0; i < ticks; ++i) ui.tick(kTickSec, channel);
}

template <Shot kShot>
void drawInstallerShot(sv::Canvas& canvas, const Assets& assets) {
  inst::UI ui{sv::MascotRig::WithoutImages{}};
  ui.rig.levels = assets.levels;
  ui.rig.levelCount = assets.levelCount;
  ui.setup(canvas.scale);
  ui.splitAgreement(inst::agreementText());
  ui.folderText = kLongCyrillicFolder;
  inst::WorkerChannel channel;
  const bool uninstall = kShot == Shot::ConfirmUninstall || kShot == Shot::Uninstalled;
  ui.start(uninstall);
  tickFor(ui, channel, kSettleTicks);
  switch (kShot) {
    case Shot::Main:
      break;
    case Shot::AgreementMiddle:
    case Shot::AgreementEnd: {
      ui.onAction(inst::OpenAgreement);
      ui.render();
      const float maxScroll = 17.0f * float(ui.agreementLines().size()) - 192.0f;
      ui.agreementScroll = kShot == Shot::AgreementMiddle ? maxScroll / 2.0f : 1e6f;
      break;
    }
    case Shot::Installing:
      ui.onAction(inst::Toggle);
      ui.page = inst::Page::Installing;
      channel.setStatus(inst::kStepCopyPlugin.text, kInstallingProgress, 0);
      ui.shownProgress = kInstallingProgress;
      break;
    case Shot::Done:
      ui.accepted = true;
      ui.page = inst::Page::Installing;
      channel.setStatus(inst::kStepDone.text, 1.0f, 0);
      channel.setResult(inst::WorkerResult::Succeeded);
      ui.shownProgress = 1.0f;
      break;
    case Shot::Error:
      ui.accepted = true;
      ui.page = inst::Page::Installing;
      channel.setError(inst::kWriteFailureText);
      break;
    case Shot::ConfirmUninstall:
      ui.onAction(inst::Toggle);
      break;
    case Shot::Uninstalled:
      ui.onAction(inst::Primary);
      break;
  }
  tickFor(ui, channel, kSettleTicks);
  canvas.pixels = ui.canvas.pixels;
}

}  // namespace

const std::vector<InstallerState>& installerStates() {
  static const std::vector<InstallerState> table{
      {"main", drawInstallerShot<Shot::Main>},
      {"agreement-middle", drawInstallerShot<Shot::AgreementMiddle>},
      {"agreement-end", drawInstallerShot<Shot::AgreementEnd>},
      {"installing", drawInstallerShot<Shot::Installing>},
      {"done", drawInstallerShot<Shot::Done>},
      {"error", drawInstallerShot<Shot::Error>},
      {"confirm-uninstall", drawInstallerShot<Shot::ConfirmUninstall>},
      {"uninstalled", drawInstallerShot<Shot::Uninstalled>},
  };
  return table;
}

}  // namespace snapshot
