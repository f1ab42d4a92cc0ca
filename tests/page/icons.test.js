'use strict';
// The icon library: the committed file is what its generator writes, with the pictures of every
// type and variant the page chooses from.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const { pageSource } = require('./support/rig');
const generator = require(path.join(pageSource, 'tools', 'make-icons.js'));

const library = fs.readFileSync(path.join(pageSource, 'data', 'icons.dat'), 'utf8');

test('the committed library is the generator\'s output', () => {
  assert.strictEqual(library, generator.library());
});

test('five filters and 172 pictures: five classes per type, the lock and output variants', () => {
  const filters = [...library.matchAll(/<filter id="([^"]+)"/g)].map((m) => m[1]);
  assert.deepStrictEqual(filters, ['text-outline', 'drop-shadow', 'hue-animation', 'empty-filter', 'blur-filter']);
  const images = [...library.matchAll(/<image id="t(\d+)-(\w+)" width="24" height="24" href="data:image\/svg\+xml;base64,([^"]+)"\/>/g)];
  assert.strictEqual(images.length, 172);
  const byType = {};
  for (const [, type, variant, data] of images) {
    (byType[type] = byType[type] || []).push(variant);
    const svg = Buffer.from(data, 'base64').toString('utf8');
    assert.match(svg, /^<svg xmlns="http:\/\/www.w3.org\/2000\/svg" width="24" height="24" viewBox="0 0 24 24">.*<\/svg>$/, `t${type}-${variant}`);
  }
  const types = Object.keys(byType).map(Number).sort((a, b) => a - b);
  assert.deepStrictEqual(types, [...Array(22).keys()].map((i) => i + 1).concat([25, 26, 27, 28, 29, 30, 31, 32, 33, 34]));
  assert.deepStrictEqual(byType[12], ['na', 'ok', 'lost', 'error', 'alarm', 'na111', 'na112', 'na113', 'ok112', 'lost111',
    'lost112', 'lost113', 'error111', 'error112', 'error113', 'alarm113']);
  assert.deepStrictEqual(byType[25], ['na', 'ok', 'lost', 'alarm', 'error100', 'error101']);
  assert.deepStrictEqual(byType[7], ['na', 'ok', 'lost', 'error', 'alarm']);
  // Pictures of one type differ by class: the badge colour.
  const pic = (id) => Buffer.from(new RegExp(`id="${id}"[^>]*base64,([^"]+)"`).exec(library)[1], 'base64').toString();
  assert.match(pic('t7-alarm'), /fill="#f00"/);
  assert.match(pic('t7-na'), /fill="#a5a5a5"/);
  assert.notStrictEqual(pic('t12-alarm'), pic('t12-alarm113'));
});
