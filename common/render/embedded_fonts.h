#pragma once
// The TrueType images compiled into the deliverables (no font file is read at
// run time). The plug-in links sv_fonts_plugin (Poppins Medium and Bold); the
// installer links sv_fonts_installer (Montserrat Medium and Bold, cut down to
// Latin and Cyrillic). The bytes are generated into the build folder from the
// fonts that scripts/fetch-fonts fetched; they are static and immutable, so a
// Font may borrow them for the life of the program.

#include <cstddef>

namespace sv {

struct FontImage {
  const unsigned char* data;
  std::size_t sizeBytes;
};

namespace fonts {
FontImage poppinsMedium();      // sv_fonts_plugin
FontImage poppinsBold();        // sv_fonts_plugin
FontImage montserratMedium();   // sv_fonts_installer
FontImage montserratBold();     // sv_fonts_installer
}  // namespace fonts

class Canvas;

// Loads a Medium image into canvas.regular and a Bold one into canvas.bold.
// Returns true when both were accepted.
bool loadFonts(Canvas& canvas, FontImage medium, FontImage bold);

}  // namespace sv
