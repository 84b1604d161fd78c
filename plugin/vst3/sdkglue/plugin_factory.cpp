/*
 * Answers the factory interfaces from a vector of class descriptions and keeps one shared factory
 * per module behind a mutex-guarded global pointer. acquirePluginFactory either hands out that
 * pointer with an added reference or builds, fills and publishes a new factory. The destructor
 * clears the pointer, so after the last release the next acquire builds afresh. Class queries copy
 * the description texts into the fixed-size info fields, truncating and terminating them.
 */
#include "plugin/vst3/sdkglue/plugin_factory.h"

#include <cstring>
#include <mutex>
#include <new>

using namespace Steinberg;

namespace sdkglue {

namespace {

std::mutex& factoryMutex() {
  static std::mutex mutex;
  return mutex;
}

PluginFactory* gFactory = nullptr;  // guarded by factoryMutex()

// Copies an 8-bit text into a fixed field, always terminated.
void copyText8(char8* dst, const char* src, size_t capacity) {
  // capacity must be at least 1. strncpy copies at most capacity-1 bytes and does not terminate a
  // text that long, so the last byte is set explicitly.
  std::strncpy(dst, src != nullptr ? src : "", capacity - 1);
  dst[capacity - 1] = 0;
}

// Widens a plain-ASCII text into a fixed UTF-16 field, always terminated.
void copyText16(char16* dst, const char* src, size_t capacity) {
  size_t i = 0;
  for (; src != nullptr && src[i] != 0 && i + 1 < capacity; ++i)
    dst[i] = static_cast<char16>(static_cast<unsigned char>(src[i]));
  dst[i] = 0;
}

}  // namespace

PluginFactory::PluginFactory(const PFactoryInfo& info) : factoryInfo(info) { FUNKNOWN_CTOR }

PluginFactory::~PluginFactory() {
  {
    std::lock_guard<std::mutex> lock(factoryMutex());
    // The global is cleared only when it still points here, so a spare factory discarded by
    // acquirePluginFactory leaves the published one alone.
    if (gFactory == this) gFactory = nullptr;
  }
  FUNKNOWN_DTOR
}

IMPLEMENT_REFCOUNT(PluginFactory)

tresult PLUGIN_API PluginFactory::queryInterface(const TUID queryIid, void** obj) {
  QUERY_INTERFACE(queryIid, obj, FUnknown::iid, IPluginFactory)
  QUERY_INTERFACE(queryIid, obj, IPluginFactory::iid, IPluginFactory)
  QUERY_INTERFACE(queryIid, obj, IPluginFactory2::iid, IPluginFactory2)
  QUERY_INTERFACE(queryIid, obj, IPluginFactory3::iid, IPluginFactory3)
  *obj = nullptr;
  return kNoInterface;
}

void PluginFactory::registerClass(const ClassDescription& description) { classes.push_back(description); }

const ClassDescription* PluginFactory::classAt(int32 index) const {
  // A negative or too large index gives nullptr, which every info getter turns into
  // kInvalidArgument.
  if (index < 0 || index >= static_cast<int32>(classes.size())) return nullptr;
  return &classes[static_cast<size_t>(index)];
}

tresult PLUGIN_API PluginFactory::getFactoryInfo(PFactoryInfo* info) {
  if (info == nullptr) return kInvalidArgument;
  *info = factoryInfo;
  return kResultOk;
}

int32 PLUGIN_API PluginFactory::countClasses() { return static_cast<int32>(classes.size()); }

tresult PLUGIN_API PluginFactory::getClassInfo(int32 index, PClassInfo* info) {
  const ClassDescription* c = classAt(index);
  if (info == nullptr || c == nullptr) return kInvalidArgument;
  *info = {};
  std::memcpy(info->cid, c->classId, sizeof(TUID));
  info->cardinality = c->cardinality;
  copyText8(info->category, c->category, PClassInfo::kCategorySize);
  copyText8(info->name, c->name, PClassInfo::kNameSize);
  return kResultOk;
}

tresult PLUGIN_API PluginFactory::getClassInfo2(int32 index, PClassInfo2* info) {
  const ClassDescription* c = classAt(index);
  if (info == nullptr || c == nullptr) return kInvalidArgument;
  *info = {};
  std::memcpy(info->cid, c->classId, sizeof(TUID));
  info->cardinality = c->cardinality;
  copyText8(info->category, c->category, PClassInfo::kCategorySize);
  copyText8(info->name, c->name, PClassInfo::kNameSize);
  info->classFlags = c->classFlags;
  copyText8(info->subCategories, c->subCategories, PClassInfo2::kSubCategoriesSize);
  copyText8(info->vendor, c->vendor, PClassInfo2::kVendorSize);
  copyText8(info->version, c->version, PClassInfo2::kVersionSize);
  copyText8(info->sdkVersion, c->sdkVersion, PClassInfo2::kVersionSize);
  return kResultOk;
}

tresult PLUGIN_API PluginFactory::getClassInfoUnicode(int32 index, PClassInfoW* info) {
  const ClassDescription* c = classAt(index);
  if (info == nullptr || c == nullptr) return kInvalidArgument;
  *info = {};
  std::memcpy(info->cid, c->classId, sizeof(TUID));
  info->cardinality = c->cardinality;
  copyText8(info->category, c->category, PClassInfo::kCategorySize);
  copyText16(info->name, c->name, PClassInfo::kNameSize);
  info->classFlags = c->classFlags;
  copyText8(info->subCategories, c->subCategories, PClassInfoW::kSubCategoriesSize);
  copyText16(info->vendor, c->vendor, PClassInfoW::kVendorSize);
  copyText16(info->version, c->version, PClassInfoW::kVersionSize);
  copyText16(info->sdkVersion, c->sdkVersion, PClassInfoW::kVersionSize);
  return kResultOk;
}

// obj is reset before the remaining checks, so every failure path after this returns it as null.
tresult PLUGIN_API PluginFactory::createInstance(FIDString cid, FIDString interfaceId, void** obj) {
  if (obj == nullptr) return kInvalidArgument;
  *obj = nullptr;
  if (cid == nullptr || interfaceId == nullptr) return kInvalidArgument;
  for (const ClassDescription& c : classes) {
    if (!FUnknownPrivate::iidEqual(c.classId, cid)) continue;
    FUnknown* instance = nullptr;
    try {
      instance = c.create(c.context);
    } catch (...) {
      return kOutOfMemory;
    }
    if (instance == nullptr) return kOutOfMemory;
    // The creation function hands over one reference and queryInterface adds the caller's own.
    // Releasing the creation reference afterwards leaves the caller holding only the queried one.
    const tresult result = instance->queryInterface(interfaceId, obj);
    instance->release();
    if (result != kResultOk || *obj == nullptr) {
      *obj = nullptr;
      return kNoInterface;
    }
    return kResultOk;
  }
  return kNoInterface;
}

tresult PLUGIN_API PluginFactory::setHostContext(FUnknown* /*context*/) { return kNotImplemented; }

IPluginFactory* acquirePluginFactory(const PFactoryInfo& info, const ClassDescription* classDescriptions,
                                     int count) {
  {
    std::lock_guard<std::mutex> lock(factoryMutex());
    // Fast path: the published factory gains one reference for this caller.
    if (gFactory != nullptr) {
      gFactory->addRef();
      return gFactory;
    }
  }
  // Built outside the lock: the destructor of a factory that fails half-way
  // takes the lock too.
  auto* factory = new (std::nothrow) PluginFactory(info);
  if (factory == nullptr) return nullptr;
  try {
    for (int i = 0; i < count; ++i) factory->registerClass(classDescriptions[i]);
  } catch (...) {
    // This discards the partly filled factory, and its destructor finds gFactory not pointing at
    // it.
    factory->release();
    return nullptr;
  }
  PluginFactory* spare = nullptr;
  IPluginFactory* result = nullptr;
  {
    std::lock_guard<std::mutex> lock(factoryMutex());
    if (gFactory == nullptr) {
      gFactory = factory;
    } else {
      // Another thread built one meanwhile; share that one.
      gFactory->addRef();
      spare = factory;
    }
    result = gFactory;
  }
  // The losing factory is released only after the lock is dropped, because its destructor takes
  // factoryMutex as well.
  if (spare != nullptr) spare->release();
  return result;
}

}  // namespace sdkglue
