// Our side of the scheduler's oracle test. Reads one card's history a line:
//   CARD_ID FUZZ RETENTION TIME RATING TIME RATING ...
// (FUZZ 0 or 1; RETENTION the desired retention, such as 0.9; times in UTC milliseconds;
// ratings 1 again, 2 hard, 3 good, 4 easy) and writes,
// for every review of it in order, one tab-separated line of the schedule after it:
//   state step due stability difficulty scheduled_days reps lapses elapsed_days
// and an empty line after each card.
#include "schedule/fsrs_scheduler.hpp"

#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>

int
main ()
{
  std::string line;
  while (std::getline (std::cin, line))
    {
      std::istringstream fields (line);
      std::int64_t card_id = 0;
      int fuzz = 0;
      double retention = 0;
      if (!(fields >> card_id >> fuzz >> retention))
        continue;
      const kf::FsrsScheduler scheduler ({ .enable_fuzz = fuzz != 0, .desired_retention = retention });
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
