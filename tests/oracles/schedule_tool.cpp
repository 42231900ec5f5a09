// Our side of the scheduler's oracle test. Reads one card's history a line:
//   CARD_ID FUZZ TIME RATING TIME RATING ...
// (FUZZ 0 or 1; times in UTC milliseconds; ratings 1 again, 2 hard, 3 good, 4 easy) and writes,
// for every review of it in order, one tab-separated line of the schedule after it:
//   state step due stability difficulty scheduled_days reps lapses elapsed_days
// and an empty line after each card.
//
// With --review DATABASE CARD_ID TIME RATING it answers that card of a store at that time
// instead, as the card quiz does, writing its schedule and its row of the review log.
#include "db.hpp"
#include "schedule/fsrs_scheduler.hpp"
#include "schedule/schedule_store.hpp"

#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>

namespace {

int
review_in_store (const char *database, std::int64_t card_id, std::int64_t at, int rating)
{
  kf::Connection db = kf::open_card_database_at (database);
  const kf::CardSchedule before = kf::read_schedule (db.get (), card_id).value_or (kf::CardSchedule {});
  const kf::Review review = kf::FsrsScheduler ().review (before, card_id, at, static_cast<kf::Rating> (rating));
  return kf::record_review (db.get (), card_id, at, static_cast<kf::Rating> (rating), review) ? 0 : 1;
}

}  // namespace

int
main (int argc, char **argv)
{
  if (argc == 6 && std::string (argv[1]) == "--review")
    return review_in_store (argv[2], std::stoll (argv[3]), std::stoll (argv[4]), std::stoi (argv[5]));

  std::string line;
  while (std::getline (std::cin, line))
    {
      std::istringstream fields (line);
      std::int64_t card_id = 0;
      int fuzz = 0;
      if (!(fields >> card_id >> fuzz))
        continue;
      const kf::FsrsScheduler scheduler ({ .enable_fuzz = fuzz != 0 });
      kf::CardSchedule card;
      std::int64_t at = 0;
      int rating = 0;
      while (fields >> at >> rating)
        {
          const kf::Review review = scheduler.review (card, card_id, at, static_cast<kf::Rating> (rating));
          card = review.after;
          std::printf ("%d\t%d\t%lld\t%.17g\t%.17g\t%lld\t%lld\t%lld\t%lld\n", static_cast<int> (card.state), card.step,
                       static_cast<long long> (card.due), card.stability, card.difficulty,
                       static_cast<long long> (card.scheduled_days), static_cast<long long> (card.reps),
                       static_cast<long long> (card.lapses), static_cast<long long> (review.elapsed_days));
        }
      std::printf ("\n");
    }
  return 0;
}
