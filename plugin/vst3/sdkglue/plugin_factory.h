#pragma once
// PluginFactory: the module's class factory. It answers the three factory
// interfaces (plain, version 2 and the Unicode version 3) from a list of
// class descriptions and creates instances through their creation functions.
//
// One factory per module: acquirePluginFactory() builds it on the first call
// and hands out further references to the same object afterwards; when the
// host releases the last reference it is destroyed and the next call builds
// a new one. Texts in the descriptions are 8-bit (plain ASCII), widened for
// the Unicode interface, and must be static.
//
// Threads: any; acquiring and destruction are serialised. createInstance()
// allocates (called by the host on its UI thread). No exception leaves the
// factory: a creation that throws gives kOutOfMemory.
#include <vector>

#include "pluginterfaces/base/ipluginbase.h"

namespace sdkglue {

// Creates an object with one reference owned by the caller; context is the
// description's creation context.
using CreateInstanceFunc = Steinberg::FUnknown* (*)(void* context);

struct ClassDescription {
  Steinberg::TUID classId;
  Steinberg::int32 cardinality;
  const char* category;
  const char* name;
  Steinberg::uint32 classFlags;
  const char* subCategories;
  const char* vendor;  // empty: the factory's vendor applies
  const char* version;
  const char* sdkVersion;
  CreateInstanceFunc create;
  void* context;
};

// SDK interfaces are COM-style: objects die through release(), never through
// a delete of an interface pointer, so their destructors are not virtual.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
class PluginFactory : public Steinberg::IPluginFactory3 {
 public:
  explicit PluginFactory(const Steinberg::PFactoryInfo& info);
  virtual ~PluginFactory();

  void registerClass(const ClassDescription& description);

  //---IPluginFactory
  Steinberg::tresult PLUGIN_API getFactoryInfo(Steinberg::PFactoryInfo* info) SMTG_OVERRIDE;
  Steinberg::int32 PLUGIN_API countClasses() SMTG_OVERRIDE;
  Steinberg::tresult PLUGIN_API getClassInfo(Steinberg::int32 index, Steinberg::PClassInfo* info) SMTG_OVERRIDE;
  Steinberg::tresult PLUGIN_API createInstance(Steinberg::FIDString cid, Steinberg::FIDString interfaceId,
                                               void** obj) SMTG_OVERRIDE;
  //---IPluginFactory2
  Steinberg::tresult PLUGIN_API getClassInfo2(Steinberg::int32 index, Steinberg::PClassInfo2* info) SMTG_OVERRIDE;
  //---IPluginFactory3
  Steinberg::tresult PLUGIN_API getClassInfoUnicode(Steinberg::int32 index,
                                                    Steinberg::PClassInfoW* info) SMTG_OVERRIDE;
  Steinberg::tresult PLUGIN_API setHostContext(Steinberg::FUnknown* context) SMTG_OVERRIDE;

  DECLARE_FUNKNOWN_METHODS

 private:
  const ClassDescription* classAt(Steinberg::int32 index) const;

  Steinberg::PFactoryInfo factoryInfo;
  std::vector<ClassDescription> classes;
};
#pragma GCC diagnostic pop

// The module's factory (see above). classes[0..count) are registered in
// order when the factory is built. nullptr only when building it failed.
Steinberg::IPluginFactory* acquirePluginFactory(const Steinberg::PFactoryInfo& info,
                                                const ClassDescription* classes, int count);

}  // namespace sdkglue
