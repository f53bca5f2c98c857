// Renders a window into a 32-bit bitmap in memory (through WM_PRINTCLIENT or
// from its screen DC) so tests can read pixels, and saves it as a BMP file.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace mxt::test {

struct Capture {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;  // top-down rows, 0x00RRGGBB

    // 0x00RRGGBB of the pixel, so RGB values compare directly.
    uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
    bool SaveBmp(const std::wstring& path) const;
};

constexpr uint32_t Rgb(int r, int g, int b) {
    return (static_cast<uint32_t>(r) << 16) | (static_cast<uint32_t>(g) << 8) |
           static_cast<uint32_t>(b);
}

// What the window draws for WM_PRINTCLIENT, client area only.
Capture PrintClient(HWND hwnd);

// What is on the window's client area on screen right now.
Capture ScreenClient(HWND hwnd);

// A solid rectangle of one colour found in a capture.
struct Blob {
    int left = 0;
    int top = 0;
    int right = 0;  // one past, like RECT
    int bottom = 0;
    int pixels = 0;
    int Height() const { return bottom - top; }
    int Width() const { return right - left; }
    bool Solid() const { return pixels == Width() * Height(); }
};

// The 4-connected areas of exactly `colour`, sorted by left edge.
std::vector<Blob> FindBlobs(const Capture& capture, uint32_t colour);

}  // namespace mxt::test
