// The module's factory export and its two classes, plus the module-wide
// set-up hooks (Sovrita needs none: no file access, no threads at load).

#include "plugin/vst3/sdkglue/module_lifecycle.h"
#include "plugin/vst3/sdkglue/plugin_factory.h"
#include "plugin/vst3/sv_controller.h"
#include "plugin/vst3/sv_ids.h"
#include "plugin/vst3/sv_processor.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"

using namespace Steinberg;

namespace {

constexpr uint32 kDistributableFlag = Vst::kDistributable;
constexpr uint32 kNoClassFlags = 0;

FUnknown* createProcessor(void* /*context*/) {
  return static_cast<Vst::IAudioProcessor*>(new SVProcessor());
}

FUnknown* createController(void* /*context*/) {
  return static_cast<Vst::IEditController*>(new SVController());
}

sdkglue::ClassDescription describe(const FUID& classId, const char* category, const char* name,
                                   uint32 classFlags, const char* subCategories, sdkglue::CreateInstanceFunc create) {
  sdkglue::ClassDescription description{};
  classId.toTUID(description.classId);
  description.cardinality = PClassInfo::kManyInstances;
  description.category = category;
  description.name = name;
  description.classFlags = classFlags;
  description.subCategories = subCategories;
  description.vendor = "";
  description.version = kSVVersion;
  description.sdkVersion = kSVSdkVersion;
  description.create = create;
  description.context = nullptr;
  return description;
}

}  // namespace

namespace sdkglue {
bool initModule() { return true; }
bool deinitModule() { return true; }
}  // namespace sdkglue

SMTG_EXPORT_SYMBOL IPluginFactory* PLUGIN_API GetPluginFactory() {
  try {
    const PFactoryInfo info(kSVVendor, kSVVendorUrl, kSVVendorEmail, PFactoryInfo::kUnicode);
    const sdkglue::ClassDescription classes[] = {
        describe(kSVProcessorUID, kVstAudioEffectClass, kSVProcessorName, kDistributableFlag,
                 kSVProcessorSubCategories, &createProcessor),
        describe(kSVControllerUID, kVstComponentControllerClass, kSVControllerName, kNoClassFlags, "",
                 &createController),
    };
    return sdkglue::acquirePluginFactory(info, classes, static_cast<int>(sizeof classes / sizeof classes[0]));
  } catch (...) {
    return nullptr;
  }
}
