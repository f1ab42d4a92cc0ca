'use strict';
// Helpers of the plan editor's browser tests: a page with a few devices on an 800 x 600 plan,
// the edit lock opened by typing, and pointer geometry in layer units.
const assert = require('node:assert');
const rig = require('./rig');
const { initialStatus } = require('./packets');

const pictures = { 'plan2.png': [800, 600] };
const devices = [
  { id: 0, level: 0, type: 0, name: 'Комплекс' },
  { id: 1, level: 1, type: 3, num: [1, 1, 1], name: 'Датчик 1', state: 1 },
  { id: 2, level: 1, type: 3, num: [1, 1, 2], name: 'Датчик 2', state: 20 },
  { id: 3, level: 1, type: 3, num: [1, 1, 3], name: 'Датчик 3', state: 10 },
  { id: 4, level: 1, type: 27, num: [1, 2, 0], name: 'Участок', state: 1 },
  { id: 5, level: 2, type: 28, num: [1, 2, 1], name: 'ДД 1', state: 1 },
  { id: 6, level: 2, type: 28, num: [1, 2, 2], name: 'ДД 2', state: 20 },
  { id: 7, level: 2, type: 28, num: [1, 2, 3], name: 'ДД 3', state: 1 },
];
const sensor = (n) => `d3-1-1-${n}`;

async function opened(suite, settings, files, tree) {
  const text = JSON.stringify(Object.assign({ comboBackground: 'plan2.png', commandMode: false }, settings));
  const view = await rig.startedPage(suite, text, { files: Object.assign({ 'wardview.json': text }, files || {}) });
  await rig.waitForLink(view);
  await view.page.evaluate((packet) => handlers.msg(packet), initialStatus(tree || devices));
  return view;
}

// Opens the edit lock by typing the password, as an operator does.
// The lock sits on the tool bar, which opens from its tab after the pointer rests there.
async function openBar(page) {
  await page.hover('#panel');
  await page.waitForFunction(() => document.getElementById('panel').classList.contains('open'), null,
    { timeout: 5000 });
}

async function unlock(view, password) {
  await openBar(view.page);
  await view.page.click('#unlock-btn');
  await view.page.keyboard.type(password || 'Hovel3');
  await view.page.waitForFunction(() => !document.getElementById('unlock-btn').checked, null, { timeout: 3000 });
}

async function editor(suite, settings, files) {
  const view = await opened(suite, settings, files);
  await unlock(view);
  return view;
}

const points = (view, handle) => view.page.evaluate((h) => {
  const e = document.querySelector(`#fgImage > [handle="${h}"]`);
  return e ? e.getAttribute('points').split(' ').map((p) => p.split(',').map(Number)) : null;
}, handle);
const centreOf = (view, selector) => view.page.evaluate((s) => {
  const r = document.querySelector(s).getBoundingClientRect();
  return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
}, selector);
// A selection shakes the shape for about half a second; it cannot be dragged meanwhile.
const shaken = (view) => view.page.waitForFunction(() => {
  const info = drawing.shapeInfo();
  return !info || (info.attributes.transform || '').split('(').length <= 4;
}, null, { timeout: 10000 });
// A point of the layer (drawing units) in client pixels.
async function clientPoint(view, x, y) {
  const m = await view.page.evaluate(() => { const c = document.getElementById('fgImage').getScreenCTM(); return [c.a, c.e, c.f]; });
  return { x: m[1] + x * m[0], y: m[2] + y * m[0] };
}
const pixelsPerUnit = (view) => view.page.evaluate(() => document.getElementById('fgImage').getScreenCTM().a);

async function drag(view, from, dx, dy) {
  await view.page.mouse.move(from.x, from.y);
  await view.page.mouse.down();
  await view.page.mouse.move(from.x + dx / 2, from.y + dy / 2, { steps: 2 });
  await view.page.mouse.move(from.x + dx, from.y + dy, { steps: 2 });
  await view.page.mouse.up();
}

function near(actual, want, what, tolerance) {
  assert.ok(Math.abs(actual - want) <= (tolerance || 0.01), `${what}: ${actual} != ${want}`);
}


module.exports = { openBar, clientPoint, pictures, devices, sensor, opened, unlock, editor, points, centreOf, shaken, pixelsPerUnit, drag, near };
