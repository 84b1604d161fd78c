// The one translation unit that compiles stb_truetype's implementation. It is
// built in its own library without the project's warning flags: the code is
// third-party and its warnings are not ours to fix.
#define STB_TRUETYPE_IMPLEMENTATION
#include <stb_truetype.h>
