// Writes cards as separated text: the plain tab-separated form every spreadsheet and
// Mnemosyne's text import read, and the form with header lines that Anki's text import reads.
#pragma once

#include "exchange/exchange_card.hpp"

#include <functional>
#include <optional>
#include <string>
#include <variant>

namespace kf::exchange {

// Gives the text a card's picture is referred to by in the file (a path relative to it, or the
// name alone), or the reason it could not be put beside the file. Called with the card's
// picture path.
using PictureSrc = std::function<std::variant<std::string, ExchangeError> (const std::string &picture)>;

// Word, reading and translation, one card a line, UTF-8 without a byte order mark, no header.
// A tab inside a text becomes a space and a line break "<br>"; a picture is an <img src> at the
// end of the translation. Mnemosyne refuses a whole file for one line it cannot take, so an
// empty word or translation is written as "&nbsp;" (shown as nothing, read back as empty), and
// a text that starts with a quote is quoted so that it reads back whole.
std::optional<ExchangeError> write_tsv_cards (const std::string &path, const NextCard &next,
                                              const PictureSrc &picture_src);

// "#separator:tab", "#html:true", "#columns:Word	Reading	Translation	Picture	Tags",
// "#tags column:5" and our "#learning tag:complete", then the texts HTML-escaped, the picture
// as an <img src> of its own field and the tag "learning" on the cards being learnt.
std::optional<ExchangeError> write_anki_text_cards (const std::string &path, const NextCard &next,
                                                    const PictureSrc &picture_src);

}  // namespace kf::exchange
