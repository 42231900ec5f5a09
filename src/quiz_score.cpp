#include "quiz_score.hpp"

#include "i18n.hpp"

#include <charconv>
#include <string_view>

namespace kf {

void
QuizScore::count (bool is_right) noexcept
{
  if (is_right)
    ++correct;
  else
    ++incorrect;
}

std::string
score_line (const QuizScore &score)
{
  // The bar, the colon and the digits are the same in every language; only the words change.
  // Translators: the first word of the score line "Correct|Incorrect: 3|1".
  std::string line = C_ ("score line", "Correct");
  line += '|';
  // Translators: the second word of the score line "Correct|Incorrect: 3|1".
  line += C_ ("score line", "Incorrect");
  line += ": ";
  line += std::to_string (score.correct);
  line += '|';
  line += std::to_string (score.incorrect);
  if (score.correct == 0 && score.incorrect == 0)
    return line;

  // The sum in double, so that two large counters cannot wrap around.
  double percentage = static_cast<double> (score.correct) * 100.0
                      / (static_cast<double> (score.correct)
                         + static_cast<double> (score.incorrect));
  // to_chars ignores LC_NUMERIC and rounds the exact binary value, so 3.125 reads 3.12.
  char digits[16];
  auto [end, error] = std::to_chars (digits, digits + sizeof digits, percentage,
                                     std::chars_format::fixed, 2);
  line += " (";
  if (error == std::errc {})
    line.append (digits, end);
  line += "%)";
  return line;
}

}  // namespace kf
