// The one translation unit that compiles stb_image_write's implementation;
// built without the project's warning flags (third-party code).
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>
