#include "players/TourneySide.h"

namespace zr {

ZR_DEFINE_SEAM(ITourneySide, TNullTourneySide, TourneySide, BindTourneySide);

}  // namespace zr
