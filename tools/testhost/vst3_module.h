#pragma once
// Vst3Module: a VST 3 module as a host sees it. load() loads the library,
// runs the platform's module entry, fetches the class factory and reads the
// factory and class information (through the first, second and third factory
// interfaces, as far as the module offers them). unload() releases the
// factory, runs the module exit and unloads the library.
//
// Paths: either the shared library itself or a ".vst3" bundle folder, whose
// library for this platform is then used (Contents/x86_64-linux/<name>.so or
// Contents/x86_64-win/<name>.vst3).
//
// Host code: allocates; errors as one line of text; single-threaded.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/base/smartpointer.h"
#include "tools/testhost/module_library.h"

namespace testhost {

struct FactoryInfoText {
  std::string vendor;
  std::string url;
  std::string email;
  int32_t flags = 0;
};

struct ModuleClassInfo {
  std::array<char, 16> cid{};
  int32_t cardinality = 0;
  std::string category;
  std::string name;
  // From the second factory interface (empty / 0 when it is missing).
  bool hasInfo2 = false;
  uint32_t classFlags = 0;
  std::string subCategories;
  std::string vendor;
  std::string version;
  std::string sdkVersion;
  // From the third factory interface, converted to UTF-8.
  bool hasInfoW = false;
  std::string nameW;
  std::string versionW;
};

// The library a bundle folder holds for this platform; a path that is not a
// folder is returned unchanged.
std::string moduleFileForPath(const std::string& path);

// UTF-16 text (terminated, at most maxChars) as UTF-8.
std::string utf8FromUtf16(const Steinberg::char16* text, size_t maxChars);

class Vst3Module {
 public:
  Vst3Module() = default;
  ~Vst3Module();
  Vst3Module(const Vst3Module&) = delete;
  Vst3Module& operator=(const Vst3Module&) = delete;

  bool load(const std::string& path, std::string* error);
  // Returns the module exit's result (true when nothing was loaded).
  bool unload();

  Steinberg::IPluginFactory* factory() const { return factory_; }
  const FactoryInfoText& factoryInfo() const { return factoryInfo_; }
  const std::vector<ModuleClassInfo>& classes() const { return classes_; }
  // First class of the category, or null.
  const ModuleClassInfo* findClass(const char* category) const;
  const std::string& libraryPath() const { return libraryPath_; }

  // Direct access to the exports, for checks of the module's own behaviour.
  // callGetPluginFactory returns a reference the caller must release.
  Steinberg::IPluginFactory* callGetPluginFactory();
  bool callEntry() { return library_.callEntry(); }
  bool callExit() { return library_.callExit(); }

 private:
  bool readClassInfo(std::string* error);

  ModuleLibrary library_;
  std::string libraryPath_;
  bool entered_ = false;
  Steinberg::IPtr<Steinberg::IPluginFactory> factory_;
  FactoryInfoText factoryInfo_;
  std::vector<ModuleClassInfo> classes_;
};

}  // namespace testhost
