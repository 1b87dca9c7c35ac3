/*
 * Reads back what a skinned window's manager last painted off screen as top-down RGBA pixels, and
 * stores, loads and compares them as PNG files through stb. CompareWithReference ties the rest
 * together: it captures with CaptureRendering, loads a reference with ReadPng, compares with
 * DescribeDifference and saves with WritePng. SaveRendering flattens a capture with OverBackground
 * before saving it, so that people can look at it. No state is kept between calls. The environment
 * decides where fixtures live and whether references are written or checked.
 */
#include "tests/wizard/RenderedPixels.h"

#include <stb_image.h>
#include <stb_image_write.h>

#include <cstdlib>
#include <cstring>

#include "tests/support/TestSupport.h"
#include "tests/wizard/WizardTestSupport.h"

namespace wizard_test {

bool CaptureRendering(SkinUI::CWindowManagerUI& manager, TPixels& out) {
  HDC source = manager.OffscreenDC();
  const SIZE size = manager.ClientSize();
  // Nothing is read when the manager has no off-screen DC or an empty client area, and the
  // caller's out is then left as it was.
  if (!source || size.cx <= 0 || size.cy <= 0) return false;
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = size.cx;
  // A negative height asks for a top-down DIB, so the rows in bits start at the top, as TPixels
  // keeps them.
  info.bmiHeader.biHeight = -size.cy;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP bitmap = ::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!bitmap) return false;
  HDC memory = ::CreateCompatibleDC(source);
  HGDIOBJ old = ::SelectObject(memory, bitmap);
  ::BitBlt(memory, 0, 0, size.cx, size.cy, source, 0, 0, SRCCOPY);
  ::GdiFlush();
  out.width = size.cx;
  out.height = size.cy;
  out.rgba.resize(static_cast<size_t>(size.cx) * size.cy * 4);
  const auto* bgra = static_cast<const unsigned char*>(bits);
  // GDI leaves alpha unreliable on an opaque window, so only a layered window's alpha is copied;
  // every other pixel gets 255.
  const bool layered = manager.IsLayered();
  // The DIB is 32-bit BGRA with no row padding, so byte i of bits matches byte i of rgba and only
  // the red and blue bytes swap places.
  for (size_t i = 0; i < out.rgba.size(); i += 4) {
    out.rgba[i] = bgra[i + 2];
    out.rgba[i + 1] = bgra[i + 1];
    out.rgba[i + 2] = bgra[i];
    out.rgba[i + 3] = layered ? bgra[i + 3] : 255;
  }
  ::SelectObject(memory, old);
  ::DeleteDC(memory);
  ::DeleteObject(bitmap);
  return true;
}

TPixels OverBackground(const TPixels& pixels, unsigned char grey) {
  TPixels flat = pixels;
  for (size_t i = 0; i < flat.rgba.size(); i += 4) {
    const unsigned alpha = flat.rgba[i + 3];
    // Colour is pre-multiplied: only the background's share is added.
    for (int c = 0; c < 3; ++c) {
      // With premultiplied colour, only the background's share (1 - alpha) is added, then clamped.
      // For example, with grey 0x80 and alpha 128 the share is 128*127/255 = 63, so a channel of
      // 100 becomes 163.
      const unsigned value = flat.rgba[i + c] + grey * (255 - alpha) / 255;
      flat.rgba[i + c] = static_cast<unsigned char>(value > 255 ? 255 : value);
    }
    flat.rgba[i + 3] = 255;
  }
  return flat;
}

bool WritePng(const std::wstring& path, const TPixels& pixels) {
  std::string encoded;
  stbi_write_png_to_func(
      [](void* context, void* data, int size) {
        // stb hands over the PNG in chunks; each chunk is appended to the string passed in as
        // context.
        static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<size_t>(size));
      },
      &encoded, pixels.width, pixels.height, 4, pixels.rgba.data(), pixels.width * 4);
  return !encoded.empty() && testing_support::WriteFileBytes(path, encoded);
}

bool ReadPng(const std::wstring& path, TPixels& out) {
  const std::string bytes = testing_support::ReadFileBytes(path);
  if (bytes.empty()) return false;
  int width = 0, height = 0, components = 0;
  stbi_uc* decoded = stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(bytes.data()),
                                           static_cast<int>(bytes.size()), &width, &height, &components, 4);
  if (!decoded) return false;
  out.width = width;
  out.height = height;
  out.rgba.assign(decoded, decoded + static_cast<size_t>(width) * height * 4);
  stbi_image_free(decoded);
  return true;
}

std::string DescribeDifference(const TPixels& expected, const TPixels& actual) {
  if (expected.width != actual.width || expected.height != actual.height) {
    return "size " + std::to_string(actual.width) + "x" + std::to_string(actual.height) + ", expected " +
           std::to_string(expected.width) + "x" + std::to_string(expected.height);
  }
  size_t differing = 0, first = 0;
  for (size_t i = 0; i < actual.rgba.size(); i += 4) {
    if (std::memcmp(&actual.rgba[i], &expected.rgba[i], 4) == 0) continue;
    // Only the byte offset of the first differing pixel is kept; later ones only raise the count.
    if (differing++ == 0) first = i;
  }
  if (differing == 0) return std::string();
  auto value = [](const TPixels& p, size_t i) {
    char text[16];
    // Printed as AARRGGBB hex, so alpha comes first and then red, green and blue.
    std::snprintf(text, sizeof(text), "%02X%02X%02X%02X", p.rgba[i + 3], p.rgba[i], p.rgba[i + 1], p.rgba[i + 2]);
    return std::string(text);
  };
  // The byte offset is turned into a pixel and then into x and y. For example, offset 88 in a
  // 10-wide image is pixel 22, which is (2,2).
  const size_t pixel = first / 4;
  return std::to_string(differing) + " pixels differ; the first at (" + std::to_string(pixel % actual.width) + "," +
         std::to_string(pixel / actual.width) + "): " + value(actual, first) + ", expected " + value(expected, first);
}

// The glyph rasteriser under the 64-bit Wine (its FreeType) shades a few anti-aliased pixels of some
// characters one step differently from the 32-bit one (for instance one pixel of "启" at 12 px); an
// image where that shows has an exact reference of its own for that architecture.
#ifdef _WIN64
constexpr wchar_t kArchitecture[] = L"x86_64";
#else
constexpr wchar_t kArchitecture[] = L"i686";
#endif

std::string CompareWithReference(SkinUI::CWindowManagerUI& manager, const std::wstring& name) {
  TPixels actual;
  if (!CaptureRendering(manager, actual)) return "nothing painted";
  const std::wstring base = testing_support::EnvironmentPath("TOVIK_SOURCE_DIR") + L"\\tests\\wizard\\fixtures\\" + name;
  // For name "welcome" on a 64-bit build this gives fixtures\welcome.png and
  // fixtures\welcome.x86_64.png.
  const std::wstring common = base + L".png", own = base + L"." + kArchitecture + L".png";
  TPixels expected;
  const bool haveOwn = ReadPng(own, expected);
  // The architecture's own reference wins; the common one is read only when there is no own one.
  const bool haveCommon = !haveOwn && ReadPng(common, expected);
  const char* write = std::getenv("TOVIK_WRITE_REFERENCES");
  if (write && std::strcmp(write, "1") == 0) {
    // In write mode a matching common reference is left alone and the call passes.
    if (haveCommon && DescribeDifference(expected, actual).empty()) return std::string();
    // When any reference already exists, the architecture's own file is written; only a fixture
    // with none at all gets a common file.
    return WritePng(haveCommon || haveOwn ? own : common, actual) ? std::string() : "cannot write";
  }
  if (!haveOwn && !haveCommon) return "no reference image " + testing_support::WideToUtf8Text(common);
  std::string difference = DescribeDifference(expected, actual);
  // The rendering is saved for a look only on a mismatch; whether that save succeeds does not
  // change the result.
  if (!difference.empty()) WritePng(ScreenshotFolder() + L"\\" + name + L"-actual.png", actual);
  return difference;
}

bool SaveRendering(SkinUI::CWindowManagerUI& manager, const std::wstring& name) {
  TPixels pixels;
  return CaptureRendering(manager, pixels) &&
         WritePng(ScreenshotFolder() + L"\\" + name + L".png", OverBackground(pixels, 0x80));
}

}  // namespace wizard_test
