#!/usr/bin/env node
// Writes the page's icon library (data/icons.dat): the five filters, then one 24 x 24 picture per
// icon type and variant, each a small SVG of our own (a glyph per type on a badge coloured by the
// display class; lock and output variants carry a mark for the position or the switch state).
// Usage: node make-icons.js [output]   (default: ../data/icons.dat next to this script)
'use strict';
const fs = require('node:fs');
const path = require('node:path');

const filters = [
  '<filter id="text-outline"><feMorphology in="SourceAlpha" operator="dilate" radius="3" result="grown"/><feFlood flood-color="#ffffff"/><feComposite in2="grown" operator="in" result="outline"/><feMerge><feMergeNode in="outline"/><feMergeNode in="SourceGraphic"/></feMerge></filter>',
  '<filter id="drop-shadow" x="-20%" y="-20%" width="140%" height="140%"><feOffset in="SourceAlpha" dx="1" dy="1"/><feGaussianBlur stdDeviation="2" result="shadow"/><feBlend in="SourceGraphic" in2="shadow" mode="normal"/></filter>',
  '<filter id="hue-animation"><feColorMatrix type="hueRotate" values="0"/></filter>',
  '<filter id="empty-filter"><feOffset dx="0" dy="0"/></filter>',
  '<filter id="blur-filter"><feGaussianBlur stdDeviation="2"/></filter>',
];

const colours = { na: ['#a5a5a5', '#666'], ok: ['#00db00', '#060'], lost: ['#ffc000', '#d39f00'],
  error: ['#0f2dfb', '#0c25cb'], alarm: ['#f00', '#900'] };

// Glyphs in a 24 x 24 box, white on the badge.
const glyphs = {
  fence: '<path d="M5 18V7M9.5 18V7M14.5 18V7M19 18V7M4 10h16M4 15h16"/>',
  sensor: '<circle cx="12" cy="12" r="3"/><path d="M6 6a8.5 8.5 0 0 0 0 12M18 6a8.5 8.5 0 0 1 0 12"/>',
  wave: '<path d="M3 12q2.25-6 4.5 0t4.5 0 4.5 0 4.5 0"/>',
  bolt: '<path d="M13 3 7 13h5l-1 8 6-10h-5z"/>',
  thermo: '<path d="M10 14V5a2 2 0 0 1 4 0v9a3.5 3.5 0 1 1-4 0z"/>',
  flame: '<path d="M12 3c3 4 6 6 6 10a6 6 0 0 1-12 0c0-3 2-4 3-7 1 2 2 3 3 3z"/>',
  lock: '<rect x="6" y="11" width="12" height="9" rx="1"/><path d="M8.5 11V8a3.5 3.5 0 0 1 7 0v3"/>',
  box: '<rect x="5" y="7" width="14" height="11"/><path d="M5 7l7 5 7-5"/>',
  door: '<rect x="7" y="4" width="10" height="16"/><circle cx="14.5" cy="12" r="1"/>',
  camera: '<rect x="4" y="8" width="11" height="8" rx="1"/><path d="M15 11l5-3v8l-5-3z"/>',
  dome: '<path d="M5 14a7 7 0 0 1 14 0zM4 14h16"/><circle cx="12" cy="12" r="2"/>',
  contact: '<path d="M4 12h6M14 12h6M10 12l4-4"/>',
  link: '<path d="M8 16l8-8M6 12l-2 2a3 3 0 0 0 6 6l2-2M18 12l2-2a3 3 0 0 0-6-6l-2 2"/>',
  lamp: '<path d="M9 17h6M10 20h4M12 3a6 6 0 0 0-3 11v2h6v-2a6 6 0 0 0-3-11z"/>',
  horn: '<path d="M4 10v4h4l6 4V6l-6 4zM17 9a4 4 0 0 1 0 6"/>',
  bulb: '<circle cx="12" cy="10" r="5"/><path d="M10 18h4M12 3v-1M4 10h-1M21 10h-1"/>',
  switch: '<path d="M4 15h4l8-6M16 15h4"/><circle cx="8" cy="15" r="1"/>',
  block: '<rect x="5" y="5" width="14" height="14"/><path d="M9 9h6v6H9z"/>',
  tower: '<path d="M12 6v14M8 20h8M7 6a7 7 0 0 1 10 0M9 8.5a4 4 0 0 1 6 0"/>',
  net: '<rect x="9" y="3" width="6" height="5"/><rect x="3" y="16" width="6" height="5"/><rect x="15" y="16" width="6" height="5"/><path d="M12 8v4M6 16v-4h12v4"/>',
  wifi: '<path d="M4 10a11 11 0 0 1 16 0M7 13a7 7 0 0 1 10 0M10 16a3 3 0 0 1 4 0"/><circle cx="12" cy="19" r="1"/>',
  radio: '<rect x="6" y="8" width="12" height="12" rx="1"/><path d="M9 8l6-5M9 14h6"/>',
  thermal: '<rect x="4" y="8" width="11" height="8" rx="1"/><path d="M15 11l5-3v8l-5-3zM8 10v4M11 10v4"/>',
  ptz: '<circle cx="12" cy="11" r="6"/><circle cx="12" cy="11" r="2"/><path d="M8 20h8"/>',
};
const typeGlyphs = {
  1: 'fence', 2: 'fence', 3: 'wave', 4: 'wave', 5: 'block', 6: 'fence', 7: 'sensor', 8: 'bolt', 9: 'wave',
  10: 'thermo', 11: 'flame', 12: 'lock', 13: 'box', 14: 'door', 15: 'camera', 16: 'dome', 17: 'sensor',
  18: 'contact', 19: 'link', 20: 'lamp', 21: 'horn', 22: 'bulb', 25: 'switch', 26: 'block', 27: 'tower',
  28: 'radio', 29: 'radio', 30: 'net', 31: 'wifi', 32: 'radio', 33: 'thermal', 34: 'ptz',
};
const types = Object.keys(typeGlyphs).map(Number);
const plainVariants = ['na', 'ok', 'lost', 'error', 'alarm'];
const variants = {
  12: plainVariants.concat(['na111', 'na112', 'na113', 'ok112', 'lost111', 'lost112', 'lost113', 'error111',
    'error112', 'error113', 'alarm113']),
  25: ['na', 'ok', 'lost', 'alarm', 'error100', 'error101'],
};

// Marks of the lock positions (111 closed, 112 open, 113 broken) and output states (100 off, 101 on).
const marks = {
  111: '<rect x="17" y="17" width="6" height="6" fill="#fff" stroke="#000" stroke-width="1"/>',
  112: '<circle cx="20" cy="20" r="3" fill="#fff" stroke="#000" stroke-width="1"/>',
  113: '<path d="M17 17l6 6M23 17l-6 6" stroke="#000" stroke-width="2"/>',
  100: '<circle cx="20" cy="20" r="3" fill="#000"/>',
  101: '<circle cx="20" cy="20" r="3" fill="#fff" stroke="#000" stroke-width="1"/>',
};

function picture(type, variant) {
  const m = /^([a-z]+)(\d*)$/.exec(variant);
  const [fill, stroke] = colours[m[1]];
  return '<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24">' +
    `<rect x="1" y="1" width="22" height="22" rx="4" fill="${fill}" stroke="${stroke}" stroke-width="1.5"/>` +
    `<g fill="none" stroke="#fff" stroke-width="1.6" stroke-linecap="round" stroke-linejoin="round">${glyphs[typeGlyphs[type]]}</g>` +
    (m[2] ? marks[m[2]] : '') + '</svg>';
}

function library() {
  const images = [];
  for (const type of types) {
    for (const variant of variants[type] || plainVariants) {
      const data = Buffer.from(picture(type, variant), 'utf8').toString('base64');
      images.push(`<image id="t${type}-${variant}" width="24" height="24" href="data:image/svg+xml;base64,${data}"/>`);
    }
  }
  return filters.concat(images).join('\n') + '\n';
}

module.exports = { library, types, variants };

if (require.main === module) {
  const out = process.argv[2] || path.join(__dirname, '..', 'data', 'icons.dat');
  fs.writeFileSync(out, library());
}
