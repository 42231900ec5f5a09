// What only the tests of the romaji converter use: its own list of spellings, which the
// comparison with the reference converter walks in every case.
#pragma once

#include <string>
#include <vector>

namespace kf {

// Every romaji spelling the converter knows (lower case, with the doubled consonants, "tch"
// and the doubled n), each spelling a syllable or a sign.
std::vector<std::string> romaji_spellings ();

}  // namespace kf
