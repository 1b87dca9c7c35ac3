// Who makes the product and what the setup is called, as Windows shows it: in the setup's version
// resource (Explorer's properties of the file) and in the uninstall entry (Apps & Features). The
// resource compiler reads this file too, so the names are plain UTF-8 string macros; C++ takes the
// wide constants below. The version number is not here: it is kept in the build files.
#ifndef TOVIK_SETUP_PRODUCT_IDENTITY_H
#define TOVIK_SETUP_PRODUCT_IDENTITY_H

#define TOVIK_PRODUCT_NAME "岚鹊加速器"
#define TOVIK_SETUP_DESCRIPTION "岚鹊加速器安装程序"
#define TOVIK_COMPANY_NAME "岚鹊网络科技有限公司"
#define TOVIK_LEGAL_COPYRIGHT "版权所有 © 2026 " TOVIK_COMPANY_NAME
#define TOVIK_SETUP_FILE_NAME "TovikSetup.exe"

#ifndef RC_INVOKED
#define TOVIK_IDENTITY_WIDEN2(text) L##text
#define TOVIK_IDENTITY_WIDEN(text) TOVIK_IDENTITY_WIDEN2(text)

namespace ProductIdentity {

constexpr wchar_t kProductName[] = TOVIK_IDENTITY_WIDEN(TOVIK_PRODUCT_NAME);
constexpr wchar_t kSetupDescription[] = TOVIK_IDENTITY_WIDEN(TOVIK_SETUP_DESCRIPTION);
constexpr wchar_t kCompanyName[] = TOVIK_IDENTITY_WIDEN(TOVIK_COMPANY_NAME);
constexpr wchar_t kLegalCopyright[] = TOVIK_IDENTITY_WIDEN(TOVIK_LEGAL_COPYRIGHT);
constexpr wchar_t kSetupFileName[] = TOVIK_IDENTITY_WIDEN(TOVIK_SETUP_FILE_NAME);

}  // namespace ProductIdentity
#endif  // RC_INVOKED

#endif  // TOVIK_SETUP_PRODUCT_IDENTITY_H
