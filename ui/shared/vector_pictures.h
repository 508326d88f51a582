// The three button pictures drawn as shapes, for screens where the 16-pixel
// pictures would look small beside the text: at any size they keep their
// subject and stay sharp. Plain C++, shared by the Qt and the Win32 window.
// Shapes are laid out on the 16 x 16 grid of the pixel pictures.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace fennotra::pictures {

enum class Subject { copy, erase, close };

namespace detail {

struct Point {
    double x, y;
};

struct Shape {
    std::uint32_t colour; // 0xRRGGBB, opaque
    std::vector<Point> outline;
};

inline std::vector<Point> rectangle(double left, double top, double right, double bottom) {
    return {{left, top}, {right, top}, {right, bottom}, {left, bottom}};
}

inline std::vector<Point> roundedSquare(double left, double top, double right, double bottom,
                                        double radius) {
    constexpr double kPi = 3.14159265358979323846;
    std::vector<Point> outline;
    const Point corners[] = {{right - radius, top + radius},
                             {right - radius, bottom - radius},
                             {left + radius, bottom - radius},
                             {left + radius, top + radius}};
    for (int corner = 0; corner < 4; ++corner)
        for (int step = 0; step <= 8; ++step) {
            const double angle = kPi * (-0.5 + corner * 0.5 + step / 16.0);
            outline.push_back({corners[corner].x + radius * std::cos(angle),
                               corners[corner].y + radius * std::sin(angle)});
        }
    return outline;
}

// A ring around (cx, cy) open at the top by `gap` radians on either side.
inline std::vector<Point> openRing(double cx, double cy, double outer, double inner, double gap) {
    constexpr double kPi = 3.14159265358979323846;
    std::vector<Point> outline;
    constexpr int kSteps = 48;
    const double from = -kPi / 2 + gap, to = 3 * kPi / 2 - gap;
    for (int step = 0; step <= kSteps; ++step) {
        const double angle = from + (to - from) * step / kSteps;
        outline.push_back({cx + outer * std::cos(angle), cy + outer * std::sin(angle)});
    }
    for (int step = kSteps; step >= 0; --step) {
        const double angle = from + (to - from) * step / kSteps;
        outline.push_back({cx + inner * std::cos(angle), cy + inner * std::sin(angle)});
    }
    return outline;
}

// A bar of the given width between two points.
inline std::vector<Point> bar(Point from, Point to, double width) {
    const double dx = to.x - from.x, dy = to.y - from.y;
    const double length = std::hypot(dx, dy);
    const double nx = -dy / length * width / 2, ny = dx / length * width / 2;
    return {{from.x + nx, from.y + ny},
            {to.x + nx, to.y + ny},
            {to.x - nx, to.y - ny},
            {from.x - nx, from.y - ny}};
}

inline std::vector<Shape> shapesOf(Subject subject) {
    switch (subject) {
    case Subject::copy: {
        // A yellow folder, a blue arrow over its lower right pointing up and
        // to the right.
        return {
            {0x806000, rectangle(0, 2, 5, 4)},
            {0x806000, rectangle(0, 3, 14, 14)},
            {0xFFD040, rectangle(1, 4, 13, 13)},
            {0xFFF4B0, rectangle(2, 4, 13, 5)},
            {0xFFF4B0, rectangle(2, 4, 3, 12)},
            {0xD8A800, rectangle(1, 12, 13, 13)},
            // The arrow: a dark edge, then its blue.
            {0x002080, bar({4.2, 16.5}, {13.0, 7.7}, 3.6)},
            {0x002080, {{8.2, 5.4}, {16.6, 5.4}, {16.6, 13.8}}},
            {0x1060F0, bar({5.2, 16.5}, {13.0, 8.7}, 2.0)},
            {0x1060F0, {{10.0, 6.0}, {16.0, 6.0}, {16.0, 12.0}}},
        };
    }
    case Subject::erase:
        // A red diagonal cross, its strokes edged darker on one side.
        return {
            {0xA00000, bar({1.6, 1.6}, {14.6, 14.6}, 3.6)},
            {0xA00000, bar({14.4, 1.6}, {1.4, 14.6}, 3.6)},
            {0xE01010, bar({2.0, 1.2}, {15.0, 14.2}, 2.6)},
            {0xE01010, bar({14.8, 1.2}, {1.8, 14.2}, 2.6)},
        };
    case Subject::close:
        // A red rounded square with a white power symbol.
        return {
            {0x880000, roundedSquare(0, 0, 16, 16, 2.0)},
            {0xD01818, roundedSquare(1, 1, 15, 15, 1.2)},
            {0xFFFFFF, openRing(8, 9, 5.0, 3.0, 0.75)},
            {0xFFFFFF, rectangle(7, 2, 9, 9)},
        };
    }
    return {};
}

inline bool inside(const std::vector<Point>& outline, double x, double y) {
    bool in = false;
    for (std::size_t i = 0, j = outline.size() - 1; i < outline.size(); j = i++) {
        const Point& a = outline[i];
        const Point& b = outline[j];
        if ((a.y > y) != (b.y > y) && x < (b.x - a.x) * (y - a.y) / (b.y - a.y) + a.x)
            in = !in;
    }
    return in;
}

} // namespace detail

// The picture at `size` x `size` pixels as premultiplied ARGB words
// (0xAARRGGBB), top row first: the layout of a 32-bit Windows bitmap and of
// QImage::Format_ARGB32_Premultiplied alike. Edges are smoothed by sampling
// each pixel on a 6 x 6 grid.
inline std::vector<std::uint32_t> render(Subject subject, int size) {
    constexpr int kSamples = 6;
    const std::vector<detail::Shape> shapes = detail::shapesOf(subject);
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(size) * size, 0);
    const double scale = 16.0 / size;
    for (int py = 0; py < size; ++py)
        for (int px = 0; px < size; ++px) {
            double red = 0, green = 0, blue = 0, alpha = 0;
            for (int sy = 0; sy < kSamples; ++sy)
                for (int sx = 0; sx < kSamples; ++sx) {
                    const double x = (px + (sx + 0.5) / kSamples) * scale;
                    const double y = (py + (sy + 0.5) / kSamples) * scale;
                    // The topmost shape under the sample gives its colour.
                    for (auto shape = shapes.rbegin(); shape != shapes.rend(); ++shape)
                        if (detail::inside(shape->outline, x, y)) {
                            red += (shape->colour >> 16) & 0xFF;
                            green += (shape->colour >> 8) & 0xFF;
                            blue += shape->colour & 0xFF;
                            alpha += 255;
                            break;
                        }
                }
            constexpr double kCount = kSamples * kSamples;
            const auto channel = [](double sum) {
                return static_cast<std::uint32_t>(std::lround(std::min(sum / kCount, 255.0)));
            };
            pixels[static_cast<std::size_t>(py) * size + px] =
                channel(alpha) << 24 | channel(red) << 16 | channel(green) << 8 | channel(blue);
        }
    return pixels;
}

} // namespace fennotra::pictures
