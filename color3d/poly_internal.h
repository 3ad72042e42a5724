// Internals of the polygon rasterizer shared by polygon3d, the scene
// renderer, the filler files and their tests.
#pragma once

#include <cstdint>

#include "color3d/float_rounding.h"
#include "vintrel/polygon.h"

namespace vintrel {

// One filler table entry: the filler and, for the perspective types, the
// affine filler to use on spans along which 1/z does not change.
struct FillerEntry {
    ScanlineFiller filler;
    ScanlineFiller affine;
};
using FillerTable = FillerEntry[POLYTYPE_COUNT];

// Tables by depth slot (8, 15, 16, 24, 32); missing entries are null.
extern const FillerTable poly_fillers_normal[5];
extern const FillerTable poly_fillers_mmx[5];
extern const FillerTable poly_fillers_3dnow[5];
extern const FillerTable poly_fillers_zbuffered[5];

// The normal tables' POLYTYPE_FLAT entry: does nothing; choosing it means the
// spans go to the bitmap's hline.
void poly_flat_filler(uint8_t* address, int w, PolySegment* s);

// The alternative of the filler chosen last.
extern ScanlineFiller poly_affine_alternative;
// Where the z-buffered fillers read and write 1/z of their span's first pixel.
extern float* poly_zbuffer_position;

// 0..4 for depths 8, 15, 16, 24, 32.
int poly_depth_slot(int depth);
// The type without POLYTYPE_ZBUFFERED, clamped to 0..14.
int poly_type_index(int type);

ScanlineFiller poly_get_filler(int type, int32_t* flags, PolySegment* s, Bitmap* texture, Bitmap* target);
// False when what the type reads is missing: a texture (or one that the
// fillers cannot read safely: another depth, sides not powers of two, gaps
// between rows), the inverse palette of 8-bit GRGB, the colour map of 8-bit
// lit and translucent types, the blender tables of the others. Such polygons
// draw nothing.
bool poly_inputs_ready(int type, int32_t flags, const Bitmap* texture, const Bitmap* target);

void poly_edge_init(PolyEdge* e, const PolyVertex* a, const PolyVertex* b, int32_t flags, Bitmap* target);
void poly_edge_init_f(PolyEdge* e, const PolyVertexF* a, const PolyVertexF* b, int32_t flags, Bitmap* target);
void poly_segment_skip(PolySegment* s, int n, int32_t flags);
// One scanline's step of an edge: x and the interpolants the flags call for.
void poly_edge_step(PolyEdge* e, int32_t flags);

PolyEdge* edge_list_insert(PolyEdge* head, PolyEdge* e, int by_x);
PolyEdge* edge_list_remove(PolyEdge* head, PolyEdge* e);

// Fills s for a span of w pixels from edge l to edge r (steps (r - l) / w).
void poly_segment_between(PolySegment* s, const PolyEdge* l, const PolyEdge* r, int w, int32_t flags,
                          int32_t color);
// With EDGE_AFFINE_IF_FLAT_Z and a 1/z step of exactly 0: turns the
// perspective interpolants of s into affine ones and returns true.
bool poly_segment_make_affine(PolySegment* s, int32_t flags);

// float_trunc and float_round: color3d/float_rounding.h.

}  // namespace vintrel

namespace vintrel {

// Sets up the edges of the polygon's sides (v[n-1], v[0]), (v[0], v[1]) ...
// in `records` as polygon3d draws them: sides with equal rounded y and sides
// wholly above or below the clip rectangle skipped, edges starting above
// clip_top advanced to it. Inserts the edges that keep at least one line into
// *inactive by top, each pointing to `owner`; returns how many were used and
// widens *top and *bottom to the lines they cover.
int poly_build_edges(Bitmap* target, int n, PolyVertex* const v[], int32_t flags, PolyEdge* records,
                     PolyEdge** inactive, int* top, int* bottom, ScenePolygon* owner);
int poly_build_edges(Bitmap* target, int n, PolyVertexF* const v[], int32_t flags, PolyEdge* records,
                     PolyEdge** inactive, int* top, int* bottom, ScenePolygon* owner);

}  // namespace vintrel
