// Answers cards of a store as the scheduled card quiz does, for the Python tests: the card's
// schedule moved by the scheduler and written with its row of the review log.
//   kf-review-card DATABASE CARD_ID TIME RATING   one answer at TIME (UTC ms); rating 1 to 4
//   kf-review-card --loop DATABASE                answers every learning card in turn, Good and
//                                                 Again by turns, a minute apart, until killed;
//                                                 writes "answering" once the first is written
//   kf-review-card --both-loop DATABASE           the same with the cards asked both ways, each
//                                                 card by its meaning, then by its word
//   kf-review-card --undo-loop DATABASE TIME      answers a learning card at TIME and takes the
//                                                 answer back, until killed: answer n (from 0)
//                                                 of the k learning cards is card n % k's, in id
//                                                 order, rated n / k % 4 + 1; writes "undoing"
//                                                 once the first is taken back
#include "db.hpp"
#include "schedule/answer_preview.hpp"
#include "schedule/fsrs_scheduler.hpp"
#include "schedule/schedule_store.hpp"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace {

void
answer (sqlite3 *db, std::int64_t card_id, std::int64_t at, kf::Rating rating,
        kf::CardDirection direction = kf::CardDirection::word)
{
  const kf::CardSchedule before = kf::read_schedule (db, card_id, direction).value_or (kf::CardSchedule {});
  const kf::Review review = kf::FsrsScheduler ().review (before, card_id, at, rating);
  kf::record_review (db, card_id, at, rating, review, direction);
}

std::vector<std::int64_t>
numbers (sqlite3 *db, const char *query)
{
  kf::Statement statement = kf::prepare (db, query);
  std::vector<std::int64_t> found;
  while (sqlite3_step (statement.get ()) == SQLITE_ROW)
    found.push_back (sqlite3_column_int64 (statement.get (), 0));
  return found;
}

[[noreturn]] void
answer_until_killed (sqlite3 *db, bool both_ways)
{
  const std::vector<std::int64_t> ids = numbers (db, "SELECT id FROM cards WHERE is_learning = TRUE ORDER BY id");
  if (ids.empty ())
    {
      std::fprintf (stderr, "no learning card to answer\n");
      std::exit (1);
    }
  // On from where the last run stopped: 2026-01-01 UTC for a store never answered.
  std::int64_t at = 1767225600000;
  if (kf::has_schedule_tables (db))
    for (std::int64_t last : numbers (db, "SELECT max(last_review) FROM schedule"))
      at = std::max (at, last + kf::ms_per_minute);
  for (std::size_t n = 0;; n++)
    {
      const std::size_t turn = both_ways ? n / 2 : n;
      const kf::CardDirection direction
        = both_ways && n % 2 == 0 ? kf::CardDirection::meaning : kf::CardDirection::word;
      answer (db, ids[turn % ids.size ()], at, n % 3 == 2 ? kf::Rating::again : kf::Rating::good, direction);
      at += kf::ms_per_minute;
      if (n == 0)
        {
          std::printf ("answering\n");
          std::fflush (stdout);
        }
    }
}

[[noreturn]] void
answer_and_undo_until_killed (sqlite3 *db, std::int64_t at)
{
  const std::vector<std::int64_t> ids = numbers (db, "SELECT id FROM cards WHERE is_learning = TRUE ORDER BY id");
  if (ids.empty ())
    {
      std::fprintf (stderr, "no learning card to answer\n");
      std::exit (1);
    }
  const kf::FsrsScheduler scheduler;
  for (std::size_t n = 0;; n++)
    {
      const std::int64_t card_id = ids[n % ids.size ()];
      const kf::Rating rating = kf::every_rating[n / ids.size () % kf::every_rating.size ()];
      const kf::Review review = kf::answer_review (scheduler, kf::read_schedule (db, card_id), card_id, at, rating);
      const std::optional<kf::ReviewUndo> undo = kf::record_undoable_review (db, card_id, at, rating, review);
      if (!undo || kf::undo_review (db, *undo) != kf::UndoOutcome::undone)
        {
          std::fprintf (stderr, "card %lld: the answer was not taken back\n", static_cast<long long> (card_id));
          std::exit (1);
        }
      if (n == 0)
        {
          std::printf ("undoing\n");
          std::fflush (stdout);
        }
    }
}

}  // namespace

int
main (int argc, char **argv)
{
  if (argc == 3 && (std::string (argv[1]) == "--loop" || std::string (argv[1]) == "--both-loop"))
    answer_until_killed (kf::open_card_database_at (argv[2]).get (), std::string (argv[1]) == "--both-loop");
  if (argc == 4 && std::string (argv[1]) == "--undo-loop")
    answer_and_undo_until_killed (kf::open_card_database_at (argv[2]).get (), std::stoll (argv[3]));
  if (argc != 5)
    {
      std::
        fprintf (stderr,
                 "usage: kf-review-card DATABASE CARD_ID TIME RATING | --loop DATABASE | --both-loop DATABASE | "
                 "--undo-loop DATABASE TIME\n");
      return 2;
    }
  kf::Connection db = kf::open_card_database_at (argv[1]);
  answer (db.get (), std::stoll (argv[2]), std::stoll (argv[3]), static_cast<kf::Rating> (std::stoi (argv[4])));
  return 0;
}
