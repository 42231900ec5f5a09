// Kana typed as romaji, for a learner without a Japanese input method: the letters become kana
// as soon as they spell a syllable, the way an input method turns them, and the letters that
// may still become one ("n", "ky", "tt") wait at the end for the next key.
//
// The spelling is that of the common romaji converters: Hepburn, Kunrei and Nihon-shiki alike
// (shi and si, tsu and tu, fu and hu, ji and zi, sha and sya), a doubled consonant for っ and
// Hepburn's "tch" for っch (matcha), "n'" for ん, "-" for ー, an "x" or "l" before a small sign
// (xtu, lya). "nn" is read both as Hepburn writes it, ん and a syllable in n before a vowel or a
// y (minna, konnyaku), and as input methods have it, one ん elsewhere (honn). Letters in lower
// case give hiragana, a syllable typed all in capitals katakana (NEKO gives ネコ, Neko ねこ).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kf {

// How the letters at the end of a text are read: still being typed, so that those that may yet
// become kana wait for the next key ("n" stays "n", "nn" is ん and a waiting n), or settled, as
// when the answer is given ("n" and "nn" are ん).
enum class RomajiEnd { pending, settled };

struct RomajiOptions
{
  RomajiEnd end = RomajiEnd::settled;
  // Letters that spell no kana ("CD", the "k" of "kt") keep the case they were typed in;
  // without this they come out in lower case, as the usual converters give them.
  bool keeps_letter_case = false;
};

// A character that takes part in romaji: an ASCII letter, "-" (ー) or "'" (which ends an "n").
bool is_romaji_char (char c) noexcept;

// `romaji` is made of romaji characters only; any other character is copied as it is, but
// splits the text: the converter is meant for one run of romaji at a time.
std::string romaji_to_kana (std::string_view romaji, const RomajiOptions &options = {});

// What the answer entry does with a text that is typed, pasted or dropped into it: `inserted`
// goes in at character `position` of `text` (UTF-8, positions counted in characters). The romaji
// run that ends at `position` and the inserted text are converted together; a run followed by
// another character is settled, the one at the end of the insertion stays pending. An n typed
// right after ん is the second n of "nn". Kana and every other character are left as they are,
// and so is the text after `position`.
struct RomajiReplacement
{
  // The characters from `start` up to `position` are replaced, together with the inserted
  // text, by `text`; the cursor then stands after it.
  std::size_t start = 0;
  std::string text;
};
RomajiReplacement romaji_insertion (std::string_view text, std::size_t position, std::string_view inserted);

// The answer as it is given: every romaji run of `text` settled, its letters keeping their case,
// so that a trailing "n" is ん. Kana and every other character stay as they are.
std::string romaji_settled (std::string_view text);

// `text` with every katakana sign that has a hiragana twin replaced by the twin: two kana texts
// that differ only by script are equal once folded. Everything else is left as it is.
std::string hiragana_folded (std::string_view text);

}  // namespace kf
