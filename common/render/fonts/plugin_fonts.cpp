// Poppins Medium and Bold for the plug-in's editor and dancer window.
#include <cstddef>

#include "common/render/embedded_fonts.h"

namespace sv::embedded {
extern const unsigned char poppinsMediumTtf[];
extern const std::size_t poppinsMediumTtfSize;
extern const unsigned char poppinsBoldTtf[];
extern const std::size_t poppinsBoldTtfSize;
}  // namespace sv::embedded

namespace sv::fonts {

FontImage poppinsMedium() { return FontImage{embedded::poppinsMediumTtf, embedded::poppinsMediumTtfSize}; }
FontImage poppinsBold() { return FontImage{embedded::poppinsBoldTtf, embedded::poppinsBoldTtfSize}; }

}  // namespace sv::fonts
