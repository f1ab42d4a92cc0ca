'use strict';
// The icon library: the committed file is what its generator writes, with the pictures of every
// type and variant the page chooses from.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const { pageSource } = require('./support/rig');
const { expectedVariants } = require('./support/icons');
const generator = require(path.join(pageSource, 'tools', 'make-icons.js'));

const library = fs.readFileSync(path.join(pageSource, 'data', 'icons.dat'), 'utf8');

test('the committed library is the generator\'s output', () => {
  assert.strictEqual(library, generator.library());
});

test('five filters and 172 pictures: the exact variant set of every type', () => {
  const filters = [...library.matchAll(/<filter id="([^"]+)"/g)].map((m) => m[1]);
  assert.deepStrictEqual(filters, ['text-outline', 'drop-shadow', 'hue-animation', 'empty-filter', 'blur-filter']);
  const filter = (id) => new RegExp(`<filter id="${id}"[^>]*>.*?</filter>`).exec(library)[0];
  // The outline: a white flood inside the dilated alpha (radius 3, which the page replaces), under the source.
  assert.match(filter('text-outline'), /<feMorphology in="SourceAlpha" operator="dilate" radius="3"/);
  assert.match(filter('text-outline'), /flood-color="#ffffff".*<feMergeNode in="outline"\/><feMergeNode in="SourceGraphic"\/>/);
  // The hover shadow: the alpha offset by 1, 1, blurred by 2, under the source, region -20 % to 140 %.
  assert.match(filter('drop-shadow'), /x="-20%" y="-20%" width="140%" height="140%"/);
  assert.match(filter('drop-shadow'), /<feOffset in="SourceAlpha" dx="1" dy="1"\/><feGaussianBlur stdDeviation="2"/);
  const images = [...library.matchAll(/<image id="t(\d+)-(\w+)" width="24" height="24" href="data:image\/svg\+xml;base64,([^"]+)"\/>/g)];
  assert.strictEqual(images.length, 172);
  assert.strictEqual((library.match(/<image /g) || []).length, 172);
  assert.strictEqual(new Set(images.map((m) => m[1] + '-' + m[2])).size, 172);
  const byType = {};
  for (const [, type, variant, data] of images) {
    (byType[type] = byType[type] || []).push(variant);
    const svg = Buffer.from(data, 'base64').toString('utf8');
    assert.match(svg, /^<svg xmlns="http:\/\/www.w3.org\/2000\/svg" width="24" height="24" viewBox="0 0 24 24">.*<\/svg>$/, `t${type}-${variant}`);
  }
  assert.deepStrictEqual(byType, expectedVariants);
  // Pictures of one type differ by class: the badge colour; lock and output variants by their mark.
  const pic = (id) => Buffer.from(new RegExp(`id="${id}"[^>]*base64,([^"]+)"`).exec(library)[1], 'base64').toString();
  assert.match(pic('t7-alarm'), /fill="#f00"/);
  assert.match(pic('t7-na'), /fill="#a5a5a5"/);
  assert.match(pic('t25-error100'), /fill="#0f2dfb"/);
  assert.notStrictEqual(pic('t12-alarm'), pic('t12-alarm113'));
  assert.notStrictEqual(pic('t25-error100'), pic('t25-error101'));
});
