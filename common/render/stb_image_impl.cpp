// The one translation unit that compiles stb_image's implementation, PNG only
// and from memory only (the images are embedded). Built in sv_stb without the
// project's warning flags: the code is third-party.
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#include <stb_image.h>
