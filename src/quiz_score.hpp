// The kana quiz's running score and the line that shows it.
#pragma once

#include <cstdint>
#include <string>

namespace kf {

// Lives as long as the quiz window: nothing resets it during a run.
struct QuizScore
{
  std::uint32_t correct = 0;
  std::uint32_t incorrect = 0;

  void count (bool is_right) noexcept;

  bool operator== (const QuizScore &) const = default;
};

// "Correct|Incorrect: C|I (P%)", P = correct × 100 ÷ (correct + incorrect) in double with two
// decimals, an exact tie going to the even digit; the same text under every locale. Before the
// first answer there is no percentage: "Correct|Incorrect: 0|0".
std::string score_line (const QuizScore &score);

}  // namespace kf
