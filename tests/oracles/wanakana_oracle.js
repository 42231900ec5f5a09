// The reference converter as a test oracle: reads a JSON array of texts on standard input and
// writes, for each, what the npm package wanakana makes of it, as a JSON array of objects:
//   kana     toKana(text), the whole text settled
//   ime      toKana(text, {IMEMode: true}), the letters at its end still waiting
//   typed    the text typed key by key into a field where every key converts the letters
//            waiting before it with toKana's IMEMode, as the package's own binding to an input
//            field converts them
//   entered  `typed` with its waiting letters settled by toKana, as Enter settles them
'use strict';
const { toKana, VERSION } = require('wanakana');

const romaji = /[A-Za-z'-]/;

function waitingStart(text) {
  let i = text.length;
  while (i > 0 && romaji.test(text[i - 1])) i--;
  return i;
}

function typedKeyByKey(text) {
  let field = '';
  for (const key of text) {
    field += key;
    const start = waitingStart(field);
    field = field.slice(0, start) + toKana(field.slice(start), { IMEMode: true });
  }
  return field;
}

let input = '';
process.stdin.setEncoding('utf8');
process.stdin.on('data', (chunk) => { input += chunk; });
process.stdin.on('end', () => {
  const texts = JSON.parse(input);
  const answers = texts.map((text) => {
    const typed = typedKeyByKey(text);
    const start = waitingStart(typed);
    return {
      kana: toKana(text),
      ime: toKana(text, { IMEMode: true }),
      typed,
      entered: typed.slice(0, start) + toKana(typed.slice(start)),
    };
  });
  process.stdout.write(JSON.stringify({ version: VERSION, answers }));
});
