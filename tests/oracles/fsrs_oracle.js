// The reference scheduler as a test oracle: reads a JSON array of histories on standard input,
// each {card_id, fuzz, retention, reviews: [[time ms, rating], ...]}, and writes for each the card
// after every review as ts-fsrs 5 computes it with FSRS-6's default parameters, the desired
// retention given (its request_retention; 0.9 when left out), learning steps 1m and
// 10m, relearning step 10m, short-term scheduling on, and its fuzz (when asked for) seeded by
// "<card id>_<review count>" as the program seeds it.
'use strict';
const { fsrs, generatorParameters, createEmptyCard, StrategyMode, FSRSVersion } = require('ts-fsrs');

function schedulerFor(fuzz, retention) {
  const f = fsrs(generatorParameters({
    enable_fuzz: fuzz,
    enable_short_term: true,
    learning_steps: ['1m', '10m'],
    relearning_steps: ['10m'],
    request_retention: retention,
    maximum_interval: 36500,
  }));
  f.useStrategy(StrategyMode.SEED, function () {
    return `${this.current.card_id}_${this.current.reps}`;
  });
  return f;
}

let input = '';
process.stdin.setEncoding('utf8');
process.stdin.on('data', (chunk) => { input += chunk; });
process.stdin.on('end', () => {
  const histories = JSON.parse(input);
  const schedulers = new Map();
  const answers = histories.map((history) => {
    const fuzz = Boolean(history.fuzz);
    const retention = history.retention === undefined ? 0.9 : history.retention;
    const key = `${fuzz} ${retention}`;
    if (!schedulers.has(key)) schedulers.set(key, schedulerFor(fuzz, retention));
    const f = schedulers.get(key);
    let card = { ...createEmptyCard(new Date(history.reviews[0][0])), card_id: history.card_id };
    return history.reviews.map(([at, rating]) => {
      const { card: next, log } = f.next(card, new Date(at), rating);
      card = { ...next, card_id: history.card_id };
      return {
        state: next.state,
        step: next.learning_steps,
        due: next.due.getTime(),
        stability: next.stability,
        difficulty: next.difficulty,
        scheduled_days: next.scheduled_days,
        reps: next.reps,
        lapses: next.lapses,
        elapsed_days: log.elapsed_days,
      };
    });
  });
  process.stdout.write(JSON.stringify({ version: FSRSVersion, answers }));
});
