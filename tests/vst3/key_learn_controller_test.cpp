// The controller's half of learning the key: the "Learn" switch as a user
// edit, the processor's progress shown to the editor, and a finished result
// reaching the host as one begin / perform / end edit per parameter.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "host_fakes.h"
#include "plugin/shell/host_params.h"
#include "plugin/shell/params.h"
#include "plugin/vst3/sv_controller.h"
#include "public.sdk/source/vst/hosting/hostclasses.h"

using namespace Steinberg;
using namespace Steinberg::Vst;
using namespace sv;

namespace {

// Every edit call the controller makes on the host, in order.
struct EditCall {
  char kind;  // 'b'egin, 'p'erform, 'e'nd
  ParamID id;
  double value;
  bool operator==(const EditCall& o) const { return kind == o.kind && id == o.id && value == o.value; }
};

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
class EditRecorder : public sv_test::RecordingComponentHandler {
 public:
  tresult PLUGIN_API beginEdit(ParamID id) override {
    calls.push_back({'b', id, 0.0});
    return kResultOk;
  }
  tresult PLUGIN_API performEdit(ParamID id, ParamValue value) override {
    calls.push_back({'p', id, value});
    return kResultOk;
  }
  tresult PLUGIN_API endEdit(ParamID id) override {
    calls.push_back({'e', id, 0.0});
    return kResultOk;
  }

  std::vector<EditCall> calls;
};
#pragma GCC diagnostic pop

class LearnFixture : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(controller->initialize(host.get()), kResultOk);
    ASSERT_EQ(controller->setComponentHandler(&handler), kResultTrue);
  }
  void TearDown() override {
    controller->setComponentHandler(nullptr);
    controller->terminate();
  }
  // One block's learn outputs as the host hands them over.
  void report(double progress, double result) {
    controller->setParamNormalized(kParamLearnProgress, progress);
    controller->setParamNormalized(kParamLearnResult, result);
  }

  std::unique_ptr<HostApplication> host = std::make_unique<HostApplication>();
  IPtr<SVController> controller = owned(new SVController());
  EditRecorder handler;
};

std::vector<EditCall> userEdit(ParamID id, double value) { return {{'b', id, 0.0}, {'p', id, value}, {'e', id, 0.0}}; }

}  // namespace

TEST_F(LearnFixture, LearnIsAHiddenSwitchTheHostCannotAutomateAndItsReportsAreReadOnly) {
  const auto infoOf = [&](ParamID id) {
    ParameterInfo info{};
    for (int32 index = 0; index < controller->getParameterCount(); ++index) {
      if (controller->getParameterInfo(index, info) == kResultOk && info.id == id) return info;
    }
    ADD_FAILURE() << "no parameter " << id;
    return ParameterInfo{};
  };
  EXPECT_EQ(infoOf(static_cast<ParamID>(kParamLearn)).flags, ParameterInfo::kIsHidden);
  for (int32 id : {kParamLearnProgress, kParamLearnResult}) {
    const ParameterInfo info = infoOf(static_cast<ParamID>(id));
    EXPECT_EQ(info.flags, ParameterInfo::kIsReadOnly | ParameterInfo::kIsHidden);
    EXPECT_EQ(info.stepCount, 0);
  }
}

TEST_F(LearnFixture, AFinishedResultBecomesOneUserEditOfKeyAndOfScale) {
  controller->setLearning(true);
  EXPECT_EQ(handler.calls, userEdit(kParamLearn, 1.0));
  handler.calls.clear();

  // Listening: the editor sees the progress, the host sees no edit.
  report(0.4, 0.0);
  EXPECT_TRUE(handler.calls.empty());
  LearnStatus status = controller->learnStatus();
  EXPECT_TRUE(status.listening);
  EXPECT_FLOAT_EQ(status.progress, 0.4f);
  EXPECT_EQ(status.serial, 0u);

  // Done: F# Minor.
  report(1.0, encodeLearnResult(6, 0));
  std::vector<EditCall> expected = userEdit(kParamLearn, 0.0);
  for (const EditCall& c : userEdit(kParamKey, toNormalized(kParamKey, 6))) expected.push_back(c);
  for (const EditCall& c : userEdit(kParamScale, toNormalized(kParamScale, 0))) expected.push_back(c);
  EXPECT_EQ(handler.calls, expected);
  EXPECT_DOUBLE_EQ(controller->getParamNormalized(kParamKey), toNormalized(kParamKey, 6));
  EXPECT_DOUBLE_EQ(controller->getParamNormalized(kParamScale), toNormalized(kParamScale, 0));
  status = controller->learnStatus();
  EXPECT_FALSE(status.listening);
  EXPECT_EQ(status.serial, 1u);
  EXPECT_EQ(status.key, 6);
  EXPECT_EQ(status.scale, 0);

  // The processor keeps reporting the result until it sees "Learn" off:
  // old news, no second edit.
  handler.calls.clear();
  report(1.0, encodeLearnResult(6, 0));
  report(0.0, 0.0);
  EXPECT_TRUE(handler.calls.empty());
  EXPECT_EQ(controller->learnStatus().serial, 1u);
}

TEST_F(LearnFixture, ANewLearnWaitsForItsOwnResultNotThePreviousOne) {
  controller->setLearning(true);
  report(0.2, 0.0);
  report(1.0, encodeLearnResult(6, 0));
  // Pressed again before the host processed a block: the outputs still hold
  // F# Minor, which must not be taken a second time.
  handler.calls.clear();
  controller->setLearning(true);
  EXPECT_EQ(handler.calls, userEdit(kParamLearn, 1.0));
  EXPECT_TRUE(controller->learnStatus().listening);
  EXPECT_EQ(controller->learnStatus().progress, 0.0f);
  report(1.0, encodeLearnResult(6, 0));
  EXPECT_EQ(handler.calls, userEdit(kParamLearn, 1.0));

  // The processor listens anew, then finds D Major.
  report(kLearnProgressFloor, 0.0);
  report(1.0, encodeLearnResult(2, 1));
  EXPECT_EQ(controller->getParamNormalized(kParamKey), toNormalized(kParamKey, 2));
  EXPECT_EQ(controller->getParamNormalized(kParamScale), toNormalized(kParamScale, 1));
  EXPECT_EQ(controller->learnStatus().serial, 2u);
}

TEST_F(LearnFixture, CancellingStopsListeningAndIgnoresALateResult) {
  controller->setLearning(true);
  report(0.5, 0.0);
  handler.calls.clear();
  controller->setLearning(false);
  EXPECT_EQ(handler.calls, userEdit(kParamLearn, 0.0));
  EXPECT_FALSE(controller->learnStatus().listening);
  EXPECT_EQ(controller->learnStatus().progress, 0.0f);

  // A block the processor finished before it saw the cancel.
  handler.calls.clear();
  const double keyBefore = controller->getParamNormalized(kParamKey);
  report(1.0, encodeLearnResult(2, 1));
  EXPECT_TRUE(handler.calls.empty());
  EXPECT_EQ(controller->getParamNormalized(kParamKey), keyBefore);
  EXPECT_EQ(controller->learnStatus().serial, 0u);
}
