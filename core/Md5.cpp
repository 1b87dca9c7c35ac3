// The package check digests hundreds of megabytes; keep this unit fast whatever the library's
// size-oriented optimisation level is.
#pragma GCC optimize("O2")

#include "core/Md5.h"

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

// Every shift the steps use lies between 4 and 23, so neither shift count here reaches 32.
inline uint32_t RotateLeft(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

// Least significant byte first, so the digest is the same on any host byte order. Transform cuts
// each 64-byte block into 16 of these words.
inline uint32_t LoadLittleEndian(const unsigned char* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// The four auxiliary functions of RFC 1321; F and G in the forms that need one operation less.
inline uint32_t F(uint32_t x, uint32_t y, uint32_t z) { return z ^ (x & (y ^ z)); }
// Takes x's bit where z's bit is set and y's bit elsewhere, the same selection as (x & z) | (y &
// ~z).
inline uint32_t G(uint32_t x, uint32_t y, uint32_t z) { return y ^ (z & (x ^ y)); }
inline uint32_t H(uint32_t x, uint32_t y, uint32_t z) { return x ^ y ^ z; }
inline uint32_t I(uint32_t x, uint32_t y, uint32_t z) { return y ^ (x | ~z); }

// One step adds f of the other three words, the message word and the constant to a, rotates the
// sum by s and adds b. The four step lines of each round rotate which word is written, so each
// word changes once in every four steps.
#define MD5_STEP(f, a, b, c, d, x, s, t) a = b + RotateLeft(a + f(b, c, d) + (x) + (t), s)

constexpr size_t kFileReadSize = 64 * 1024;

}  // namespace

// Starts from the RFC 1321 initial words with an empty buffer; m_bitCount starts at 0 from its
// member initializer.
CMd5Context::CMd5Context() : m_state{0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476}, m_buffer{} {}

// Gives the same start as the constructor, so one context can digest a new input after FinishHex
// without being rebuilt.
void CMd5Context::Restart() {
  static const uint32_t kStart[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
  memcpy(m_state, kStart, sizeof m_state);
  memset(m_buffer, 0, sizeof m_buffer);
  m_bitCount = 0;
}

// Wipes the chaining words and any buffered input, so neither stays in the memory the object
// leaves behind.
CMd5Context::~CMd5Context() {
  memset(m_state, 0, sizeof m_state);
  memset(m_buffer, 0, sizeof m_buffer);
}

// Mixes one 64-byte block into m_state in 64 steps: four rounds of 16, each round with its own
// function and its own order of message words. The sums are then added to the state, which chains
// one block to the next.
void CMd5Context::Transform(const unsigned char* block) {
  uint32_t x[16];
  for (int i = 0; i < 16; ++i) x[i] = LoadLittleEndian(block + 4 * i);
  uint32_t a = m_state[0], b = m_state[1], c = m_state[2], d = m_state[3];

  MD5_STEP(F, a, b, c, d, x[0], 7, 0xd76aa478);   MD5_STEP(F, d, a, b, c, x[1], 12, 0xe8c7b756);
  MD5_STEP(F, c, d, a, b, x[2], 17, 0x242070db);  MD5_STEP(F, b, c, d, a, x[3], 22, 0xc1bdceee);
  MD5_STEP(F, a, b, c, d, x[4], 7, 0xf57c0faf);   MD5_STEP(F, d, a, b, c, x[5], 12, 0x4787c62a);
  MD5_STEP(F, c, d, a, b, x[6], 17, 0xa8304613);  MD5_STEP(F, b, c, d, a, x[7], 22, 0xfd469501);
  MD5_STEP(F, a, b, c, d, x[8], 7, 0x698098d8);   MD5_STEP(F, d, a, b, c, x[9], 12, 0x8b44f7af);
  MD5_STEP(F, c, d, a, b, x[10], 17, 0xffff5bb1); MD5_STEP(F, b, c, d, a, x[11], 22, 0x895cd7be);
  MD5_STEP(F, a, b, c, d, x[12], 7, 0x6b901122);  MD5_STEP(F, d, a, b, c, x[13], 12, 0xfd987193);
  MD5_STEP(F, c, d, a, b, x[14], 17, 0xa679438e); MD5_STEP(F, b, c, d, a, x[15], 22, 0x49b40821);

  MD5_STEP(G, a, b, c, d, x[1], 5, 0xf61e2562);   MD5_STEP(G, d, a, b, c, x[6], 9, 0xc040b340);
  MD5_STEP(G, c, d, a, b, x[11], 14, 0x265e5a51); MD5_STEP(G, b, c, d, a, x[0], 20, 0xe9b6c7aa);
  MD5_STEP(G, a, b, c, d, x[5], 5, 0xd62f105d);   MD5_STEP(G, d, a, b, c, x[10], 9, 0x02441453);
  MD5_STEP(G, c, d, a, b, x[15], 14, 0xd8a1e681); MD5_STEP(G, b, c, d, a, x[4], 20, 0xe7d3fbc8);
  MD5_STEP(G, a, b, c, d, x[9], 5, 0x21e1cde6);   MD5_STEP(G, d, a, b, c, x[14], 9, 0xc33707d6);
  MD5_STEP(G, c, d, a, b, x[3], 14, 0xf4d50d87);  MD5_STEP(G, b, c, d, a, x[8], 20, 0x455a14ed);
  MD5_STEP(G, a, b, c, d, x[13], 5, 0xa9e3e905);  MD5_STEP(G, d, a, b, c, x[2], 9, 0xfcefa3f8);
  MD5_STEP(G, c, d, a, b, x[7], 14, 0x676f02d9);  MD5_STEP(G, b, c, d, a, x[12], 20, 0x8d2a4c8a);

  MD5_STEP(H, a, b, c, d, x[5], 4, 0xfffa3942);   MD5_STEP(H, d, a, b, c, x[8], 11, 0x8771f681);
  MD5_STEP(H, c, d, a, b, x[11], 16, 0x6d9d6122); MD5_STEP(H, b, c, d, a, x[14], 23, 0xfde5380c);
  MD5_STEP(H, a, b, c, d, x[1], 4, 0xa4beea44);   MD5_STEP(H, d, a, b, c, x[4], 11, 0x4bdecfa9);
  MD5_STEP(H, c, d, a, b, x[7], 16, 0xf6bb4b60);  MD5_STEP(H, b, c, d, a, x[10], 23, 0xbebfbc70);
  MD5_STEP(H, a, b, c, d, x[13], 4, 0x289b7ec6);  MD5_STEP(H, d, a, b, c, x[0], 11, 0xeaa127fa);
  MD5_STEP(H, c, d, a, b, x[3], 16, 0xd4ef3085);  MD5_STEP(H, b, c, d, a, x[6], 23, 0x04881d05);
  MD5_STEP(H, a, b, c, d, x[9], 4, 0xd9d4d039);   MD5_STEP(H, d, a, b, c, x[12], 11, 0xe6db99e5);
  MD5_STEP(H, c, d, a, b, x[15], 16, 0x1fa27cf8); MD5_STEP(H, b, c, d, a, x[2], 23, 0xc4ac5665);

  MD5_STEP(I, a, b, c, d, x[0], 6, 0xf4292244);   MD5_STEP(I, d, a, b, c, x[7], 10, 0x432aff97);
  MD5_STEP(I, c, d, a, b, x[14], 15, 0xab9423a7); MD5_STEP(I, b, c, d, a, x[5], 21, 0xfc93a039);
  MD5_STEP(I, a, b, c, d, x[12], 6, 0x655b59c3);  MD5_STEP(I, d, a, b, c, x[3], 10, 0x8f0ccc92);
  MD5_STEP(I, c, d, a, b, x[10], 15, 0xffeff47d); MD5_STEP(I, b, c, d, a, x[1], 21, 0x85845dd1);
  MD5_STEP(I, a, b, c, d, x[8], 6, 0x6fa87e4f);   MD5_STEP(I, d, a, b, c, x[15], 10, 0xfe2ce6e0);
  MD5_STEP(I, c, d, a, b, x[6], 15, 0xa3014314);  MD5_STEP(I, b, c, d, a, x[13], 21, 0x4e0811a1);
  MD5_STEP(I, a, b, c, d, x[4], 6, 0xf7537e82);   MD5_STEP(I, d, a, b, c, x[11], 10, 0xbd3af235);
  MD5_STEP(I, c, d, a, b, x[2], 15, 0x2ad7d2bb);  MD5_STEP(I, b, c, d, a, x[9], 21, 0xeb86d391);

  m_state[0] += a;
  m_state[1] += b;
  m_state[2] += c;
  m_state[3] += d;
  // Clears the message words copied onto the stack.
  memset(x, 0, sizeof x);
}

void CMd5Context::Update(const void* data, size_t size) {
  const unsigned char* bytes = static_cast<const unsigned char*>(data);
  // The number of bytes already waiting in m_buffer. Example: after 70 bytes, m_bitCount is 560,
  // 560 >> 3 is 70, and 70 & 63 is 6, so six bytes wait.
  size_t used = static_cast<size_t>((m_bitCount >> 3) & 63);
  m_bitCount += static_cast<uint64_t>(size) << 3;
  if (used) {
    // Fills the partial block first. If the input does not complete it (6 bytes waiting and 10
    // arriving make 16 < 64), the bytes just wait and no block is transformed.
    size_t take = 64 - used < size ? 64 - used : size;
    memcpy(m_buffer + used, bytes, take);
    bytes += take;
    size -= take;
    if (used + take < 64) return;
    Transform(m_buffer);
  }
  // Full blocks are transformed straight from the caller's memory. The remainder, under 64 bytes,
  // waits for the next Update or for FinishHex.
  for (; size >= 64; bytes += 64, size -= 64) Transform(bytes);
  if (size) memcpy(m_buffer, bytes, size);
}

std::string CMd5Context::FinishHex() {
  unsigned char length[8];
  // The length is taken before padding changes m_bitCount, and is stored as 8 bytes, least
  // significant first.
  for (int i = 0; i < 8; ++i) length[i] = static_cast<unsigned char>(m_bitCount >> (8 * i));
  static const unsigned char kPadding[64] = {0x80};
  size_t used = static_cast<size_t>((m_bitCount >> 3) & 63);
  // One 0x80 byte and zeros fill the input up to byte 56 of a block, leaving room for the 8-byte
  // length. Example: 70 bytes give used = 6, so 50 bytes of padding plus 8 of length make 128
  // bytes, two blocks. With used = 60, 60 bytes of padding reach byte 56 of the next block.
  Update(kPadding, used < 56 ? 56 - used : 120 - used);
  Update(length, 8);

  char hex[33];
  // Each state word is written least significant byte first, two digits per byte. snprintf also
  // writes a terminator, so hex needs 33 bytes.
  for (int i = 0; i < 16; ++i) snprintf(hex + 2 * i, 3, "%02x", (m_state[i / 4] >> (8 * (i % 4))) & 0xFF);
  // The state is now zero rather than the starting words, so a context fed again must be Restarted
  // first.
  memset(m_state, 0, sizeof m_state);
  memset(m_buffer, 0, sizeof m_buffer);
  m_bitCount = 0;
  return std::string(hex, 32);
}

std::string CMd5A::GetStringMd5(const std::string& bytes) {
  CMd5Context context;
  context.Update(bytes.data(), bytes.size());
  return context.FinishHex();
}

std::string CMd5A::GetFileMd5(const std::wstring& path) {
  // _wfopen shares the file with other readers and writers, as the cache check has always done.
  FILE* file = _wfopen(path.c_str(), L"rb");
  // No digest can equal this empty string, because every digest has 32 digits.
  if (!file) return std::string();
  // Large reads: the digest of a package must not be bound by per-call overhead.
  std::unique_ptr<unsigned char[]> buffer(new unsigned char[kFileReadSize]);
  // Without stream buffering, each fread fills the 64 KiB buffer without a second copy through the
  // stream's own buffer.
  setvbuf(file, nullptr, _IONBF, 0);
  CMd5Context context;
  size_t got;
  while ((got = fread(buffer.get(), 1, kFileReadSize, file)) > 0) context.Update(buffer.get(), got);
  fclose(file);
  return context.FinishHex();
}
