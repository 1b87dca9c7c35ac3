// The version information of the built setup program, read back through the calls Explorer's
// properties and deployment tools use: the names, the version kept in the build files, and the
// language of the strings.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "setup/ProductIdentity.h"
#include "tests/support/TestSupport.h"

namespace {

class CVersionInfo {
 public:
  explicit CVersionInfo(const std::wstring& file) {
    DWORD ignored = 0;
    const DWORD size = ::GetFileVersionInfoSizeW(file.c_str(), &ignored);
    if (size == 0) return;
    m_data.resize(size);
    if (!::GetFileVersionInfoW(file.c_str(), 0, size, m_data.data())) m_data.clear();
  }
  bool Loaded() const { return !m_data.empty(); }

  template <class T>
  const T* Block(const std::wstring& path, UINT& length) const {
    void* value = nullptr;
    length = 0;
    if (!::VerQueryValueW(m_data.data(), path.c_str(), &value, &length)) return nullptr;
    return static_cast<const T*>(value);
  }
  // A value of the simplified-Chinese, UTF-16 string table; "<missing>" when there is none.
  std::wstring String(const wchar_t* name) const {
    UINT length = 0;
    const wchar_t* text = Block<wchar_t>(std::wstring(L"\\StringFileInfo\\080404b0\\") + name, length);
    return text ? std::wstring(text) : std::wstring(L"<missing>");
  }

 private:
  std::vector<BYTE> m_data;
};

}  // namespace

TEST(VersionResource, TheSetupProgramCarriesItsNamesVersionAndLanguage) {
  const std::wstring program = testing_support::TestProgramFolder() + L"TovikSetup.exe";
  const CVersionInfo info(program);
  ASSERT_TRUE(info.Loaded()) << testing_support::WideToUtf8Text(program);

  // One table, zh-CN in Unicode (code page 1200): what Explorer picks the strings by.
  UINT length = 0;
  const WORD* translation = info.Block<WORD>(L"\\VarFileInfo\\Translation", length);
  ASSERT_NE(nullptr, translation);
  ASSERT_EQ(2 * sizeof(WORD), length);
  EXPECT_EQ(0x0804, translation[0]);
  EXPECT_EQ(1200, translation[1]);

  const std::wstring version = testing_support::Utf8ToWideText(TOVIK_SETUP_VERSION);
  // The same number in the fixed block, which Windows compares versions by.
  const VS_FIXEDFILEINFO* fixed = info.Block<VS_FIXEDFILEINFO>(L"\\", length);
  ASSERT_NE(nullptr, fixed);
  EXPECT_EQ(VS_FFI_SIGNATURE, fixed->dwSignature);
  unsigned parts[4] = {};
  ASSERT_EQ(4, std::sscanf(TOVIK_SETUP_VERSION, "%u.%u.%u.%u", &parts[0], &parts[1], &parts[2], &parts[3]));
  EXPECT_EQ(MAKELONG(parts[1], parts[0]), fixed->dwFileVersionMS);
  EXPECT_EQ(MAKELONG(parts[3], parts[2]), fixed->dwFileVersionLS);
  EXPECT_EQ(fixed->dwFileVersionMS, fixed->dwProductVersionMS);
  EXPECT_EQ(fixed->dwFileVersionLS, fixed->dwProductVersionLS);
  EXPECT_EQ(static_cast<DWORD>(VFT_APP), fixed->dwFileType);
  EXPECT_EQ(0u, fixed->dwFileFlags & fixed->dwFileFlagsMask) << "neither a debug nor a pre-release build";

  // The texts as written here, not as the shared header spells them: a resource compiler reading the
  // header in another code page would store other characters.
  const struct {
    const wchar_t* name;
    std::wstring value;
  } fields[] = {
      {L"ProductName", L"岚鹊加速器"},
      {L"FileDescription", L"岚鹊加速器安装程序"},
      {L"CompanyName", ProductIdentity::kCompanyName},
      {L"LegalCopyright", std::wstring(L"版权所有 © 2026 ") + ProductIdentity::kCompanyName},
      {L"OriginalFilename", L"TovikSetup.exe"},
      {L"InternalName", L"TovikSetup"},
      {L"FileVersion", version},
      {L"ProductVersion", version},
  };
  for (const auto& field : fields)
    EXPECT_EQ(field.value, info.String(field.name)) << testing_support::WideToUtf8Text(field.name);
  EXPECT_EQ(ProductIdentity::kLegalCopyright, info.String(L"LegalCopyright"));
}
