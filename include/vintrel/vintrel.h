// Everything the library offers.
#pragma once

#include "vintrel/bitmap.h"
#include "vintrel/blit.h"
#include "vintrel/config.h"
#include "vintrel/core.h"
#include "vintrel/fixmath.h"
#include "vintrel/gfx.h"
#include "vintrel/matrix.h"
#include "vintrel/mouse.h"
#include "vintrel/colortable.h"
#include "vintrel/palette.h"
#include "vintrel/platform.h"
#include "vintrel/shapes.h"
#include "vintrel/rotate.h"
#include "vintrel/sprite.h"
#include "vintrel/stretch.h"
#include "vintrel/vga.h"
