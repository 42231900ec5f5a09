// Kana tables and the question generator: filled in with the kana quiz.
