// Links planted in the temporary folder where the elevated setup keeps its working folder, package
// cache and log: the setup replaces them and never writes, deletes or reads through them.
#include "core/PlainPaths.h"

#include <gtest/gtest.h>
#include <io.h>
#include <winternl.h>

#include <cstring>
#include <memory>
#include <vector>

#include "core/WriteLogFile.h"
#include "setup/Startup.h"
#include "tests/support/TestSupport.h"

using testing_support::CTempFolder;
using testing_support::ReadFileBytes;
using testing_support::WriteFileBytes;

namespace {

struct FileCloser {
  void operator()(FILE* f) const { fclose(f); }
};


std::string WriteThrough(FILE* stream, const std::string& text) {
  std::unique_ptr<FILE, FileCloser> file(stream);
  if (!file) return "<not opened>";
  fwrite(text.data(), 1, text.size(), file.get());
  return text;
}

// The two ways a file in the temporary folder is opened for writing.
struct TOpener {
  const char* name;
  FILE* (*open)(const std::wstring&);
};
const TOpener kOpeners[] = {{"write", &CreatePlainFileForWriting}, {"append", &OpenPlainFileForAppending}};

// The rights the system granted to a handle, as it records them for the handle itself.
ACCESS_MASK GrantedAccess(HANDLE handle) {
  using QueryObject = NTSTATUS(NTAPI*)(HANDLE, OBJECT_INFORMATION_CLASS, PVOID, ULONG, PULONG);
  auto query = reinterpret_cast<QueryObject>(::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "NtQueryObject"));
  PUBLIC_OBJECT_BASIC_INFORMATION info = {};
  ULONG length = 0;
  if (!query || query(handle, ObjectBasicInformation, &info, sizeof(info), &length) != 0) return 0;
  return info.GrantedAccess;
}

}  // namespace

TEST(PlainPaths, AFolderLinkIsReplacedByAPlainFolderAndItsTargetKept) {
  CTempFolder temp;
  const std::wstring victim = temp / L"victim";
  ASSERT_TRUE(::CreateDirectoryW(victim.c_str(), nullptr));
  ASSERT_TRUE(WriteFileBytes(victim + L"\\keep.txt", "precious"));
  MAKE_LINK_OR_SKIP(temp / L"cache", victim, true);

  EXPECT_TRUE(EnsurePlainFolder(temp / L"cache"));
  EXPECT_FALSE(IsReparsePoint(temp / L"cache"));
  EXPECT_EQ("precious", ReadFileBytes(victim + L"\\keep.txt"));
  ASSERT_TRUE(WriteFileBytes(temp / L"cache\\new.txt", "x"));
  EXPECT_EQ(INVALID_FILE_ATTRIBUTES, ::GetFileAttributesW((victim + L"\\new.txt").c_str()));
}

TEST(PlainPaths, PlainFoldersAreKeptOrMadeAndAFileIsNoFolder) {
  CTempFolder temp;
  EXPECT_TRUE(EnsurePlainFolder(temp / L"made"));
  ASSERT_TRUE(WriteFileBytes(temp / L"made\\inside.txt", "kept"));
  EXPECT_TRUE(EnsurePlainFolder(temp / L"made"));
  EXPECT_EQ("kept", ReadFileBytes(temp / L"made\\inside.txt"));
  ASSERT_TRUE(WriteFileBytes(temp / L"file", "a file"));
  EXPECT_FALSE(EnsurePlainFolder(temp / L"file"));
  EXPECT_EQ("a file", ReadFileBytes(temp / L"file"));
  EXPECT_FALSE(EnsurePlainFolder(L""));
}

// Writing a fresh file and appending to one, each at a name where a link to another file was planted:
// the other file keeps its bytes and a plain file with the new bytes stands at the name.
TEST(PlainPaths, FileLinksAreReplacedNotWrittenThrough) {
  for (const TOpener& c : kOpeners) {
    SCOPED_TRACE(c.name);
    CTempFolder temp;
    const std::wstring victim = temp / L"system.dll";
    ASSERT_TRUE(WriteFileBytes(victim, "precious"));
    MAKE_LINK_OR_SKIP(temp / L"package.zip", victim, false);
    EXPECT_EQ("new", WriteThrough(c.open(temp / L"package.zip"), "new"));
    EXPECT_EQ("precious", ReadFileBytes(victim));
    EXPECT_FALSE(IsReparsePoint(temp / L"package.zip"));
    EXPECT_EQ("new", ReadFileBytes(temp / L"package.zip"));
  }
}

TEST(PlainPaths, PlainFilesAreTruncatedOrAppendedTo) {
  CTempFolder temp;
  ASSERT_TRUE(WriteFileBytes(temp / L"a.bin", "old bytes"));
  WriteThrough(CreatePlainFileForWriting(temp / L"a.bin"), "new");
  EXPECT_EQ("new", ReadFileBytes(temp / L"a.bin"));
  WriteThrough(OpenPlainFileForAppending(temp / L"a.bin"), "+more");
  EXPECT_EQ("new+more", ReadFileBytes(temp / L"a.bin"));
  WriteThrough(OpenPlainFileForAppending(temp / L"b.bin"), "first");
  EXPECT_EQ("first", ReadFileBytes(temp / L"b.bin"));
}

// The partial package and the full log are emptied through the appending stream. Wine empties a file
// through a handle with append rights only, Windows needs the right to write its data: what the
// handle was granted is what shows the difference here.
TEST(PlainPaths, TheAppendingStreamMayEmptyItsFile) {
  CTempFolder temp;
  const std::wstring path = temp / L"partial.bin";
  ASSERT_TRUE(WriteFileBytes(path, "received bytes"));
  std::unique_ptr<FILE, FileCloser> file(OpenPlainFileForAppending(path));
  ASSERT_NE(nullptr, file);
  const ACCESS_MASK granted = GrantedAccess(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file.get()))));
  EXPECT_EQ(static_cast<ACCESS_MASK>(FILE_WRITE_DATA | FILE_APPEND_DATA),
            granted & (FILE_WRITE_DATA | FILE_APPEND_DATA)) << std::hex << granted;
  EXPECT_EQ(0, _chsize_s(_fileno(file.get()), 0));
  fputs("new", file.get());
  file.reset();
  EXPECT_EQ("new", ReadFileBytes(path));
}

TEST(PlainPaths, TheLogIsNotWrittenThroughALinkAtItsName) {
  CTempFolder temp;
  const std::wstring victim = temp / L"victim.txt";
  ASSERT_TRUE(WriteFileBytes(victim, "precious"));
  MAKE_LINK_OR_SKIP(temp / L"TovikSetup.log", victim, false);
  CWriteLogFile log;
  log.SetLogFile(temp / L"TovikSetup.log", 1024);
  int line = 7;
  log.WriteLogText(L".\\Test.cpp", line, L"a line");
  EXPECT_EQ("precious", ReadFileBytes(victim));
  const std::string written = ReadFileBytes(temp / L"TovikSetup.log");
  ASSERT_GE(written.size(), 2u);
  EXPECT_EQ("\xFF\xFE", written.substr(0, 2)) << "a new log starts with its byte-order mark";
}

TEST(PlainPaths, TheWorkingFolderIsNeverALink) {
  CTempFolder temp;
  const std::wstring victim = temp / L"elsewhere";
  ASSERT_TRUE(::CreateDirectoryW(victim.c_str(), nullptr));
  MAKE_LINK_OR_SKIP(temp / L"tovikSetup", victim, true);
  CPrivateFolder held;
  EXPECT_EQ(temp.Path() + L"\\tovikSetup\\", ChooseWorkDir(temp.Path() + L"\\", L"C:\\program\\", held));
  EXPECT_FALSE(IsReparsePoint(temp / L"tovikSetup"));
  EXPECT_NE(INVALID_FILE_ATTRIBUTES, ::GetFileAttributesW(victim.c_str())) << "the link's target is kept";
}

// A second hard link is a name for the same file that whoever made it chose: the file is not written,
// appended to or emptied through a name of the setup's, and a profile file written by name is
// written as a file of its own, leaving the other name's bytes as they were. Wine makes hard links.
TEST(PlainPaths, AFileWithASecondHardLinkIsRefusedAndNeverEmptied) {
  for (const TOpener& c : kOpeners) {
    SCOPED_TRACE(c.name);
    CTempFolder temp;
    const std::wstring victim = temp / L"system.ini";
    ASSERT_TRUE(WriteFileBytes(victim, "precious"));
    ASSERT_TRUE(::CreateHardLinkW((temp / L"package.zip").c_str(), victim.c_str(), nullptr));
    EXPECT_EQ(nullptr, c.open(temp / L"package.zip"));
    EXPECT_EQ("precious", ReadFileBytes(victim));
  }
  CTempFolder temp;
  const std::wstring victim = temp / L"system.ini", config = temp / L"local.cfg";
  ASSERT_TRUE(WriteFileBytes(victim, "precious"));
  ASSERT_TRUE(::CreateHardLinkW(config.c_str(), victim.c_str(), nullptr));
  EXPECT_TRUE(ClearForPlainFile(config));
  ASSERT_TRUE(::WritePrivateProfileStringW(L"config", L"lang", L"zh-CN", config.c_str()));
  EXPECT_EQ("precious", ReadFileBytes(victim));
  EXPECT_TRUE(ClearForPlainFile(config)) << "a plain file of its own is left as it is";
  EXPECT_NE(std::string::npos, ReadFileBytes(config).find("lang=zh-CN"));
  EXPECT_TRUE(ClearForPlainFile(temp / L"missing.cfg"));
}
