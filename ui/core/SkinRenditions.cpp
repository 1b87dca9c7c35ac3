#include "ui/core/SkinRenditions.h"

#include <algorithm>
#include <cstdint>
#include <cwchar>
#include <vector>

#include "ui/core/DpiScale.h"

namespace SkinUI {

namespace {

constexpr TRendition kRenditions[] = {{L"", 96}, {L"@1.5x", 144}, {L"@2x", 192}};

// One output pixel of a 1-D resize: the source pixels it draws on and their weights, which sum to
// the common denominator.
struct TTaps {
  std::vector<int> first;
  std::vector<int> count;
  std::vector<size_t> offset;
  std::vector<uint32_t> weights;
  uint32_t denominator = 1;
};

// Shrinking: output pixel i covers [i*n, (i+1)*n) and source pixel j [j*m, (j+1)*m), both in
// units of 1/(n*m) of the line; its weights are the overlaps. Growing: linear between the two
// source pixels around the output pixel's centre.
TTaps MakeTaps(int n, int m) {
  TTaps taps;
  taps.first.resize(m);
  taps.count.resize(m);
  taps.offset.resize(m);
  if (m <= n) {
    taps.denominator = static_cast<uint32_t>(n);  // the overlaps of one output pixel sum to n
    for (int i = 0; i < m; ++i) {
      const int64_t from = static_cast<int64_t>(i) * n, to = from + n;
      const int j0 = static_cast<int>(from / m), j1 = static_cast<int>((to - 1) / m);
      taps.first[i] = j0;
      taps.count[i] = j1 - j0 + 1;
      taps.offset[i] = taps.weights.size();
      for (int j = j0; j <= j1; ++j) {
        const int64_t a = std::max<int64_t>(from, static_cast<int64_t>(j) * m);
        const int64_t b = std::min<int64_t>(to, static_cast<int64_t>(j + 1) * m);
        taps.weights.push_back(static_cast<uint32_t>(b - a));
      }
    }
    return taps;
  }
  const int64_t den = 2 * static_cast<int64_t>(m);
  taps.denominator = static_cast<uint32_t>(den);
  for (int i = 0; i < m; ++i) {
    const int64_t num = (2 * static_cast<int64_t>(i) + 1) * n - m;  // centre in source pixels, times den
    int64_t j0 = num >= 0 ? num / den : -((-num + den - 1) / den);
    int64_t frac = num - j0 * den;
    if (j0 < 0) j0 = 0, frac = 0;
    if (j0 >= n - 1) j0 = n - 1, frac = 0;
    taps.first[i] = static_cast<int>(j0);
    taps.offset[i] = taps.weights.size();
    if (frac == 0) {
      taps.count[i] = 1;
      taps.weights.push_back(static_cast<uint32_t>(den));
    } else {
      taps.count[i] = 2;
      taps.weights.push_back(static_cast<uint32_t>(den - frac));
      taps.weights.push_back(static_cast<uint32_t>(frac));
    }
  }
  return taps;
}

// Resizes along one axis: `lines` lines of `n` pixels (stride between pixels `step`, between lines
// `lineStep`, in pixels) into lines of `m`.
void ResizeLines(const uint32_t* in, uint32_t* out, int lines, int n, int m, size_t inStep, size_t inLine,
                 size_t outStep, size_t outLine) {
  const TTaps taps = MakeTaps(n, m);
  const uint32_t half = taps.denominator / 2;
  for (int line = 0; line < lines; ++line) {
    const uint32_t* src = in + line * inLine;
    uint32_t* dst = out + line * outLine;
    for (int i = 0; i < m; ++i) {
      uint32_t sum[4] = {0, 0, 0, 0};
      const uint32_t* w = &taps.weights[taps.offset[i]];
      for (int k = 0; k < taps.count[i]; ++k) {
        const uint32_t p = src[(taps.first[i] + k) * inStep];
        for (int c = 0; c < 4; ++c) sum[c] += ((p >> (8 * c)) & 0xFF) * w[k];
      }
      uint32_t value = 0;
      for (int c = 0; c < 4; ++c) value |= std::min<uint32_t>(255, (sum[c] + half) / taps.denominator) << (8 * c);
      dst[i * outStep] = value;
    }
  }
}

bool IsPlainFile(const wchar_t* type) { return !type || !*type; }

}  // namespace

const TRendition* SkinRenditions(int& count) {
  count = static_cast<int>(sizeof(kRenditions) / sizeof(kRenditions[0]));
  return kRenditions;
}

std::wstring RenditionName(const wchar_t* name, const wchar_t* suffix) {
  std::wstring text = name ? name : L"";
  const size_t dot = text.find_last_of(L'.');
  const size_t slash = text.find_last_of(L"/\\");
  if (dot == std::wstring::npos || (slash != std::wstring::npos && dot < slash)) return text + suffix;
  return text.substr(0, dot) + suffix + text.substr(dot);
}

TImageInfo* ResampleImage(const TImageInfo& image, int width, int height) {
  if (!image.pixels || image.width <= 0 || image.height <= 0 || width <= 0 || height <= 0) return nullptr;
  const auto* source = reinterpret_cast<const uint32_t*>(image.pixels);
  std::vector<uint32_t> across(static_cast<size_t>(width) * image.height);
  ResizeLines(source, across.data(), image.height, image.width, width, 1, image.width, 1, width);
  std::vector<uint32_t> done(static_cast<size_t>(width) * height);
  ResizeLines(across.data(), done.data(), width, image.height, height, width, 1, width, 1);
  BYTE* bits = nullptr;
  HBITMAP bitmap = CRenderer::CreateTopDownBitmap(width, height, &bits);
  if (!bitmap) return nullptr;
  memcpy(bits, done.data(), done.size() * sizeof(uint32_t));
  auto* resized = new TImageInfo;
  resized->bitmap = bitmap;
  resized->pixels = bits;
  resized->width = width;
  resized->height = height;
  resized->hasAlpha = image.hasAlpha;
  resized->mask = image.mask;
  return resized;
}

TImageInfo* LoadSkinImageForDpi(const wchar_t* name, const wchar_t* type, DWORD mask, UINT dpi) {
  const CDpiScale scale(dpi);
  // A colour is one pixel whatever the scale.
  const bool colour = type && wcscmp(type, L"*COLOR*") == 0;
  if (scale.IsBase() || colour) return CRenderer::LoadSkinImage(name, type, mask);
  TImageInfo* chosen = nullptr;
  UINT chosenDpi = CDpiScale::kBaseDpi;
  if (IsPlainFile(type)) {
    // The smallest rendition at least as large as needed, else the largest there is.
    int count = 0;
    const TRendition* renditions = SkinRenditions(count);
    for (int i = 1; i < count && !chosen; ++i) {
      if (renditions[i].dpi < dpi && i + 1 < count) continue;
      chosen = CRenderer::LoadSkinImage(RenditionName(name, renditions[i].suffix).c_str(), nullptr, mask);
      chosenDpi = renditions[i].dpi;
    }
  }
  if (!chosen) {
    // A program resource, or art without renditions (a file of the designer's own): the base
    // image, resampled smoothly.
    chosen = CRenderer::LoadSkinImage(name, type, mask);
    chosenDpi = CDpiScale::kBaseDpi;
  }
  if (!chosen || chosenDpi == dpi) return chosen;
  const SIZE base = CDpiScale(chosenDpi).Unscale(SIZE{chosen->width, chosen->height});
  const SIZE wanted = scale.Scale(base);
  TImageInfo* resized = ResampleImage(*chosen, std::max<LONG>(1, wanted.cx), std::max<LONG>(1, wanted.cy));
  CRenderer::FreeImage(chosen);
  return resized;
}

}  // namespace SkinUI
