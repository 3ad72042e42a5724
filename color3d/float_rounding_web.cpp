// The rounding mode the polygon code set, where the processor keeps none
// (float_rounding.h).
#include "color3d/float_rounding.h"

namespace vintrel {

int float_rounding_mode = FE_TONEAREST;

}  // namespace vintrel
