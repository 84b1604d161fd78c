#pragma once
// UTF-8 <-> UTF-16 for the Windows host: file paths and wmain's arguments.
// Allocates; any thread.
#include <string>

namespace testhost {

std::wstring widenUtf8(const std::string& text);
std::string narrowToUtf8(const wchar_t* text);

}  // namespace testhost
