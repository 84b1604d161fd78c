// The editor settings file: whatever it holds, the size read back is the
// default or a stored value in 0.99..2.01. The reader takes a folder, so the
// input is written as the settings file of a scratch folder.
#include <filesystem>
#include <fstream>

#include "fuzz_input.h"
#include "plugin/presets/settings_file.h"
#include "scratch_folder.h"

using namespace sv;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::filesystem::path& root = svfuzz::scratchFolder();
  const std::filesystem::path file = settingsFile(root);
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
  }
  const float editorSize = loadEditorSize(root);
  svfuzz::check(editorSize == kDefaultEditorSize || (editorSize >= 0.99f && editorSize <= 2.01f),
                "editor size is the default or within 0.99..2.01", double(editorSize));
  return 0;
}
