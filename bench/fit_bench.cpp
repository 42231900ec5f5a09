// Fitting the scheduler's parameters to a large log: 100,000 reviews of 5,000 cards by a simulated
// learner whose parameters are not the defaults. In one run, on a release build, on one core (the
// process is bound to the core it starts on, and so is the reference it starts):
//   - reading the log's rows into items, as a median;
//   - our fit (fit_parameters) as a median (target: under 10 s), against the reference
//     optimiser's computeParameters (the npm package @open-spaced-repetition/binding, through
//     tests/oracles/fit_oracle.js, timed within node) on the same items, as a median, and their
//     ratio (target: at most 3); with the log loss of both sets of parameters on the items.
// Needs node and the oracles installed (tools/test installs them; or `npm ci` in tests/oracles).
//
//   fit-bench [rounds]
#include "bench_build.hpp"
#include "bench_stats.hpp"

#include "schedule/fit_items.hpp"
#include "schedule/fsrs_fit.hpp"
#include "simulated_learner.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sched.h>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#ifndef KF_ORACLES_DIR
#define KF_ORACLES_DIR "tests/oracles"
#endif

namespace {

using Clock = std::chrono::steady_clock;

constexpr int cards = 5000;
constexpr int reviews_per_card = 20;
constexpr std::uint64_t seed = 2027;
constexpr double fit_target_s = 10;
constexpr double ratio_target = 3;

double
seconds_since (Clock::time_point start)
{
  return std::chrono::duration<double> (Clock::now () - start).count ();
}

// Binds the process to the first core it may run on; what it starts inherits that.
int
bind_to_one_core ()
{
  cpu_set_t allowed;
  CPU_ZERO (&allowed);
  if (sched_getaffinity (0, sizeof allowed, &allowed) != 0)
    return -1;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
    if (CPU_ISSET (cpu, &allowed))
      {
        cpu_set_t one;
        CPU_ZERO (&one);
        CPU_SET (cpu, &one);
        return sched_setaffinity (0, sizeof one, &one) == 0 ? cpu : -1;
      }
  return -1;
}

std::string
cards_json (const kf::FitItems &items)
{
  std::string text = "[";
  for (std::size_t card = 0; card < items.card_count (); ++card)
    {
      text += card ? ",[" : "[";
      for (std::size_t i = items.card_starts[card]; i < items.card_starts[card + 1]; ++i)
        text += (i > items.card_starts[card] ? ",[" : "[") + std::to_string (items.reviews[i].rating) + ","
                + std::to_string (items.reviews[i].delta_days) + "]";
      text += "]";
    }
  return text + "]";
}

struct ReferenceFit
{
  bool done = false;
  double seconds = 0;
  kf::FsrsParameters parameters{};
};

// The reference's fit of the items, timed within node.
ReferenceFit
reference_fit (const std::string &request_path, const std::string &answer_path)
{
  const std::string command
    = "node '" KF_ORACLES_DIR "/fit_oracle.js' < '" + request_path + "' > '" + answer_path + "'";
  ReferenceFit fit;
  if (std::system (command.c_str ()) != 0)
    return fit;
  std::ifstream in (answer_path);
  std::stringstream buffer;
  buffer << in.rdbuf ();
  const std::string answer = buffer.str ();
  const std::size_t parameters = answer.find ("\"parameters\":[");
  const std::size_t seconds = answer.find ("\"seconds\":");
  if (parameters == std::string::npos || seconds == std::string::npos)
    return fit;
  std::istringstream values (answer.substr (parameters + 14));
  for (double &w : fit.parameters)
    {
      values >> w;
      values.ignore (1);
    }
  fit.seconds = std::stod (answer.substr (seconds + 10));
  fit.done = true;
  return fit;
}

}  // namespace

int
main (int argc, char **argv)
{
  const int rounds = argc > 1 ? std::max (1, std::atoi (argv[1])) : 3;
  std::printf ("Fitting the parameters: %d reviews of %d cards, %d rounds\n", cards * reviews_per_card, cards, rounds);
  kf_bench::warn_unless_release ();
  const int core = bind_to_one_core ();
  if (core < 0)
    std::printf ("  warning: could not bind to one core\n");
  else
    std::printf ("  bound to core %d\n", core);

  const std::vector<kf::LoggedReview> log
    = kf::testing::simulate_learner (kf::testing::learner_parameters (seed), seed, cards, reviews_per_card);
  GTimeZone *utc = g_time_zone_new_utc ();
  std::vector<double> reading;
  kf::FitItems items;
  for (int round = 0; round < rounds; ++round)
    {
      const auto start = Clock::now ();
      items = kf::build_fit_items (log, std::numeric_limits<std::int64_t>::max (), utc);
      reading.push_back (seconds_since (start));
    }
  g_time_zone_unref (utc);
  std::printf ("  %zu rows, %zu items; read into items: median %.1f ms\n", log.size (), items.item_count,
               kf_bench::median (reading) * 1000);

  const std::filesystem::path scratch
    = std::filesystem::temp_directory_path () / ("kf-fit-bench-" + std::to_string (getpid ()));
  std::filesystem::create_directories (scratch);
  const std::string request = (scratch / "request.json").string ();
  const std::string answer = (scratch / "answer.json").string ();
  std::ofstream (request) << "{\"op\":\"fit\",\"cards\":" << cards_json (items) << "}";

  std::vector<double> ours, theirs;
  kf::FitOutcome fit;
  ReferenceFit reference;
  for (int round = 0; round < rounds; ++round)
    {
      const auto start = Clock::now ();
      fit = kf::fit_parameters (items);
      ours.push_back (seconds_since (start));
      reference = reference_fit (request, answer);
      if (!reference.done)
        {
          std::filesystem::remove_all (scratch);
          std::
            printf ("  the reference could not be run: node and the oracles installed by `npm ci` in %s are needed\n",
                    KF_ORACLES_DIR);
          return 1;
        }
      theirs.push_back (reference.seconds);
    }
  std::filesystem::remove_all (scratch);

  const double our_s = kf_bench::median (ours);
  const double their_s = kf_bench::median (theirs);
  std::printf ("  our fit: median %.2f s (%d steps; target: under %.0f s) %s\n", our_s, fit.iterations, fit_target_s,
               our_s < fit_target_s ? "ok" : "SLOW");
  std::printf ("  the reference's computeParameters: median %.2f s\n", their_s);
  std::printf ("  ratio: %.2f (target: at most %.0f) %s\n", our_s / their_s, ratio_target,
               our_s <= ratio_target * their_s ? "ok" : "SLOW");
  std::printf ("  log loss on the items: ours %.5f, the reference's %.5f, the defaults' %.5f\n", fit.log_loss,
               kf::mean_log_loss (items, reference.parameters).loss,
               kf::mean_log_loss (items, kf::fsrs_fit_defaults).loss);
  return 0;
}
