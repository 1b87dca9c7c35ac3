#include "core/JsonReply.h"

#include <json/reader.h>

#include "core/TextUtils.h"

namespace {

// No character takes more than four bytes of UTF-8, and every byte that is not part of a valid
// sequence converts to one character of its own.
constexpr size_t kExcerptBytes = 4 * kReplyExcerptLength;

bool IsContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

bool IsHighSurrogate(wchar_t c) { return c >= 0xD800 && c <= 0xDBFF; }

}  // namespace

bool ParseJsonReply(const std::string& text, Json::Value& root) {
  try {
    if (Json::Reader().parse(text, root)) return true;
  } catch (const std::exception&) {
    // The reader throws on nesting past its limit; allocation may fail on a large reply.
  }
  root = Json::Value();
  return false;
}

std::wstring ReplyExcerpt(const std::string& text) {
  size_t bytes = text.size();
  if (bytes > kExcerptBytes) {
    bytes = kExcerptBytes;
    // Cutting inside a sequence would add a replacement character that the reply does not hold.
    for (int back = 0; back < 3 && IsContinuationByte(text[bytes]); ++back) --bytes;
  }
  std::wstring wide = Utf8ToWide(text.substr(0, bytes));
  size_t end = 0;
  for (size_t characters = 0; end < wide.size() && characters < kReplyExcerptLength; ++characters)
    end += IsHighSurrogate(wide[end]) && end + 1 < wide.size() ? 2 : 1;
  wide.resize(end);
  return wide;
}
