#pragma once
// Conversions between the program's 8-bit texts and the SDK's UTF-16 fields.
// All texts that cross here are plain ASCII; a UTF-16 unit outside ASCII is
// narrowed to '?' so that it matches no list entry and no number.
#include <cstddef>

#include "pluginterfaces/base/ftypes.h"

// Copies src into dst (capacity units, including the terminator), truncating.
void widenText(const char* src, Steinberg::char16* dst, size_t capacity);
// Copies src into dst (capacity bytes, including the terminator), truncating.
void narrowText(const Steinberg::char16* src, char* dst, size_t capacity);
