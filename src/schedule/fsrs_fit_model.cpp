#include "fsrs_fit_model.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

namespace kf {
namespace {

constexpr double stability_min = 0.001;
constexpr double stability_max = 36500;
// The reference keeps every predicted recall this far from 0 and 1, so that one surprising
// answer cannot make the loss infinite.
constexpr double recall_margin = 1e-4;
// How many cards are walked between two looks at the cancel flag.
constexpr std::size_t cards_between_cancel_checks = 256;

// Derivatives in the 21 parameters, carried forward through a card's reviews.
using Tangent = std::array<double, fsrs_parameter_count>;

inline void
scale (Tangent &t, double a)
{
  for (double &x : t)
    x *= a;
}

// t = a * t + b * u
inline void
combine (Tangent &t, double a, const Tangent &u, double b)
{
  for (std::size_t i = 0; i < fsrs_parameter_count; ++i)
    t[i] = a * t[i] + b * u[i];
}

// What stays the same for every review under one set of parameters.
struct Constants
{
  const FsrsParameters &w;
  double factor;      // of the forgetting curve: 0.9^(1 / decay) - 1, decay = -w20
  double factor_w20;  // its derivative in w20
  double exp_w8;
  double easy_difficulty;     // a first Easy's difficulty, which difficulty reverts towards
  double step_back;           // exp(w17 * w18): the most a lapse may divide stability by
  double easy_difficulty_w5;  // the derivative of easy_difficulty in w5

  explicit Constants (const FsrsParameters &parameters) : w (parameters)
  {
    const double ln_09 = std::log (0.9);
    const double grow = std::exp (-ln_09 / w[20]);
    factor = grow - 1;
    factor_w20 = grow * ln_09 / (w[20] * w[20]);
    exp_w8 = std::exp (w[8]);
    const double grow3 = std::exp (3 * w[5]);
    easy_difficulty = w[4] - grow3 + 1;
    easy_difficulty_w5 = -3 * grow3;
    step_back = std::exp (w[17] * w[18]);
  }
};

// What an item tells whoever walks a card: its predicted recall, with the derivatives of that,
// and what the reference bins it by.
struct ItemSeen
{
  const FitReview *review;
  double recall;
  const Tangent *recall_tangent;  // none without derivatives
  int long_term_reviews;          // of the card so far, this one included
  int lapses;                     // earlier reviews a day or more apart answered Again
};

// The card's reviews [first, last) under the parameters of `c`, calling `on_item` for each
// item; the derivatives are carried only `with_tangents`.
template <bool with_tangents, class OnItem>
MemoryState
walk_card (const Constants &c, const FitReview *first, const FitReview *last, OnItem &&on_item)
{
  const FsrsParameters &w = c.w;
  Tangent ts{}, td{}, tr{};
  const int g0 = first->rating;
  double s = w[static_cast<std::size_t> (g0 - 1)];
  if (with_tangents)
    ts[static_cast<std::size_t> (g0 - 1)] = 1;
  if (s < stability_min || s > stability_max)
    {
      s = std::clamp (s, stability_min, stability_max);
      ts = {};
    }
  const double grow0 = std::exp (w[5] * (g0 - 1));
  double d = w[4] - grow0 + 1;
  if (with_tangents)
    {
      td[4] = 1;
      td[5] = -(g0 - 1) * grow0;
    }
  if (d < 1 || d > 10)
    {
      d = std::clamp (d, 1.0, 10.0);
      td = {};
    }

  int long_term = 0;
  int lapses = 0;
  for (const FitReview *review = first + 1; review < last; ++review)
    {
      const int g = review->rating;
      const double t = review->delta_days;
      double r = 1;
      if (t > 0)
        {
          ++long_term;
          const double u = 1 + c.factor * t / s;
          const double log_u = std::log (u);
          r = std::exp (-w[20] * log_u);
          if (with_tangents)
            {
              tr = ts;
              scale (tr, r * w[20] * c.factor * t / (u * s * s));
              tr[20] += r * (-log_u - w[20] * (t / s) * c.factor_w20 / u);
            }
          on_item (ItemSeen{review, r, with_tangents ? &tr : nullptr, long_term, lapses});
          if (g == 1)
            ++lapses;
        }

      // The new stability, from the state before the review.
      double next_s;
      Tangent tn{};
      if (t == 0)
        {
          // Again on the same day: short-term stability.
          const double log_s = std::log (s);
          const double sinc = std::exp (w[17] * (g - 3 + w[18]) - w[19] * log_s);
          if (g >= 2 && sinc < 1)
            {
              next_s = s;
              if (with_tangents)
                tn = ts;
            }
          else
            {
              next_s = s * sinc;
              if (with_tangents)
                {
                  tn = ts;
                  scale (tn, next_s * (1 - w[19]) / s);
                  tn[17] += next_s * (g - 3 + w[18]);
                  tn[18] += next_s * w[17];
                  tn[19] -= next_s * log_s;
                }
            }
        }
      else if (g == 1)
        {
          const double log_d = std::log (d);
          const double log_s1 = std::log (s + 1);
          const double p = std::exp (-w[12] * log_d);
          const double q = std::exp (w[13] * log_s1);
          const double e = std::exp ((1 - r) * w[14]);
          const double after_fail = w[11] * p * (q - 1) * e;
          const double floor_s = s / c.step_back;
          if (floor_s < after_fail)
            {
              next_s = floor_s;
              if (with_tangents)
                {
                  tn = ts;
                  scale (tn, 1 / c.step_back);
                  tn[17] -= floor_s * w[18];
                  tn[18] -= floor_s * w[17];
                }
            }
          else
            {
              next_s = after_fail;
              if (with_tangents)
                {
                  tn = ts;
                  scale (tn, w[11] * p * w[13] * q / (s + 1) * e);
                  combine (tn, 1, td, -after_fail * w[12] / d);
                  combine (tn, 1, tr, -w[14] * after_fail);
                  tn[11] += p * (q - 1) * e;
                  tn[12] -= after_fail * log_d;
                  tn[13] += w[11] * p * q * log_s1 * e;
                  tn[14] += (1 - r) * after_fail;
                }
            }
        }
      else
        {
          const double hard_penalty = g == 2 ? w[15] : 1;
          const double easy_bonus = g == 4 ? w[16] : 1;
          const double log_s = std::log (s);
          const double core = c.exp_w8 * (11 - d) * std::exp (-w[9] * log_s);
          const double e = std::exp ((1 - r) * w[10]);
          const double a = core * (e - 1) * hard_penalty * easy_bonus;
          next_s = s * (1 + a);
          if (with_tangents)
            {
              tn = ts;
              scale (tn, 1 + a * (1 - w[9]));
              combine (tn, 1, td, -s * a / (11 - d));
              combine (tn, 1, tr, -s * core * hard_penalty * easy_bonus * w[10] * e);
              tn[8] += s * a;
              tn[9] -= s * a * log_s;
              tn[10] += s * core * hard_penalty * easy_bonus * e * (1 - r);
              if (g == 2)
                tn[15] += s * core * (e - 1) * easy_bonus;
              if (g == 4)
                tn[16] += s * core * (e - 1) * hard_penalty;
            }
        }
      if (next_s < stability_min || next_s > stability_max)
        {
          next_s = std::clamp (next_s, stability_min, stability_max);
          tn = {};
        }

      // The new difficulty: a step by the rating, smaller the nearer to 10, then a pull back
      // towards a first Easy's.
      const double delta = -w[6] * (g - 3);
      const double stepped = d + delta * (10 - d) / 9;
      double next_d = w[7] * c.easy_difficulty + (1 - w[7]) * stepped;
      if (with_tangents)
        {
          const double stepped_w6 = -(g - 3) * (10 - d) / 9;
          scale (td, (1 - w[7]) * (1 - delta / 9));
          td[6] += (1 - w[7]) * stepped_w6;
          td[7] += c.easy_difficulty - stepped;
          td[4] += w[7];
          td[5] += w[7] * c.easy_difficulty_w5;
        }
      if (next_d < 1 || next_d > 10)
        {
          next_d = std::clamp (next_d, 1.0, 10.0);
          td = {};
        }
      s = next_s;
      d = next_d;
      if (with_tangents)
        ts = tn;
    }
  return {s, d};
}

struct ItemLoss
{
  double loss;
  double slope;  // d loss / d recall
};

ItemLoss
item_loss (double recall, bool remembered)
{
  if (recall < recall_margin || recall > 1 - recall_margin)
    {
      const double p = std::clamp (recall, recall_margin, 1 - recall_margin);
      return {remembered ? -std::log (p) : -std::log (1 - p), 0};
    }
  return remembered ? ItemLoss{-std::log (recall), -1 / recall} : ItemLoss{-std::log (1 - recall), 1 / (1 - recall)};
}

}  // namespace

FsrsParameters
clamp_to_fit_bounds (FsrsParameters parameters)
{
  for (std::size_t i = 0; i < fsrs_parameter_count; ++i)
    parameters[i] = std::clamp (parameters[i], fsrs_fit_low[i], fsrs_fit_high[i]);
  return parameters;
}

std::optional<FsrsParameters>
usable_parameters (const double *values, std::size_t count)
{
  if (values == nullptr || count != fsrs_parameter_count)
    return std::nullopt;
  FsrsParameters parameters;
  for (std::size_t i = 0; i < fsrs_parameter_count; ++i)
    {
      // NaN fails both comparisons, so it is out too.
      if (!(values[i] >= fsrs_fit_low[i] && values[i] <= fsrs_fit_high[i]))
        return std::nullopt;
      parameters[i] = values[i];
    }
  return parameters;
}

MemoryState
memory_after (const FsrsParameters &w, const FitReview *first, const FitReview *last)
{
  const Constants c (w);
  return walk_card<false> (c, first, last, [] (const ItemSeen &) {});
}

double
recall_probability (const FsrsParameters &w, double days, double stability)
{
  const Constants c (w);
  return std::pow (1 + c.factor * days / stability, -w[20]);
}

LossResult
mean_log_loss (const FitItems &items, const FsrsParameters &w, FsrsParameters *gradient,
               const std::atomic<bool> *cancel)
{
  if (items.item_count == 0)
    return {};
  const Constants c (w);
  double total = 0;
  Tangent sum{};
  for (std::size_t card = 0; card < items.card_count (); ++card)
    {
      if (cancel && card % cards_between_cancel_checks == 0 && cancel->load (std::memory_order_relaxed))
        return {};
      const FitReview *first = items.reviews.data () + items.card_starts[card];
      const FitReview *last = items.reviews.data () + items.card_starts[card + 1];
      if (gradient)
        walk_card<true> (c, first, last, [&] (const ItemSeen &seen) {
          const ItemLoss l = item_loss (seen.recall, seen.review->rating > 1);
          total += l.loss;
          if (l.slope != 0)
            combine (sum, 1, *seen.recall_tangent, l.slope);
        });
      else
        walk_card<false> (c, first, last, [&] (const ItemSeen &seen) {
          total += item_loss (seen.recall, seen.review->rating > 1).loss;
        });
    }
  const double n = static_cast<double> (items.item_count);
  if (gradient)
    for (std::size_t i = 0; i < fsrs_parameter_count; ++i)
      (*gradient)[i] = sum[i] / n;
  return {true, total / n};
}

FitEvaluation
evaluate_parameters (const FitItems &items, const FsrsParameters &w, EvaluationOptions options)
{
  FitEvaluation result;
  if (items.item_count == 0)
    return result;
  const Constants c (w);
  // The reference's bins: the interval, the card's reviews a day or more apart and its lapses,
  // each on a logarithmic scale.
  const auto bin = [] (double value, double base, double scale) {
    return static_cast<long> (std::round (scale * std::pow (base, std::floor (std::log (value) / std::log (base)))));
  };
  struct Bin
  {
    double predicted = 0;
    double remembered = 0;
    double count = 0;
    double weight = 0;  // the items' weights: each bin's means are plain, the bins weighed by these
  };
  const auto counted = [&] (const ItemSeen &seen) { return seen.long_term_reviews >= options.least_long_term_reviews; };
  const auto walk = [&] (auto &&on_item) {
    for (std::size_t card = 0; card < items.card_count (); ++card)
      walk_card<false> (c, items.reviews.data () + items.card_starts[card],
                        items.reviews.data () + items.card_starts[card + 1], on_item);
  };
  std::size_t places = 0;
  if (options.weigh_by_place)
    walk ([&] (const ItemSeen &seen) { places += counted (seen) ? 1 : 0; });

  std::map<std::tuple<long, long, long>, Bin> bins;
  double total = 0;
  double weights = 0;
  walk ([&] (const ItemSeen &seen) {
    if (!counted (seen))
      return;
    double weight = 1;
    if (options.weigh_by_place)
      {
        const double x = places > 1 ? static_cast<double> (result.items) / static_cast<double> (places - 1) : 1;
        weight = 0.25 + 0.75 * x * x * x;
      }
    ++result.items;
    weights += weight;
    const bool remembered = seen.review->rating > 1;
    total += weight * item_loss (seen.recall, remembered).loss;
    const long lapse_bin = seen.lapses == 0 ? 0 : bin (seen.lapses, 1.73, 1.65);
    Bin &b = bins[{bin (seen.review->delta_days, 3.62, 248), bin (seen.long_term_reviews + 1, 1.89, 1.99), lapse_bin}];
    b.predicted += std::clamp (seen.recall, recall_margin, 1 - recall_margin);
    b.remembered += remembered ? 1 : 0;
    b.count += 1;
    b.weight += weight;
  });
  if (result.items == 0)
    return result;
  double squares = 0;
  for (const auto &[key, b] : bins)
    {
      const double gap = (b.predicted - b.remembered) / b.count;
      squares += gap * gap * b.weight;
    }
  result.log_loss = total / weights;
  result.rmse_bins = std::sqrt (squares / weights);
  return result;
}

}  // namespace kf
