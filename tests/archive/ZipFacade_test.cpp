/*
 * Exercises the zip facade end to end: opening archives from a file or from memory, counting and
 * describing items, looking them up by name, and unpacking them to memory or into a target folder.
 * Most archives are assembled byte by byte with zip_test::Build so that headers can be made to
 * lie, while named fixtures cover archives from real writers, including the password-protected
 * skin archive. The tests rely on state the facade keeps per handle: ZipUnpackToMemory continues a
 * partly read item until it reports ZipOk, and another call such as ZipItemAt in between makes the
 * next read start over. Each failure is checked by its exact ZipResult, so corrupt data, wrong
 * passwords, missing names and bad arguments stay distinguishable.
 */
#include "archive/ZipFacade.h"

#include <gtest/gtest.h>

#include <cstring>

#include "tests/archive/ZipFixtureFiles.h"
#include "tests/archive/ZipTestArchive.h"

namespace {

using testing_support::CTempFolder;
using zip_test::Build;
using zip_test::Entry;
using zip_test::File;
using zip_test::FixtureBytes;
using zip_test::FixturePath;

// Password of the skin fixture; the ZipPassword tests try near misses of it, one character short
// and differing only in case.
const char kSkinPassword[] = "skin-pass";

// Passes the string's buffer with its length narrowed to uint32_t. Every caller keeps that string
// in a variable that lives at least as long as the handle.
CScopedZip OpenBytes(const std::string& bytes, const char* password = nullptr) {
  return CScopedZip(ZipOpenMemory(bytes.data(), static_cast<uint32_t>(bytes.size()), password));
}

// Index -1 is answered with the item count in info.index rather than with an item; the ZipItemAt
// test below checks this.
int ItemCount(ZipHandle zip) {
  ZipItemInfo info;
  EXPECT_EQ(ZipOk, ZipItemAt(zip, -1, &info));
  return info.index;
}

// Reads an item through ZipUnpackToMemory in pieces of the given size.
ZipResult ReadInPieces(ZipHandle zip, int index, uint32_t piece, std::string& out) {
  // Cleared first so that the caller's string ends up holding only this item.
  out.clear();
  // One buffer of piece bytes is reused for every round.
  std::string buffer(piece, '\0');
  // The round cap ends a read that never reaches ZipOk; 1-byte pieces of the 40000-byte test item
  // need about 40000 rounds, well under it.
  for (int round = 0; round < 100000; ++round) {
    ZipResult result = ZipUnpackToMemory(zip, index, &buffer[0], piece);
    // Any result other than ZipOk or ZipMoreData goes straight back to the caller, so the error
    // can be compared exactly.
    if (result != ZipOk && result != ZipMoreData) return result;
    // The facade does not say how much the last piece held: the item's size does.
    ZipItemInfo info;
    if (result == ZipOk) {
      EXPECT_EQ(ZipOk, ZipItemAt(zip, index, &info));
      // Example: a 40000-byte item read in 16384-byte pieces gives ZipMoreData twice (32768 bytes
      // appended), then ZipOk, and 40000 - 32768 = 7232 bytes are taken from the last piece. For
      // an empty item the first call returns ZipOk and 0 - 0 = 0 bytes are appended.
      out.append(buffer, 0, info.uncompressedSize - out.size());
      return ZipOk;
    }
    // A ZipMoreData round filled the whole buffer, so all of it belongs to the item.
    out += buffer;
  }
  // Reported as a failed inflate only because the round cap was hit.
  return ZipInflateFailed;
}

TEST(ZipOpen, FindsTheEndRecordBehindALongCommentAndInFrontOfAStub) {
  // plain.zip's item count is the reference every variant below must match.
  int expected = ItemCount(CScopedZip(ZipOpenFile(FixturePath(L"plain.zip").c_str(), nullptr)).Get());
  // More than five items make the count comparison cover several directory entries.
  ASSERT_GT(expected, 5);
  // Each variant is opened twice, from its path and from its bytes in memory, so both ways of
  // finding the end record are covered.
  for (const wchar_t* name : {L"comment.zip", L"stub.zip", L"noextra.zip"}) {
    CScopedZip fromFile(ZipOpenFile(FixturePath(name).c_str(), nullptr));
    ASSERT_TRUE(fromFile) << name;
    EXPECT_EQ(expected, ItemCount(fromFile.Get())) << name;
    std::string bytes = FixtureBytes(name);
    CScopedZip fromMemory = OpenBytes(bytes);
    ASSERT_TRUE(fromMemory) << name;
    int index = -1;
    // Case-sensitive lookup of a nested name with forward slashes, as stored in the archive.
    EXPECT_EQ(ZipOk, ZipLookup(fromMemory.Get(), L"pkg/sub/deeper/text.txt", false, &index, nullptr)) << name;
    std::string text;
    EXPECT_EQ(ZipOk, ReadInPieces(fromMemory.Get(), index, 65536, text)) << name;
    // The unpacked item must equal the source file it was archived from, byte for byte.
    EXPECT_EQ(FixtureBytes(L"src\\pkg\\sub\\deeper\\text.txt"), text) << name;
  }
}

// The record is searched backwards in overlapping 1 KB chunks: wherever the record falls relative to
// a chunk boundary, and however long the comment (up to the format's 65535 bytes), it is found.
TEST(ZipOpen, FindsTheEndRecordAtEveryDistanceFromTheEnd) {
  std::vector<size_t> lengths;
  // Every comment length from 0 to 2100 in single steps moves the 22-byte end record past the 1024
  // and 2048 byte boundaries one position at a time.
  for (size_t length = 0; length <= 2100; ++length) lengths.push_back(length);
  // 65535 is the largest value the record's 16-bit comment length can hold.
  for (size_t length : {30000u, 65000u, 65534u, 65535u}) lengths.push_back(length);
  for (size_t length : lengths) {
    // Build keeps offsets relative to the archive, so the 100-byte prefix leaves each stored
    // offset 100 bytes short of the real position; the open must still reach the right data.
    std::string bytes = Build({File("a.txt", "alpha"), File("b.txt", "beta")}, {std::string(100, 'S'), std::string(length, 'c')});
    CScopedZip zip = OpenBytes(bytes);
    ASSERT_TRUE(zip) << "comment of " << length << " bytes";
    ASSERT_EQ(2, ItemCount(zip.Get())) << "comment of " << length << " bytes";
    char out[8];
    // Item 1 holds "beta", 4 bytes, so it fits the 8-byte buffer in one call and ZipOk shows its
    // offset resolved to real data.
    ASSERT_EQ(ZipOk, ZipUnpackToMemory(zip.Get(), 1, out, sizeof(out))) << "comment of " << length << " bytes";
  }
}

TEST(ZipOpen, RefusesSourcesWithoutAValidEndRecord) {
  std::string good = Build({File("a.txt", "alpha")});
  // Dropping the last 5 bytes leaves the 22-byte end record incomplete.
  std::string shortRecord = good.substr(0, good.size() - 5);
  std::string otherDisk = good, countsDiffer = good, directoryAfterRecord = good;
  // With no comment the end record is the archive's final 22 bytes.
  size_t record = good.size() - 22;
  // Offset 4 in the record is the disk number; 1 points at a disk other than this one.
  otherDisk[record + 4] = 1;
  // Offset 8 is the entry count on this disk; 2 no longer equals the total at offset 10, which
  // stays 1.
  countsDiffer[record + 8] = 2;
  directoryAfterRecord[record + 16] = 0x7F;  // central directory offset beyond the record
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"no end record", FixtureBytes(L"noend.zip")},
      {"end record cut short", shortRecord},
      {"other disk", otherDisk},
      {"entry counts differ", countsDiffer},
      {"directory after the record", directoryAfterRecord},
      {"empty", std::string()},
      {"only a signature", std::string("PK\x05\x06", 4)},
      {"text", std::string(70000, 'x')},
  };
  // Every case must fail to open, not open with an unusable directory.
  for (const Case& c : cases) EXPECT_FALSE(OpenBytes(c.bytes)) << c.what;
  // A null pointer with a nonzero size is refused.
  EXPECT_FALSE(ZipOpenMemory(nullptr, 100, nullptr));
  EXPECT_FALSE(ZipOpenFile(FixturePath(L"missing.zip").c_str(), nullptr));
  // The unaltered archive opens, so each refusal above comes from its single change.
  EXPECT_TRUE(OpenBytes(good));
}

TEST(ZipItemAt, IndexMinusOneGivesTheCountAndOutOfRangeIsABadArgument) {
  std::string bytes = Build({File("a.txt", "alpha"), File("b/c.txt", std::string(5000, 'c'))});
  CScopedZip zip = OpenBytes(bytes);
  ZipItemInfo info;
  // Filling info with 0x55 makes any field the count query leaves untouched show up as nonzero.
  std::memset(&info, 0x55, sizeof(info));
  ASSERT_EQ(ZipOk, ZipItemAt(zip.Get(), -1, &info));
  // Besides reporting the count of 2, the query clears name, attributes and sizes.
  EXPECT_EQ(2, info.index);
  EXPECT_EQ(L'\0', info.name[0]);
  EXPECT_EQ(0u, info.attributes);
  EXPECT_EQ(0, info.compressedSize);

  ASSERT_EQ(ZipOk, ZipItemAt(zip.Get(), 1, &info));
  EXPECT_EQ(1, info.index);
  EXPECT_STREQ(L"b/c.txt", info.name);
  EXPECT_EQ(5000, info.uncompressedSize);
  // -2 lies below the count marker and 2 is one past the last index.
  for (int bad : {-2, 2, 1000}) EXPECT_EQ(ZipBadArgument, ZipItemAt(zip.Get(), bad, &info)) << bad;
}

TEST(ZipFacade, EveryOperationRefusesANullHandle) {
  ZipItemInfo info;
  char buffer[4];
  // Each entry point checks the handle before its other arguments; ZipLookup is even given null
  // outputs here.
  EXPECT_EQ(ZipBadArgument, ZipItemAt(nullptr, 0, &info));
  EXPECT_EQ(ZipBadArgument, ZipLookup(nullptr, L"a", true, nullptr, nullptr));
  EXPECT_EQ(ZipBadArgument, ZipUnpackToFile(nullptr, 0, L"a"));
  EXPECT_EQ(ZipBadArgument, ZipUnpackToMemory(nullptr, 0, buffer, sizeof(buffer)));
  EXPECT_EQ(ZipBadArgument, ZipSetTargetFolder(nullptr, L"C:\\"));
  EXPECT_EQ(ZipBadArgument, ZipCloseArchive(nullptr));
}

TEST(ZipLookup, FoldsAsciiCaseOnlyWhenAskedAndNeverOtherBytes) {
  std::string bytes = FixtureBytes(L"skin.zip");
  CScopedZip zip = OpenBytes(bytes, kSkinPassword);
  // Starts at 7 to show that the lookup overwrites it.
  int index = 7;
  ZipItemInfo info;
  // The item stored as main.xml is found with ignoreCase set.
  EXPECT_EQ(ZipOk, ZipLookup(zip.Get(), L"MAIN.XML", true, &index, &info));
  EXPECT_STREQ(L"main.xml", info.name);
  EXPECT_EQ(index, info.index);
  // Every path component compares without case, and null outputs are accepted.
  EXPECT_EQ(ZipOk, ZipLookup(zip.Get(), L"BkImage/Main_Bk.PNG", true, nullptr, nullptr));

  EXPECT_EQ(ZipNotFound, ZipLookup(zip.Get(), L"MAIN.XML", false, &index, &info));
  // On a miss both outputs are reset: index and info.index to -1 and the name to empty.
  EXPECT_EQ(-1, index);
  EXPECT_EQ(-1, info.index);
  EXPECT_EQ(L'\0', info.name[0]);
  // A name that is only a prefix of an item's name does not match.
  EXPECT_EQ(ZipNotFound, ZipLookup(zip.Get(), L"main", true, &index, nullptr));
  // A query longer than any stored name simply finds nothing.
  EXPECT_EQ(ZipNotFound, ZipLookup(zip.Get(), std::wstring(300, L'a').c_str(), true, &index, nullptr));

  // Two letters that differ only in case in the ANSI code page still count as different bytes.
  wchar_t lower[2] = {}, upper[2] = {};
  ::MultiByteToWideChar(CP_ACP, 0, "\xE4", 1, lower, 1);
  ::MultiByteToWideChar(CP_ACP, 0, "\xC4", 1, upper, 1);
  // The item's name starts with the first of the two converted characters.
  std::string accented = Build({File("x.txt", "x"), File("\xE4nderung.txt", "u")});
  CScopedZip other = OpenBytes(accented);
  // Matches because only the ASCII tail differs in case from the stored name.
  EXPECT_EQ(ZipOk, ZipLookup(other.Get(), (std::wstring(lower) + L"NDERUNG.TXT").c_str(), true, &index, nullptr));
  EXPECT_EQ(1, index);
  // Changing the first character to its counterpart fails even with ignoreCase set.
  EXPECT_EQ(ZipNotFound, ZipLookup(other.Get(), (std::wstring(upper) + L"nderung.txt").c_str(), true, &index, nullptr));
}

TEST(ZipUnpackToMemory, FillsTheBufferWithMoreDataThenDeliversTheRest) {
  std::string text = FixtureBytes(L"src\\skin\\main.xml");
  std::string bytes = FixtureBytes(L"skin.zip");
  CScopedZip zip = OpenBytes(bytes, kSkinPassword);
  int index = -1;
  ASSERT_EQ(ZipOk, ZipLookup(zip.Get(), L"main.xml", true, &index, nullptr));
  // first takes 1000 bytes; rest is as large as the whole text, so the remainder fits in one call.
  std::string first(1000, '\0'), rest(text.size(), '\0');
  // main.xml is longer than 1000 bytes, so the first call fills the buffer and reports
  // ZipMoreData.
  EXPECT_EQ(ZipMoreData, ZipUnpackToMemory(zip.Get(), index, &first[0], 1000));
  // The second call with the same index continues where the first stopped.
  EXPECT_EQ(ZipOk, ZipUnpackToMemory(zip.Get(), index, &rest[0], static_cast<uint32_t>(rest.size())));
  // Only text.size() - 1000 bytes of rest are valid, which is why it is cut before joining.
  EXPECT_EQ(text, first + rest.substr(0, text.size() - 1000));

  // Reaching the end closed the stream: reading the same item again starts from its beginning.
  std::string again(text.size(), '\0');
  EXPECT_EQ(ZipOk, ZipUnpackToMemory(zip.Get(), index, &again[0], static_cast<uint32_t>(again.size())));
  EXPECT_EQ(text, again);

  // Another operation in the middle ends the sequence; the next call starts afresh.
  EXPECT_EQ(ZipMoreData, ZipUnpackToMemory(zip.Get(), index, &first[0], 1000));
  ZipItemInfo info;
  EXPECT_EQ(ZipOk, ZipItemAt(zip.Get(), 0, &info));
  std::string fresh(1000, '\0');
  EXPECT_EQ(ZipMoreData, ZipUnpackToMemory(zip.Get(), index, &fresh[0], 1000));
  // The fresh read starts at byte 0, giving the same first 1000 bytes as before.
  EXPECT_EQ(text.substr(0, 1000), fresh);
}

TEST(ZipUnpackToMemory, ReadsStoredAndDeflatedItemsOfEverySizeInPieces) {
  // Noisy bytes keep the deflated copy close to its full size, so it also spans many pieces.
  std::string big = zip_test::NoisyBytes(40000, 9), empty;
  // Method 0 stores and method 8 deflates; each content appears once each way.
  std::string bytes = Build({File("s.bin", big, 0), File("d.bin", big, 8), File("e.txt", empty, 0),
                             File("e2.txt", empty, 8)});
  CScopedZip zip = OpenBytes(bytes);
  // Pieces of 1 byte, an odd 777, one on each side of 16384, and one larger than every item.
  for (uint32_t piece : {1u, 777u, 16384u, 16385u, 100000u}) {
    for (int index = 0; index < 4; ++index) {
      std::string out;
      EXPECT_EQ(ZipOk, ReadInPieces(zip.Get(), index, piece, out)) << index << " " << piece;
      // Indexes 0 and 1 hold the 40000 noisy bytes, 2 and 3 are empty.
      EXPECT_EQ(index < 2 ? big : empty, out) << index << " " << piece;
    }
  }
}

TEST(ZipPassword, WrongOrMissingPasswordIsABadPassword) {
  std::string bytes = FixtureBytes(L"skin.zip");
  std::string xml = FixtureBytes(L"src\\skin\\main.xml");
  std::string png = FixtureBytes(L"src\\skin\\bkimage\\main_bk.png");
  // No password, an empty one, one character short, and a difference only in case.
  for (const char* password : {static_cast<const char*>(nullptr), "", "skin-pas", "Skin-pass"}) {
    CScopedZip zip = OpenBytes(bytes, password);
    // Opening succeeds with any password; it is checked only when an item is read.
    ASSERT_TRUE(zip);
    std::vector<uint8_t> data;
    EXPECT_EQ(ZipBadPassword, ZipReadItem(zip.Get(), L"main.xml", data)) << (password ? password : "null");
    // A refused read leaves the vector empty.
    EXPECT_TRUE(data.empty());
    EXPECT_EQ(ZipBadPassword, ZipReadItem(zip.Get(), L"bkimage/main_bk.png", data));

    CTempFolder folder;
    ASSERT_EQ(ZipOk, ZipSetTargetFolder(zip.Get(), folder.Path().c_str()));
    int index = -1;
    ASSERT_EQ(ZipOk, ZipLookup(zip.Get(), L"main.xml", false, &index, nullptr));
    EXPECT_EQ(ZipBadPassword, ZipUnpackToFile(zip.Get(), index, L"main.xml"));
    // The refused unpack creates no file in the target folder.
    EXPECT_FALSE(zip_test::Facts(folder / L"main.xml").exists);
  }
}

// The header's check is a single byte, so about one wrong password in 256 passes it. Those are
// found here by trying candidates against the built archive's header; with any of them the item
// must still read as a wrong password, not as a corrupt archive or a success.
TEST(ZipPassword, WrongPasswordThatPassesTheCheckByteIsStillABadPassword) {
  std::string text = zip_test::NoisyBytes(5000, 3);
  zip_test::Entry stored = File("stored.bin", text, 0), deflated = File("deflated.bin", text, 8);
  stored.password = deflated.password = "right-password";
  std::string bytes = Build({stored, deflated});
  // The local header is 30 fixed bytes plus the name, with no local extra, so the first item's
  // 12-byte encryption header starts right after it.
  const size_t headerAt = 30 + stored.name.size();
  // Build writes the CRC's top byte as the header's last byte, the one the reader checks.
  const uint8_t checkByte = static_cast<uint8_t>(zip_test::Crc(text) >> 24);
  std::vector<std::string> lucky;
  // With a 1-in-256 chance each, 100000 candidates give about 390 hits on average, so three are
  // found early; the cap stops the loop if they are not.
  for (int candidate = 0; lucky.size() < 3 && candidate < 100000; ++candidate) {
    std::string password = "wrong-" + std::to_string(candidate);
    uint8_t header[12];
    std::memcpy(header, bytes.data() + headerAt, sizeof(header));
    // Decrypts a copy of the header with the candidate, as the reader does before its check.
    ZipCipher(password).Decrypt(header, sizeof(header));
    if (header[11] == checkByte) lucky.push_back(password);
  }
  ASSERT_EQ(3u, lucky.size());
  for (const std::string& password : lucky) {
    CScopedZip zip = OpenBytes(bytes, password.c_str());
    ASSERT_TRUE(zip);
    // Both items use the same fixed header bytes, the same CRC and the same password, so a
    // password that passes the check on the first passes it on the second too.
    for (const wchar_t* name : {L"stored.bin", L"deflated.bin"}) {
      std::vector<uint8_t> data;
      EXPECT_EQ(ZipBadPassword, ZipReadItem(zip.Get(), name, data)) << password;
      EXPECT_TRUE(data.empty()) << password;
    }
    CTempFolder folder;
    ASSERT_EQ(ZipOk, ZipSetTargetFolder(zip.Get(), folder.Path().c_str()));
    // Index 0 is stored.bin, the first entry given to Build.
    EXPECT_EQ(ZipBadPassword, ZipUnpackToFile(zip.Get(), 0, L"stored.bin")) << password;
    EXPECT_FALSE(zip_test::Facts(folder / L"stored.bin").exists) << password;
  }
  CScopedZip right = OpenBytes(bytes, "right-password");
  std::vector<uint8_t> data;
  // With the right password the same archive reads correctly, so the refusals above come from the
  // password alone.
  EXPECT_EQ(ZipOk, ZipReadItem(right.Get(), L"deflated.bin", data));
  EXPECT_EQ(text, std::string(data.begin(), data.end()));
}

// The UI framework's path: the skin archive sits in memory, is opened with its password, and
// files are read by name whatever their case.
TEST(ZipReadItem, ReadsSkinFilesFromAnEncryptedArchiveInMemory) {
  std::string bytes = FixtureBytes(L"skin.zip");
  CScopedZip zip = OpenBytes(bytes, kSkinPassword);
  ASSERT_TRUE(zip);
  std::vector<uint8_t> data;
  // The second round shows that reading one item leaves the next read of the same items
  // unaffected.
  for (int round = 0; round < 2; ++round) {
    // Neither name matches the stored case, so ZipReadItem matches without regard to case.
    ASSERT_EQ(ZipOk, ZipReadItem(zip.Get(), L"Main.xml", data));
    EXPECT_EQ(FixtureBytes(L"src\\skin\\main.xml"), std::string(data.begin(), data.end()));
    ASSERT_EQ(ZipOk, ZipReadItem(zip.Get(), L"BKIMAGE/MAIN_BK.PNG", data));
    EXPECT_EQ(FixtureBytes(L"src\\skin\\bkimage\\main_bk.png"), std::string(data.begin(), data.end()));
  }
  EXPECT_EQ(ZipNotFound, ZipReadItem(zip.Get(), L"missing.xml", data));
  // A miss clears the vector left over from the reads above.
  EXPECT_TRUE(data.empty());
  EXPECT_EQ(ZipBadArgument, ZipReadItem(nullptr, L"main.xml", data));
}

TEST(ZipItemData, CorruptOrShortDataIsAnErrorNeverASilentSuccess) {
  std::string text = zip_test::NoisyBytes(30000, 3);
  Entry wrongCrc = File("crc.bin", text, 8);
  wrongCrc.overrideCrc = true;
  // Flipping the lowest CRC bit makes the inflated data fail its check.
  wrongCrc.crc = zip_test::Crc(text) ^ 1;
  Entry wrongStoredCrc = File("crc0.bin", text, 0);
  wrongStoredCrc.overrideCrc = true;
  // Flipping bit 8 does the same for a stored item, where nothing is inflated.
  wrongStoredCrc.crc = zip_test::Crc(text) ^ 0x100;
  // Stored data that ends before its declared size.
  Entry shortStored = File("short.bin", text, 0);
  shortStored.overrideSizes = true;
  // The item really holds 30000 stored bytes, but only 20000 are declared, so the reader gets less
  // data than the 30000 it must deliver.
  shortStored.compressedSize = 20000;
  shortStored.uncompressedSize = 30000;
  // Deflated data cut off before the stream's end.
  Entry shortDeflated = File("cut.bin", text, 8);
  shortDeflated.overrideSizes = true;
  // Only the first 500 bytes of the deflate stream are declared, so it is cut before its end.
  shortDeflated.compressedSize = 500;
  shortDeflated.uncompressedSize = 30000;
  // The stream ends before the declared size.
  Entry longClaim = File("claim.bin", "tiny", 8);
  longClaim.overrideSizes = true;
  // The compressed size is true, but the stream yields 4 bytes while 100 are declared.
  longClaim.compressedSize = static_cast<uint32_t>(zip_test::RawDeflate("tiny").size());
  longClaim.uncompressedSize = 100;

  struct Case {
    Entry entry;
    ZipResult expected;
  } cases[] = {
      {wrongCrc, ZipCorrupt},          {wrongStoredCrc, ZipCorrupt},      {shortStored, ZipInflateFailed},
      {shortDeflated, ZipInflateFailed}, {longClaim, ZipInflateFailed},
  };
  for (const Case& c : cases) {
    // ok.txt at index 0 shows the handle still works after the bad item.
    std::string bytes = Build({File("ok.txt", "fine"), c.entry});
    CScopedZip zip = OpenBytes(bytes);
    // 40000 bytes exceed every declared size, so each item's outcome comes from a single call.
    std::string out(40000, '\0');
    EXPECT_EQ(c.expected, ZipUnpackToMemory(zip.Get(), 1, &out[0], static_cast<uint32_t>(out.size())))
        << c.entry.name;

    CTempFolder folder;
    ASSERT_EQ(ZipOk, ZipSetTargetFolder(zip.Get(), folder.Path().c_str()));
    EXPECT_EQ(c.expected, ZipUnpackToFile(zip.Get(), 1, L"item.bin")) << c.entry.name;
    EXPECT_FALSE(zip_test::Facts(folder / L"item.bin").exists) << c.entry.name << ": corrupt file left behind";
    // The good item still unpacks to a file after the failure.
    EXPECT_EQ(ZipOk, ZipUnpackToFile(zip.Get(), 0, L"ok.txt"));
  }
}

TEST(ZipItemData, HeadersThatDisagreeOrCannotBeReadAreCorrupt) {
  std::string bytes = Build({File("a.txt", "alpha"), File("b.txt", "beta"), File("c.txt", "gamma")});
  std::string methodDiffers = bytes;
  // The central header still says 8, so the two headers disagree.
  methodDiffers[8] = 9;  // the first local header's method
  std::string secondCentralBroken = bytes;
  size_t central = bytes.find("PK\x01\x02");
  size_t second = bytes.find("PK\x01\x02", central + 4);
  // Breaking the signature makes the second central header unreadable.
  secondCentralBroken[second] = 'X';

  CScopedZip zip = OpenBytes(methodDiffers);
  ZipItemInfo info;
  EXPECT_EQ(ZipCorrupt, ZipItemAt(zip.Get(), 0, &info));
  // The disagreement affects only item 0; item 1 is still described.
  EXPECT_EQ(ZipOk, ZipItemAt(zip.Get(), 1, &info));

  // The cursor cannot step past an unreadable central header, and going back still works.
  CScopedZip broken = OpenBytes(secondCentralBroken);
  char out[16];
  EXPECT_EQ(ZipOk, ZipItemAt(broken.Get(), 0, &info));
  EXPECT_EQ(ZipCorrupt, ZipItemAt(broken.Get(), 1, &info));
  // Item 2 lies behind the unreadable header, so it is refused too.
  EXPECT_EQ(ZipCorrupt, ZipItemAt(broken.Get(), 2, &info));
  EXPECT_EQ(ZipCorrupt, ZipUnpackToMemory(broken.Get(), 2, out, sizeof(out)));
  // Lookup walks the directory in order and cannot reach c.txt past the broken header.
  EXPECT_EQ(ZipNotFound, ZipLookup(broken.Get(), L"c.txt", false, nullptr, nullptr));
  EXPECT_EQ(ZipOk, ZipLookup(broken.Get(), L"a.txt", false, nullptr, &info));
  EXPECT_EQ(ZipOk, ZipUnpackToMemory(broken.Get(), 0, out, sizeof(out)));
  EXPECT_EQ("alpha", std::string(out, 5));
}

TEST(ZipItemAt, NamesOf260BytesOrMoreAreRefusedWithoutOverrun) {
  std::string longest(259, 'n'), tooLong(260, 'n'), huge(5000, 'h');
  std::string bytes = Build({File(longest, "a"), File(tooLong, "b"), File(huge, "c")});
  CScopedZip zip = OpenBytes(bytes);
  ZipItemInfo info;
  ASSERT_EQ(ZipOk, ZipItemAt(zip.Get(), 0, &info));
  // 259 bytes is the longest name accepted in full.
  EXPECT_EQ(std::wstring(259, L'n'), info.name);
  EXPECT_EQ(ZipCorrupt, ZipItemAt(zip.Get(), 1, &info));
  EXPECT_EQ(ZipCorrupt, ZipItemAt(zip.Get(), 2, &info));
  // A 260-character query finds nothing, since the item of that length was refused.
  EXPECT_EQ(ZipNotFound, ZipLookup(zip.Get(), std::wstring(260, L'n').c_str(), false, nullptr, nullptr));
  char out[4];
  // Item 2's data can still be unpacked by index though its 5000-byte name is refused.
  EXPECT_EQ(ZipOk, ZipUnpackToMemory(zip.Get(), 2, out, sizeof(out)));
  EXPECT_EQ('c', out[0]);
}

// Items whose names carry the UTF-8 flag (bit 11), as current writers store non-ASCII names.
Entry Utf8Named(const std::string& name, const std::string& data) {
  Entry e = File(name, data);
  e.extraFlags = kZipUtf8NameFlag;
  return e;
}

TEST(ZipItemAt, TheUtf8FlagDecidesHowANameIsRead) {
  const std::string chinese = "\xE4\xB8\xAD\xE6\x96\x87.txt";  // "中文.txt" in UTF-8
  struct Case {
    Entry entry;
    ZipResult result;
    const wchar_t* name;  // null: anything but the UTF-8 reading
  } cases[] = {
      {Utf8Named(chinese, "x"), ZipOk, L"中文.txt"},
      {Utf8Named("\xE6\x96\x87\xE4\xBB\xB6\xE5\xA4\xB9/a.txt", "x"), ZipOk, L"文件夹/a.txt"},
      {Utf8Named("plain.txt", "x"), ZipOk, L"plain.txt"},
      {File(chinese, "x"), ZipOk, nullptr},  // unflagged: the system code page
      // Flagged but not UTF-8: refused rather than read as some other name.
      {Utf8Named("\xC3\x28.txt", "x"), ZipCorrupt, L""},
      {Utf8Named("\xE4\xB8.txt", "x"), ZipCorrupt, L""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry.name);
    std::string bytes = Build({c.entry});
    CScopedZip zip = OpenBytes(bytes);
    // Zero-initialized so that a refused entry cannot leave stale text to compare.
    ZipItemInfo info = {};
    ASSERT_EQ(c.result, ZipItemAt(zip.Get(), 0, &info));
    // Refused entries have no name to check.
    if (c.result != ZipOk) continue;
    if (c.name) {
      EXPECT_STREQ(c.name, info.name);
    } else if (::GetACP() != CP_UTF8) {
      EXPECT_STRNE(L"中文.txt", info.name);
    }
  }
}

TEST(ZipLookup, FindsUtf8NamedItemsByTheirNamesInArchivesOfCurrentWriters) {
  for (const wchar_t* archive : {L"utf8-python.zip", L"utf8-7zip.zip"}) {
    SCOPED_TRACE(testing_support::WideToUtf8Text(archive));
    CScopedZip zip(ZipOpenFile(FixturePath(archive).c_str(), nullptr));
    ASSERT_TRUE(zip);
    struct Case {
      const wchar_t* name;
      bool ignoreCase;
      const wchar_t* source;
    } cases[] = {
        {L"中文.txt", false, L"中文.txt"},
        {L"中文.TXT", true, L"中文.txt"},
        {L"文件夹/说明.txt", false, L"文件夹\\说明.txt"},
        {L"文件夹/子目录/深.txt", true, L"文件夹\\子目录\\深.txt"},
    };
    for (const Case& c : cases) {
      int index = -1;
      ZipItemInfo info;
      // The archive name and the queries are converted to UTF-8 text so gtest can print them.
      ASSERT_EQ(ZipOk, ZipLookup(zip.Get(), c.name, c.ignoreCase, &index, &info)) << testing_support::WideToUtf8Text(c.name);
      EXPECT_EQ(index, info.index);
      std::vector<uint8_t> data;
      // ZipReadItem takes no ignoreCase argument and still finds the upper-case names.
      ASSERT_EQ(ZipOk, ZipReadItem(zip.Get(), c.name, data));
      // Source fixtures are addressed with backslashes, stored names with forward slashes.
      EXPECT_EQ(FixtureBytes(std::wstring(L"src\\utf8\\") + c.source), std::string(data.begin(), data.end()));
    }
    // Without ignoreCase the upper-case extension no longer matches.
    EXPECT_EQ(ZipNotFound, ZipLookup(zip.Get(), L"中文.TXT", false, nullptr, nullptr));
    EXPECT_EQ(ZipNotFound, ZipLookup(zip.Get(), L"英文.txt", true, nullptr, nullptr));
  }
}

TEST(ZipLookup, ANameTheCodePageCannotHoldNeverMatchesThroughStandInCharacters) {
  // An unflagged "??.txt" is what a lossy conversion of "中文.txt" to a Western code page gives.
  std::string bytes = Build({File("??.txt", "question marks"), Utf8Named("\xE4\xB8\xAD\xE6\x96\x87.txt", "chinese")});
  CScopedZip zip = OpenBytes(bytes);
  int index = -1;
  EXPECT_EQ(ZipOk, ZipLookup(zip.Get(), L"中文.txt", true, &index, nullptr));
  EXPECT_EQ(1, index);
  EXPECT_EQ(ZipOk, ZipLookup(zip.Get(), L"??.txt", true, &index, nullptr));
  EXPECT_EQ(0, index);
}

}  // namespace
