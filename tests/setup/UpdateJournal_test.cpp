// The update's journal as written and as read back: whole or not at all at first, a torn last line
// read as never written, and anything that is not a journal refused.
#include "setup/UpdateJournal.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/support/TestSupport.h"

using testing_support::CTempFolder;
using testing_support::ReadFileBytes;
using testing_support::WriteFileBytes;

namespace {

const std::vector<TPlannedMove> kPlan = {{true, L"tvgate.exe"}, {false, L"tvgate.exe"}, {false, L"新\\文件.dll"}};

std::string Written(CTempFolder& staging) {
  CUpdateJournalWriter writer;
  EXPECT_TRUE(writer.Start(staging.Path(), L"C:\\Program Files (x86)\\tovik", kPlan));
  EXPECT_TRUE(writer.RecordDone(0));
  EXPECT_TRUE(writer.RecordDone(1));
  EXPECT_TRUE(writer.RecordState(EJournalState::kUndoing));
  return ReadFileBytes(JournalPath(staging.Path()));
}

}  // namespace

TEST(UpdateJournal, ReadsBackWhatWasWritten) {
  CTempFolder staging;
  Written(staging);
  TUpdateJournal journal;
  ASSERT_TRUE(ReadUpdateJournal(JournalPath(staging.Path()), journal));
  EXPECT_EQ(L"C:\\Program Files (x86)\\tovik", journal.installFolder);
  ASSERT_EQ(3u, journal.moves.size());
  EXPECT_TRUE(journal.moves[0].aside);
  EXPECT_EQ(L"新\\文件.dll", journal.moves[2].relative);
  EXPECT_EQ((std::vector<bool>{true, true, false}), journal.done);
  EXPECT_EQ(EJournalState::kUndoing, journal.state);
  EXPECT_EQ(INVALID_FILE_ATTRIBUTES, ::GetFileAttributesW((JournalPath(staging.Path()) + L".new").c_str()));
}

// Cut anywhere in its last line, a journal reads as if that line had never been written; cut inside
// the plan, it is no journal (the plan is put in place whole).
TEST(UpdateJournal, ATornTailIsDroppedAndAnIncompletePlanRefused) {
  CTempFolder staging;
  const std::string whole = Written(staging);
  const size_t lastLine = whole.rfind('\n', whole.size() - 2) + 1;
  const size_t planEnd = whole.find("state moving");
  for (size_t cut = lastLine; cut < whole.size(); ++cut) {
    ASSERT_TRUE(WriteFileBytes(JournalPath(staging.Path()), whole.substr(0, cut)));
    TUpdateJournal journal;
    ASSERT_TRUE(ReadUpdateJournal(JournalPath(staging.Path()), journal)) << cut;
    EXPECT_EQ(EJournalState::kMoving, journal.state) << cut;
    EXPECT_EQ((std::vector<bool>{true, true, false}), journal.done) << cut;
  }
  for (size_t cut : {size_t{0}, size_t{10}, planEnd, planEnd + 5}) {
    ASSERT_TRUE(WriteFileBytes(JournalPath(staging.Path()), whole.substr(0, cut)));
    TUpdateJournal journal;
    EXPECT_FALSE(ReadUpdateJournal(JournalPath(staging.Path()), journal)) << cut;
  }
}

// Hand-made journals with a valid seal on every line: what no update writes is refused, so that a
// journal can never send the recovery's renames outside the install and staging folders.
TEST(UpdateJournal, RefusesWhatNoUpdateWrites) {
  struct Case {
    const char* what;
    std::vector<std::string> lines;  // bodies; the test seals them as the writer does
  } cases[] = {
      {"a path that climbs out", {"aside ..\\windows\\system32\\x.dll"}},
      {"an absolute path", {"in C:\\windows\\x.dll"}},
      {"a rooted path", {"in \\windows\\x.dll"}},
      {"a stream", {"in tvgate.exe:evil"}},
      {"a forward slash", {"in a/../../x"}},
      {"an unknown plan line", {"delete tvgate.exe"}},
      {"a done past the plan", {"in tvgate.exe", "state moving", "done 5"}},
      {"a done that is no number", {"in tvgate.exe", "state moving", "done -1"}},
      {"an unknown state", {"in tvgate.exe", "state exploded"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CTempFolder staging;
    {
      CUpdateJournalWriter writer;
      ASSERT_TRUE(writer.Start(staging.Path(), L"C:\\tovik", {}));
    }
    // The header as written, then the case's lines sealed the same way, and the plan's end if the
    // case has none.
    std::string bytes = ReadFileBytes(JournalPath(staging.Path()));
    bytes = bytes.substr(0, bytes.find("state moving"));
    std::vector<std::string> lines = c.lines;
    if (std::find(lines.begin(), lines.end(), "state moving") == lines.end()) lines.push_back("state moving");
    for (const std::string& line : lines) bytes += SealedJournalLine(line);
    ASSERT_TRUE(WriteFileBytes(JournalPath(staging.Path()), bytes));
    TUpdateJournal journal;
    EXPECT_FALSE(ReadUpdateJournal(JournalPath(staging.Path()), journal));
  }
}
