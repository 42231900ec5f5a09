// kf-add-cards DATABASE: adds the cards read from standard input to the store's cards table, in
// one transaction, so that the Python tests write cards the way the C++ tests do. Each card is
// five values (word, reading, translation, flag, image name), each either "N" for NULL or
// "T<byte count>:" followed by that many bytes, so that any text, with newlines or NUL bytes,
// passes unchanged. Exits 0, or 1 with the reason on standard error.
#include "test_cards.hpp"

#include <cstdio>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace {

// Reads one value at `at`, moving past it; nullopt (and `at` unchanged) when the input is cut.
std::optional<kf_test::Stored>
read_value (const std::string &input, std::size_t &at)
{
  if (at < input.size () && input[at] == 'N')
    {
      at++;
      return kf_test::Stored{};
    }
  if (at >= input.size () || input[at] != 'T')
    return std::nullopt;
  const std::size_t colon = input.find (':', at);
  if (colon == std::string::npos || colon == at + 1)
    return std::nullopt;
  std::size_t length = 0;
  for (std::size_t i = at + 1; i < colon; i++)
    {
      if (input[i] < '0' || input[i] > '9')
        return std::nullopt;
      length = length * 10 + static_cast<std::size_t> (input[i] - '0');
    }
  if (input.size () - (colon + 1) < length)
    return std::nullopt;
  at = colon + 1 + length;
  return kf_test::Stored{ input.substr (colon + 1, length) };
}

std::optional<std::vector<kf_test::TestCard>>
read_cards (const std::string &input)
{
  std::vector<kf_test::TestCard> cards;
  std::size_t at = 0;
  while (at < input.size ())
    {
      kf_test::TestCard card;
      for (kf_test::Stored *field : { &card.hieroglyph, &card.reading, &card.translation, &card.is_learning, &card.imagename })
        {
          std::optional<kf_test::Stored> value = read_value (input, at);
          if (!value)
            return std::nullopt;
          *field = std::move (*value);
        }
      cards.push_back (std::move (card));
    }
  return cards;
}

}  // namespace

int
main (int argc, char **argv)
{
  if (argc != 2)
    {
      std::cerr << "usage: kf-add-cards DATABASE < cards\n";
      return 1;
    }
  std::freopen (nullptr, "rb", stdin);
  const std::string input{ std::istreambuf_iterator<char> (std::cin), std::istreambuf_iterator<char> () };
  const std::optional<std::vector<kf_test::TestCard>> cards = read_cards (input);
  if (!cards)
    {
      std::cerr << "kf-add-cards: the input is not a whole number of cards of five values\n";
      return 1;
    }
  sqlite3 *db = nullptr;
  if (sqlite3_open_v2 (argv[1], &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK)
    {
      std::cerr << "kf-add-cards: " << argv[1] << ": " << sqlite3_errmsg (db) << "\n";
      sqlite3_close (db);
      return 1;
    }
  sqlite3_busy_timeout (db, 5000);
  const std::string failure = kf_test::write_cards (db, *cards);
  sqlite3_close (db);
  if (!failure.empty ())
    {
      std::cerr << "kf-add-cards: " << failure << "\n";
      return 1;
    }
  return 0;
}
