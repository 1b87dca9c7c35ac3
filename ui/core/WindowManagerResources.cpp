// The window manager's resources: fonts, images, default attribute lists, colours, window
// attributes and option groups, each per window or shared by every window of the process.

#include <cwchar>

#include "core/SystemLibraries.h"
#include "core/WriteLogFile.h"

#define LOG_SOURCE L"..\\ui\\core\\WindowManagerResources.cpp"
#include "ui/core/ManagerShared.h"
#include "ui/core/WindowManagerUI.h"

namespace SkinUI {

// Runs once per process. The shared base font copies DEFAULT_GUI_FONT with DEFAULT_CHARSET; its
// size is stored as a positive height (an lfHeight of -11 gives 11), and bold means a weight of
// FW_BOLD or more. The red pen outlines update rectangles, common controls are initialised (the
// tool tip class among them), and msimg32.dll, which holds GDI's AlphaBlend, is loaded.
void CManagerShared::InitOnce() {
  if (initialised) return;
  initialised = true;
  LOGFONTW lf = {};
  ::GetObjectW(::GetStockObject(DEFAULT_GUI_FONT), sizeof(lf), &lf);
  lf.lfCharSet = DEFAULT_CHARSET;
  baseFont.font = ::CreateFontIndirectW(&lf);
  baseFont.faceName = lf.lfFaceName;
  baseFont.size = lf.lfHeight < 0 ? -lf.lfHeight : lf.lfHeight;
  baseFont.bold = lf.lfWeight >= FW_BOLD;
  baseFont.underline = lf.lfUnderline != 0;
  baseFont.italic = lf.lfItalic != 0;
  baseFont.strikeout = lf.lfStrikeOut != 0;
  updatePen = ::CreatePen(PS_SOLID, 1, RGB(220, 0, 0));
  ::InitCommonControls();
  LoadSystemLibrary(L"msimg32.dll");
}

namespace {
// Font maps are keyed by the id in decimal, 12 giving "12"; MatchFont turns a key back into an id
// with _wtoi.
CUIString IdKey(int id) {
  CUIString key;
  key.Printf(L"%d", id);
  return key;
}
}  // namespace

// ---------------------------------------------------------------- fonts

void CWindowManagerUI::MeasureFont(TFontInfo* font) {
  // Metrics are read once, on first lookup. Until m_paintDC exists a record stays unmeasured and a
  // later lookup measures it; the previously selected font is restored afterwards.
  if (!font || font->measured || !m_paintDC) return;
  HGDIOBJ old = ::SelectObject(m_paintDC, font->font);
  ::GetTextMetricsW(m_paintDC, &font->metrics);
  ::SelectObject(m_paintDC, old);
  font->measured = true;
}

// Fields not given here come from DEFAULT_GUI_FONT, and a null name keeps its face. A longer name
// is cut to LF_FACESIZE-1 characters, and faceName records the cut name. A negative lfHeight asks
// for a character height of size. On failure this logs and returns null; the caller owns the new
// record.
TFontInfo* CWindowManagerUI::CreateFontRecord(const wchar_t* name, int size, bool bold, bool underline, bool italic,
                                              bool strikeout) {
  LOGFONTW lf = {};
  ::GetObjectW(::GetStockObject(DEFAULT_GUI_FONT), sizeof(lf), &lf);
  if (name) {
    wcsncpy(lf.lfFaceName, name, LF_FACESIZE - 1);
    lf.lfFaceName[LF_FACESIZE - 1] = 0;
  }
  lf.lfCharSet = DEFAULT_CHARSET;
  lf.lfHeight = -size;
  if (bold) lf.lfWeight += FW_BOLD;
  lf.lfUnderline = underline;
  lf.lfItalic = italic;
  lf.lfStrikeOut = strikeout;
  HFONT font = ::CreateFontIndirectW(&lf);
  if (!font) {
    WRITE_LOG(L"font %s %d: cannot create", name ? name : L"", size);
    return nullptr;
  }
  auto* record = new TFontInfo;
  record->font = font;
  record->faceName = lf.lfFaceName;
  record->size = size;
  record->bold = bold;
  record->underline = underline;
  record->italic = italic;
  record->strikeout = strikeout;
  MeasureFont(record);
  return record;
}

// The record goes to the process-wide map when shared or m_forceShared is set. An earlier record
// under the same id is deleted with its font, so an HFONT returned for that id before is no longer
// valid.
HFONT CWindowManagerUI::RegisterFont(int id, const wchar_t* name, int size, bool bold, bool underline, bool italic,
                                     bool strikeout, bool shared) {
  TFontInfo* record = CreateFontRecord(name, size, bold, underline, italic, strikeout);
  if (!record) return nullptr;
  CStringMapUI& map = (shared || m_forceShared) ? Shared().fonts : m_fonts;
  auto* old = static_cast<TFontInfo*>(map.Put(IdKey(id), record));
  if (old) {
    ::DeleteObject(old->font);
    delete old;
  }
  return record->font;
}

// The record's contents are copied into the target and the heap record freed, while the new HFONT
// stays with the target; the target's previous font is deleted.
HFONT CWindowManagerUI::SetBaseFont(const wchar_t* name, int size, bool bold, bool underline, bool italic,
                                    bool strikeout, bool shared) {
  TFontInfo* record = CreateFontRecord(name, size, bold, underline, italic, strikeout);
  if (!record) return nullptr;
  TFontInfo& target = (shared || m_forceShared) ? Shared().baseFont : m_baseFont;
  if (target.font) ::DeleteObject(target.font);
  target = *record;
  delete record;
  return target.font;
}

// A window without its own base face name uses the shared base font.
TFontInfo* CWindowManagerUI::BaseFontRecord() {
  TFontInfo* base = m_baseFont.faceName.IsBlank() ? &Shared().baseFont : &m_baseFont;
  MeasureFont(base);
  return base;
}

// The window's map is searched before the shared one, so a window's id hides a shared font with
// the same id.
TFontInfo* CWindowManagerUI::FontRecordById(int id) {
  CUIString key = IdKey(id);
  auto* record = static_cast<TFontInfo*>(m_fonts.Lookup(key));
  if (!record) record = static_cast<TFontInfo*>(Shared().fonts.Lookup(key));
  if (!record) return nullptr;
  MeasureFont(record);
  return record;
}

// An unknown id gives the base font rather than null.
HFONT CWindowManagerUI::FontById(int id) {
  TFontInfo* record = FontRecordById(id);
  return record ? record->font : BaseFontRecord()->font;
}

// The window's map, then the shared map, then both base fonts are searched; a base font found here
// is returned without measuring it.
TFontInfo* CWindowManagerUI::FontRecordByHandle(HFONT font) {
  for (CStringMapUI* map : {&m_fonts, &Shared().fonts}) {
    for (int i = 0; const wchar_t* key = map->KeyAt(i); ++i) {
      auto* record = static_cast<TFontInfo*>(map->Lookup(key, false));
      if (record && record->font == font) {
        MeasureFont(record);
        return record;
      }
    }
  }
  if (m_baseFont.font == font) return &m_baseFont;
  if (Shared().baseFont.font == font) return &Shared().baseFont;
  return nullptr;
}

// Returns the id of the first record matching every attribute, searching the window's map before
// the shared one; -1 when none does.
int CWindowManagerUI::MatchFont(const wchar_t* name, int size, bool bold, bool underline, bool italic,
                                bool strikeout) {
  for (CStringMapUI* map : {&m_fonts, &Shared().fonts}) {
    for (int i = 0; const wchar_t* key = map->KeyAt(i); ++i) {
      auto* r = static_cast<TFontInfo*>(map->Lookup(key, false));
      if (r && r->faceName == name && r->size == size && r->bold == bold && r->underline == underline &&
          r->italic == italic && r->strikeout == strikeout) {
        return _wtoi(key);
      }
    }
  }
  return -1;
}

// Each value is taken to be a record with a font, and both are freed before the map is rebuilt.
void CWindowManagerUI::DeleteFontMap(CStringMapUI& map) {
  for (int i = 0; const wchar_t* key = map.KeyAt(i); ++i) {
    auto* record = static_cast<TFontInfo*>(map.Lookup(key, false));
    ::DeleteObject(record->font);
    delete record;
  }
  map.Rebuild(CStringMapUI::kDefaultBuckets);
}

void CWindowManagerUI::DropFonts(bool shared) { DeleteFontMap(shared ? Shared().fonts : m_fonts); }

// ---------------------------------------------------------------- images

TImageInfo* CWindowManagerUI::RegisterImage(const wchar_t* name, const wchar_t* type, DWORD mask,
                                            bool keepSourcePixels, bool shared) {
  // An empty name gives null. The type and mask are kept with the image. keepSourcePixels keeps a
  // copy of width * height * 4 bytes of pixels, 800 bytes for a 10x20 image. A name already
  // registered has its record's contents replaced rather than the record.
  if (!name || !*name) return nullptr;
  TImageInfo* loaded = CRenderer::LoadSkinImage(name, type, mask);
  if (!loaded) return nullptr;
  loaded->resourceType = type ? type : L"";
  loaded->mask = mask;
  if (keepSourcePixels) {
    size_t bytes = static_cast<size_t>(loaded->width) * loaded->height * 4;
    loaded->sourcePixels = new BYTE[bytes];
    memcpy(loaded->sourcePixels, loaded->pixels, bytes);
    loaded->keepSourcePixels = true;
  }
  CStringMapUI& map = (shared || m_forceShared) ? Shared().images : m_images;
  auto* existing = static_cast<TImageInfo*>(map.Lookup(name, false));
  if (!existing) {
    map.AddNew(name, loaded);
    return loaded;
  }
  // Draw records keep pointers to the record: its contents are replaced, the record stays.
  if (existing->bitmap) ::DeleteObject(existing->bitmap);
  delete[] existing->sourcePixels;
  *existing = *loaded;
  // The bitmap and source buffer now belong to the existing record, so they are detached before
  // the loaded record is freed.
  loaded->bitmap = nullptr;
  loaded->sourcePixels = nullptr;
  CRenderer::FreeImage(loaded);
  return existing;
}

// The window's images are searched before the shared ones.
TImageInfo* CWindowManagerUI::ImageByName(const wchar_t* name) const {
  if (!name) return nullptr;
  auto* image = static_cast<TImageInfo*>(m_images.Lookup(name));
  return image ? image : static_cast<TImageInfo*>(Shared().images.Lookup(name));
}

// A miss is registered with keepSourcePixels as given and shared left at its default.
TImageInfo* CWindowManagerUI::ImageByNameOrLoad(const wchar_t* name, const wchar_t* type, DWORD mask,
                                                bool keepSourcePixels) {
  TImageInfo* image = ImageByName(name);
  return image ? image : RegisterImage(name, type, mask, keepSourcePixels);
}

void CWindowManagerUI::DeleteImageMap(CStringMapUI& map) {
  for (int i = 0; const wchar_t* key = map.KeyAt(i); ++i) {
    CRenderer::FreeImage(static_cast<TImageInfo*>(map.Lookup(key, false)));
  }
  map.Rebuild(CStringMapUI::kDefaultBuckets);
}

void CWindowManagerUI::DropImages(bool shared) { DeleteImageMap(shared ? Shared().images : m_images); }

// ---------------------------------------------------------------- attribute lists and colours

void CWindowManagerUI::DeleteStringMap(CStringMapUI& map) {
  for (int i = 0; const wchar_t* key = map.KeyAt(i); ++i) delete static_cast<CUIString*>(map.Lookup(key, false));
  map.Rebuild(CStringMapUI::kDefaultBuckets);
}

// A new list replaces the class's old one, and the old string is deleted.
void CWindowManagerUI::SetClassDefaults(const wchar_t* className, const wchar_t* list, bool shared) {
  if (!className || !*className) return;
  CStringMapUI& map = (shared || m_forceShared) ? Shared().classDefaults : m_classDefaults;
  delete static_cast<CUIString*>(map.Put(className, new CUIString(list)));
}

// The window's defaults win over the shared ones; null when neither has the class.
const wchar_t* CWindowManagerUI::ClassDefaults(const wchar_t* className) const {
  auto* list = static_cast<CUIString*>(m_classDefaults.Lookup(className));
  if (!list) list = static_cast<CUIString*>(Shared().classDefaults.Lookup(className));
  return list ? list->c_str() : nullptr;
}

void CWindowManagerUI::DropClassDefaults(bool shared) {
  DeleteStringMap(shared ? Shared().classDefaults : m_classDefaults);
}

// A shared colour writes both the shared table and this window's; otherwise only this window's
// table changes.
void CWindowManagerUI::SetColor(int index, DWORD color, bool shared) {
  if (shared) Shared().colors[index] = color;
  m_colors[index] = color;
}

const wchar_t* CWindowManagerUI::CustomWindowAttribute(const wchar_t* name) const {
  auto* value = static_cast<CUIString*>(m_customAttributes.Lookup(name, false));
  return value ? value->c_str() : nullptr;
}

// The first value stored for a name is kept; empty names and values are ignored.
void CWindowManagerUI::AddCustomWindowAttribute(const wchar_t* name, const wchar_t* value) {
  if (!name || !*name || !value || !*value || m_customAttributes.Lookup(name, false)) return;
  m_customAttributes.AddNew(name, new CUIString(value));
}

// Most names match regardless of case, but "noactivate", "layeredopacity" and "layeredimage" must
// match exactly. Unknown names become custom attributes. v starts at zero, so any number
// ParseNumberList does not fill stays 0. For "size" with "800,600", the window is resized at once
// only if it exists and has no tree yet. A flag is set only by the exact text "true".
void CWindowManagerUI::ApplyWindowAttribute(const wchar_t* name, const wchar_t* value) {
  if (!name || !value) return;
  CUIString n(name);
  long v[4] = {};
  if (n.CompareIgnoreCase(L"size") == 0) {
    ParseNumberList(value, v, 2);
    m_initialSize = SIZE{v[0], v[1]};
    if (m_window && !m_root) {
      ::SetWindowPos(m_window, nullptr, 0, 0, v[0], v[1], SWP_NOZORDER | SWP_NOMOVE | SWP_NOACTIVATE);
    }
  } else if (n.CompareIgnoreCase(L"sizebox") == 0) {
    ParseNumberList(value, v, 4);
    m_sizeBox = RECT{v[0], v[1], v[2], v[3]};
  } else if (n.CompareIgnoreCase(L"caption") == 0) {
    ParseNumberList(value, v, 4);
    m_caption = RECT{v[0], v[1], v[2], v[3]};
  } else if (n.CompareIgnoreCase(L"roundcorner") == 0) {
    ParseNumberList(value, v, 2);
    m_roundCorner = SIZE{v[0], v[1]};
  } else if (n.CompareIgnoreCase(L"mininfo") == 0) {
    ParseNumberList(value, v, 2);
    m_minInfo = SIZE{v[0], v[1]};
  } else if (n.CompareIgnoreCase(L"maxinfo") == 0) {
    ParseNumberList(value, v, 2);
    m_maxInfo = SIZE{v[0], v[1]};
  } else if (n.CompareIgnoreCase(L"showdirty") == 0) {
    m_showUpdateRects = wcscmp(value, L"true") == 0;
  } else if (n == L"noactivate") {
    m_noActivate = wcscmp(value, L"true") == 0;
  } else if (n.CompareIgnoreCase(L"opacity") == 0) {
    SetWindowAlpha(_wtoi(value));
  } else if (n == L"layeredopacity") {
    SetPerPixelAlphaLevel(_wtoi(value));
  } else if (n == L"layeredimage") {
    SetPerPixelAlphaImage(value);
  } else if (n.CompareIgnoreCase(L"disabledfontcolor") == 0) {
    SetDisabledTextColor(ParseColorText(value));
  } else if (n.CompareIgnoreCase(L"defaultfontcolor") == 0) {
    SetBaseTextColor(ParseColorText(value));
  } else if (n.CompareIgnoreCase(L"linkfontcolor") == 0) {
    SetLinkColor(ParseColorText(value));
  } else if (n.CompareIgnoreCase(L"linkhoverfontcolor") == 0) {
    SetLinkHoverColor(ParseColorText(value));
  } else if (n.CompareIgnoreCase(L"selectedcolor") == 0) {
    SetSelectionColor(ParseColorText(value));
  } else {
    AddCustomWindowAttribute(name, value);
  }
}

// ---------------------------------------------------------------- option groups

bool CWindowManagerUI::JoinOptionGroup(const wchar_t* group, CControlUI* option) {
  // A group is created on its first join with room for six; joining twice returns false.
  if (!group || !*group || !option) return false;
  auto* members = static_cast<CPtrArrayUI*>(m_optionGroups.Lookup(group));
  if (!members) {
    members = new CPtrArrayUI(6);
    m_optionGroups.AddNew(group, members);
  }
  if (members->IndexOf(option) >= 0) return false;
  return members->Push(option);
}

CPtrArrayUI* CWindowManagerUI::OptionGroupMembers(const wchar_t* group) const {
  return group ? static_cast<CPtrArrayUI*>(m_optionGroups.Lookup(group)) : nullptr;
}

// A group left empty is deleted and erased, so OptionGroupMembers then gives null for it.
void CWindowManagerUI::LeaveOptionGroup(const wchar_t* group, CControlUI* option) {
  auto* members = OptionGroupMembers(group);
  if (!members) return;
  int index = members->IndexOf(option);
  if (index >= 0) members->RemoveRange(index, 1);
  if (members->IsBlank()) {
    delete members;
    m_optionGroups.Erase(group);
  }
}

// Every group array is freed before the map is rebuilt; the controls in them are not touched.
void CWindowManagerUI::DropOptionGroups() {
  for (int i = 0; const wchar_t* key = m_optionGroups.KeyAt(i); ++i) {
    delete static_cast<CPtrArrayUI*>(m_optionGroups.Lookup(key, false));
  }
  m_optionGroups.Rebuild(CStringMapUI::kDefaultBuckets);
}

}  // namespace SkinUI
