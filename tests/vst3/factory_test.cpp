// The module's factory and entry points, called in-process: factory and
// class information as a scanning host reads it, instance creation, the
// shared factory's reference counting, and the module init counter.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <stdlib.h>

#include "plugin/vst3/sdkglue/module_lifecycle.h"
#include "plugin/vst3/sv_ids.h"
#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"

using namespace Steinberg;

extern "C" bool ModuleEntry(void* sharedLibraryHandle);
extern "C" bool ModuleExit();

namespace {

// Converts a null-terminated char16 string by truncating each code unit to char. This is exact
// only for ASCII text, which covers every expected string here. An empty input gives an empty
// string.
std::string narrow(const char16* text) {
  std::string out;
  for (; *text != 0; ++text) out.push_back(static_cast<char>(*text));
  return out;
}

// One row per class the factory lists. classId is a reference to the global FUID constants, so
// rows stay valid for the whole program.
struct ExpectedClass {
  const FUID& classId;
  const char* category;
  const char* name;
  uint32 classFlags;
  const char* subCategories;
};

// The row order must match the factory's class indices, because the loop below reads row i for
// class index i.
const ExpectedClass kExpectedClasses[] = {
    {kSVProcessorUID, "Audio Module Class", "Sovrita", 1, "Fx|Pitch Shift"},
    {kSVControllerUID, "Component Controller Class", "Sovrita Controller", 0, ""},
};

// Each test takes one reference to the factory when the fixture is constructed, and TearDown gives
// it back, so every test leaves the factory's count as it found it.
class FactoryFixture : public testing::Test {
 protected:
  // The null check matters because TearDown still runs after a failed ASSERT_NE on a null factory.
  void TearDown() override {
    if (factory != nullptr) factory->release();
  }
  IPluginFactory* factory = GetPluginFactory();
};

}  // namespace

TEST_F(FactoryFixture, FactoryInfoNamesTheVendorAndUnicode) {
  ASSERT_NE(factory, nullptr);
  PFactoryInfo info;
  ASSERT_EQ(factory->getFactoryInfo(&info), kResultOk);
  EXPECT_STREQ(info.vendor, "Yarbo");
  EXPECT_STREQ(info.email, "");
  EXPECT_EQ(info.flags, 16);
  // A null output pointer is refused with kInvalidArgument instead of being written through.
  EXPECT_EQ(factory->getFactoryInfo(nullptr), kInvalidArgument);
}

TEST_F(FactoryFixture, ClassInfoInEveryVersionOfTheInterface) {
  // FUnknownPtr queries the factory for the newer interfaces and is null when they are not
  // supported; the ASSERT_TRUE lines check that it is not null.
  FUnknownPtr<IPluginFactory2> factory2(factory);
  FUnknownPtr<IPluginFactory3> factory3(factory);
  ASSERT_TRUE(factory2);
  ASSERT_TRUE(factory3);
  ASSERT_EQ(factory->countClasses(), 2);
  for (int32 index = 0; index < 2; ++index) {
    const ExpectedClass& expected = kExpectedClasses[index];
    SCOPED_TRACE(expected.name);
    // toTUID returns a reference into the global FUID, so cid stays valid for the whole loop.
    const TUID& cid = expected.classId.toTUID();

    PClassInfo info;
    ASSERT_EQ(factory->getClassInfo(index, &info), kResultOk);
    EXPECT_TRUE(FUnknownPrivate::iidEqual(info.cid, cid));
    EXPECT_EQ(info.cardinality, 0x7FFFFFFF);
    EXPECT_STREQ(info.category, expected.category);
    EXPECT_STREQ(info.name, expected.name);

    PClassInfo2 info2;
    ASSERT_EQ(factory2->getClassInfo2(index, &info2), kResultOk);
    EXPECT_TRUE(FUnknownPrivate::iidEqual(info2.cid, cid));
    EXPECT_EQ(info2.cardinality, 0x7FFFFFFF);
    EXPECT_STREQ(info2.category, expected.category);
    EXPECT_STREQ(info2.name, expected.name);
    EXPECT_EQ(info2.classFlags, expected.classFlags);
    EXPECT_STREQ(info2.subCategories, expected.subCategories);
    EXPECT_STREQ(info2.vendor, "");
    EXPECT_STREQ(info2.version, SV_VERSION);
    EXPECT_STREQ(info2.sdkVersion, "VST 3.8.1");

    PClassInfoW infoW;
    ASSERT_EQ(factory3->getClassInfoUnicode(index, &infoW), kResultOk);
    EXPECT_TRUE(FUnknownPrivate::iidEqual(infoW.cid, cid));
    EXPECT_EQ(infoW.cardinality, 0x7FFFFFFF);
    EXPECT_STREQ(infoW.category, expected.category);
    // PClassInfoW holds name, vendor, version and sdkVersion as char16, so narrow converts them
    // first. category and subCategories remain char8 and are compared directly.
    EXPECT_EQ(narrow(infoW.name), expected.name);
    EXPECT_EQ(infoW.classFlags, expected.classFlags);
    EXPECT_STREQ(infoW.subCategories, expected.subCategories);
    EXPECT_EQ(narrow(infoW.vendor), "");
    EXPECT_EQ(narrow(infoW.version), SV_VERSION);
    EXPECT_EQ(narrow(infoW.sdkVersion), "VST 3.8.1");
  }
  PClassInfo2 beyond;
  // Both an index one past the last class and a negative index are refused.
  EXPECT_EQ(factory2->getClassInfo2(2, &beyond), kInvalidArgument);
  EXPECT_EQ(factory2->getClassInfo2(-1, &beyond), kInvalidArgument);
}

TEST(Factory, IdsInTheSdkWordNotation) {
  // The four words as written; the SDK's byte order depends on the platform.
  EXPECT_EQ(kSVProcessorUID, FUID(0x536F7672, 0x69746132, 0x4E27B6D3, 0x91C05FA8));
  EXPECT_EQ(kSVControllerUID, FUID(0x536F7672, 0x69746132, 0x2D8F1C64, 0xB7E3904A));
  // getLong3 returns the third word as written, whatever the platform's byte order.
  EXPECT_EQ(kSVProcessorUID.getLong3(), 0x4E27B6D3u);
}

TEST_F(FactoryFixture, CreatesBothClassesWithTheirInterfaces) {
  struct Case {
    const FUID& classId;
    const FUID& interfaceId;
    bool created;
  };
  const Case cases[] = {
      {kSVProcessorUID, Vst::IComponent::iid, true},
      {kSVProcessorUID, Vst::IAudioProcessor::iid, true},
      {kSVControllerUID, Vst::IEditController::iid, true},
      {kSVControllerUID, Vst::IEditController2::iid, true},
      {kSVProcessorUID, Vst::IEditController::iid, false},
      {kSVControllerUID, Vst::IAudioProcessor::iid, false},
      {FUID(1, 2, 3, 4), Vst::IComponent::iid, false},
  };
  for (const Case& c : cases) {
    // The pointer is preset to a non-null sentinel, so a failing case proves that createInstance
    // clears it to nullptr.
    void* object = reinterpret_cast<void*>(1);
    const tresult result = factory->createInstance(c.classId.toTUID(), c.interfaceId.toTUID(), &object);
    if (!c.created) {
      EXPECT_EQ(result, kNoInterface);
      EXPECT_EQ(object, nullptr);
      continue;
    }
    ASSERT_EQ(result, kResultOk);
    ASSERT_NE(object, nullptr);
    // The caller holds the only reference.
    EXPECT_EQ(static_cast<FUnknown*>(object)->release(), 0u);
  }
  // A null output pointer is refused even for a valid class and interface.
  EXPECT_EQ(factory->createInstance(kSVProcessorUID.toTUID(), Vst::IComponent::iid.toTUID(), nullptr),
            kInvalidArgument);
}

TEST_F(FactoryFixture, CreatedProcessorNamesTheControllerClass) {
  Vst::IComponent* component = nullptr;
  ASSERT_EQ(factory->createInstance(kSVProcessorUID.toTUID(), Vst::IComponent::iid.toTUID(),
                                    reinterpret_cast<void**>(&component)),
            kResultOk);
  // The id is zero-filled so that an id left unwritten cannot match the controller's id by chance.
  TUID controllerId{};
  EXPECT_EQ(component->getControllerClassId(controllerId), kResultOk);
  EXPECT_TRUE(FUnknownPrivate::iidEqual(controllerId, kSVControllerUID.toTUID()));
  component->release();
}

TEST(Factory, RepeatedCallsShareOneFactoryAndRaiseItsCount) {
  IPluginFactory* first = GetPluginFactory();
  ASSERT_NE(first, nullptr);
  // addRef returns the new count, so subtracting one gives the count held before it; the release
  // on the next line undoes that extra reference.
  const uint32 countAfterFirst = first->addRef() - 1;
  first->release();
  IPluginFactory* second = GetPluginFactory();
  EXPECT_EQ(second, first);
  const uint32 countAfterSecond = second->addRef() - 1;
  second->release();
  // The second call returns the same object and adds exactly one reference.
  EXPECT_EQ(countAfterSecond, countAfterFirst + 1);
  // These two releases balance the two GetPluginFactory calls. The last one returns 0, which shows
  // no reference is left.
  second->release();
  EXPECT_EQ(first->release(), 0u);

  // Released for good: the next call builds a complete factory again.
  IPluginFactory* again = GetPluginFactory();
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->countClasses(), 2);
  EXPECT_EQ(again->release(), 0u);
}

namespace {
// These counters are reset inside the test that uses them, because they are globals.
int gInitRuns = 0;
int gDeinitRuns = 0;
// Each callback counts its run and then reports success, since the count is always positive after
// incrementing.
bool countInit() { return ++gInitRuns > 0; }
bool countDeinit() { return ++gDeinitRuns > 0; }
bool failInit() { return false; }
}  // namespace

TEST(ModuleInitCounter, RunsSetUpOnFirstEntryAndTearDownOnLastExitOnly) {
  sdkglue::ModuleInitCounter counter;
  gInitRuns = gDeinitRuns = 0;
  // An exit with no matching entry returns false and does not run the tear-down callback.
  EXPECT_FALSE(counter.exit(&countDeinit));  // no matching entry
  EXPECT_EQ(gDeinitRuns, 0);
  EXPECT_EQ(counter.count(), 0);

  EXPECT_TRUE(counter.enter(&countInit));
  // A second entry only raises the count, so set-up still runs once.
  EXPECT_TRUE(counter.enter(&countInit));
  EXPECT_EQ(gInitRuns, 1);
  EXPECT_TRUE(counter.exit(&countDeinit));
  EXPECT_EQ(gDeinitRuns, 0);
  EXPECT_TRUE(counter.exit(&countDeinit));
  EXPECT_EQ(gDeinitRuns, 1);
  EXPECT_FALSE(counter.exit(&countDeinit));
  EXPECT_EQ(gDeinitRuns, 1);

  // The refused exit did not push the counter below zero: set-up runs again.
  EXPECT_TRUE(counter.enter(&countInit));
  EXPECT_EQ(gInitRuns, 2);
  EXPECT_EQ(counter.count(), 1);
}

TEST(ModuleInitCounter, FailedSetUpLeavesTheModuleUninitialised) {
  sdkglue::ModuleInitCounter counter;
  // Set-up fails, so enter returns false and the count stays 0. The following exit is then refused
  // without calling its callback, which is null here.
  EXPECT_FALSE(counter.enter(&failInit));
  EXPECT_EQ(counter.count(), 0);
  EXPECT_FALSE(counter.exit(nullptr));
}

TEST(ModuleEntryPoints, ExitWithoutEntryIsRefusedAndEntryRecordsTheFolder) {
  // This relies on the module count being zero when the test starts.
  EXPECT_FALSE(ModuleExit());
  int marker = 0;
  // The handle is an arbitrary address that is only recorded. The second entry leaves the recorded
  // handle unchanged.
  EXPECT_TRUE(ModuleEntry(&marker));
  EXPECT_TRUE(ModuleEntry(&marker));
  EXPECT_EQ(sdkglue::moduleHandle(), &marker);

  // Linked into this test program, the "module" is the program itself.
  char self[PATH_MAX] = {};
  // realpath on /proc/self/exe resolves the running program's path, which is a Linux facility.
  ASSERT_NE(realpath("/proc/self/exe", self), nullptr);
  std::string folder(self);
  // Erasing from the last slash drops the file name and the slash. For example, "/a/b/prog"
  // becomes "/a/b".
  folder.erase(folder.find_last_of('/'));
  EXPECT_EQ(sdkglue::moduleFolder(), folder);

  // The two exits balance the two entries, and a third exit is refused.
  EXPECT_TRUE(ModuleExit());
  EXPECT_TRUE(ModuleExit());
  EXPECT_FALSE(ModuleExit());
}
