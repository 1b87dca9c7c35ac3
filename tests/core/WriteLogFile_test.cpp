#include "core/WriteLogFile.h"

#include <gtest/gtest.h>
#include <process.h>

#include <regex>
#include <string>
#include <vector>

#include "tests/support/TestSupport.h"

using testing_support::CTempFolder;
using testing_support::ReadFileBytes;
using testing_support::WriteFileBytes;

namespace {

// The file's text after its byte-order mark, as UTF-8 for readable comparisons.
std::string LogText(const std::wstring& path) {
  std::string bytes = ReadFileBytes(path);
  if (bytes.size() < 2) return std::string();
  std::wstring wide(reinterpret_cast<const wchar_t*>(bytes.data() + 2), (bytes.size() - 2) / 2);
  return testing_support::WideToUtf8Text(wide);
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0, end;
  while ((end = text.find("\r\n", start)) != std::string::npos) {
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  EXPECT_EQ(start, text.size()) << "text after the last CR LF";
  return lines;
}

const std::regex kStamp(R"(^\[\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\])");

}  // namespace

TEST(WriteLogFile, FirstLineCreatesFileWithBomStampSourceAndCrLf) {
  CTempFolder dir;
  CWriteLogFile log;
  std::wstring path = dir / L"TovikSetup.log";
  log.SetLogFile(path, 1024);
  int line = 80;
  log.WriteLog(L"..\\core\\DataManager.cpp", line, L"安装错误：%s,%d", L"无可访问的服务器", 7);

  std::string bytes = ReadFileBytes(path);
  ASSERT_GE(bytes.size(), 2u);
  EXPECT_EQ('\xFF', bytes[0]);
  EXPECT_EQ('\xFE', bytes[1]);
  std::vector<std::string> lines = Lines(LogText(path));
  ASSERT_EQ(1u, lines.size());
  EXPECT_TRUE(std::regex_search(lines[0], kStamp)) << lines[0];
  EXPECT_EQ("[..\\core\\DataManager.cpp 80]安装错误：无可访问的服务器,7", lines[0].substr(21));
}

TEST(WriteLogFile, SecondLineAppendsWithoutAnotherBom) {
  CTempFolder dir;
  CWriteLogFile log;
  std::wstring path = dir / L"a.log";
  log.SetLogFile(path, 1024);
  int line = 1;
  log.WriteLog(L".\\MainWnd.cpp", line, L"one");
  line = 2;
  log.WriteLogText(L".\\MainWnd.cpp", line, L"two");
  std::vector<std::string> lines = Lines(LogText(path));
  ASSERT_EQ(2u, lines.size());
  EXPECT_EQ("[.\\MainWnd.cpp 1]one", lines[0].substr(21));
  EXPECT_EQ("[.\\MainWnd.cpp 2]two", lines[1].substr(21));
}

TEST(WriteLogFile, VerbatimTextKeepsPercentAndLengthWhileFormattedMessageIsCut) {
  CTempFolder dir;
  CWriteLogFile log;
  std::wstring path = dir / L"a.log";
  log.SetLogFile(path, 1024);
  std::wstring longText(12000, L'x');
  int line = 5;
  log.WriteLogText(L"src", line, L"100% %s " + longText);
  log.WriteLog(L"src", line, L"%s", longText.c_str());
  std::vector<std::string> lines = Lines(LogText(path));
  ASSERT_EQ(2u, lines.size());
  EXPECT_EQ("[src 5]100% %s " + std::string(12000, 'x'), lines[0].substr(21));
  EXPECT_EQ("[src 5]" + std::string(CWriteLogFile::kMessageCapacity - 1, 'x'), lines[1].substr(21));
}

TEST(WriteLogFile, SetLogFileDeletesEmptyAndOversizedFilesAndKeepsOneAtTheLimit) {
  struct Case {
    size_t size;
    bool kept;
  } cases[] = {{0, false}, {1024, true}, {1025, false}, {10, true}};
  for (const Case& c : cases) {
    CTempFolder dir;
    std::wstring path = dir / L"a.log";
    ASSERT_TRUE(WriteFileBytes(path, std::string(c.size, 'a')));
    CWriteLogFile log;
    log.SetLogFile(path, 1);
    EXPECT_EQ(c.kept, testing_support::ReadFileBytes(path).size() == c.size && c.size > 0) << c.size;
  }
}

TEST(WriteLogFile, WriteAfterTheLimitStartsAFreshFile) {
  CTempFolder dir;
  std::wstring path = dir / L"a.log";
  CWriteLogFile log;
  log.SetLogFile(path, 1);
  int line = 1;
  // Each line is well over 100 bytes; the limit is checked before a line is written, so the file
  // grows past 1024 bytes by one line and the next write starts over.
  std::wstring text(100, L'y');
  size_t previous = 0;
  bool restarted = false;
  for (int i = 0; i < 20 && !restarted; ++i) {
    log.WriteLogText(L"s", line, text);
    size_t size = ReadFileBytes(path).size();
    if (size < previous) {
      restarted = true;
      EXPECT_GT(previous, 1024u);
      EXPECT_EQ('\xFF', ReadFileBytes(path)[0]);
      EXPECT_EQ(1u, Lines(LogText(path)).size());
    }
    previous = size;
  }
  EXPECT_TRUE(restarted);
}

TEST(WriteLogFile, WriteBeforeSetLogFileWritesNothing) {
  CWriteLogFile log;
  int line = 1;
  log.WriteLog(L"s", line, L"lost");
  EXPECT_EQ(0, log.GetLogFileSize(L""));
}

namespace {
struct WriterArgs {
  CWriteLogFile* log;
  int id;
};
unsigned __stdcall WriterThread(void* p) {
  auto* args = static_cast<WriterArgs*>(p);
  for (int i = 0; i < 150; ++i) {
    int line = args->id;
    args->log->WriteLog(L"thread", line, L"%s-%d-%s", L"begin", i, std::wstring(200, L'a' + args->id).c_str());
  }
  return 0;
}
}  // namespace

TEST(WriteLogFile, TwoThreadsWritingAtOnceNeverTearALine) {
  CTempFolder dir;
  std::wstring path = dir / L"a.log";
  CWriteLogFile log;
  log.SetLogFile(path, 1024);
  WriterArgs a{&log, 1}, b{&log, 2};
  HANDLE threads[2] = {reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, WriterThread, &a, 0, nullptr)),
                       reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, WriterThread, &b, 0, nullptr))};
  ASSERT_EQ(WAIT_OBJECT_0, ::WaitForMultipleObjects(2, threads, TRUE, 60000));
  ::CloseHandle(threads[0]);
  ::CloseHandle(threads[1]);
  std::vector<std::string> lines = Lines(LogText(path));
  ASSERT_EQ(300u, lines.size());
  const std::regex whole(R"(^\[\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\]\[thread ([12])\]begin-\d+-([bc])\2{199}$)");
  int perThread[3] = {};
  for (const std::string& l : lines) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(l, m, whole)) << l.substr(0, 60);
    ++perThread[m[1].str()[0] - '0'];
  }
  EXPECT_EQ(150, perThread[1]);
  EXPECT_EQ(150, perThread[2]);
}

// ---- the copy a command line asks for ("/LOG=") ----
// Links are made as this system can: junctions and symbolic links on Windows, Unix symbolic links
// under Wine, which follows them without showing a reparse point; the held folder knows them by
// where the entry really is.

namespace {

std::string Utf16Bytes(const std::wstring& text) {
  return std::string(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t));
}

}  // namespace

TEST(WriteLogFile, CopyGetsEveryLineThroughItsFolderHeldUntilTheCopyEnds) {
  CTempFolder dir;
  ASSERT_TRUE(::CreateDirectoryW((dir / L"deploy").c_str(), nullptr));
  const std::wstring copy = dir / L"deploy\\copy.log", fresh = dir / L"deploy\\fresh.log";
  ASSERT_TRUE(WriteFileBytes(copy, Utf16Bytes(L"\xFEFF" L"an earlier run\r\n")));
  CWriteLogFile log;
  log.SetLogFile(dir / L"main.log", 1024);
  std::wstring why;
  ASSERT_TRUE(log.SetCopyFile(copy, &why)) << testing_support::WideToUtf8Text(why);
  int line = 7;
  log.WriteLog(L"src", line, L"one %d", 1);
  log.WriteLogText(L"src", line, L"two");
  std::vector<std::string> lines = Lines(LogText(copy));
  ASSERT_EQ(3u, lines.size());
  EXPECT_EQ("an earlier run", lines[0]);
  EXPECT_EQ("[src 7]one 1", lines[1].substr(21));
  EXPECT_EQ("[src 7]two", lines[2].substr(21));
  EXPECT_EQ(2u, Lines(LogText(dir / L"main.log")).size());

  // Nobody renames or replaces the folder while the copy is written there.
  EXPECT_FALSE(::MoveFileExW((dir / L"deploy").c_str(), (dir / L"moved").c_str(), 0));
  // A new copy starts with its own byte-order mark.
  ASSERT_TRUE(log.SetCopyFile(fresh));
  log.WriteLogText(L"src", line, L"three");
  EXPECT_EQ('\xFF', ReadFileBytes(fresh)[0]);
  EXPECT_EQ(1u, Lines(LogText(fresh)).size());
  EXPECT_EQ(3u, Lines(LogText(copy)).size()) << "only the copy named last";

  ASSERT_TRUE(log.SetCopyFile(L""));
  log.WriteLogText(L"src", line, L"four");
  EXPECT_EQ(1u, Lines(LogText(fresh)).size());
  EXPECT_TRUE(::MoveFileExW((dir / L"deploy").c_str(), (dir / L"moved").c_str(), 0)) << "let go with the copy";
}

// A copy whose folder, or a folder above it, is a link, or whose name is a link, a folder or a second
// name of another file, is refused: nothing reaches what it leads to, and no earlier copy is kept.
TEST(WriteLogFile, CopyThatCouldBeSentElsewhereIsRefused) {
  CTempFolder dir, elsewhere;
  ASSERT_TRUE(::CreateDirectoryW((dir / L"real").c_str(), nullptr));
  ASSERT_TRUE(::CreateDirectoryW((dir / L"real\\folder.log").c_str(), nullptr));
  ASSERT_TRUE(::CreateDirectoryW((elsewhere / L"sub").c_str(), nullptr));
  ASSERT_TRUE(WriteFileBytes(elsewhere / L"victim.log", "keep"));
  ASSERT_TRUE(WriteFileBytes(dir / L"real\\twice.log", ""));
  ASSERT_TRUE(::CreateHardLinkW((dir / L"real\\other-name.log").c_str(), (dir / L"real\\twice.log").c_str(), nullptr));
  MAKE_ANY_LINK_OR_SKIP(dir / L"linked", elsewhere.Path(), true);
  MAKE_ANY_LINK_OR_SKIP(dir / L"real\\file-link.log", elsewhere / L"victim.log", false);
  struct Case {
    std::wstring path;
    const wchar_t* why;
  } cases[] = {
      {dir / L"linked\\victim.log", L"link"},           // the folder itself
      {dir / L"linked\\sub\\tovik.log", L"link"},       // a folder above it
      {dir / L"real\\file-link.log", L"link"},          // the file's name
      {dir / L"real\\folder.log", L"cannot be opened"},
      {dir / L"real\\twice.log", L"hard link"},
      {dir / L"missing\\tovik.log", L"does not exist"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing_support::WideToUtf8Text(c.path));
    CWriteLogFile log;
    log.SetLogFile(dir / L"main.log", 1024);
    ASSERT_TRUE(log.SetCopyFile(dir / L"real\\earlier.log"));
    std::wstring why;
    EXPECT_FALSE(log.SetCopyFile(c.path, &why));
    EXPECT_NE(std::wstring::npos, why.find(c.why)) << testing_support::WideToUtf8Text(why);
    int line = 1;
    log.WriteLogText(L"src", line, L"secret");
    EXPECT_EQ("", ReadFileBytes(dir / L"real\\earlier.log")) << "the earlier copy was let go";
    EXPECT_EQ("keep", ReadFileBytes(elsewhere / L"victim.log"));
    EXPECT_FALSE(::GetFileAttributesW((elsewhere / L"tovik.log").c_str()) != INVALID_FILE_ATTRIBUTES);
    EXPECT_FALSE(::GetFileAttributesW((elsewhere / L"sub\\tovik.log").c_str()) != INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ("", ReadFileBytes(dir / L"real\\twice.log"));
  }
}

// The copy's file swapped for a link while the setup runs (its folder is one the deployment chose,
// which others may be able to write to): the next lines do not follow it.
TEST(WriteLogFile, ALinkPlantedAtTheCopysNameLaterIsNotWrittenThrough) {
  CTempFolder dir, elsewhere;
  ASSERT_TRUE(WriteFileBytes(elsewhere / L"victim.log", "keep"));
  CWriteLogFile log;
  log.SetLogFile(dir / L"main.log", 1024);
  ASSERT_TRUE(log.SetCopyFile(dir / L"copy.log"));
  int line = 1;
  log.WriteLogText(L"src", line, L"before");
  ASSERT_TRUE(::DeleteFileW((dir / L"copy.log").c_str()));
  MAKE_ANY_LINK_OR_SKIP(dir / L"copy.log", elsewhere / L"victim.log", false);
  log.WriteLogText(L"src", line, L"after");
  EXPECT_EQ("keep", ReadFileBytes(elsewhere / L"victim.log"));
  EXPECT_EQ(2u, Lines(LogText(dir / L"main.log")).size());
}
