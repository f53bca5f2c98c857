// A memory device context over a 32-bit bitmap whose pixels tests can read.
#pragma once

#include <windows.h>

namespace mxt::test {

// Owns the device context and the bitmap selected into it; copying is disabled because two owners
// would release the same handles twice.
class Canvas {
public:
    Canvas(int width, int height, COLORREF fill) : m_width(width), m_height(height) {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = -height;  // top-down
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        m_dc = CreateCompatibleDC(nullptr);
        m_bitmap = CreateDIBSection(m_dc, &info, DIB_RGB_COLORS, reinterpret_cast<void**>(&m_bits),
                                    nullptr, 0);
        m_old = SelectObject(m_dc, m_bitmap);
        Fill(fill);
    }
    ~Canvas() {
        // A bitmap cannot be deleted while it is selected into a device context, so the original
        // object goes back in first.
        SelectObject(m_dc, m_old);
        DeleteObject(m_bitmap);
        DeleteDC(m_dc);
    }
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    HDC dc() const { return m_dc; }
    int width() const { return m_width; }
    int height() const { return m_height; }

    void Fill(COLORREF colour) {
        HBRUSH brush = CreateSolidBrush(colour);
        RECT all{0, 0, m_width, m_height};
        FillRect(m_dc, &all, brush);
        DeleteObject(brush);
    }

    COLORREF Pixel(int x, int y) const {
        // GDI may batch drawing calls, so they must be flushed before the bitmap memory is read
        // directly.
        GdiFlush();
        // Rows run from the top and 32-bit pixels need no row padding: in a canvas 40 wide, pixel
        // (3, 2) is element 83. The bitmap keeps blue in the low byte where COLORREF keeps red,
        // hence the swap below.
        const DWORD p = m_bits[y * m_width + x];
        return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
    }

    // The smallest rectangle, within `area`, of pixels that differ from
    // `background`; empty when there are none.
    RECT BoundsOfOther(const RECT& area, COLORREF background) const {
        // Starts inside out so that the first differing pixel sets all four sides. Without one,
        // left stays at or beyond right, which is how callers recognise an empty result. Right and
        // bottom are exclusive.
        RECT b{area.right, area.bottom, area.left, area.top};
        for (int y = area.top; y < area.bottom; ++y) {
            for (int x = area.left; x < area.right; ++x) {
                if (Pixel(x, y) != background) {
                    b.left = x < b.left ? x : b.left;
                    b.top = y < b.top ? y : b.top;
                    b.right = x + 1 > b.right ? x + 1 : b.right;
                    b.bottom = y + 1 > b.bottom ? y + 1 : b.bottom;
                }
            }
        }
        return b;
    }

private:
    int m_width;
    int m_height;
    HDC m_dc = nullptr;
    HBITMAP m_bitmap = nullptr;
    HGDIOBJ m_old = nullptr;
    DWORD* m_bits = nullptr;
};

}  // namespace mxt::test
