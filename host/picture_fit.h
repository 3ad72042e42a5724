// Where the picture of the simulated screen goes in a window: centred, its
// aspect kept, as large as fits; a whole multiple of its size when one nearly
// fills the window (sharp, even pixels), otherwise scaled to fit exactly.
#pragma once

#include <algorithm>
#include <cmath>

namespace vintrel::pc {

struct PictureRect {
    int x, y, w, h;
};

// `w` x `h` is the picture's shape (320x200 shows as 640x400), `out_w` x
// `out_h` the window's drawable size.
inline PictureRect fit_picture(int out_w, int out_h, int w, int h) {
    w = std::max(w, 1);
    h = std::max(h, 1);
    const double fit = std::min(double(out_w) / w, double(out_h) / h);
    double scale = fit;
    if (fit >= 1.0 && std::floor(fit) >= 0.9 * fit) scale = std::floor(fit);
    const int shown_w = std::max(1, int(w * scale + 1e-9)), shown_h = std::max(1, int(h * scale + 1e-9));
    return PictureRect{(out_w - shown_w) / 2, (out_h - shown_h) / 2, shown_w, shown_h};
}

}  // namespace vintrel::pc
