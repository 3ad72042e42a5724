// Everything the library offers.
#pragma once

#include "vintrel/config.h"
#include "vintrel/core.h"
#include "vintrel/fixmath.h"
#include "vintrel/matrix.h"
#include "vintrel/colortable.h"
#include "vintrel/palette.h"
#include "vintrel/platform.h"
