/*
 * Loads a VST 3 module and copies its factory's description into plain host strings. load() turns
 * a bundle folder into its platform library, opens it, runs the module entry, takes the factory
 * reference and reads the factory and per-class information. Any failure after the entry unwinds
 * through unload(), which releases the factory before running the module exit and closing the
 * library. The entered_ flag links the exit call to a successful entry. Text from the SDK's
 * fixed-size char8 and char16 fields is bounded by each field's size, so unterminated fields are
 * read safely within their arrays.
 */
#include "tools/testhost/vst3_module.h"

#include <cstring>
#include <filesystem>
#include <system_error>

using namespace Steinberg;

namespace testhost {

namespace {

using GetFactoryFunc = IPluginFactory* (*)();
constexpr const char* kFactoryExport = "GetPluginFactory";

// char8 fields of the SDK's info records are fixed-size and may lack a terminator.
std::string fixedText(const char8* text, size_t size) { return std::string(text, strnlen(text, size)); }

// Picks one to four bytes by the code point's range; for example U+00E9 is below 0x800, so it
// becomes 0xC0 | 3 = 0xC3 followed by 0x80 | 0x29 = 0xA9.
void appendUtf8(std::string& out, uint32_t codePoint) {
  if (codePoint < 0x80) {
    out += static_cast<char>(codePoint);
  } else if (codePoint < 0x800) {
    out += static_cast<char>(0xC0 | (codePoint >> 6));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  } else if (codePoint < 0x10000) {
    out += static_cast<char>(0xE0 | (codePoint >> 12));
    out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (codePoint >> 18));
    out += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  }
}

}  // namespace

std::string utf8FromUtf16(const char16* text, size_t maxChars) {
  constexpr uint32_t kHighSurrogate = 0xD800, kLowSurrogate = 0xDC00, kSurrogateEnd = 0xE000;
  constexpr uint32_t kReplacement = 0xFFFD;
  std::string out;
  // Stops at the first zero unit or after maxChars units, whichever comes first, so a field filled
  // to its full size needs no terminator.
  for (size_t i = 0; i < maxChars && text[i] != 0; ++i) {
    uint32_t unit = static_cast<uint16_t>(text[i]);
    if (unit >= kHighSurrogate && unit < kLowSurrogate) {
      // At the maxChars limit the following unit counts as 0, so a high surrogate in the last slot
      // becomes U+FFFD without reading past the field.
      const uint32_t next = i + 1 < maxChars ? static_cast<uint16_t>(text[i + 1]) : 0;
      if (next >= kLowSurrogate && next < kSurrogateEnd) {
        // Example: 0xD83D then 0xDE00 give 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        unit = 0x10000 + ((unit - kHighSurrogate) << 10) + (next - kLowSurrogate);
        ++i;
      } else {
        unit = kReplacement;
      }
    } else if (unit >= kLowSurrogate && unit < kSurrogateEnd) {
      // A low surrogate with no high surrogate before it is also replaced by U+FFFD.
      unit = kReplacement;
    }
    appendUtf8(out, unit);
  }
  return out;
}

std::string moduleFileForPath(const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code code;
  const fs::path bundle = fs::u8path(path);
  // A path that is not a folder, or that cannot be checked, is taken to be the library itself and
  // returned as given.
  if (!fs::is_directory(bundle, code)) return path;
  fs::path name = bundle.filename();
  if (name.empty()) name = bundle.parent_path().filename();  // "X.vst3/"
  // The library is named after the bundle's stem: for "Delay.vst3" it is Contents/<arch
  // folder>/Delay followed by the platform's library extension.
  const fs::path file = bundle / "Contents" / ModuleLibrary::bundleArchFolder() /
                        (name.stem().u8string() + ModuleLibrary::libraryExtension());
  return file.u8string();
}

Vst3Module::~Vst3Module() { unload(); }

bool Vst3Module::load(const std::string& path, std::string* error) {
  // Any module loaded before is unloaded first, so a second load starts from nothing.
  unload();
  libraryPath_ = moduleFileForPath(path);
  if (!library_.open(libraryPath_, error)) return false;
  if (!library_.callEntry()) {
    *error = libraryPath_ + ": " + ModuleLibrary::entryName() + " failed or is missing";
    // The library is closed directly, not through unload(), because entered_ is still false and no
    // module exit may run for a failed entry.
    library_.close();
    return false;
  }
  entered_ = true;
  // owned() adopts the reference the export returned instead of adding one, so the IPtr's release
  // on unload balances it.
  factory_ = owned(callGetPluginFactory());
  if (!factory_) {
    *error = libraryPath_ + ": " + kFactoryExport + " is missing or returned no factory";
    unload();
    return false;
  }
  if (!readClassInfo(error)) {
    unload();
    return false;
  }
  return true;
}

bool Vst3Module::unload() {
  classes_.clear();
  // The factory reference is released before the module exit runs and the library closes.
  factory_ = nullptr;
  bool exited = true;
  // The exit runs only after a successful entry; with no entry, unload reports true.
  if (entered_) exited = library_.callExit();
  entered_ = false;
  library_.close();
  return exited;
}

IPluginFactory* Vst3Module::callGetPluginFactory() {
  auto getFactory = reinterpret_cast<GetFactoryFunc>(library_.symbol(kFactoryExport));
  return getFactory != nullptr ? getFactory() : nullptr;
}

const ModuleClassInfo* Vst3Module::findClass(const char* category) const {
  // Categories are compared as exact text, and the first match in factory order wins.
  for (const ModuleClassInfo& info : classes_)
    if (info.category == category) return &info;
  return nullptr;
}

bool Vst3Module::readClassInfo(std::string* error) {
  PFactoryInfo factoryInfo{};
  if (factory_->getFactoryInfo(&factoryInfo) != kResultOk) {
    *error = libraryPath_ + ": getFactoryInfo failed";
    return false;
  }
  factoryInfo_.vendor = fixedText(factoryInfo.vendor, sizeof factoryInfo.vendor);
  factoryInfo_.url = fixedText(factoryInfo.url, sizeof factoryInfo.url);
  factoryInfo_.email = fixedText(factoryInfo.email, sizeof factoryInfo.email);
  factoryInfo_.flags = factoryInfo.flags;

  // Each pointer is null when the factory does not offer that interface; the matching block of
  // fields then keeps its defaults.
  FUnknownPtr<IPluginFactory2> factory2(factory_);
  FUnknownPtr<IPluginFactory3> factory3(factory_);
  const int32 count = factory_->countClasses();
  for (int32 i = 0; i < count; ++i) {
    PClassInfo info{};
    // Failing on any class index fails the whole read, and load() then unloads the module.
    if (factory_->getClassInfo(i, &info) != kResultOk) {
      *error = libraryPath_ + ": getClassInfo(" + std::to_string(i) + ") failed";
      return false;
    }
    ModuleClassInfo entry;
    std::memcpy(entry.cid.data(), info.cid, sizeof info.cid);
    entry.cardinality = info.cardinality;
    entry.category = fixedText(info.category, sizeof info.category);
    entry.name = fixedText(info.name, sizeof info.name);
    PClassInfo2 info2{};
    if (factory2 && factory2->getClassInfo2(i, &info2) == kResultOk) {
      entry.hasInfo2 = true;
      entry.classFlags = info2.classFlags;
      entry.subCategories = fixedText(info2.subCategories, sizeof info2.subCategories);
      entry.vendor = fixedText(info2.vendor, sizeof info2.vendor);
      entry.version = fixedText(info2.version, sizeof info2.version);
      entry.sdkVersion = fixedText(info2.sdkVersion, sizeof info2.sdkVersion);
    }
    PClassInfoW infoW{};
    if (factory3 && factory3->getClassInfoUnicode(i, &infoW) == kResultOk) {
      entry.hasInfoW = true;
      entry.nameW = utf8FromUtf16(infoW.name, PClassInfo::kNameSize);
      entry.versionW = utf8FromUtf16(infoW.version, PClassInfoW::kVersionSize);
    }
    classes_.push_back(entry);
  }
  return true;
}

}  // namespace testhost
