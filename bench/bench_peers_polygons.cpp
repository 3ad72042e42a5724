// 3D polygon fills against Mesa's software renderer (OSMesa, one rendering
// thread): the same triangles, texture and depth test on both sides. Flat,
// Gouraud, affine and perspective textured fills, z-buffered, at small (18
// pixels) and large (11250 pixels) sizes at 8, 16 and 32 bits. Mesa has no
// palette targets: its 8-bit rows draw into 32-bit RGBA.
#include <GL/gl.h>
#include <GL/osmesa.h>

#include <algorithm>
#include <cstdlib>
#include <random>

#include "bench/peers/peers.h"
#include "vintrel/colortable.h"
#include "vintrel/polygon.h"

using namespace vintrel;
using peers::Work;

namespace {

constexpr int W = 640, H = 480, TEX = 64;

// One way of filling, described for both sides: `type` selects our routine, while the three flags
// set up the matching Mesa state. A new entry must keep the two in agreement.
struct Kind {
    const char* name;
    int type;
    bool textured, perspective, smooth;
};
const Kind kinds[] = {
    {"flat", POLYTYPE_FLAT, false, false, false},
    {"gouraud", POLYTYPE_GRGB, false, false, true},
    {"atex", POLYTYPE_ATEX, true, false, false},
    {"ptex", POLYTYPE_PTEX, true, true, false},
};

// The leg fixes the area, leg * leg / 2: 6 gives 18 pixels and 150 gives 11250, the figures in the
// names. The counts keep an iteration at 36000 and 90000 pixels.
struct Size {
    const char* name;
    int count;  // triangles per iteration
    double leg;
};
const Size sizes[] = {{"small18px", 2000, 6}, {"large11250px", 8, 150}};

// Right triangles with both legs `leg` long, spread over the target, depth
// 1..3 across each, texture coordinates over the whole texture.
std::vector<PolyVertexF> triangles(const Size& s) {
    // A fixed seed, so that each call returns the same triangles and both sides draw identical
    // geometry.
    std::mt19937 rng(7);
    // The upper bounds leave room for the leg, so no triangle needs clipping: with a leg of 150,
    // x0 stays below 488 and the right corner below 638.
    std::uniform_real_distribution<float> x(1, float(W - s.leg - 2)), y(1, float(H - s.leg - 2));
    std::vector<PolyVertexF> v;
    for (int i = 0; i < s.count; ++i) {
        float x0 = x(rng), y0 = y(rng), l = float(s.leg);
        v.push_back({x0, y0, 1.0f, 0, 0, 0xFF2020});
        v.push_back({x0 + l, y0, 2.0f, float(TEX - 1), 0, 0x20FF20});
        v.push_back({x0, y0 + l, 3.0f, 0, float(TEX - 1), 0x2020FF});
    }
    return v;
}

// ------------------------------------------------------------ our side

struct Ours {
    Bitmap* target;
    Bitmap* texture;
    std::vector<PolyVertex> v;
    // Built on the first call and kept until the program ends, because current_rgb_map goes on
    // pointing to it after an Ours has been destroyed.
    static RgbMap* rgb_map() {
        static RgbMap* map = [] {
            auto* m = new RgbMap;
            static Palette pal;
            palette_generate_332(&pal);
            rgbmap_create(m, &pal, nullptr);
            return m;
        }();
        return map;
    }
    Ours(int depth, const Kind& k, const Size& s) {
        target = bitmap_create_depth(depth, W, H);
        clear(target);
        texture = bitmap_create_depth(depth, TEX, TEX);
        // Coordinates 0 to 63 times 4 spread each component over 0 to 252. The Mesa texture uses
        // the same formula and must change along with this one.
        for (int y = 0; y < TEX; ++y)
            for (int x = 0; x < TEX; ++x) putpixel(texture, x, y, color_make_depth(depth, x * 4, y * 4, (x ^ y) * 4));
        current_rgb_map = rgb_map();
        // Ties the depth buffer to this target, and has to come before the first z-buffered
        // triangle.
        zbuffer_prepare(target, 0);
        for (const PolyVertexF& f : triangles(s)) {
            // A flat fill takes a finished pixel value of the target's depth, while the other
            // kinds keep the corner's 0xRRGGBB value.
            int32_t c = k.type == POLYTYPE_FLAT ? color_make_depth(depth, 200, 100, 50) : f.c;
            v.push_back({fixed_from_float(f.x), fixed_from_float(f.y), fixed_from_float(f.z), fixed_from_float(f.u),
                         fixed_from_float(f.v), c});
        }
    }
    // The depth buffer is released from the target before the target itself is destroyed.
    ~Ours() {
        zbuffer_prepare(nullptr, 0);
        bitmap_destroy(texture);
        bitmap_destroy(target);
    }
    // Relies on the constructor having cleared the target: one non-zero pixel proves that a
    // triangle arrived.
    bool drew_something() const {
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                if (getpixel(target, x, y) != 0) return true;
        return false;
    }
    // Three consecutive vertices make a triangle, and the bound i + 2 keeps an incomplete group at
    // the end from being read.
    void draw(int type) {
        for (size_t i = 0; i + 2 < v.size(); i += 3)
            triangle3d(target, type | POLYTYPE_ZBUFFERED, texture, &v[i], &v[i + 1], &v[i + 2]);
    }
};

// ------------------------------------------------------------ Mesa

struct MesaVertex {
    // Position, colour and texture coordinates are interleaved, so the three GL arrays share a
    // stride of sizeof(MesaVertex) and differ only in their starting address.
    float x, y, z, w;
    uint8_t rgba[4];
    float s, t;
};

// `ok` stays false when the constructor returns early, so a caller must test it before drawing.
struct Mesa {
    OSMesaContext ctx = nullptr;
    std::vector<uint8_t> pixels;
    std::vector<MesaVertex> v;
    GLuint tex = 0;
    bool ok = false;

    Mesa(int depth, const Kind& k, const Size& s) {
        const bool rgb565 = depth == 16;
        ctx = OSMesaCreateContextExt(rgb565 ? OSMESA_RGB_565 : OSMESA_BGRA, 24, 0, 0, nullptr);
        if (!ctx) return;
        // Mesa renders straight into this memory, so it needs its full size before the context is
        // made current and must not be resized afterwards.
        pixels.assign(size_t(W) * H * (rgb565 ? 2 : 4), 0);
        if (!OSMesaMakeCurrent(ctx, pixels.data(), rgb565 ? GL_UNSIGNED_SHORT_5_6_5 : GL_UNSIGNED_BYTE, W, H)) return;
        glViewport(0, 0, W, H);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        // Bottom and top are swapped so that y grows downwards and one unit is one pixel, which
        // lets Mesa take our coordinates unchanged.
        glOrtho(0, W, H, 0, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glEnable(GL_DEPTH_TEST);
        // Repeated draws meet their own depth values, since the buffer is cleared only once.
        // GL_LESS would reject every pixel from the second draw on.
        glDepthFunc(GL_LEQUAL);
        glClearDepth(1.0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        // With GL_FLAT the last corner of a triangle colours all of it, here 0x2020FF.
        glShadeModel(k.smooth ? GL_SMOOTH : GL_FLAT);
        if (k.textured) {
            std::vector<uint8_t> texels(TEX * TEX * 4);
            for (int y = 0; y < TEX; ++y)
                for (int x = 0; x < TEX; ++x) {
                    uint8_t* t = &texels[size_t(y * TEX + x) * 4];
                    t[0] = uint8_t(x * 4), t[1] = uint8_t(y * 4), t[2] = uint8_t((x ^ y) * 4), t[3] = 255;
                }
            glGenTextures(1, &tex);
            glBindTexture(GL_TEXTURE_2D, tex);
            // Only level 0 is uploaded, and the default minifying filter expects mipmaps; without
            // this the texture would be incomplete and not applied.
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, TEX, TEX, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
            // Texels replace the vertex colour and are not multiplied by it.
            glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
            glEnable(GL_TEXTURE_2D);
        }
        for (const PolyVertexF& f : triangles(s)) {
            // Perspective: clip-space w = z; affine: w = 1. Depth constant
            // per triangle spot so that repeated draws pass the test.
            const float w = k.perspective ? f.z : 1.0f;
            // GL divides by w, so multiplying first leaves the screen position alone: x = 10 with
            // w = 2 is passed as 20 and comes back as 10. The differing w values only make the
            // texture interpolation perspective-correct. Depth 0.5 * w likewise divides back to
            // 0.5 at each corner.
            MesaVertex m{f.x * w, f.y * w, 0.5f * w, w, {}, f.u / TEX, f.v / TEX};
            m.rgba[0] = uint8_t(f.c >> 16), m.rgba[1] = uint8_t(f.c >> 8), m.rgba[2] = uint8_t(f.c), m.rgba[3] = 255;
            v.push_back(m);
        }
        glEnableClientState(GL_VERTEX_ARRAY);
        // GL keeps these addresses and reads the vertices at each draw, so `v` must be complete by
        // now and may not grow later.
        glVertexPointer(4, GL_FLOAT, sizeof(MesaVertex), &v[0].x);
        glEnableClientState(GL_COLOR_ARRAY);
        glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(MesaVertex), v[0].rgba);
        if (k.textured) {
            glEnableClientState(GL_TEXTURE_COORD_ARRAY);
            glTexCoordPointer(2, GL_FLOAT, sizeof(MesaVertex), &v[0].s);
        }
        draw();  // compiles the pipeline outside the timing
        // The buffer began as zeros and was cleared to zero, so any other byte shows that the
        // first draw reached it.
        ok = glGetError() == GL_NO_ERROR && std::any_of(pixels.begin(), pixels.end(), [](uint8_t b) { return b != 0; });
    }
    ~Mesa() {
        // Needs the context still current, so the texture is deleted before the context is
        // destroyed.
        if (tex) glDeleteTextures(1, &tex);
        if (ctx) OSMesaDestroyContext(ctx);
    }
    void draw() {
        glDrawArrays(GL_TRIANGLES, 0, GLsizei(v.size()));
        // Waits until the pixels are written; otherwise the timing could end with work still
        // queued.
        glFinish();
    }
};

void register_polygons() {
    // One rendering thread for Mesa's rasterizer.
    setenv("LP_NUM_THREADS", "0", 1);
    for (int depth : {8, 16, 32})
        for (const Kind& k : kinds)
            for (const Size& s : sizes) {
                const std::string group = std::string("poly/") + k.name + "-" + peers::depth_name(depth) + "/" + s.name + "/";
                const int64_t area = int64_t(s.leg * s.leg / 2);
                const Work work{s.count, s.count * area, s.count * area * bytes_per_pixel(depth)};
                peers::add(group + "vintrel.triangle3d", work, [=](benchmark::State& state) {
                    Ours ours(depth, k, s);
                    // An untimed first draw gives the check something to look at and keeps
                    // first-use costs out of the loop.
                    ours.draw(k.type);
                    if (!ours.drew_something()) state.SkipWithError("nothing drawn");
                    for (auto _ : state) {
                        ours.draw(k.type);
                        benchmark::ClobberMemory();
                    }
                });
                peers::add(group + "peer.osmesa", work, [=](benchmark::State& state) {
                    Mesa mesa(depth, k, s);
                    if (!mesa.ok) {
                        state.SkipWithError("OSMesa context failed");
                        for (auto _ : state) {
                        }
                        return;
                    }
                    for (auto _ : state) mesa.draw();
                });
            }
}

const int registered = (register_polygons(), 0);

}  // namespace
