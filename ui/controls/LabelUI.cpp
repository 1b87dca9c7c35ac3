/*
 * Implements a text label control and a link-aware text control on top of a generic control base.
 * Setters and ApplyAttribute update colours, font, style bits and effect settings, then mark the
 * cached size estimate stale, request a repaint, or both. MeasureDesiredSize rebuilds that
 * estimate only when something it depends on changes, measuring through the same render-engine
 * call that PaintText uses to draw. PaintText either sends the text through the engine in one
 * colour or, when effects are on, layers glow, stroke, shadow and a gradient with GDI+. CTextUI
 * reuses this painting, records link rectangles from formatted text, and turns mouse events over
 * them into hover repaints, a hand cursor and link notifications.
 */
#include "ui/controls/LabelUI.h"

#include <gdiplus.h>

#include <algorithm>
#include <cwchar>
#include <memory>

#include "ui/controls/AttributeValues.h"
#include "ui/core/WindowManagerUI.h"

namespace SkinUI {

namespace {

// The DWORD is read directly as GDI+ ARGB bits, so the alpha byte is taken as given: 0x00FF0000
// gives a fully transparent red.
Gdiplus::Color ToGdiplus(DWORD argb) { return Gdiplus::Color(static_cast<Gdiplus::ARGB>(argb)); }

// Alignment of a GDI+ string format from the label's text style bits.
void ApplyStyle(Gdiplus::StringFormat& format, UINT style) {
  format.SetLineAlignment((style & kTextVCenter)  ? Gdiplus::StringAlignmentCenter
                          : (style & kTextBottom) ? Gdiplus::StringAlignmentFar
                                                  : Gdiplus::StringAlignmentNear);
  format.SetAlignment((style & kTextCenter)  ? Gdiplus::StringAlignmentCenter
                      : (style & kTextRight) ? Gdiplus::StringAlignmentFar
                                             : Gdiplus::StringAlignmentNear);
  // Only single-line text gets the no-wrap flag; otherwise GDI+ wraps inside the layout box. The
  // end-ellipsis bit is not mapped here.
  if (style & kTextSingleLine) format.SetFormatFlags(Gdiplus::StringFormatFlagsNoWrap);
}

// Converts edge coordinates to origin plus size, so {10,20,110,50} becomes x 10, y 20, width 100,
// height 30.
Gdiplus::RectF ToRectF(const RECT& r) {
  return Gdiplus::RectF(static_cast<Gdiplus::REAL>(r.left), static_cast<Gdiplus::REAL>(r.top),
                        static_cast<Gdiplus::REAL>(r.right - r.left), static_cast<Gdiplus::REAL>(r.bottom - r.top));
}

}  // namespace

CLabelUI::CLabelUI() = default;
CLabelUI::~CLabelUI() = default;

void* CLabelUI::CastToInterface(const wchar_t* name) {
  if (wcscmp(name, L"Label") == 0) return this;
  return CControlUI::CastToInterface(name);
}

// Any text change can change the measured size, so the cached estimate is marked stale after the
// base stores the text.
void CLabelUI::SetText(const wchar_t* text) {
  CControlUI::SetText(text);
  m_estimateNeeded = true;
}

void CLabelUI::SetFixedWidth(int cx) {
  m_estimateNeeded = true;
  CControlUI::SetFixedWidth(cx);
}

void CLabelUI::SetFixedHeight(int cy) {
  m_estimateNeeded = true;
  CControlUI::SetFixedHeight(cy);
}

void CLabelUI::SetNormalTextColor(DWORD color) {
  m_textColor = attr::OpaqueIfNoAlpha(color);
  Invalidate();
}

void CLabelUI::SetDisabledTextColor(DWORD color) {
  m_disabledTextColor = color;
  Invalidate();
}

void CLabelUI::SetDisabledBackColor(DWORD color) {
  m_disabledBackColor = color;
  Invalidate();
}

void CLabelUI::SetFont(int index) {
  m_font = index;
  m_estimateNeeded = true;
  Invalidate();
}

void CLabelUI::SetTextInset(RECT rect) {
  m_textPadding = rect;
  m_estimateNeeded = true;
  Invalidate();
}

// Formatted and plain text measure differently, so switching modes always marks the estimate
// stale, even when the value is unchanged.
void CLabelUI::SetFormattedText(bool on) {
  if (m_showHtml != on) m_showHtml = on;
  m_estimateNeeded = true;
  Invalidate();
}

// Turning multi-line off sets only the single-line bit and leaves word-break as it is. The
// single-line bit alone decides IsMultiLine and which branch MeasureDesiredSize takes. This setter
// does not request a repaint.
void CLabelUI::SetMultiLine(bool on) {
  if (on) {
    m_textStyle &= ~kTextSingleLine;
    m_textStyle |= kTextWordBreak;
  } else {
    m_textStyle |= kTextSingleLine;
  }
  m_estimateNeeded = true;
}

void CLabelUI::SetTextEffects(bool on) {
  m_effects = on;
  m_estimateNeeded = true;
  Invalidate();
}
void CLabelUI::SetGlow(bool on) {
  m_glow = on;
  Invalidate();
}
// Values below 0.0001, including zero and negatives, are ignored, so the glow's division by this
// factor in DrawEffectText never uses zero or a negative divisor.
void CLabelUI::SetGlowFactor(float factor) {
  if (factor < 0.0001f) return;
  m_glowFactor = factor;
  Invalidate();
}
void CLabelUI::SetStroke(bool on) {
  m_stroke = on;
  Invalidate();
}
void CLabelUI::SetShadow(bool on) {
  m_shadow = on;
  Invalidate();
}
void CLabelUI::SetGradientAngle(int x) {
  m_gradientAngle = x;
  Invalidate();
}
void CLabelUI::SetGradientLength(int length) {
  m_gradientLength = length;
  Invalidate();
}
void CLabelUI::SetGradientEndColor(DWORD color) {
  m_textColor2 = color;
  Invalidate();
}
void CLabelUI::SetShadowColors(DWORD a, DWORD b) {
  m_shadowColorA = a;
  m_shadowColorB = b;
  Invalidate();
}
void CLabelUI::SetStrokeColor(DWORD color) {
  m_strokeColor = color;
  Invalidate();
}
void CLabelUI::SetRenderingHint(int hint) {
  m_renderingHint = hint;
  Invalidate();
}

// Angles outside -180..180 are ignored. Example: with the item corner at (0,0), distance 3 and
// angle 45, p = 0-3 = -3 and q = 0-3 = -3. For angle 135, p = -3 and q = +3.
void CLabelUI::SetShadowOffset(int distance, int angle) {
  if (angle > 180 || angle < -180) return;
  // Measured from the item rectangle's corner as it is now (empty while markup is applied).
  LONG top = m_item.top, left = m_item.left;
  LONG p = (angle >= 0) ? top - distance : (angle > -180 ? top + distance : top);
  LONG q = (angle > -90 && angle <= 90) ? left - distance : ((angle > 90 || angle < -90) ? left + distance : left);
  m_shadowOffsetX = static_cast<float>(p);
  m_shadowOffsetY = static_cast<float>(q);
  Invalidate();
}

// Focus changes are only recorded and not passed to the base handler.
void CLabelUI::HandleEvent(TEventMsg& event) {
  if (event.type == kEventSetFocus) {
    m_focused = true;
    return;
  }
  if (event.type == kEventKillFocus) {
    m_focused = false;
    return;
  }
  CControlUI::HandleEvent(event);
}

void CLabelUI::ApplyAttribute(const wchar_t* name, const wchar_t* value) {
  CUIString n(name);
  // The words are checked in a fixed order, and each later match overrides an earlier one. A value
  // containing both "center" and "right" ends up right-aligned.
  if (n == L"align") {
    if (attr::Contains(value, L"left")) m_textStyle &= ~(kTextCenter | kTextRight);
    if (attr::Contains(value, L"center")) m_textStyle = (m_textStyle & ~kTextRight) | kTextCenter;
    if (attr::Contains(value, L"right")) m_textStyle = (m_textStyle & ~kTextCenter) | kTextRight;
    Invalidate();
  } else if (n == L"valign") {
    if (attr::Contains(value, L"top")) m_textStyle &= ~(kTextVCenter | kTextBottom);
    if (attr::Contains(value, L"vcenter")) m_textStyle = (m_textStyle & ~kTextBottom) | kTextVCenter;
    if (attr::Contains(value, L"bottom")) m_textStyle = (m_textStyle & ~kTextVCenter) | kTextBottom;
    Invalidate();
  } else if (n == L"endellipsis") {
    if (attr::IsTrue(value)) m_textStyle |= kTextEndEllipsis;
    else m_textStyle &= ~kTextEndEllipsis;
    Invalidate();
  } else if (n == L"font") {
    SetFont(attr::Int(value));
  } else if (n == L"textcolor") {
    SetNormalTextColor(attr::Color(value));
  } else if (n == L"disabledtextcolor") {
    SetDisabledTextColor(attr::Color(value));
  } else if (n == L"disabledbkcolor") {
    SetDisabledBackColor(attr::Color(value));
  } else if (n == L"textpadding") {
    SetTextInset(attr::Rect(value));
  } else if (n == L"multiline") {
    SetMultiLine(attr::IsTrue(value));
  } else if (n == L"showhtml") {
    SetFormattedText(attr::IsTrue(value));
  } else if (n == L"enabledeffect") {
    SetTextEffects(attr::IsTrue(value));
  } else if (n == L"enabledluminous") {
    SetGlow(attr::IsTrue(value));
  } else if (n == L"rhaa") {
    SetRenderingHint(attr::Int(value));
  } else if (n == L"luminousfuzzy") {
    // The value is parsed as a floating-point number. Anything below 0.0001 is then dropped by
    // SetGlowFactor.
    SetGlowFactor(static_cast<float>(wcstod(value, nullptr)));
  } else if (n == L"gradientangle") {
    SetGradientAngle(attr::Int(value));
  } else if (n == L"enabledstroke") {
    SetStroke(attr::IsTrue(value));
  } else if (n == L"enabledshadow") {
    SetShadow(attr::IsTrue(value));
  } else if (n == L"gradientlength") {
    SetGradientLength(attr::Int(value));
  } else if (n == L"shadowoffset") {
    // The pair's first number is the offset distance and the second is the angle.
    SIZE v = attr::Size(value);
    SetShadowOffset(v.cx, v.cy);
  } else if (n == L"textcolor1") {
    SetGradientEndColor(attr::Color(value));
  } else if (n == L"textshadowcolora") {
    // The current second shadow colour is passed back in, so this attribute changes only the first
    // one.
    SetShadowColors(attr::Color(value), m_shadowColorB);
  } else if (n == L"textshadowcolorb") {
    SetShadowColors(m_shadowColorA, attr::Color(value));
  } else if (n == L"strokecolor") {
    SetStrokeColor(attr::Color(value));
  } else {
    CControlUI::ApplyAttribute(name, value);
  }
}

// Falls back to the manager's base font when the label's font index has no record. Returns 0 with
// no manager or no font at all.
int CLabelUI::FontTextHeight() {
  if (!m_manager) return 0;
  TFontInfo* font = m_manager->FontRecordById(m_font);
  if (!font) font = m_manager->BaseFontRecord();
  return font ? font->metrics.tmHeight : 0;
}

SIZE CLabelUI::MeasureDesiredSize(SIZE available) {
  // A fixed size with both sides positive is returned at once, scaled to the current DPI, without
  // measuring.
  const SIZE fixed = Scaled(m_fixedSize);
  if (fixed.cx > 0 && fixed.cy > 0) return fixed;
  bool singleLine = (m_textStyle & kTextSingleLine) != 0;
  // Wrapped text depends on the width it is given, so a new available size invalidates a
  // multi-line estimate. Single-line text ignores it.
  if (!singleLine && (available.cx != m_lastAvailable.cx || available.cy != m_lastAvailable.cy)) {
    m_estimateNeeded = true;
  }
  if (m_manager && m_manager->Dpi().Dpi() != m_estimateDpi) {
    m_estimateNeeded = true;
    m_estimateDpi = m_manager->Dpi().Dpi();
  }
  if (!m_estimateNeeded) return m_estimate;
  m_estimateNeeded = false;
  m_lastAvailable = available;
  LONG w = fixed.cx, h = fixed.cy;
  const RECT pad = TextInset();
  if (singleLine) {
    // Height is the font's text height plus 8 scaled units plus vertical padding. Example: a
    // 16-pixel font with 2+2 padding at 100% gives 16+8+4 = 28.
    if (h == 0) h = FontTextHeight() + Scaled(8) + pad.top + pad.bottom;
    if (w == 0) {
      // A very wide rectangle keeps the line from being cut. Alignment bits are removed so the
      // measured extent starts at the left edge, and the measure flag makes the engine write that
      // extent back into rc.
      RECT rc = {0, 0, 9999, h};
      DrawTextThroughEngine(m_manager ? m_manager->PaintDC() : nullptr, rc, m_text,
                            0, (m_textStyle & ~(kTextCenter | kTextRight)) | kTextMeasure);
      LONG measured = rc.right - rc.left;
      // Effects text is drawn by GDI+ rather than the engine, so the width is widened by 3%. A
      // 200-pixel measurement becomes 206, plus padding.
      if (m_effects) measured = static_cast<LONG>(measured * 1.03);
      w = measured + pad.left + pad.right;
    }
  } else {
    // Without a fixed width, wrapped text takes the full available width. The measured height
    // below replaces any fixed height.
    if (w == 0) w = available.cx;
    RECT rc = {pad.left, 0, w - pad.right, 9999};
    DrawTextThroughEngine(m_manager ? m_manager->PaintDC() : nullptr, rc, m_text, 0,
                          (m_textStyle & ~(kTextCenter | kTextRight)) | kTextMeasure);
    h = rc.bottom - rc.top + pad.top + pad.bottom;
  }
  m_estimate = SIZE{w, h};
  return m_estimate;
}

void CLabelUI::PaintBackColor(HDC dc) {
  if (!IsEnabled() && m_disabledBackColor != 0) {
    DWORD color = HslAdjustedColor(m_disabledBackColor);
    // A fully opaque disabled colour fills m_paint; any other alpha fills m_item. Either way the
    // fill colour is first passed through HslAdjustedColor. A disabled colour of zero falls
    // through to the base painting.
    CRenderer::FillColor(dc, m_disabledBackColor >= 0xFF000000 ? m_paint : m_item, color);
    return;
  }
  CControlUI::PaintBackColor(dc);
}

void CLabelUI::TakeDefaultColors() {
  if (!m_manager) return;
  if (m_textColor == 0) m_textColor = m_manager->BaseTextColor();
  if (m_disabledTextColor == 0) m_disabledTextColor = m_manager->DisabledTextColor();
}

RECT CLabelUI::TextRect() const {
  const RECT pad = TextInset();
  // Shrinks the item rectangle by the DPI-scaled padding on each side.
  return RECT{m_item.left + pad.left, m_item.top + pad.top, m_item.right - pad.right, m_item.bottom - pad.bottom};
}

void CLabelUI::DrawTextThroughEngine(HDC dc, RECT& rect, const wchar_t* text, DWORD color, UINT style, RECT* linkRects,
                                     CUIString* linkTexts, int* linkCount) {
  // In measure mode the rectangle is collapsed to zero size, so callers measure only padding. In
  // draw mode nothing is drawn.
  if (!dc || !m_manager) {
    // Nothing can be measured without a device context.
    if (style & kTextMeasure) rect.right = rect.left, rect.bottom = rect.top;
    return;
  }
  RECT& target = rect;
  if (m_showHtml) {
    int none = 0;
    // The formatted-text renderer needs a count to write into, so a local zero stands in when the
    // caller wants no links.
    int& count = linkCount ? *linkCount : none;
    CRenderer::DrawFormattedText(dc, m_manager, target, text, color, linkRects, linkTexts, count, style);
  } else {
    // Only the plain path passes the label's font index. Formatted text gets its fonts through the
    // manager and the markup.
    CRenderer::DrawPlainText(dc, m_manager, target, text, color, m_font, style);
  }
}

void CLabelUI::PaintText(HDC dc) {
  TakeDefaultColors();
  RECT rc = TextRect();
  // The plain path uses the disabled colour while the control is disabled. The effects path always
  // draws from the normal and gradient colours, and DrawEffectText skips empty text itself.
  if (!m_effects) {
    if (m_text.IsBlank()) return;
    DrawTextThroughEngine(dc, rc, m_text, IsEnabled() ? m_textColor : m_disabledTextColor, m_textStyle);
    return;
  }
  DrawEffectText(dc, rc, m_text);
}

void CLabelUI::DrawSolidEffectText(HDC dc, const RECT& rect, const wchar_t* text, DWORD color, UINT style) {
  if (!dc || !m_manager || !text || !*text) return;
  Gdiplus::Graphics graphics(dc);
  graphics.SetTextRenderingHint(static_cast<Gdiplus::TextRenderingHint>(m_renderingHint));
  Gdiplus::Font font(dc, m_manager->FontById(m_font));
  Gdiplus::StringFormat format;
  ApplyStyle(format, style);
  Gdiplus::SolidBrush brush(ToGdiplus(color));
  graphics.DrawString(text, -1, &font, ToRectF(rect), &format, &brush);
}

// Layers are drawn back to front: glow, then the four stroke copies, then the shadow, then the
// main text. Each layer covers the ones before it.
void CLabelUI::DrawEffectText(HDC dc, const RECT& rect, const wchar_t* text) {
  if (!dc || !m_manager || !text || !*text) return;
  int width = rect.right - rect.left, height = rect.bottom - rect.top;
  if (width <= 0 || height <= 0) return;
  Gdiplus::Graphics graphics(dc);
  auto hint = static_cast<Gdiplus::TextRenderingHint>(m_renderingHint);
  graphics.SetTextRenderingHint(hint);
  Gdiplus::Font font(dc, m_manager->FontById(m_font));
  Gdiplus::StringFormat format;
  ApplyStyle(format, m_textStyle);
  // The gradient runs from (m_gradientAngle, 0) to (0, length), with length defaulting to the text
  // height. Example: angle 0, length 0 and a 20-pixel-high rect give a vertical gradient from y 0
  // to y 20.
  int length = m_gradientLength != 0 ? m_gradientLength : height;
  Gdiplus::Point from(m_gradientAngle, 0), to(0, length);
  if (from.X == to.X && from.Y == to.Y) to.Y = 1;  // a gradient needs two distinct points
  Gdiplus::LinearGradientBrush textBrush(from, to, ToGdiplus(m_textColor),
                                         ToGdiplus(m_textColor2 == 0xFFFFFFFF ? m_textColor : m_textColor2));
  Gdiplus::LinearGradientBrush shadowBrush(
      from, to, ToGdiplus(m_shadowColorA), ToGdiplus(m_shadowColorB == 0xFFFFFFFF ? m_shadowColorA : m_shadowColorB));
  Gdiplus::RectF box = ToRectF(rect);
  if (m_glow) {
    // The glow is made by drawing the text into an offscreen layer, shrinking it by the glow
    // factor, and stretching it back with bicubic interpolation to blur it. Example: width 120 and
    // factor 3 reduce to 40 pixels.
    Gdiplus::Bitmap layer(width, height, PixelFormat32bppARGB);
    {
      Gdiplus::Graphics g(&layer);
      g.SetTextRenderingHint(hint);
      Gdiplus::RectF local(0, 0, static_cast<Gdiplus::REAL>(width), static_cast<Gdiplus::REAL>(height));
      g.DrawString(text, -1, &font, local, &format, &textBrush);
    }
    int smallW = std::max(1, static_cast<int>(width / m_glowFactor));
    int smallH = std::max(1, static_cast<int>(height / m_glowFactor));
    Gdiplus::Bitmap reduced(smallW, smallH, PixelFormat32bppARGB);
    {
      Gdiplus::Graphics g(&reduced);
      g.SetInterpolationMode(Gdiplus::InterpolationModeHighQualityBicubic);
      g.DrawImage(&layer, 0, 0, smallW, smallH);
    }
    {
      Gdiplus::Graphics g(&layer);
      // The layer still holds the sharp text, so it is cleared before the blurred copy is drawn
      // back at the shadow offset.
      g.Clear(Gdiplus::Color(0, 0, 0, 0));
      g.SetInterpolationMode(Gdiplus::InterpolationModeHighQualityBicubic);
      g.DrawImage(&reduced, Gdiplus::RectF(m_shadowOffsetX, m_shadowOffsetY, static_cast<Gdiplus::REAL>(width),
                                           static_cast<Gdiplus::REAL>(height)));
    }
    graphics.DrawImage(&layer, static_cast<INT>(rect.left), static_cast<INT>(rect.top));
  }
  // Four copies shifted one pixel left, right, up and down, drawn under the main text, give a
  // one-pixel outline. A stroke colour of zero disables it.
  if (m_stroke && m_strokeColor != 0) {
    Gdiplus::SolidBrush stroke(ToGdiplus(m_strokeColor));
    const Gdiplus::REAL shifts[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
    for (const auto& s : shifts) {
      Gdiplus::RectF shifted(box.X + s[0], box.Y + s[1], box.Width, box.Height);
      graphics.DrawString(text, -1, &font, shifted, &format, &stroke);
    }
  }
  if (m_shadow && (m_shadowColorA != 0 || m_shadowColorB != 0)) {
    Gdiplus::RectF shifted(box.X + m_shadowOffsetX, box.Y + m_shadowOffsetY, box.Width, box.Height);
    graphics.DrawString(text, -1, &font, shifted, &format, &shadowBrush);
  }
  graphics.DrawString(text, -1, &font, box, &format, &textBrush);
}

// ---- Text ----

CTextUI::CTextUI() {
  // Replacing the whole style drops the label's default single-line and vertical-centre bits, so
  // text wraps and starts at the top. The 2-unit side padding is scaled later by TextInset.
  m_textStyle = kTextWordBreak;
  m_textPadding.left = 2;
  m_textPadding.right = 2;
}

CTextUI::~CTextUI() = default;

void* CTextUI::CastToInterface(const wchar_t* name) {
  if (wcscmp(name, L"Text") == 0) return this;
  return CLabelUI::CastToInterface(name);
}

// The control asks for cursor handling only while enabled and while painting has recorded at least
// one link.
UINT CTextUI::ControlTraits() const { return (IsEnabled() && m_linkCount > 0) ? static_cast<UINT>(kFlagSetCursor) : 0u; }

// Returns the first recorded link rectangle that contains the point, or -1 when none does or no
// links were recorded.
int CTextUI::LinkAt(POINT pt) const {
  for (int i = 0; i < m_linkCount; ++i) {
    if (::PtInRect(&m_linkRects[i], pt)) return i;
  }
  return -1;
}

void CTextUI::HandleEvent(TEventMsg& event) {
  bool mouseEvent = event.type > 8 && event.type < 19;
  // While mouse input is off, events in the checked type range go to the parent, or to the label's
  // handling when there is no parent.
  if (!m_mouseEnabled && mouseEvent) {
    if (m_parent) m_parent->HandleEvent(event);
    else CLabelUI::HandleEvent(event);
    return;
  }
  int link = LinkAt(event.mousePoint);
  switch (event.type) {
    case kEventSetCursor:
      if (link >= 0) {
        ::SetCursor(::LoadCursorW(nullptr, IDC_HAND));
        return;
      }
      break;
    case kEventButtonDown:
    case kEventDoubleClick:
      // Pressing on a link only repaints and consumes the event. The link fires on button up, as a
      // "link" notification carrying the link's index.
      if (link >= 0 && IsEnabled()) Invalidate();
      return;
    case kEventButtonUp:
      if (IsEnabled() && link >= 0 && m_manager) m_manager->SendNotification(this, L"link", link);
      return;
    case kEventContextMenu:
      return;
    case kEventMouseMove:
      // The control repaints only when the hovered link index changes. While any links exist,
      // moves are consumed here.
      if (IsEnabled() && m_linkCount > 0 && link != m_hoveredLink) {
        m_hoveredLink = link;
        Invalidate();
      }
      if (m_linkCount > 0) return;
      break;
    case kEventMouseLeave:
      if (IsEnabled() && m_hoveredLink >= 0) {
        // If the point is still inside the hovered link, the leave is not yet real, so the manager
        // keeps watching. Otherwise the hover is cleared and the watcher removed.
        if (::PtInRect(&m_linkRects[m_hoveredLink], event.mousePoint)) {
          if (m_manager) m_manager->AddLeaveWatcher(this);
          return;
        }
        m_hoveredLink = -1;
        Invalidate();
        if (m_manager) m_manager->RemoveLeaveWatcher(this);
        return;
      }
      break;
    default:
      break;
  }
  CLabelUI::HandleEvent(event);
}

void CTextUI::PaintText(HDC dc) {
  if (m_text.IsBlank()) {
    m_linkCount = 0;
    return;
  }
  TakeDefaultColors();
  // The count is passed in as the capacity of the link arrays, and the formatted-text engine
  // replaces it with the number it found. Plain text records no links.
  m_linkCount = kMaxLinks;
  if (!m_showHtml) m_linkCount = 0;
  RECT rc = TextRect();
  if (m_effects) {
    DrawEffectText(dc, rc, m_text);
    return;
  }
  DrawTextThroughEngine(dc, rc, m_text, IsEnabled() ? m_textColor : m_disabledTextColor, m_textStyle, m_linkRects,
                        m_linkTexts, &m_linkCount);
}

}  // namespace SkinUI
