// The short text under a grading button saying when the card comes back: "1 min", "6 min",
// "10 min", "3 days", "4 mo", "1.5 y", as short as the peers write them.
#pragma once

#include <cstdint>
#include <string>

namespace kf {

// The wait of `wait_ms` (AnswerPreview::wait) in the largest unit it fills, rounded to the
// nearest whole one, a half up, and at least a minute: minutes under an hour, hours under a day,
// days under 30, months (a twelfth of 365.25 days) under 12, years with one decimal under ten
// (none when it is .0) and whole years from ten on. Each unit is chosen after rounding, so that
// 59 minutes 40 seconds is "1 h", never "60 min", and a longer wait never reads as a shorter
// one. Numbers as the locale writes them (its decimal mark, its digit groups); a count's
// plural form is that of the number shown, of a decimal the next whole number.
std::string interval_text (std::int64_t wait_ms);

}  // namespace kf
