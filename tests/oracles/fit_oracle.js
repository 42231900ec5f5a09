// The reference optimiser as a test oracle: FSRS's own, the npm package
// @open-spaced-repetition/binding (fsrs-rs). Reads one JSON request on standard input:
//   {"op": "fit", "cards": [[[rating, days], ...], ...]}
//     computeParameters on the items of those cards (one for each review a day or more after the
//     one before, with every review before it), short-term stability on, one relearning step,
//     as the program schedules; answers {"parameters", "seconds", "items"}.
//   {"op": "evaluate", "cards": ..., "parameters": [[21 numbers], ...], "least_long_term_reviews": N}
//     the reference's own evaluation of each set on those items (only those with at least N
//     reviews a day or more apart, when given): [{"log_loss", "rmse_bins"}],
//     or {"refused": why} for a set it cannot evaluate.
//     Its log loss weighs the items by their place in the list, the last the most (0.25 plus
//     0.75 times the cube of the place from 0 to 1, as measured here).
//   {"op": "evaluate_each", "cards": ..., "parameters": [21 numbers]}
//     the same of each card's last review taken alone as an item (which it neither leaves out
//     nor weighs).
//   {"op": "convert", "rows": [[card, time ms, rating, state], ...], "timezone": "Europe/Berlin"}
//     its own items from a review log (days starting at 04:00 in the zone):
//     [[[rating, days], ...], ...], one per item.
'use strict';
const binding = require('@open-spaced-repetition/binding');

// The items of `cards`, those with at least `leastLongTerm` reviews a day or more after the one
// before (each its own last one included).
function itemsOf(cards, leastLongTerm = 1) {
  const items = [];
  for (const card of cards) {
    let longTerm = 0;
    for (let j = 1; j < card.length; j++) {
      if (card[j][1] > 0 && ++longTerm >= leastLongTerm) {
        items.push(new binding.FSRSBindingItem(card.slice(0, j + 1).map(([r, d]) => new binding.FSRSBindingReview(r, d))));
      }
    }
  }
  return items;
}

// The zone's offset from UTC in minutes at `ms`, from the zone's name as Intl knows it.
function offsetMinutes(ms, timeZone) {
  const name = new Intl.DateTimeFormat('en-US', { timeZone, timeZoneName: 'longOffset' })
    .formatToParts(new Date(ms)).find((part) => part.type === 'timeZoneName').value;
  const match = name.match(/GMT([+-])(\d{2}):(\d{2})/);
  if (!match) return 0;
  const minutes = Number(match[2]) * 60 + Number(match[3]);
  return match[1] === '+' ? minutes : -minutes;
}

async function answer(request) {
  if (request.op === 'fit') {
    const items = itemsOf(request.cards);
    const start = process.hrtime.bigint();
    const parameters = await binding.computeParameters(items, { enableShortTerm: true, numRelearningSteps: 1 });
    const seconds = Number(process.hrtime.bigint() - start) / 1e9;
    return { parameters, seconds, items: items.length };
  }
  if (request.op === 'evaluate') {
    const items = itemsOf(request.cards, request.least_long_term_reviews || 1);
    // Its evaluation leaves out what its fit would (rare first intervals), and refuses when
    // nothing is left: an answer with the reason then.
    return request.parameters.map((w) => {
      try {
        const e = new binding.FSRSBinding(w).evaluate(items);
        return { log_loss: e.logLoss, rmse_bins: e.rmseBins };
      } catch (error) {
        return { refused: error.message };
      }
    });
  }
  if (request.op === 'evaluate_each') {
    // Each card's last review alone: an item by itself, so that nothing is left out or weighed.
    return request.cards.map((card) => {
      const e = new binding.FSRSBinding(request.parameters).evaluate([
        new binding.FSRSBindingItem(card.map(([r, d]) => new binding.FSRSBindingReview(r, d)))]);
      return { log_loss: e.logLoss, rmse_bins: e.rmseBins };
    });
  }
  if (request.op === 'convert') {
    const csv = 'card_id,review_time,review_rating,review_state,review_duration\n'
      + request.rows.map((r) => `${r[0]},${r[1]},${r[2]},${r[3]},1000`).join('\n') + '\n';
    return binding.convertCsvToFsrsItems(Buffer.from(csv), 4, request.timezone, offsetMinutes)
      .map((item) => item.reviews.map((r) => [r.rating, r.deltaT]));
  }
  throw new Error(`unknown op ${request.op}`);
}

let input = '';
process.stdin.setEncoding('utf8');
process.stdin.on('data', (chunk) => { input += chunk; });
process.stdin.on('end', () => {
  answer(JSON.parse(input)).then((result) => process.stdout.write(JSON.stringify(result)), (error) => {
    process.stderr.write(`${error.stack}\n`);
    process.exit(1);
  });
});
