// Montserrat Medium and Bold, cut down to Latin and Cyrillic, for the
// installer (its interface is Russian; Poppins has no Cyrillic).
#include <cstddef>

#include "common/render/embedded_fonts.h"

namespace sv::embedded {
extern const unsigned char montserratMediumTtf[];
extern const std::size_t montserratMediumTtfSize;
extern const unsigned char montserratBoldTtf[];
extern const std::size_t montserratBoldTtfSize;
}  // namespace sv::embedded

namespace sv::fonts {

FontImage montserratMedium() {
  return FontImage{embedded::montserratMediumTtf, embedded::montserratMediumTtfSize};
}
FontImage montserratBold() { return FontImage{embedded::montserratBoldTtf, embedded::montserratBoldTtfSize}; }

}  // namespace sv::fonts
