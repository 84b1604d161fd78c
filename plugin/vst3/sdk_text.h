#pragma once
// Conversions between the program's 8-bit texts and the SDK's UTF-16 fields.
// The texts the plug-in writes are plain ASCII and are widened unit for byte.
// Texts a user types arrive as UTF-16 and are narrowed to UTF-8, so that the
// parser sees the music signs U+266F and U+266D as what they are; anything a
// parser does not know still matches no list entry and no number.
#include <cstddef>

#include "pluginterfaces/base/ftypes.h"

// Copies src into dst (capacity units, including the terminator), truncating.
void widenText(const char* src, Steinberg::char16* dst, size_t capacity);
// Converts src to UTF-8 in dst (capacity bytes, including the terminator),
// truncating before a character that does not fit whole. An unpaired
// surrogate becomes '?'. Up to 3 bytes per UTF-16 unit.
void narrowText(const Steinberg::char16* src, char* dst, size_t capacity);
