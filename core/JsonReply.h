// Reading the JSON the product API sends, and quoting what it sent in the log. A reply is whatever
// the network delivered: it may be malformed, nested without end, or as large as the transport
// allows (1 MiB), and none of that may end the program.
#pragma once

#include <string>

#include <json/value.h>

// Reads text as JSON with the reader's default rules (comments allowed, any value as the root).
// False, with root null, for text that is not JSON and for text the reader gives up on: nesting
// deeper than it allows (1,000 levels) or more than the memory left. Never throws.
bool ParseJsonReply(const std::string& text, Json::Value& root);

// The first kReplyExcerptLength characters of a UTF-8 reply, for a log line; a character outside
// the Basic Multilingual Plane counts as one and is never cut in half.
std::wstring ReplyExcerpt(const std::string& text);
constexpr size_t kReplyExcerptLength = 1000;
