/*
 * Checks how a card store is copied into a folder of dated backups: the naming, when a new one is
 * due, which old ones are removed, and what is left after a failure. The two name tests work on
 * plain numbers and strings. The rest share a fixture that builds a fresh store with no cards in a
 * temporary home, so a test that expects a backup adds cards first. Time is passed in as a clock
 * function, which lets a test move days ahead without waiting. Results are then read from the
 * returned variant and from the names and bytes found on disk.
 */
#include "backup.hpp"

#include "db.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <set>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "store_fixture.hpp"
#include "test_cards.hpp"
#include "unprivileged.hpp"

namespace {

namespace fs = std::filesystem;
using kf::BackupOutcome;

constexpr std::int64_t hour = 60 * 60;
constexpr std::int64_t day = 24 * hour;
constexpr std::int64_t now = 1'797'768'000;  // 2026-12-20 12:00:00 UTC

// Each pair is checked in both directions, so a name must give back the exact second it was made
// from. The third case adds 11 days and 11:59:59 to noon on 20 December and lands on the last
// second of the year.
TEST (BackupName, IsTheUtcTimeAndReadsBack)
{
  struct Case { std::int64_t seconds; const char *name; };
  const Case cases[] = {
    { 0, "db-19700101-000000.sqlite" },
    { now, "db-20261220-120000.sqlite" },
    { now + 11 * day + 11 * hour + 59 * 60 + 59, "db-20261231-235959.sqlite" },
    { 951'782'400, "db-20000229-000000.sqlite" },  // a leap day
  };
  for (const Case &c : cases)
    {
      EXPECT_EQ (kf::backup_name (c.seconds), c.name);
      EXPECT_EQ (kf::backup_time (c.name), c.seconds) << c.name;
    }
}

// Each name differs from a good one in a single way where it can: a longer or shorter ending, a
// digit moved across the dash, capitals, a wrong separator, a letter among the digits. Month 13,
// 30 February, minute 60 and hour 24 have the right shape but are no real time, so matching the
// pattern alone is not enough.
TEST (BackupName, OtherNamesAreNoBackups)
{
  for (const char *name : { "db-20261220-120000.sqlite.bak", "db-20261220-120000.sqlit", "db-2026122-1200000.sqlite",
                            "DB-20261220-120000.sqlite", "db-20261220_120000.sqlite", "db-2026122a-120000.sqlite",
                            "db-20261320-120000.sqlite", "db-20260230-120000.sqlite", "db-20261220-126000.sqlite",
                            "db-20261220-240000.sqlite", ".db-backup-AbC123", "db.sqlite", "" })
    EXPECT_EQ (kf::backup_time (name), std::nullopt) << name;
}

class BackupIfDue : public testing::Test
{
protected:
  void SetUp () override
  {
    root_ = kf_test::make_temp_home ();
    database_ = (root_ / "db.sqlite").string ();
    folder_ = (root_ / "backups").string ();
    // The tables are made but no card is added, which is the state the empty store test relies on.
    kf::Connection db = kf::open_card_database_at (database_);
    kf::create_cards_table (db.get ());
    kf::create_word_index (db.get ());
  }
  void TearDown () override
  {
    // One test takes write permission off the folder, and entries in such a folder cannot be
    // deleted by an ordinary user. Where the folder was never made, chmod fails and its result is
    // ignored.
    chmod (folder_.c_str (), 0755);
    fs::remove_all (root_);
  }

  void add_cards ()
  {
    kf::Connection db = kf::open_card_database_at (database_);
    kf_test::add_cards (db.get (), { { "水", "みず", "water", "1", "aa.png" }, { "犬", "いぬ", "dog", "0", {} },
                                     { {}, "", "no word", {}, {} } });
  }

  // The clock stands still at the given second, however often it is read during the call.
  std::variant<BackupOutcome, kf::BackupFailure> back_up (std::int64_t at)
  {
    return kf::back_up_if_due (database_, folder_, [at] { return at; });
  }

  // A missing folder and a plain file at that path both give an empty set, so a test that cares
  // about the difference has to check the path itself.
  std::set<std::string> folder_names () const
  {
    std::set<std::string> names;
    if (fs::is_directory (folder_))
      for (const auto &entry : fs::directory_iterator (folder_))
        names.insert (entry.path ().filename ().string ());
    return names;
  }

  // Makes the folder when needed and replaces a file that already has this name. The content need
  // not be a database, since the tests use these files for their names and bytes.
  void write_file (const std::string &name, const std::string &content) const
  {
    fs::create_directories (folder_);
    std::ofstream (fs::path (folder_) / name) << content;
  }

  // A file that cannot be opened reads as an empty string, not as an error.
  static std::string contents (const fs::path &path)
  {
    std::ifstream in (path, std::ios::binary);
    return std::string (std::istreambuf_iterator<char> (in), {});
  }

  // The fixed order by id lets the rows of two databases be compared as whole lists.
  static std::vector<std::string> cards_in (const std::string &path)
  {
    kf::Connection db = kf::open_card_database_at (path);
    return kf_test::rows (db.get (), "SELECT * FROM cards ORDER BY id");
  }

  // Gives an empty string for an outcome that is not a failure, so searching it for an error text
  // then finds nothing and the test fails as it should.
  static std::string failure_of (const std::variant<BackupOutcome, kf::BackupFailure> &outcome)
  {
    const auto *failure = std::get_if<kf::BackupFailure> (&outcome);
    return failure ? failure->cause : "";
  }

  fs::path root_;
  std::string database_;
  std::string folder_;
};

using Outcome = std::variant<BackupOutcome, kf::BackupFailure>;

// A failure and a different outcome both count as false; failure_of then tells the first from the
// second in the message.
bool
is (const Outcome &outcome, BackupOutcome expected)
{
  const auto *got = std::get_if<BackupOutcome> (&outcome);
  return got && *got == expected;
}

TEST_F (BackupIfDue, TheFirstHoldsTheSameRowsAndTheNextComesAfterTwentyHours)
{
  add_cards ();
  // Taken before the first backup, so that the later comparison covers the bytes of the store and
  // not just its rows.
  const std::string store_before = contents (database_);
  // The streamed message is evaluated only when the assertion fails. The second back_up in it
  // therefore does not touch the folder in a passing run.
  ASSERT_TRUE (is (back_up (now), BackupOutcome::written)) << failure_of (back_up (now));
  const std::string first = kf::backup_name (now);
  EXPECT_EQ (folder_names (), std::set<std::string> { first }) << "no temporary or journal is left";
  const std::string copy = (fs::path (folder_) / first).string ();
  EXPECT_EQ (cards_in (copy), cards_in (database_));
  {
    kf::Connection db = kf::open_card_database_at (copy);
    EXPECT_EQ (kf_test::rows (db.get (), "PRAGMA integrity_check"), std::vector<std::string> { "ok" });
  }
  EXPECT_EQ (contents (database_), store_before) << "the store itself is never written";
  EXPECT_FALSE (fs::exists (database_ + "-journal"));

  // The limit is inclusive: at 19:59:59 after the first backup nothing is written, and one second
  // later, at 08:00:00 the next day, a new one is.
  EXPECT_TRUE (is (back_up (now + 20 * hour - 1), BackupOutcome::recent_backup));
  EXPECT_EQ (folder_names ().size (), 1u);
  EXPECT_TRUE (is (back_up (now + 20 * hour), BackupOutcome::written));
  EXPECT_EQ (folder_names (), (std::set<std::string> { first, kf::backup_name (now + 20 * hour) }));
}

TEST_F (BackupIfDue, ABackupNamedWhileThisOneWaitsForTheLockIsTheDaysBackup)
{
  add_cards ();
  // Another start, holding the store's write lock, names its backup a second after this one
  // first read the clock, and lets go a moment later.
  kf::Connection other = kf::open_card_database_at (database_);
  // BEGIN IMMEDIATE takes the write lock at once, without waiting for a first write, so it is
  // already held when the thread starts and the backup is tried.
  kf_test::exec (other.get (), "BEGIN IMMEDIATE");
  const std::string others = kf::backup_name (now + 1);
  std::thread other_start ([&] {
    std::this_thread::sleep_for (std::chrono::milliseconds (300));
    // The file has to be there before the rollback frees the lock, or the waiting backup could
    // look into the folder too early and find nothing.
    write_file (others, "the other start's backup");
    kf_test::exec (other.get (), "ROLLBACK");
  });
  int readings = 0;  // the clock has moved on by the time the lock is free
  // The first reading gives now and each later one now + 1. The other backup is named now + 1,
  // which is still the future by the first reading and would not count as recent; a reading taken
  // after the wait makes it count.
  const Outcome outcome = kf::back_up_if_due (database_, folder_, [&readings] { return now + (readings++ > 0); });
  // Joined before anything is checked, so the thread is done with the connection and the folder,
  // and no running thread is destroyed at the end of the test.
  other_start.join ();
  EXPECT_TRUE (is (outcome, BackupOutcome::recent_backup)) << failure_of (outcome);
  EXPECT_EQ (folder_names (), std::set<std::string> { others });
}

TEST_F (BackupIfDue, AnEmptyStoreGetsNoBackupAndNoFolder)
{
  EXPECT_TRUE (is (back_up (now), BackupOutcome::empty_store));
  EXPECT_FALSE (fs::exists (folder_));
}

TEST_F (BackupIfDue, SevenNewestStayAndOtherFilesAreLeftAlone)
{
  add_cards ();
  // The newest of these is 24 hours old, past the 20 hour limit, so a backup is due. With it there
  // are ten, and the ones from 7, 8 and 9 days ago have to go.
  for (int days_ago = 1; days_ago <= 9; ++days_ago)
    write_file (kf::backup_name (now - days_ago * day), "old " + std::to_string (days_ago));
  // Two of these look close to a backup name, one with an extra ending and one for 30 February.
  // Neither reads back as a time, so they are neither counted among the seven nor removed.
  const std::vector<std::string> foreign = { "notes.txt", "db-20261220-120000.sqlite.bak", "db-20260230-120000.sqlite",
                                             "db.sqlite" };
  for (const std::string &name : foreign)
    write_file (name, "foreign " + name);
  // A copy a killed run left under its temporary name is the backups' own, and goes.
  write_file (".db-backup-Xy12Z9", "half a copy");

  ASSERT_TRUE (is (back_up (now), BackupOutcome::written)) << failure_of (back_up (now));
  std::set<std::string> expected (foreign.begin (), foreign.end ());
  expected.insert (kf::backup_name (now));
  for (int days_ago = 1; days_ago <= 6; ++days_ago)
    expected.insert (kf::backup_name (now - days_ago * day));
  EXPECT_EQ (folder_names (), expected);
  for (const std::string &name : foreign)
    EXPECT_EQ (contents (fs::path (folder_) / name), "foreign " + name);
}

// If names ahead of the clock counted as recent, no backup would be written for a year. If they
// counted among the seven newest, the one just written would be the first to go.
TEST_F (BackupIfDue, BackupsNamedAfterNowDoNotStopNewOnes)
{
  add_cards ();
  // Left by a clock that was a year ahead, then set right.
  for (int i = 0; i < 7; ++i)
    write_file (kf::backup_name (now + 365 * day + i), "future");
  ASSERT_TRUE (is (back_up (now), BackupOutcome::written)) << failure_of (back_up (now));
  EXPECT_TRUE (folder_names ().contains (kf::backup_name (now))) << "the one just written stays";
  EXPECT_EQ (folder_names ().size (), 8u) << "the seven named after now stay too";
}

// Backups named in the future are left as they are and never push out a real one: the seven
// kept are the newest of the others, so a clock that was ahead once still leaves a week of
// backups made since.
TEST_F (BackupIfDue, BackupsNamedInTheFutureNeverPushOutRealOnes)
{
  constexpr std::int64_t ahead = 5 * 365 * day;  // from a clock five years ahead: 2031
  struct Case
  {
    const char *what;
    std::vector<std::int64_t> present;  // the backups in the folder before the first start
    int starts;                         // one a day, the first at `now`
    std::vector<std::int64_t> remain;
  };
  std::vector<std::int64_t> seven_ahead;
  for (int i = 0; i < 7; ++i)
    seven_ahead.push_back (now + ahead + i * day);
  // Takes its list by value and adds the seven future times to the copy. Order does not matter, as
  // the expected names end up in a set.
  auto with_ahead = [&] (std::vector<std::int64_t> real) {
    real.insert (real.end (), seven_ahead.begin (), seven_ahead.end ());
    return real;
  };
  // Ten starts make backups for days 0 to 9, and the seven newest are days 3 to 9. In the third
  // case five real ones and three new ones make eight, so the one from five days ago goes. In the
  // last, the name three hours ahead does not stop the first start, and at the second it is 21
  // hours old, so that one writes too.
  const Case cases[] = {
    { "seven ahead, four starts", seven_ahead, 4, with_ahead ({ now, now + day, now + 2 * day, now + 3 * day }) },
    { "seven ahead, ten starts", seven_ahead, 10,
      with_ahead ({ now + 3 * day, now + 4 * day, now + 5 * day, now + 6 * day, now + 7 * day, now + 8 * day,
                    now + 9 * day }) },
    { "five real and two ahead, three starts",
      { now - 5 * day, now - 4 * day, now - 3 * day, now - 2 * day, now - day, now + ahead, now + ahead + 1 }, 3,
      { now - 4 * day, now - 3 * day, now - 2 * day, now - day, now, now + day, now + 2 * day, now + ahead,
        now + ahead + 1 } },
    { "one named later today, by a clock set back since, two starts", { now - day, now + 3 * hour }, 2,
      { now - day, now, now + 3 * hour, now + day } },
  };
  add_cards ();
  for (const Case &c : cases)
    {
      SCOPED_TRACE (c.what);
      // SetUp runs once for the whole test, so each case has to clear the folder left by the one
      // before.
      fs::remove_all (folder_);
      for (std::int64_t made : c.present)
        write_file (kf::backup_name (made), "made then");
      for (int start = 0; start < c.starts; ++start)
        ASSERT_TRUE (is (back_up (now + start * day), BackupOutcome::written)) << "start " << start;
      std::set<std::string> expected;
      for (std::int64_t made : c.remain)
        expected.insert (kf::backup_name (made));
      EXPECT_EQ (folder_names (), expected);
      // Looks at the backups still in the future at the last start. The names alone would not show
      // that one had been rewritten, so the bytes are compared as well.
      for (std::int64_t made : c.present)
        if (made > now + (c.starts - 1) * day)
          {
            EXPECT_EQ (contents (fs::path (folder_) / kf::backup_name (made)), "made then") << "left as it was";
          }
    }
}

TEST_F (BackupIfDue, AFolderThatCannotHoldBackupsIsAFailureThatLeavesNothing)
{
  add_cards ();
  // A plain file takes the path where the folder should be, and it must survive the failed attempt
  // unchanged.
  std::ofstream (folder_) << "a file";
  EXPECT_NE (failure_of (back_up (now)).find ("Not a directory"), std::string::npos) << failure_of (back_up (now));
  EXPECT_EQ (contents (folder_), "a file");
}

TEST_F (BackupIfDue, AFolderWithoutWritePermissionIsAFailureThatLeavesNothing)
{
  if (kf_test::ran_as_unprivileged_user ())  // root writes into any folder
    return;
  add_cards ();
  fs::create_directory (folder_);
  // Reading and entering stay allowed, so the folder can still be listed below, but no file can be
  // created in it.
  chmod (folder_.c_str (), 0555);
  EXPECT_NE (failure_of (back_up (now)).find ("Permission denied"), std::string::npos) << failure_of (back_up (now));
  EXPECT_TRUE (folder_names ().empty ());
}

TEST_F (BackupIfDue, ACopyThatFailsItsCheckIsRemoved)
{
  // Enough cards for many pages; one page past the table's first is overwritten, which the
  // backup copies as it is and the quick check then finds.
  {
    // The inner scope ends the connection before the file is measured and overwritten directly.
    kf::Connection db = kf::open_card_database_at (database_);
    std::vector<kf_test::TestCard> cards;
    for (int i = 1; i <= 3000; i++)
      {
        const std::string n = std::to_string (i);
        // The 200 character field alone comes to 600,000 bytes over 3000 cards, which puts the
        // middle of the file far from its header and the first pages.
        cards.push_back ({ "w" + n, "r" + n, std::string (200, 'x'), "0", {} });
      }
    kf_test::add_cards (db.get (), cards);
  }
  const auto size = fs::file_size (database_);
  {
    // Opening for both reading and writing keeps the existing bytes; writing alone would empty the
    // file first.
    std::fstream file (database_, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp (static_cast<std::streamoff> (size / 2));
    const std::string garbage (4096, '\x5a');
    file.write (garbage.data (), static_cast<std::streamsize> (garbage.size ()));
  }
  // Kept in a variable so that the cause and the folder checked below come from the same single
  // run.
  const std::string cause = failure_of (back_up (now));
  EXPECT_TRUE (cause.starts_with ("the copy failed its check: ")) << cause;
  EXPECT_TRUE (folder_names ().empty ()) << "no temporary and no final name is left";
}

}  // namespace
