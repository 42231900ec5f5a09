// Writes a legacy Anki package with the npm package anki-apkg-export, which no one here wrote.
// Standard input: {"path": where to write, "deck": name, "cards": [{"front", "back", "tags"}],
// "media": [{"name", "base64"}]}. Standard output: {"version": the package's version}.
'use strict';

const fs = require('fs');
const AnkiExport = require('anki-apkg-export').default;
const version = require('anki-apkg-export/package.json').version;

const input = JSON.parse(fs.readFileSync(0, 'utf8'));
const apkg = new AnkiExport(input.deck);
for (const media of input.media) {
  apkg.addMedia(media.name, Buffer.from(media.base64, 'base64'));
}
for (const card of input.cards) {
  apkg.addCard(card.front, card.back, { tags: card.tags });
}
apkg.save().then((zip) => {
  fs.writeFileSync(input.path, zip, 'binary');
  process.stdout.write(JSON.stringify({ version }));
}).catch((error) => {
  process.stderr.write(String(error.stack || error));
  process.exit(1);
});
