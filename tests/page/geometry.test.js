'use strict';
// The plan geometry and the edit-lock digest, loaded from the page's sources as the page loads them.
const test = require('node:test');
const assert = require('node:assert');
const crypto = require('node:crypto');
const fs = require('node:fs');
const path = require('node:path');
const vm = require('node:vm');
const { pageSource } = require('./support/rig');

const sandbox = { window: {} };
for (const name of ['geometry', 'digest']) {
  vm.runInNewContext(fs.readFileSync(path.join(pageSource, 'js', name + '.js'), 'utf8'), sandbox);
}
const g = sandbox.window.geometry;
const pts = (list) => list.map(([x, y]) => ({ x, y }));
const plain = (v) => JSON.parse(JSON.stringify(v));
// Attribute values carry 5 decimals.
const near = (actual, want, what) => {
  for (const key of Object.keys(want)) {
    assert.ok(Math.abs(actual[key] - want[key]) < 1e-5, `${what}: ${key} ${actual[key]} != ${want[key]}`);
  }
};

test('transform texts: the editable form is one translation, then a scale and a rotation', () => {
  const cases = [
    ['translate(0 0) scale(1 1) rotate(0)', { tx: 0, ty: 0, sx: 1, sy: 1, angle: 0, centred: false }],
    ['translate(1.5,-2) scale(3) rotate(45 10 20)', { tx: 1.5, ty: -2, sx: 3, sy: 3, angle: 45, cx: 10, cy: 20, centred: true }],
    ['translate(7)', { tx: 7, ty: 0, sx: 1, sy: 1, angle: 0 }],
    ['translate(1 2) rotate(30)', null], // a rotation in the scale's place
    ['scale(2) translate(1 1)', null],
    ['translate(1 1) translate(2 2)', null],
    ['translate(1 1) scale(1 1) rotate(0) translate(1 0)', null], // a shake in progress
    ['translate(a b)', null],
    ['', null],
    [null, null],
  ];
  for (const [text, want] of cases) {
    const t = g.editable(text);
    if (want === null) assert.strictEqual(t, null, String(text));
    else assert.deepStrictEqual(Object.fromEntries(Object.keys(want).map((k) => [k, t[k]])), want, text);
  }
  const writes = [
    [{ tx: 1.234567, ty: -0.000001, sx: 2, sy: 0.5, angle: 0, cx: 0, cy: 0, centred: false },
      'translate(1.23457 0) scale(2 0.5) rotate(0)'],
    [{ tx: 0, ty: 0, sx: 1, sy: 1, angle: -12.3456789, cx: 90, cy: 70.000004, centred: true },
      'translate(0 0) scale(1 1) rotate(-12.34568 90 70)'],
  ];
  for (const [t, want] of writes) {
    assert.strictEqual(g.writeTransform(t), want);
    assert.strictEqual(g.writeTransform(g.editable(want)), want, 'written text reads back');
  }
  // The rest position of a shaking shape: its first three functions; anything shorter stays as it is.
  const steady = [
    [null, null],
    ['translate(1,2) scale(3) rotate(4 5 6)', 'translate(1,2) scale(3) rotate(4 5 6)'],
    ['translate(1,2) scale(3) rotate(4 5 6) translate(0.5 0) rotate(2)', 'translate(1 2) scale(3) rotate(4 5 6)'],
  ];
  for (const [text, want] of steady) assert.strictEqual(g.steadyTransform(text), want, String(text));
});

test('points map through translation, scale and rotation about its centre', () => {
  const cases = [
    // transform, point, mapped
    ['translate(0 0) scale(1 1) rotate(0)', [3, 4], [3, 4]],
    ['translate(5 5) scale(1 1) rotate(90 10 10)', [20, 10], [15, 25]],
    ['translate(5 5) scale(2 3) rotate(90 10 10)', [20, 10], [25, 65]],
    ['translate(-1 2) scale(2 1) rotate(180)', [1, 1], [-3, 1]],
  ];
  for (const [text, [x, y], [wx, wy]] of cases) near(g.mapPoint(g.editable(text), x, y), { x: wx, y: wy }, text);
});

test('flattening takes the scale into the shape and leaves scale 1 1', () => {
  const rect = '60,40 120,40 120,80 60,80';
  const polygonCases = [
    ['translate(10 0) scale(2 1) rotate(0)', '130,40 250,40 250,80 130,80'],
    ['translate(0 0) scale(1 1) rotate(90 90 60)', '110,30 110,90 70,90 70,30'],
    ['translate(0.5 0) scale(1 1) rotate(0)', '60.5,40 120.5,40 120.5,80 60.5,80'],
    ['translate(0 0) scale(0.333333 1) rotate(0)', '19.99998,40 39.99996,40 39.99996,80 19.99998,80'],
  ];
  for (const [transform, want] of polygonCases) {
    assert.deepStrictEqual(plain(g.flattenPoints(rect, g.editable(transform))),
      { points: want, transform: 'translate(0 0) scale(1 1) rotate(0)' }, transform);
  }
  const e = { cx: 90, cy: 70, rx: 30, ry: 20 };
  const ellipseCases = [
    // transform, cx, cy, rx, ry, transform after
    ['translate(4 5) scale(2 1) rotate(0 90 70)', [180, 70, 60, 20, 'translate(4 5) scale(1 1) rotate(0 180 70)']],
    // turned a quarter, the own x axis lies vertical: the horizontal scale widens ry
    ['translate(0 0) scale(2 1) rotate(90 90 70)', [180, 70, 30, 40, 'translate(0 0) scale(1 1) rotate(90 180 70)']],
    ['translate(0 0) scale(2 1) rotate(45 90 70)',
      [180, 70, 30 * Math.sqrt(2.5), 20 * Math.hypot(2 * Math.sin(Math.atan(0.5)), Math.cos(Math.atan(0.5))),
        'translate(0 0) scale(1 1) rotate(26.565 180 70)']],
  ];
  for (const [transform, [cx, cy, rx, ry, after]] of ellipseCases) {
    const f = g.flattenEllipse(e, g.editable(transform));
    near(f, { cx, cy, rx, ry }, transform);
    assert.strictEqual(f.transform, after, transform);
  }
  const t = g.flattenText({ x: 60, y: 40, fontSize: 12 }, g.editable('translate(3 4) scale(1.5 2) rotate(30 60 40)'));
  assert.deepStrictEqual(plain(t), { x: 90, y: 80, fontSize: 18, transform: 'translate(3 4) scale(1 1) rotate(30 90 80)' });
  assert.strictEqual(g.flattenText({ x: 1, y: 1, fontSize: 10 }, g.editable('translate(0 0) scale(1.23456 1)')).fontSize, 12.35);
});

test('handle scaling keeps the opposite point in place; corners scale both axes equally', () => {
  const box = { x: 60, y: 40, width: 60, height: 40 };
  const start = g.editable('translate(0 0) scale(1 1) rotate(0)');
  const cases = [
    // handle, dx, dy, sx, sy, fixed point (layer)
    [4, 30, 17, 1.5, 1, [60, 60]],   // right middle: width only
    [8, 30, 0, 0.5, 1, [120, 60]],   // left middle pulled inwards
    [2, 5, -20, 1, 1.5, [90, 80]],   // top middle: height only
    [6, 0, 20, 1, 1.5, [90, 40]],
    [1, -30, -20, 1.5, 1.5, [120, 80]], // top left pulled out on both axes
    [1, -30, 0, 1.25, 1.25, [120, 80]], // mean of 1.5 and 1
    [3, 30, 20, 1, 1, [60, 80]],     // top right: right out, bottom... top pulled in: means 1
    [5, 60, 40, 2, 2, [60, 40]],
    [7, -60, 0, 1.5, 1.5, [120, 40]],
  ];
  for (const [k, dx, dy, sx, sy, [fx, fy]] of cases) {
    const t = g.scaleByHandle(k, dx, dy, box, start);
    near(t, { sx, sy }, `handle ${k}`);
    // The box point that was at the fixed point is still there.
    near(g.mapPoint(t, fx, fy), { x: fx, y: fy }, `handle ${k} fixed point`);
  }
  // A shape already scaled and moved: the factor multiplies its scale, the left edge stays.
  const moved = g.editable('translate(10 0) scale(2 1) rotate(0)');
  const t = g.scaleByHandle(4, 60, 0, { x: 130, y: 40, width: 120, height: 40 }, moved);
  near(t, { sx: 3, sy: 1 }, 'scaled shape');
  near(g.mapPoint(t, 60, 40), { x: 130, y: 40 }, 'scaled shape left edge');
  // A box of size 0 on an axis does not scale on it.
  near(g.scaleByHandle(5, 10, 10, { x: 0, y: 0, width: 0, height: 10 }, start), { sx: 1.5, sy: 1.5 }, 'flat box');
  near(g.scaleByHandle(4, 10, 0, { x: 0, y: 0, width: 0, height: 10 }, start), { sx: 1, sy: 1 }, 'flat box side');
});

test('rotation follows the pointer and offsets snap to the grid', () => {
  const c = [100, 100];
  assert.strictEqual(g.pointerAngle(100, 150, ...c), 0);
  assert.strictEqual(g.pointerAngle(150, 100, ...c), 90);
  assert.strictEqual(Math.abs(g.pointerAngle(100, 50, ...c)), 180);
  // The pointer turns a quarter clockwise on the screen (right -> below): so does the shape.
  const first = g.pointerAngle(150, 100, ...c);
  assert.strictEqual(g.rotationAngle(first, 10, g.pointerAngle(100, 150, ...c)), 100);
  const snaps = [
    // value, step, snapped
    [7.4, 1, 7], [7.6, 1, 8], [7.4, 0, 7], [-7.6, 1, -8], [7, 5, 5], [8, 5, 10], [-12.6, 5, -15], [0.3, 0.5, 0.5],
  ];
  for (const [v, step, want] of snaps) assert.strictEqual(g.snap(v, step), want, `${v} by ${step}`);
});

test('a site line splits into one segment per detector, scaled to end on its last point', () => {
  const cases = [
    ['three of 10 on 90 with a bend inside the second',
      [[0, 0], [40, 0], [40, 50]], [0, 10, 20], [10, 10, 10],
      [[[0, 0], [30, 0]], [[30, 0], [40, 0], [40, 20]], [[40, 20], [40, 50]]]],
    ['starts 0 and 50, lengths 10 and 50 on 200',
      [[0, 0], [200, 0]], [0, 50], [10, 50],
      [[[0, 0], [20, 0]], [[100, 0], [200, 0]]]],
    ['a bend right at a boundary adds no doubled point',
      [[0, 0], [30, 0], [30, 60]], [0, 10, 20], [10, 10, 10],
      [[[0, 0], [30, 0]], [[30, 0], [30, 30]], [[30, 30], [30, 60]]]],
    ['a segment over three bends, a gap, a detector out of order',
      [[0, 0], [10, 0], [10, 10], [20, 10], [20, 40]], [0.5, 0], [3.5, 0.25],
      [[[7.5, 0], [10, 0], [10, 10], [20, 10], [20, 40]], [[0, 0], [3.75, 0]]]],
    ['diagonal pieces, points rounded to 3 decimals (total 10, furthest end 3)',
      [[0, 0], [3, 4], [6, 8]], [0, 1], [1, 2],
      [[[0, 0], [2, 2.667]], [[2, 2.667], [3, 4], [6, 8]]]],
  ];
  for (const [what, line, starts, lengths, want] of cases) {
    assert.deepStrictEqual(plain(g.splitLine(pts(line), starts, lengths)), want.map(pts), what);
  }
  assert.strictEqual(g.splitLine(pts([[0, 0], [10, 0]]), [0, 0], [0, 0]), null, 'all zero');
  assert.strictEqual(g.splitLine(pts([[0, 0]]), [0], [10]), null, 'one point');
});

test('the edit-lock digest is SHA-256 in hex, UTF-8 text included', () => {
  const texts = ['', 'Hovel3', 'Hovel3x', 'пароль', 'a'.repeat(55), 'b'.repeat(56), 'c'.repeat(64), 'd'.repeat(119), '😀ё'];
  for (const text of texts) {
    assert.strictEqual(sandbox.window.sha256Hex(text), crypto.createHash('sha256').update(text, 'utf8').digest('hex'), text);
  }
});
