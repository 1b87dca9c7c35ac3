/*
 * Decodes skin images from program resources or files (through stb_image) into 32-bit top-down DIB
 * sections whose colour is pre-multiplied by alpha, parses image attribute strings into TDrawInfo
 * records, and draws images as nine-part bitmaps, colour and gradient fills, lines and rectangles.
 * Blended drawing uses AlphaBlend and GradientFill looked up once from msimg32.dll, and falls back
 * to hand-written code when an export is missing or PlatformBlendEnabled() is false. DrawImageSpec
 * parses a record on first use, loads its image once through the window manager and keeps the
 * image, or a failure flag, in the record. DrawImage then normalises the source and corner
 * rectangles and paints the middle, the corners and the edges, each skipped when it lies outside
 * the paint rectangle. Small scope-bound helpers restore DC state, selected bitmaps, pens and
 * brushes when they go out of scope.
 */
#include "ui/core/RenderEngine.h"

#include <stb_image.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/ScopedHandle.h"
#include "core/SystemLibraries.h"
#include "core/WriteLogFile.h"

#define LOG_SOURCE L"..\\ui\\core\\RenderEngine.cpp"
#include "ui/controls/ControlUI.h"
#include "ui/core/RenderInternals.h"
#include "ui/core/SkinFiles.h"
#include "ui/core/WindowManagerUI.h"

namespace SkinUI {

namespace render_detail {

// The lambda runs once, on the first call; the function-local static keeps the result. Either
// pointer stays null if the library or its export cannot be found, so callers must test each
// pointer before use.
const MsImg32& Msimg32() {
  static MsImg32 functions = [] {
    MsImg32 f;
    if (HMODULE module = LoadSystemLibrary(L"msimg32.dll")) {
      f.alphaBlend = reinterpret_cast<AlphaBlendFn>(reinterpret_cast<void*>(::GetProcAddress(module, "AlphaBlend")));
      f.gradientFill = reinterpret_cast<GradientFillFn>(reinterpret_cast<void*>(::GetProcAddress(module, "GradientFill")));
    }
    return f;
  }();
  return functions;
}

// Returned by reference, so callers can switch the platform AlphaBlend and GradientFill off and
// force the hand-written paths; it is one process-wide flag with no locking.
bool& PlatformBlendEnabled() {
  static bool enabled = true;
  return enabled;
}

// SaveDC returns 0 on failure, so the destructor restores only a state that was really saved.
CSavedDC::CSavedDC(HDC dc) : m_dc(dc), m_state(::SaveDC(dc)) {}
CSavedDC::~CSavedDC() {
  if (m_state) ::RestoreDC(m_dc, m_state);
}

// The previously selected object is kept so the destructor can select it back before DeleteDC;
// this frees the caller's bitmap, which stays owned by the caller, for use in other DCs.
CMemoryDC::CMemoryDC(HDC reference, HBITMAP bitmap)
    : m_dc(::CreateCompatibleDC(reference)), m_old(m_dc ? ::SelectObject(m_dc, bitmap) : nullptr) {}
CMemoryDC::~CMemoryDC() {
  if (!m_dc) return;
  ::SelectObject(m_dc, m_old);
  ::DeleteDC(m_dc);
}

}  // namespace render_detail

using namespace render_detail;

namespace {

// Only the exact lower-case text "true" counts as true; anything else, including "TRUE" or "1", is
// false.
bool ParseBool(const wchar_t* value) { return wcscmp(value, L"true") == 0; }

// The values are left, top, right, bottom. The array starts zeroed, so a short list leaves the
// remaining values at whatever ParseNumberList writes, or zero.
RECT ParseRectValue(const wchar_t* value) {
  long v[4] = {};
  ParseNumberList(value, v, 4);
  return RECT{v[0], v[1], v[2], v[3]};
}

// Blends `src` (a part of the bitmap in `memDC`) over the destination with our own arithmetic,
// for systems without AlphaBlend: the destination area is copied out, blended and copied back.
void BlendByHand(HDC dc, const RECT& d, HDC memDC, const RECT& s, BYTE fade) {
  int w = d.right - d.left, h = d.bottom - d.top;
  BYTE* srcBits = nullptr;
  BYTE* dstBits = nullptr;
  // The source part is first scaled to the destination size in its own top-down buffer, so source
  // and destination pixels share one index.
  CScopedBitmap srcBitmap(CRenderer::CreateTopDownBitmap(w, h, &srcBits));
  CScopedBitmap dstBitmap(CRenderer::CreateTopDownBitmap(w, h, &dstBits));
  // If either buffer cannot be made, nothing is drawn and no error is reported.
  if (!srcBitmap || !dstBitmap) return;
  {
    // The inner scope ends the source DC before the pixel loop; only the raw bits are read after
    // that.
    CMemoryDC srcDC(dc, srcBitmap.Get());
    ::SetStretchBltMode(srcDC.Get(), COLORONCOLOR);
    ::StretchBlt(srcDC.Get(), 0, 0, w, h, memDC, s.left, s.top, s.right - s.left, s.bottom - s.top, SRCCOPY);
  }
  CMemoryDC dstDC(dc, dstBitmap.Get());
  ::BitBlt(dstDC.Get(), 0, 0, w, h, dc, d.left, d.top, SRCCOPY);
  ::GdiFlush();
  for (int i = 0; i < w * h * 4; i += 4) {
    // Source colour is already pre-multiplied, so only the fade scales it, and the destination
    // keeps (255 - alpha) of its value. Example: source colour 128 with alpha 128, fade 255 and
    // destination 200 gives 128 + 200*127/255 = 128 + 99 = 227. The destination alpha byte is left
    // as it was.
    unsigned alpha = srcBits[i + 3] * fade / 255;
    for (int c = 0; c < 3; ++c) {
      unsigned value = srcBits[i + c] * fade / 255 + dstBits[i + c] * (255 - alpha) / 255;
      // A sum above 255 is possible when a colour exceeds its alpha, so it is clamped rather than
      // left to wrap.
      dstBits[i + c] = static_cast<BYTE>(value > 255 ? 255 : value);
    }
  }
  ::BitBlt(dc, d.left, d.top, w, h, dstDC.Get(), 0, 0, SRCCOPY);
}

// Holds the target DC, the memory DC that has the image selected, the paint rectangle, and the
// blend choice and fade shared by every part of one DrawImage call.
class CPartPainter {
 public:
  CPartPainter(HDC dc, HDC memDC, const RECT& paint, bool blend, BYTE fade)
      : m_dc(dc), m_memDC(memDC), m_paint(paint), m_blend(blend), m_fade(fade) {}

  void Draw(const RECT& d, const RECT& s) const {
    // Parts with zero width or height, such as absent corners, are skipped, as are inverted ones.
    if (d.right <= d.left || d.bottom <= d.top || s.right <= s.left || s.bottom <= s.top) return;
    RECT overlap;
    // A part that touches the paint rectangle is drawn whole; the overlap is used only to decide
    // whether to draw it.
    if (!::IntersectRect(&overlap, &d, &m_paint)) return;
    int dw = d.right - d.left, dh = d.bottom - d.top, sw = s.right - s.left, sh = s.bottom - s.top;
    if (!m_blend) {
      ::StretchBlt(m_dc, d.left, d.top, dw, dh, m_memDC, s.left, s.top, sw, sh, SRCCOPY);
      return;
    }
    const MsImg32& f = Msimg32();
    if (f.alphaBlend && PlatformBlendEnabled()) {
      // AC_SRC_ALPHA makes AlphaBlend use the pre-multiplied per-pixel alpha, and m_fade is the
      // constant alpha applied on top of it.
      BLENDFUNCTION bf = {AC_SRC_OVER, 0, m_fade, AC_SRC_ALPHA};
      f.alphaBlend(m_dc, d.left, d.top, dw, dh, m_memDC, s.left, s.top, sw, sh, bf);
    } else {
      BlendByHand(m_dc, d, m_memDC, s, m_fade);
    }
  }

  // The middle part: stretched, or tiled in columns and/or rows of the source's own size.
  void DrawMiddle(const RECT& d, const RECT& s, bool xTiled, bool yTiled) const {
    int sw = s.right - s.left, sh = s.bottom - s.top;
    if (d.right <= d.left || d.bottom <= d.top || sw <= 0 || sh <= 0) return;
    // Without tiling the step is the whole destination, so the loop runs once and stretches the
    // source over it.
    int stepX = xTiled ? sw : d.right - d.left;
    int stepY = yTiled ? sh : d.bottom - d.top;
    for (LONG y = d.top; y < d.bottom; y += stepY) {
      LONG rowH = std::min<LONG>(stepY, d.bottom - y);
      for (LONG x = d.left; x < d.right; x += stepX) {
        LONG colW = std::min<LONG>(stepX, d.right - x);
        RECT part = {x, y, x + colW, y + rowH};
        RECT from = s;
        if (xTiled) from.right = s.left + colW;
        if (yTiled) from.bottom = s.top + rowH;
        Draw(part, from);
      }
    }
  }

 private:
  HDC m_dc;
  HDC m_memDC;
  RECT m_paint;
  bool m_blend;
  BYTE m_fade;
};

// Keeps the source inside the image and the corners inside the source.
bool NormaliseParts(int imageWidth, int imageHeight, RECT& s, RECT& c) {
  // An all-zero source rectangle means the whole image.
  if (s.left == 0 && s.top == 0 && s.right == 0 && s.bottom == 0) s = RECT{0, 0, imageWidth, imageHeight};
  s.left = std::max<LONG>(0, s.left);
  s.top = std::max<LONG>(0, s.top);
  s.right = std::min<LONG>(imageWidth, s.right);
  s.bottom = std::min<LONG>(imageHeight, s.bottom);
  // Returns false when clamping leaves no area, for example a source lying wholly outside the
  // image.
  if (s.right <= s.left || s.bottom <= s.top) return false;
  LONG sw = s.right - s.left, sh = s.bottom - s.top;
  c.left = std::clamp<LONG>(c.left, 0, sw);
  // The right corner gets only what the left corner leaves. Example: with a source 10 wide, left 6
  // and right 8, the right corner becomes 4.
  c.right = std::clamp<LONG>(c.right, 0, sw - c.left);
  c.top = std::clamp<LONG>(c.top, 0, sh);
  c.bottom = std::clamp<LONG>(c.bottom, 0, sh - c.top);
  return true;
}

std::string ReadImageBytes(const wchar_t* name, const wchar_t* type) {
  std::string bytes;
  // A non-empty type means a resource in the window manager's resource module. A name starting
  // with a digit is taken as an integer id, so "101" becomes MAKEINTRESOURCEW(101).
  if (type && *type) {
    HMODULE module = CWindowManagerUI::ResourceModule();
    const wchar_t* id = (name[0] >= L'0' && name[0] <= L'9') ? MAKEINTRESOURCEW(_wtoi(name)) : name;
    HRSRC resource = ::FindResourceW(module, id, type);
    HGLOBAL loaded = resource ? ::LoadResource(module, resource) : nullptr;
    const void* data = loaded ? ::LockResource(loaded) : nullptr;
    DWORD size = resource ? ::SizeofResource(module, resource) : 0;
    // The bytes are copied out of the locked resource, so the returned string does not depend on
    // the resource staying loaded.
    if (data && size) bytes.assign(static_cast<const char*>(data), size);
    return bytes;
  }
  // Both file readers are capped at 64 MiB.
  constexpr size_t kLimit = 64u * 1024 * 1024;
  // ReadSkinFile is tried first. ReadWholeFile is used, with the same name and limit, when
  // ReadSkinFile does not report kOk or returns no bytes. The fallback's result is not checked
  // here, and the caller treats empty bytes as failure.
  if (ReadSkinFile(name, bytes, kLimit) == SkinReadStatus::kOk && !bytes.empty()) return bytes;
  ReadWholeFile(name, bytes, kLimit);
  return bytes;
}

}  // namespace

HBITMAP CRenderer::CreateTopDownBitmap(int width, int height, BYTE** pixels) {
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  // A negative height makes the DIB top-down: at 32 bits per pixel rows have no padding, so pixel
  // (x, y) is at byte (y * width + x) * 4.
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = ::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  // On failure the out pointer is set to null as well, so callers can test either value.
  if (pixels) *pixels = bitmap ? static_cast<BYTE*>(bits) : nullptr;
  return bitmap;
}

HBITMAP CRenderer::CreateArgbBitmap(HDC dc, int width, int height, BYTE** pixels) {
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  // A positive height makes this DIB bottom-up, so its first row in memory is the bottom of the
  // image.
  info.bmiHeader.biHeight = height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = ::CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (pixels) *pixels = bitmap ? static_cast<BYTE*>(bits) : nullptr;
  return bitmap;
}

TImageInfo* CRenderer::ImageFromRgba(const BYTE* rgba, int width, int height, DWORD mask) {
  if (!rgba || width <= 0 || height <= 0) return nullptr;
  BYTE* bits = nullptr;
  HBITMAP bitmap = CreateTopDownBitmap(width, height, &bits);
  if (!bitmap) return nullptr;
  bool hasAlpha = false;
  DWORD* out = reinterpret_cast<DWORD*>(bits);
  for (int i = 0; i < width * height; ++i) {
    const BYTE* p = rgba + i * 4;
    // Input bytes are R, G, B, A; each pixel is written as 0xAARRGGBB, stored as B, G, R, A bytes.
    DWORD a = p[3], r = p[0], g = p[1], b = p[2];
    if (a != 255) {
      // Colour is pre-multiplied when alpha is below 255. Example: r = 200 with a = 128 becomes
      // 100. A single such pixel makes hasAlpha true.
      r = r * a / 255;
      g = g * a / 255;
      b = b * a / 255;
      hasAlpha = true;
    }
    DWORD value = (a << 24) | (r << 16) | (g << 8) | b;
    // The mask is compared with the pre-multiplied value, so a mask of 0xFFRRGGBB matches only
    // fully opaque pixels of that colour. A match becomes fully transparent.
    if (mask != 0 && value == mask) {
      value = 0;
      hasAlpha = true;
    }
    out[i] = value;
  }
  // The record owns the bitmap, and pixels point into that DIB section; sourcePixels stays null
  // here.
  auto* image = new TImageInfo;
  image->bitmap = bitmap;
  image->pixels = bits;
  image->width = width;
  image->height = height;
  image->hasAlpha = hasAlpha;
  image->mask = mask;
  return image;
}

void CRenderer::FreeImage(TImageInfo* image) {
  if (!image) return;
  if (image->bitmap) ::DeleteObject(image->bitmap);
  // Only sourcePixels is freed by hand; pixels belong to the DIB section deleted just above.
  delete[] image->sourcePixels;
  delete image;
}

TImageInfo* CRenderer::LoadSkinImage(const wchar_t* name, const wchar_t* type, DWORD mask) {
  if (!name || !*name) return nullptr;
  if (type && wcscmp(type, L"*COLOR*") == 0) {
    DWORD color = ParseColorText(name);
    // ParseColorText gives 0xAARRGGBB, which is reordered into the R, G, B, A bytes that
    // ImageFromRgba expects.
    BYTE rgba[4] = {BYTE(color >> 16), BYTE(color >> 8), BYTE(color), BYTE(color >> 24)};
    return ImageFromRgba(rgba, 1, 1, mask);
  }
  std::string bytes = ReadImageBytes(name, type);
  // stb_image takes an int length, so larger inputs are refused before the cast below.
  if (bytes.empty() || bytes.size() > 0x7FFFFFFF) {
    WRITE_LOG(L"image %s: no bytes", name);
    return nullptr;
  }
  int width = 0, height = 0, components = 0;
  // Asking for 4 components makes the output RGBA whatever the file holds; components receives the
  // file's own channel count.
  stbi_uc* rgba = stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(bytes.data()),
                                        static_cast<int>(bytes.size()), &width, &height, &components, 4);
  if (!rgba) {
    WRITE_LOG(L"image %s: cannot decode", name);
    return nullptr;
  }
  TImageInfo* image = ImageFromRgba(rgba, width, height, mask);
  // The decoded buffer is freed once its pixels have been copied into the DIB section.
  stbi_image_free(rgba);
  return image;
}

void CRenderer::ParseImageString(TDrawInfo& info) {
  // The text is a list of key='value' pairs such as "file='a.png' corner='2,2,2,2'". When the
  // first word is not followed by '=', the loop stops at once and the whole text is kept as the
  // image name.
  const wchar_t* p = info.text;
  info.imageName = info.text;
  info.resourceType.Clear();
  bool isResource = false;
  CUIString resourceType;
  for (;;) {
    while (*p > 0 && *p <= L' ') ++p;
    const wchar_t* keyStart = p;
    while (*p && *p != L'=' && !(*p > 0 && *p <= L' ')) ++p;
    CUIString key(keyStart, static_cast<int>(p - keyStart));
    while (*p > 0 && *p <= L' ') ++p;
    if (*p != L'=') break;
    ++p;
    while (*p > 0 && *p <= L' ') ++p;
    if (*p != L'\'') break;
    const wchar_t* valueStart = ++p;
    while (*p && *p != L'\'') ++p;
    // An unterminated quote ends parsing and drops that pair.
    if (!*p) break;
    CUIString value(valueStart, static_cast<int>(p - valueStart));
    ++p;
    // Blank values are ignored, and so are unknown keys.
    if (!value.IsBlank()) {
      if (key == L"file") {
        info.imageName = value;
        isResource = false;
        info.resourceType.Clear();
      } else if (key == L"res") {
        info.imageName = value;
        // restype is held aside and applied after the loop, so "res" and "restype" may appear in
        // either order. A later "file" or "color" cancels the resource.
        isResource = true;
      } else if (key == L"restype") {
        resourceType = value;
      } else if (key == L"color") {
        info.imageName = value;
        // This type tells LoadSkinImage to build a one-pixel image from the colour text.
        info.resourceType = L"*COLOR*";
        isResource = false;
      } else if (key == L"dest") {
        info.dest = ParseRectValue(value);
      } else if (key == L"source") {
        info.source = ParseRectValue(value);
      } else if (key == L"corner" || key == L"scale9") {
        info.corners = ParseRectValue(value);
      } else if (key == L"mask") {
        info.mask = ParseColorText(value);
      } else if (key == L"fade") {
        // Out-of-range fades are clamped. Example: '300' becomes 255.
        info.fade = static_cast<BYTE>(std::clamp(_wtoi(value), 0, 255));
      } else if (key == L"hole") {
        info.hole = ParseBool(value);
      } else if (key == L"xtiled") {
        info.xTiled = ParseBool(value);
      } else if (key == L"ytiled") {
        info.yTiled = ParseBool(value);
      } else if (key == L"hsl") {
        info.keepSource = ParseBool(value);
      }
    }
    // Only a space directly after the closing quote continues the list; a tab, any other character
    // or the end of text stops it.
    if (*p != L' ') break;
  }
  if (isResource) info.resourceType = resourceType;
  // Only imageName and resourceType are reset above, so re-parsing a record keeps any earlier
  // values of the other keys.
  info.parsed = true;
}

bool CRenderer::DrawImageSpec(HDC dc, CWindowManagerUI* manager, const RECT& rect, const RECT& paint,
                              TDrawInfo& info) {
  // Parsing happens lazily, once per record.
  if (!info.parsed) ParseImageString(info);
  // failed is sticky: after one failed load the record is not tried again until it is cleared.
  if (info.failed || !manager) return false;
  if (!info.image) {
    const wchar_t* type = info.resourceType.IsBlank() ? nullptr : info.resourceType.c_str();
    info.image = manager->ImageByNameOrLoad(info.imageName, type, info.mask, info.keepSource);
    if (!info.image) {
      info.failed = true;
      return false;
    }
  }
  // With a null DC the call only ensures the image is loaded.
  if (!dc) return true;
  RECT dest = rect;
  const RECT& d = info.dest;
  // A non-zero dest is an offset inside rect, with right and bottom capped at rect. Example: rect
  // {100,50,300,90} with dest {4,4,20,20} gives {104,54,120,70}.
  if (d.left || d.top || d.right || d.bottom) {
    dest = RECT{rect.left + d.left, rect.top + d.top, std::min(rect.left + d.right, rect.right),
                std::min(rect.top + d.bottom, rect.bottom)};
  }
  RECT overlap;
  // Nothing visible still returns true, because the image itself is fine.
  if (!::IntersectRect(&overlap, &dest, &rect) || !::IntersectRect(&overlap, &dest, &paint)) return true;
  TNineParts parts;
  parts.source = info.source;
  parts.corners = info.corners;
  parts.fade = info.fade;
  parts.hasAlpha = info.image->hasAlpha;
  parts.hole = info.hole;
  parts.xTiled = info.xTiled;
  parts.yTiled = info.yTiled;
  DrawImage(dc, info.image->bitmap, info.image->width, info.image->height, dest, paint, parts);
  return true;
}

void CRenderer::DrawImage(HDC dc, HBITMAP bitmap, int imageWidth, int imageHeight, const RECT& rc,
                          const RECT& paint, const TNineParts& parts) {
  if (!dc || !bitmap) return;
  RECT s = parts.source, c = parts.corners;
  // Copies are normalised, so the caller's parts are not changed.
  if (!NormaliseParts(imageWidth, imageHeight, s, c)) return;
  CMemoryDC memDC(dc, bitmap);
  if (!memDC.Get()) return;
  // COLORONCOLOR drops pixels when shrinking instead of combining them; the old mode is restored
  // on both exits.
  int oldMode = ::SetStretchBltMode(dc, COLORONCOLOR);
  bool blend = parts.hasAlpha || parts.fade < 255;
  bool noCorners = !c.left && !c.top && !c.right && !c.bottom;
  // An opaque image with no corners and the same size is drawn with one BitBlt of just the paint
  // overlap. Example: rc {10,10,42,42} with paint {20,0,100,100} copies {20,10,42,42} from source
  // x = s.left + 10.
  if (!blend && noCorners && rc.right - rc.left == s.right - s.left && rc.bottom - rc.top == s.bottom - s.top) {
    RECT o;
    if (::IntersectRect(&o, &rc, &paint)) {
      ::BitBlt(dc, o.left, o.top, o.right - o.left, o.bottom - o.top, memDC.Get(), s.left + (o.left - rc.left),
               s.top + (o.top - rc.top), SRCCOPY);
    }
    ::SetStretchBltMode(dc, oldMode);
    return;
  }
  CPartPainter painter(dc, memDC.Get(), paint, blend, parts.fade);
  // hole leaves the middle undrawn, so only the frame is painted.
  if (!parts.hole) {
    RECT d = {rc.left + c.left, rc.top + c.top, rc.right - c.right, rc.bottom - c.bottom};
    RECT from = {s.left + c.left, s.top + c.top, s.right - c.right, s.bottom - c.bottom};
    painter.DrawMiddle(d, from, parts.xTiled, parts.yTiled);
  }
  // Corners at their own size.
  painter.Draw({rc.left, rc.top, rc.left + c.left, rc.top + c.top}, {s.left, s.top, s.left + c.left, s.top + c.top});
  painter.Draw({rc.right - c.right, rc.top, rc.right, rc.top + c.top},
               {s.right - c.right, s.top, s.right, s.top + c.top});
  painter.Draw({rc.left, rc.bottom - c.bottom, rc.left + c.left, rc.bottom},
               {s.left, s.bottom - c.bottom, s.left + c.left, s.bottom});
  painter.Draw({rc.right - c.right, rc.bottom - c.bottom, rc.right, rc.bottom},
               {s.right - c.right, s.bottom - c.bottom, s.right, s.bottom});
  // Edges, stretched along their length.
  painter.Draw({rc.left, rc.top + c.top, rc.left + c.left, rc.bottom - c.bottom},
               {s.left, s.top + c.top, s.left + c.left, s.bottom - c.bottom});
  // The top edge spans the width between the corners. Example: rc 100 wide with corners 8 and 8
  // stretches the source strip over 84 pixels.
  painter.Draw({rc.left + c.left, rc.top, rc.right - c.right, rc.top + c.top},
               {s.left + c.left, s.top, s.right - c.right, s.top + c.top});
  painter.Draw({rc.right - c.right, rc.top + c.top, rc.right, rc.bottom - c.bottom},
               {s.right - c.right, s.top + c.top, s.right, s.bottom - c.bottom});
  painter.Draw({rc.left + c.left, rc.bottom - c.bottom, rc.right - c.right, rc.bottom},
               {s.left + c.left, s.bottom - c.bottom, s.right - c.right, s.bottom});
  ::SetStretchBltMode(dc, oldMode);
}

void CRenderer::FillColor(HDC dc, const RECT& rect, DWORD color) {
  // Colours whose alpha byte is zero, including 0, draw nothing.
  if (color <= 0x00FFFFFF || !dc) return;
  BYTE* bits = nullptr;
  CScopedBitmap pixel(CreateTopDownBitmap(1, 1, &bits));
  if (!pixel) return;
  DWORD a = color >> 24;
  // Pre-multiplied like image pixels. Example: 0x80FF0000 gives a = 128 and r = 255*128/255 = 128,
  // so the stored value is 0x80800000.
  DWORD r = ((color >> 16) & 0xFF) * a / 255, g = ((color >> 8) & 0xFF) * a / 255, b = (color & 0xFF) * a / 255;
  *reinterpret_cast<DWORD*>(bits) = (a << 24) | (r << 16) | (g << 8) | b;
  TNineParts parts;
  parts.source = RECT{0, 0, 1, 1};
  parts.corners = RECT{0, 0, 0, 0};
  parts.hasAlpha = true;
  // The single pixel is stretched over rect through the blending path, with rect also serving as
  // the paint rectangle.
  DrawImage(dc, pixel.Get(), 1, 1, rect, rect, parts);
}

namespace {

void GradientBands(HDC dc, const RECT& rect, DWORD from, DWORD to, bool vertical, int steps) {
  // steps is rounded down to a power of two from 2 to 64. Example: 40 gives k = 5 and 32 bands,
  // and anything below 4 gives 2.
  int k = steps >= 64 ? 6 : steps >= 32 ? 5 : steps >= 16 ? 4 : steps >= 8 ? 3 : steps >= 4 ? 2 : 1;
  int n = 1 << k;
  int length = vertical ? rect.bottom - rect.top : rect.right - rect.left;
  for (int i = 0; i < n; ++i) {
    auto channel = [&](int shift) {
      // Band 0 is pure `to`; each later band mixes in more of `from`, up to (n-1)/n in the last
      // band. Alpha bytes are ignored.
      return static_cast<BYTE>((((to >> shift) & 0xFF) * (n - i) + ((from >> shift) & 0xFF) * i) / n);
    };
    CScopedBrush brush(::CreateSolidBrush(RGB(channel(16), channel(8), channel(0))));
    // Band i counts from the bottom (or right) edge.
    int end = length - length * i / n, start = length - length * (i + 1) / n;
    RECT band = vertical ? RECT{rect.left, rect.top + start, rect.right, rect.top + end}
                         : RECT{rect.left + start, rect.top, rect.left + end, rect.bottom};
    ::FillRect(dc, &band, brush.Get());
  }
}

void GradientOpaque(HDC dc, const RECT& rect, DWORD from, DWORD to, bool vertical, int steps) {
  const MsImg32& f = Msimg32();
  // steps matters only on this fallback path; GradientFill draws a smooth ramp.
  if (!f.gradientFill || !PlatformBlendEnabled()) {
    GradientBands(dc, rect, from, to, vertical, steps);
    return;
  }
  auto vertex = [](LONG x, LONG y, DWORD c) {
    TRIVERTEX v;
    v.x = x;
    v.y = y;
    // TRIVERTEX channels are 16-bit, so each byte moves to the high byte. Example: 0x7F becomes
    // 0x7F00.
    v.Red = static_cast<COLOR16>(((c >> 16) & 0xFF) << 8);
    v.Green = static_cast<COLOR16>(((c >> 8) & 0xFF) << 8);
    v.Blue = static_cast<COLOR16>((c & 0xFF) << 8);
    v.Alpha = 0xFF00;
    return v;
  };
  // `from` is placed at the top-left and `to` at the bottom-right; the mode picks a top-to-bottom
  // or left-to-right ramp.
  TRIVERTEX vertices[2] = {vertex(rect.left, rect.top, from), vertex(rect.right, rect.bottom, to)};
  // The gradient rectangle is spanned by vertices 0 and 1.
  GRADIENT_RECT gradient = {0, 1};
  f.gradientFill(dc, vertices, 2, &gradient, 1, vertical ? GRADIENT_FILL_RECT_V : GRADIENT_FILL_RECT_H);
}

}  // namespace

void CRenderer::FillGradient(HDC dc, const RECT& rect, DWORD from, DWORD to, bool vertical, int steps) {
  if (!dc || rect.right <= rect.left || rect.bottom <= rect.top) return;
  // FixDrawColor turns 0 and opaque black into 0xFF000001, so a zero end draws as opaque
  // near-black rather than as nothing.
  from = FixDrawColor(from);
  to = FixDrawColor(to);
  // One constant alpha, the mean of the two ends, is used for the whole gradient; alpha does not
  // vary across it. Example: alphas 0xFF and 0x80 give (255+128)/2 = 191.
  BYTE alpha = static_cast<BYTE>(((from >> 24) + (to >> 24)) / 2);
  if (alpha == 0) return;
  if (alpha == 255) {
    GradientOpaque(dc, rect, from, to, vertical, steps);
    return;
  }
  int w = rect.right - rect.left, h = rect.bottom - rect.top;
  BYTE* bits = nullptr;
  CScopedBitmap buffer(CreateTopDownBitmap(w, h, &bits));
  if (!buffer) return;
  {
    CMemoryDC bufferDC(dc, buffer.Get());
    // The gradient is drawn opaque into the buffer and then blended onto dc with the constant
    // alpha.
    GradientOpaque(bufferDC.Get(), RECT{0, 0, w, h}, from, to, vertical, steps);
  }
  // GDI leaves the alpha bytes undefined; the blend reads them, so the buffer is made opaque.
  ::GdiFlush();
  for (int i = 0; i < w * h; ++i) bits[i * 4 + 3] = 0xFF;
  TNineParts parts;
  parts.source = RECT{0, 0, w, h};
  parts.corners = RECT{0, 0, 0, 0};
  // hasAlpha is false, but a fade below 255 still makes DrawImage blend, using the opaque alpha
  // bytes set above.
  parts.fade = alpha;
  parts.hasAlpha = false;
  DrawImage(dc, buffer.Get(), w, h, rect, rect, parts);
}

namespace {
// Selects a pen and the hollow brush for one scope, so Rectangle and RoundRect draw outlines only.
// The initialiser list relies on m_pen being declared before m_oldPen.
class CPenSelection {
 public:
  CPenSelection(HDC dc, int style, int width, DWORD color)
      : m_dc(dc), m_pen(::CreatePen(style, width, ToColorRef(CRenderer::FixDrawColor(color)))),
        m_oldPen(::SelectObject(dc, m_pen)), m_oldBrush(::SelectObject(dc, ::GetStockObject(HOLLOW_BRUSH))) {}
  // The old objects are selected back before DeleteObject, so the pen is not deleted while it is
  // selected.
  ~CPenSelection() {
    ::SelectObject(m_dc, m_oldBrush);
    ::SelectObject(m_dc, m_oldPen);
    ::DeleteObject(m_pen);
  }

 private:
  HDC m_dc;
  HPEN m_pen;
  HGDIOBJ m_oldPen;
  HGDIOBJ m_oldBrush;
};
}  // namespace

// rect holds the two end points, from left/top to right/bottom; LineTo does not draw the final
// point.
void CRenderer::DrawLine(HDC dc, const RECT& rect, int width, DWORD color, int penStyle) {
  CPenSelection pen(dc, penStyle, width, color);
  ::MoveToEx(dc, rect.left, rect.top, nullptr);
  ::LineTo(dc, rect.right, rect.bottom);
}

void CRenderer::DrawRect(HDC dc, const RECT& rect, int width, DWORD color, int penStyle) {
  // PS_INSIDEFRAME keeps a wide pen inside the rectangle's bounds.
  CPenSelection pen(dc, penStyle | PS_INSIDEFRAME, width, color);
  ::Rectangle(dc, rect.left, rect.top, rect.right, rect.bottom);
}

void CRenderer::DrawRoundRect(HDC dc, const RECT& rect, int width, int cornerWidth, int cornerHeight, DWORD color,
                              int penStyle) {
  CPenSelection pen(dc, penStyle | PS_INSIDEFRAME, width, color);
  ::RoundRect(dc, rect.left, rect.top, rect.right, rect.bottom, cornerWidth, cornerHeight);
}

// Paints the root control over the whole client area into a compatible bitmap, then copies the
// requested rectangle into a new bottom-up 32-bit DIB that the caller owns.
HBITMAP CRenderer::RenderToBitmap(CWindowManagerUI* manager, const RECT& rect, DWORD background) {
  if (!manager || !manager->Root() || !manager->PaintDC()) return nullptr;
  SIZE client = manager->ClientSize();
  int w = rect.right - rect.left, h = rect.bottom - rect.top;
  if (client.cx <= 0 || client.cy <= 0 || w <= 0 || h <= 0) return nullptr;
  HDC paintDC = manager->PaintDC();
  CScopedBitmap whole(::CreateCompatibleBitmap(paintDC, client.cx, client.cy));
  if (!whole) return nullptr;
  // wholeDC is declared after whole, so it is destroyed first and deselects the bitmap before
  // whole goes out of scope.
  CMemoryDC wholeDC(paintDC, whole.Get());
  RECT all = {0, 0, client.cx, client.cy};
  manager->Root()->Paint(wholeDC.Get(), all, nullptr);
  HBITMAP result = CreateArgbBitmap(paintDC, w, h, nullptr);
  if (!result) return nullptr;
  CMemoryDC resultDC(paintDC, result);
  // Only a background with a non-zero alpha byte is filled, and the fill comes before the copy.
  if (background > 0x00FFFFFF) {
    CScopedBrush brush(::CreateSolidBrush(ToColorRef(background)));
    RECT fill = {0, 0, w, h};
    ::FillRect(resultDC.Get(), &fill, brush.Get());
  }
  ::BitBlt(resultDC.Get(), 0, 0, w, h, wholeDC.Get(), rect.left, rect.top, SRCCOPY);
  // resultDC is destroyed on return, so the returned bitmap is no longer selected in any DC.
  return result;
}

}  // namespace SkinUI
