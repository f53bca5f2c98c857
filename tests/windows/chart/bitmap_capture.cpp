/*
 * Copies a window's client area into memory as plain pixels, writes such a copy to disk and finds
 * the areas of one colour in it. Both ways of capturing draw into a short-lived GDI bitmap and
 * then copy its pixels out, so the result outlives the GDI objects. When no bitmap can be set up,
 * the result is an empty capture of width 0, which callers can test for. Searching and saving work
 * on the copied pixels alone and need no window.
 */
#include "bitmap_capture.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace mxt::test {
namespace {

// A top-down 32-bit DIB section selected into a memory DC.
class DibTarget {
public:
    DibTarget(int width, int height) {
        BITMAPINFO bi{};
        bi.bmiHeader.biSize = sizeof bi.bmiHeader;
        bi.bmiHeader.biWidth = width;
        // A negative height puts the top row first in memory, so pixel x, y is at y * width + x.
        // At 32 bits a pixel the rows need no padding, which lets Read copy them as one block.
        bi.bmiHeader.biHeight = -height;
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = 32;
        bi.bmiHeader.biCompression = BI_RGB;
        HDC screen = GetDC(nullptr);
        m_dc = CreateCompatibleDC(screen);
        m_bitmap = CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &m_bits, nullptr, 0);
        ReleaseDC(nullptr, screen);
        // m_old is set only when both objects exist and the bitmap is selected, so it also serves
        // as the sign of success that Dc() checks.
        if (m_dc != nullptr && m_bitmap != nullptr) {
            m_old = SelectObject(m_dc, m_bitmap);
        }
        m_width = width;
        m_height = height;
    }
    // The order matters: a bitmap must not be deleted while it is selected into a DC, so the old
    // one goes back first.
    ~DibTarget() {
        if (m_old != nullptr) {
            SelectObject(m_dc, m_old);
        }
        if (m_bitmap != nullptr) {
            DeleteObject(m_bitmap);
        }
        if (m_dc != nullptr) {
            DeleteDC(m_dc);
        }
    }
    // A copy would delete the same GDI handles a second time.
    DibTarget(const DibTarget&) = delete;
    DibTarget& operator=(const DibTarget&) = delete;

    HDC Dc() const { return m_old != nullptr ? m_dc : nullptr; }

    Capture Read() const {
        Capture c;
        if (m_bits == nullptr) {
            return c;
        }
        // GDI may batch drawing calls; they must be finished before the bitmap's memory is read
        // directly.
        GdiFlush();
        c.width = m_width;
        c.height = m_height;
        c.pixels.resize(static_cast<size_t>(m_width) * m_height);
        std::memcpy(c.pixels.data(), m_bits, c.pixels.size() * sizeof(uint32_t));
        // The top byte carries no colour in this format and may hold anything. Clearing it turns
        // 0xFF00FF00 into 0x0000FF00, which equals Rgb(0, 255, 0).
        for (uint32_t& p : c.pixels) {
            p &= 0x00FFFFFFu;
        }
        return c;
    }

private:
    HDC m_dc = nullptr;
    HBITMAP m_bitmap = nullptr;
    HGDIOBJ m_old = nullptr;
    void* m_bits = nullptr;
    int m_width = 0;
    int m_height = 0;
};

SIZE ClientSize(HWND hwnd) {
    RECT r{};
    GetClientRect(hwnd, &r);
    return {r.right - r.left, r.bottom - r.top};
}

}  // namespace

Capture PrintClient(HWND hwnd) {
    const SIZE size = ClientSize(hwnd);
    DibTarget target(size.cx, size.cy);
    if (target.Dc() == nullptr) {
        return {};
    }
    // SendMessageW returns only after the window has handled the message, so the drawing is done
    // when Read copies it.
    SendMessageW(hwnd, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(target.Dc()), PRF_CLIENT);
    return target.Read();
}

// Does not ask the window to paint: it takes the pixels as they are, so the window has to be shown
// and painted beforehand.
Capture ScreenClient(HWND hwnd) {
    const SIZE size = ClientSize(hwnd);
    DibTarget target(size.cx, size.cy);
    HDC dc = GetDC(hwnd);
    if (target.Dc() == nullptr || dc == nullptr) {
        if (dc != nullptr) {
            ReleaseDC(hwnd, dc);
        }
        return {};
    }
    BitBlt(target.Dc(), 0, 0, size.cx, size.cy, dc, 0, 0, SRCCOPY);
    ReleaseDC(hwnd, dc);
    return target.Read();
}

bool Capture::SaveBmp(const std::wstring& path) const {
    if (width <= 0 || height <= 0) {
        return false;
    }
    BITMAPFILEHEADER fh{};
    BITMAPINFOHEADER ih{};
    const DWORD imageBytes = static_cast<DWORD>(pixels.size() * sizeof(uint32_t));
    fh.bfType = 0x4D42;  // "BM"
    // The pixels follow the two headers directly, at 14 + 40 = 54. A 2 x 2 capture has 16 image
    // bytes and gives a file of 70.
    fh.bfOffBits = sizeof fh + sizeof ih;
    fh.bfSize = fh.bfOffBits + imageBytes;
    ih.biSize = sizeof ih;
    ih.biWidth = width;
    ih.biHeight = -height;  // top-down
    ih.biPlanes = 1;
    ih.biBitCount = 32;
    ih.biCompression = BI_RGB;
    ih.biSizeImage = imageBytes;
    FILE* f = _wfopen(path.c_str(), L"wb");
    if (f == nullptr) {
        return false;
    }
    const bool ok = std::fwrite(&fh, sizeof fh, 1, f) == 1 &&
                    std::fwrite(&ih, sizeof ih, 1, f) == 1 &&
                    std::fwrite(pixels.data(), imageBytes, 1, f) == 1;
    // fclose comes first so the file is closed even after a failed write. Its result counts too,
    // since buffered data may only reach the disk here.
    return std::fclose(f) == 0 && ok;
}

// Scans row by row and, at each unseen pixel of the colour, fills outwards to gather the whole
// area. The explicit stack keeps a large area from using up the call stack, as recursion could.
std::vector<Blob> FindBlobs(const Capture& capture, uint32_t colour) {
    std::vector<Blob> blobs;
    std::vector<char> seen(capture.pixels.size(), 0);
    std::vector<std::pair<int, int>> stack;
    for (int y = 0; y < capture.height; ++y) {
        for (int x = 0; x < capture.width; ++x) {
            const size_t i = static_cast<size_t>(y) * capture.width + x;
            if (seen[i] || capture.pixels[i] != colour) {
                continue;
            }
            // Right and bottom are one past the pixel: 3, 5 starts as 3, 5, 4, 6. The count starts
            // at 0 because the first pixel is counted when it is popped.
            Blob b{x, y, x + 1, y + 1, 0};
            seen[i] = 1;
            stack.assign(1, {x, y});
            while (!stack.empty()) {
                const auto [px, py] = stack.back();
                stack.pop_back();
                ++b.pixels;
                b.left = std::min(b.left, px);
                b.right = std::max(b.right, px + 1);
                b.top = std::min(b.top, py);
                b.bottom = std::max(b.bottom, py + 1);
                const int dx[] = {1, -1, 0, 0};
                const int dy[] = {0, 0, 1, -1};
                for (int k = 0; k < 4; ++k) {
                    const int nx = px + dx[k];
                    const int ny = py + dy[k];
                    if (nx < 0 || ny < 0 || nx >= capture.width || ny >= capture.height) {
                        continue;
                    }
                    const size_t j = static_cast<size_t>(ny) * capture.width + nx;
                    if (!seen[j] && capture.pixels[j] == colour) {
                        // Marked when pushed, not when popped; otherwise several neighbours could
                        // push the same pixel and it would be counted more than once.
                        seen[j] = 1;
                        stack.push_back({nx, ny});
                    }
                }
            }
            blobs.push_back(b);
        }
    }
    // The scan finds areas by their topmost row, so a taller bar further right would come first
    // without this. Areas with the same left edge have no fixed order.
    std::sort(blobs.begin(), blobs.end(),
              [](const Blob& a, const Blob& b) { return a.left < b.left; });
    return blobs;
}

}  // namespace mxt::test
