/*
 * Checks that ParseJsonReply returns false without throwing on input the JSON reader refuses, such
 * as nesting past 1000 levels or an empty or unclosed text, and that it leaves the root null when
 * it fails. Also checks that ReplyExcerpt converts UTF-8 to wide text capped at 1000 characters.
 */
#include "core/JsonReply.h"

#include <gtest/gtest.h>

#include "core/TextUtils.h"

namespace {

// NestedArrays(2) gives "[[]]".
std::string NestedArrays(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// NestedObjects(2) gives {"a":{"a":1}}.
std::string NestedObjects(int depth) {
  std::string text;
  for (int i = 0; i < depth; ++i) text += "{\"a\":";
  return text + "1" + std::string(depth, '}');
}

}  // namespace

TEST(ParseJsonReply, GivesUpWithoutThrowingOnWhatTheReaderCannotTake) {
  struct Case {
    const char* what;
    std::string text;
    bool ok;
  } cases[] = {
      {"object", "{\"code\":100100}", true},
      {"comment before a number", "// note\n7", true},
      {"1000 levels", NestedArrays(1000), true},
      {"1001 levels of arrays", NestedArrays(1001), false},
      {"5000 levels of objects", NestedObjects(5000), false},
      {"unclosed", "{\"code\":", false},
      {"empty", "", false},
  };
  for (const Case& c : cases) {
    // Seeded with a value so a failed parse must visibly reset it to null.
    Json::Value root = "stale";
    EXPECT_EQ(c.ok, ParseJsonReply(c.text, root)) << c.what;
    if (!c.ok) {
      EXPECT_TRUE(root.isNull()) << c.what;
    }
  }
}

TEST(ReplyExcerpt, KeepsTheFirstThousandCharactersWhole) {
  const std::string han = "\xE5\xB2\x9A";           // 岚, three bytes
  const std::string face = "\xF0\x9F\x98\x80";      // U+1F600, four bytes, two UTF-16 units
  const std::wstring wideFace = L"\xD83D\xDE00";
  std::string hans, faces;
  for (int i = 0; i < 1001; ++i) hans += han;
  for (int i = 0; i < 1001; ++i) faces += face;
  std::wstring wideFaces;
  for (int i = 0; i < 1000; ++i) wideFaces += wideFace;
  struct Case {
    const char* what;
    std::string text;
    std::wstring excerpt;
  } cases[] = {
      {"short", "gateway error", L"gateway error"},
      {"empty", "", L""},
      {"exactly 1000", std::string(1000, 'x'), std::wstring(1000, L'x')},
      {"1001", std::string(1001, 'x'), std::wstring(1000, L'x')},
      {"a megabyte", std::string(1 << 20, 'x'), std::wstring(1000, L'x')},
      {"three-byte characters", hans, std::wstring(1000, L'\x5C9A')},
      {"pairs are never split", std::string(999, 'x') + face + "y", std::wstring(999, L'x') + wideFace},
      {"four-byte characters", faces, wideFaces},
      {"bytes that are not UTF-8", std::string(5000, '\x80'), std::wstring(1000, L'\xFFFD')},
  };
  // The cap counts characters, not UTF-16 units: 999 'x' followed by a four-byte character gives
  // 1001 units with the pair whole and the 'y' dropped, and 1001 four-byte characters give 1000
  // pairs. Bytes that are not UTF-8 each become U+FFFD.
  for (const Case& c : cases) EXPECT_EQ(c.excerpt, ReplyExcerpt(c.text)) << c.what;
}
