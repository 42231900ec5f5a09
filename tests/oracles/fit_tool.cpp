// Our side of the fit's oracle test.
//
//   kf-fit simulate SEED CARDS REVIEWS_PER_CARD
// writes the review log of a simulated learner whose parameters are drawn from SEED, a row a line:
//   CARD_ID DIRECTION TIME RATING STATE_BEFORE STABILITY DIFFICULTY
// and, on the first line, "truth" and its 21 parameters.
//
//   kf-fit [--fit] [--least-long-term N] [--weigh-by-place] NOW ZONE
// reads such a log on standard input (a line "w" and 21 numbers names parameters to evaluate,
// as many as wanted; the "truth" line is one of them) and writes as JSON the cards' reviews the
// fit learns from ([rating, days] each), the counts of rows left out, the log loss and RMSE over
// bins of each set of parameters on the items (only those with N reviews a day or more apart, the
// item's own included, when asked; weighed by place as the reference weighs them, when asked), and
// with --fit the fitted parameters.
#include "schedule/fit_items.hpp"
#include "schedule/fsrs_fit.hpp"
#include "simulated_learner.hpp"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

void
print_parameters (const kf::FsrsParameters &w)
{
  std::printf ("[");
  for (std::size_t i = 0; i < w.size (); ++i)
    std::printf ("%s%.17g", i ? ", " : "", w[i]);
  std::printf ("]");
}

int
simulate (char **argv)
{
  const std::uint64_t seed = std::stoull (argv[2]);
  const kf::FsrsParameters truth = kf::testing::learner_parameters (seed);
  std::printf ("truth");
  for (double x : truth)
    std::printf (" %.17g", x);
  std::printf ("\n");
  for (const kf::LoggedReview &r :
       kf::testing::simulate_learner (truth, seed, std::stoi (argv[3]), std::stoi (argv[4])))
    std::printf ("%lld %d %lld %d %d %.17g %.17g\n", static_cast<long long> (r.card_id), r.direction,
                 static_cast<long long> (r.reviewed_at), r.rating, r.state_before, r.stability, r.difficulty);
  return 0;
}

}  // namespace

int
main (int argc, char **argv)
{
  if (argc == 5 && std::strcmp (argv[1], "simulate") == 0)
    return simulate (argv);
  int at = 1;
  const bool fit = argc > at && std::strcmp (argv[at], "--fit") == 0;
  if (fit)
    ++at;
  kf::EvaluationOptions evaluation;
  if (argc > at + 1 && std::strcmp (argv[at], "--least-long-term") == 0)
    {
      evaluation.least_long_term_reviews = std::stoi (argv[at + 1]);
      at += 2;
    }
  if (argc > at && std::strcmp (argv[at], "--weigh-by-place") == 0)
    {
      evaluation.weigh_by_place = true;
      ++at;
    }
  if (argc != at + 2)
    {
      std::fprintf (stderr, "usage: kf-fit simulate SEED CARDS REVIEWS_PER_CARD | kf-fit [--fit] [--least-long-term N] "
                            "[--weigh-by-place] NOW ZONE < LOG\n");
      return 2;
    }
  const std::int64_t now = std::stoll (argv[at]);
  GTimeZone *zone = g_time_zone_new_identifier (argv[at + 1]);
  if (zone == nullptr)
    {
      std::fprintf (stderr, "kf-fit: unknown time zone %s\n", argv[at + 1]);
      return 2;
    }

  std::vector<kf::LoggedReview> log;
  std::vector<kf::FsrsParameters> asked;
  std::string line;
  while (std::getline (std::cin, line))
    {
      std::istringstream fields (line);
      if (line.rfind ("w ", 0) == 0 || line.rfind ("truth ", 0) == 0)
        {
          std::string name;
          fields >> name;
          kf::FsrsParameters w{};
          for (double &x : w)
            fields >> x;
          asked.push_back (w);
          continue;
        }
      kf::LoggedReview r;
      long long card = 0, time = 0;
      if (fields >> card >> r.direction >> time >> r.rating >> r.state_before >> r.stability >> r.difficulty)
        {
          r.card_id = card;
          r.reviewed_at = time;
          log.push_back (r);
        }
    }
  const kf::FitItems items = kf::build_fit_items (log, now, zone);
  g_time_zone_unref (zone);

  std::printf ("{\"cards\": [");
  for (std::size_t card = 0; card < items.card_count (); ++card)
    {
      std::printf ("%s[", card ? ", " : "");
      for (std::size_t i = items.card_starts[card]; i < items.card_starts[card + 1]; ++i)
        std::printf ("%s[%d, %d]", i > items.card_starts[card] ? ", " : "", items.reviews[i].rating,
                     items.reviews[i].delta_days);
      std::printf ("]");
    }
  const kf::LeftOutReviews &left = items.left_out;
  std::printf ("],\n \"item_count\": %zu, \"unused\": %zu,\n \"left_out\": {\"in_future\": %zu, \"same_millisecond\": "
               "%zu, "
               "\"bad_rating\": %zu, \"bad_memory\": %zu, \"unreadable\": %zu},\n \"evaluations\": [",
               items.item_count, items.unused_reviews, left.in_future, left.same_millisecond, left.bad_rating,
               left.bad_memory, left.unreadable);
  for (std::size_t i = 0; i < asked.size (); ++i)
    {
      const kf::FitEvaluation e = kf::evaluate_parameters (items, asked[i], evaluation);
      std::printf ("%s{\"log_loss\": %.17g, \"rmse_bins\": %.17g, \"items\": %zu}", i ? ", " : "", e.log_loss,
                   e.rmse_bins, e.items);
    }
  std::printf ("]");
  if (fit)
    {
      const auto start = std::chrono::steady_clock::now ();
      const kf::FitOutcome outcome = kf::fit_parameters (items);
      const double seconds = std::chrono::duration<double> (std::chrono::steady_clock::now () - start).count ();
      const char *kinds[] = {"too_few_items", "initial_stabilities", "all_parameters", "cancelled"};
      std::printf (",\n \"fit\": {\"kind\": \"%s\", \"iterations\": %d, \"seconds\": %.6f, \"log_loss\": %.17g, "
                   "\"parameters\": ",
                   kinds[static_cast<int> (outcome.kind)], outcome.iterations, seconds, outcome.log_loss);
      print_parameters (outcome.parameters);
      std::printf ("}");
    }
  std::printf ("}\n");
  return 0;
}
