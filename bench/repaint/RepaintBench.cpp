// Paints a typical wizard page (800x550) through the control tree into a memory DC many times and
// prints the median time per frame, beside the same picture drawn with direct GDI calls, and the
// same page at 150 % display scale (1200x825, every length and the art scaled) as ms_150.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include <stb_image_write.h>

#include "ui/controls/ControlUI.h"
#include "ui/core/RenderEngine.h"
#include "ui/core/WindowManagerUI.h"

using namespace SkinUI;

namespace {

// The page size every measurement uses, and the number of frames timed for each way of painting.
constexpr int kWidth = 800, kHeight = 550, kFrames = 200;

// Builds a w×h image from a per-pixel colour function and saves it as a PNG; false when the file
// cannot be created or not every byte was written.
bool WritePng(const std::wstring& path, int w, int h, DWORD (*colour)(int x, int y, int w, int h)) {
  std::vector<unsigned char> rgba(static_cast<size_t>(w) * h * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      DWORD c = colour(x, y, w, h);
      unsigned char* p = &rgba[(static_cast<size_t>(y) * w + x) * 4];
      // The colour comes as 0xAARRGGBB and goes out as R, G, B, A; for example, 0xFF3070C0 gives
      // bytes 30 70 C0 FF.
      p[0] = (c >> 16) & 0xFF;
      p[1] = (c >> 8) & 0xFF;
      p[2] = c & 0xFF;
      p[3] = c >> 24;
    }
  std::string bytes;
  // stb hands the encoded PNG over in pieces, and this callback appends each piece to `bytes`, so
  // the whole file is in memory before it is written.
  stbi_write_png_to_func([](void* ctx, void* data, int size) { static_cast<std::string*>(ctx)->append(static_cast<char*>(data), size); },
                         &bytes, w, h, 4, rgba.data(), w * 4);
  HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  bool ok = ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) && written == bytes.size();
  ::CloseHandle(file);
  return ok;
}

DWORD Background(int x, int y, int w, int h) {
  // An opaque gradient: red grows from left to right, green from top to bottom, and blue stays at
  // 0x80. At x=400 of 800, red is 400*255/800 = 127.
  return 0xFF000000 | ((x * 255 / w) << 16) | ((y * 255 / h) << 8) | 0x80;
}
DWORD Button(int x, int y, int w, int h) {
  // A 4-pixel border with alpha 0xC0 around an opaque fill. On the 90×30 button, the border covers
  // x<4, x>=86, y<4 and y>=26.
  bool edge = x < 4 || y < 4 || x >= w - 4 || y >= h - 4;
  return edge ? 0xC0204080 : 0xFF3070C0;
}

// Draws its text on one line, centred vertically and left-aligned, in 0xFF202020 within its item
// rectangle, using the font that id -1 selects.
class CLabel : public CControlUI {
 public:
  void PaintText(HDC dc) override {
    RECT rc = m_item;
    CRenderer::DrawPlainText(dc, m_manager, rc, m_text, 0xFF202020, -1, DT_SINGLELINE | DT_VCENTER | DT_LEFT);
  }
};

// Owns its children and deletes them with itself. Each child keeps the place given to Add,
// whatever rectangle the panel itself receives.
class CPanel : public CControlUI {
 public:
  ~CPanel() override {
    for (CControlUI* c : children) delete c;
  }
  void BindToManager(CWindowManagerUI* manager, CControlUI* parent, bool init) override {
    for (CControlUI* c : children) c->BindToManager(manager, this, init);
    CControlUI::BindToManager(manager, parent, init);
  }
  void SetPos(RECT rc, bool invalidate) override {
    CControlUI::SetPos(rc, invalidate);
    // `places` runs in step with `children`. The places are page coordinates, not offsets within
    // the panel: a label at {60,130,...} sits inside the panel's {40,120,760,420} only because
    // both are given from the page's origin.
    for (size_t i = 0; i < children.size(); ++i) children[i]->SetPos(places[i], false);
  }
  bool Paint(HDC dc, const RECT& paint, CControlUI* stop) override {
    // Painting stops at the first child that returns false, and that false passes up to the
    // caller.
    if (!CControlUI::Paint(dc, paint, stop)) return false;
    for (CControlUI* c : children)
      if (!c->Paint(dc, paint, stop)) return false;
    return true;
  }
  void Add(CControlUI* c, RECT place) {
    children.push_back(c);
    // The place is scaled now, at Add time, so `scale` must be set before the first Add; BuildTree
    // does this right after creating each panel.
    places.push_back(scale.Scale(place));
  }
  CDpiScale scale;
  std::vector<CControlUI*> children;
  std::vector<RECT> places;
};

struct Page {
  std::wstring background, button;
};

// The caller owns the returned root and, through it, every control in the tree.
CPanel* BuildTree(const Page& page, const CDpiScale& scale = CDpiScale()) {
  auto* root = new CPanel;
  root->scale = scale;
  root->ApplyAttribute(L"bkimage", (L"file='" + page.background + L"' source='0,0,800,550'").c_str());
  auto* panel = new CPanel;
  panel->scale = scale;
  panel->ApplyAttribute(L"bkcolor", L"#FFF0F4FA");
  panel->ApplyAttribute(L"bkcolor2", L"#FFD0DCEE");
  panel->ApplyAttribute(L"bordersize", L"1");
  panel->ApplyAttribute(L"bordercolor", L"#FF8090A0");
  root->Add(panel, RECT{40, 120, 760, 420});
  // Rows are 30 px high and start 34 px apart, so row 8 (i=7) spans 368–398, inside the panel's
  // 120–420.
  for (int i = 0; i < 8; ++i) {
    auto* label = new CLabel;
    label->SetText((L"安装选项 Install option line " + std::to_wstring(i + 1)).c_str());
    panel->Add(label, RECT{60, 130 + i * 34, 740, 160 + i * 34});
  }
  // Buttons are 140 px wide and start 170 px apart; the fourth spans 590–730.
  for (int i = 0; i < 4; ++i) {
    auto* button = new CLabel;
    button->ApplyAttribute(L"bkimage", (L"file='" + page.button + L"' corner='4,4,4,4'").c_str());
    button->SetText(L"  立即安装");
    root->Add(button, RECT{80 + i * 170, 460, 220 + i * 170, 500});
  }
  auto* title = new CLabel;
  title->SetText(L"岚鹊加速器 安装向导");
  root->Add(title, RECT{20, 10, 400, 40});
  return root;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  // The upper middle element: with 200 frames, the one at index 100 after sorting.
  return v[v.size() / 2];
}

double NowMs() {
  // The counter frequency is read once, on the first call, and reused afterwards.
  static LARGE_INTEGER frequency = [] {
    LARGE_INTEGER f;
    ::QueryPerformanceFrequency(&f);
    return f;
  }();
  LARGE_INTEGER now;
  ::QueryPerformanceCounter(&now);
  return now.QuadPart * 1000.0 / frequency.QuadPart;
}

// The same picture with direct GDI calls: one blit, one blend per button, fills and DrawTextW.
void PaintDirect(HDC dc, HDC background, HDC button, HFONT font) {
  ::BitBlt(dc, 0, 0, kWidth, kHeight, background, 0, 0, SRCCOPY);
  // These are the panel's bkcolor #F0F4FA and bkcolor2 #D0DCEE in GDI's 16-bit channels, so the
  // fill matches the tree's panel.
  TRIVERTEX v[2] = {{40, 120, 0xF000, 0xF400, 0xFA00, 0xFF00}, {760, 420, 0xD000, 0xDC00, 0xEE00, 0xFF00}};
  GRADIENT_RECT g = {0, 1};
  ::GradientFill(dc, v, 2, &g, 1, GRADIENT_FILL_RECT_V);
  ::SelectObject(dc, font);
  ::SetBkMode(dc, TRANSPARENT);
  for (int i = 0; i < 8; ++i) {
    RECT rc = {60, 130 + i * 34, 740, 160 + i * 34};
    std::wstring text = L"安装选项 Install option line " + std::to_wstring(i + 1);
    ::DrawTextW(dc, text.c_str(), -1, &rc, DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_NOPREFIX);
  }
  // Blends with the button's own per-pixel alpha at full constant opacity, stretching the 90×30
  // image to 140×40.
  BLENDFUNCTION blend = {AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  for (int i = 0; i < 4; ++i) {
    ::AlphaBlend(dc, 80 + i * 170, 460, 140, 40, button, 0, 0, 90, 30, blend);
    RECT rc = {80 + i * 170, 460, 220 + i * 170, 500};
    ::DrawTextW(dc, L"  立即安装", -1, &rc, DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_NOPREFIX);
  }
  RECT title = {20, 10, 400, 40};
  ::DrawTextW(dc, L"岚鹊加速器 安装向导", -1, &title, DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_NOPREFIX);
}

// The median frame of the page painted by a manager at `dpi`, into a bitmap of the scaled size.
double MedianFrameAtScale(const Page& page, UINT dpi, HDC screen) {
  const CDpiScale scale(dpi);
  CWindowManagerUI manager;
  manager.SetDpi(dpi);
  CPanel* root = BuildTree(page, scale);
  manager.AdoptControls(root, nullptr);
  // The bitmap and the paint rectangle both take the scaled size, so the whole scaled page is
  // painted on each frame.
  const RECT all = {0, 0, scale.Scale(kWidth), scale.Scale(kHeight)};
  root->SetPos(all, false);
  BYTE* bits = nullptr;
  HBITMAP target = CRenderer::CreateArgbBitmap(screen, all.right, all.bottom, &bits);
  HDC dc = ::CreateCompatibleDC(screen);
  HGDIOBJ old = ::SelectObject(dc, target);
  std::vector<double> frames;
  for (int i = 0; i < kFrames; ++i) {
    double start = NowMs();
    root->Paint(dc, all, nullptr);
    ::GdiFlush();
    frames.push_back(NowMs() - start);
  }
  ::SelectObject(dc, old);
  ::DeleteDC(dc);
  ::DeleteObject(target);
  // Deletes the whole tree, one panel's children after another, before the local manager is
  // destroyed.
  delete root;
  return Median(frames);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  // Without a folder for the images and the frame, the program exits with 2.
  if (argc < 2) return 2;
  std::wstring folder = argv[1];
  Page page{folder + L"\\background.png", folder + L"\\button.png"};
  // Both images are generated on each run, so no other assets are needed; failing to write either
  // one ends the run with 1.
  if (!WritePng(page.background, kWidth, kHeight, Background) || !WritePng(page.button, 90, 30, Button)) {
    std::printf("cannot write images\n");
    return 1;
  }
  CWindowManagerUI manager;
  CPanel* root = BuildTree(page);
  manager.AdoptControls(root, nullptr);
  RECT all = {0, 0, kWidth, kHeight};
  root->SetPos(all, false);

  // This screen DC serves as the model for every memory DC and is released only at the end.
  HDC screen = ::GetDC(nullptr);
  BYTE* targetBits = nullptr;
  HBITMAP target = CRenderer::CreateArgbBitmap(screen, kWidth, kHeight, &targetBits);
  HDC dc = ::CreateCompatibleDC(screen);
  ::SelectObject(dc, target);
  std::vector<double> ours, direct;
  for (int i = 0; i < kFrames; ++i) {
    double start = NowMs();
    root->Paint(dc, all, nullptr);
    ::GdiFlush();
    ours.push_back(NowMs() - start);
  }
  // The last frame, for a look at what was measured.
  std::vector<unsigned char> rgba(static_cast<size_t>(kWidth) * kHeight * 4);
  // Reads the bitmap rows from bottom to top and its pixels as B, G, R, forcing alpha to 255 so
  // that frame.png shows the picture opaque.
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const BYTE* p = targetBits + (static_cast<size_t>(kHeight - 1 - y) * kWidth + x) * 4;
      unsigned char* q = &rgba[(static_cast<size_t>(y) * kWidth + x) * 4];
      q[0] = p[2];
      q[1] = p[1];
      q[2] = p[0];
      q[3] = 255;
    }
  std::string frame;
  stbi_write_png_to_func([](void* ctx, void* data, int size) { static_cast<std::string*>(ctx)->append(static_cast<char*>(data), size); },
                         &frame, kWidth, kHeight, 4, rgba.data(), kWidth * 4);
  // If frame.png cannot be written, the timings are still taken.
  HANDLE file = ::CreateFileW((folder + L"\\frame.png").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (file != INVALID_HANDLE_VALUE) {
    DWORD written = 0;
    ::WriteFile(file, frame.data(), static_cast<DWORD>(frame.size()), &written, nullptr);
    ::CloseHandle(file);
  }
  // The direct path draws from the manager's own bitmaps of the two images, so both ways paint the
  // same pixels; if either lookup returns null, the run ends with 1.
  TImageInfo* background = manager.ImageByName(page.background.c_str());
  TImageInfo* button = manager.ImageByName(page.button.c_str());
  if (!background || !button) {
    std::printf("images did not load\n");
    return 1;
  }
  HDC backgroundDC = ::CreateCompatibleDC(screen);
  ::SelectObject(backgroundDC, background->bitmap);
  HDC buttonDC = ::CreateCompatibleDC(screen);
  ::SelectObject(buttonDC, button->bitmap);
  for (int i = 0; i < kFrames; ++i) {
    double start = NowMs();
    // Uses the same font id, -1, as CLabel, so the text metrics match.
    PaintDirect(dc, backgroundDC, buttonDC, manager.FontById(-1));
    ::GdiFlush();
    direct.push_back(NowMs() - start);
  }
  double oursMs = Median(ours), directMs = Median(direct);
  // 144 dpi is the 150 % case, built and timed with its own manager and tree.
  const double ms150 = MedianFrameAtScale(page, 144, screen);
  // The ratio is printed as 0 when the direct median is 0, which avoids a division by zero.
  std::printf("BENCH repaint ms=%.3f ratio=%.2f direct_gdi_ms=%.3f ms_150=%.3f frames=%d size=%dx%d\n", oursMs,
              directMs > 0 ? oursMs / directMs : 0.0, directMs, ms150, kFrames, kWidth, kHeight);
  ::DeleteDC(backgroundDC);
  ::DeleteDC(buttonDC);
  ::DeleteDC(dc);
  ::DeleteObject(target);
  ::ReleaseDC(nullptr, screen);
  // Deletes the tree before `manager` goes out of scope, in the same order as MedianFrameAtScale.
  delete root;
  return 0;
}
