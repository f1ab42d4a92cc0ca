'use strict';
// Icon choice: the recommendations by option or type, the picture variant for a state, and the
// icon dialog in headless Chromium over the generated library.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const vm = require('node:vm');
const rig = require('./support/rig');
const { eventsAndStates } = require('./support/packets');
const { expectedVariants } = require('./support/icons');
const { opened: openedOn, unlock, pictures } = require('./support/editor');

const suite = rig.pageSuite(test, pictures);

const library = fs.readFileSync(path.join(rig.pageSource, 'data', 'icons.dat'), 'utf8');
// The module's functions without a page: it only defines them.
const icons = {};
vm.runInNewContext(fs.readFileSync(path.join(rig.pageSource, 'js', 'icon-dialog.js'), 'utf8'), { window: icons });

const sensors = [18, 7, 8, 9, 10, 11, 13, 14, 17, 27, 28, 5, 1, 2, 29, 3, 4, 6];

test('recommended icons by option, else by object type', () => {
  const cases = [
    [{ option: 'lock', type: 33 }, [12]], [{ option: 'lock', type: 7 }, [12]], [{ option: 'com', type: 3 }, [19]],
    [{ type: 1 }, [5]], [{ type: 99 }, [5]],
    [{ type: 2 }, sensors], [{ type: 3 }, sensors], [{ type: 11 }, sensors], [{ type: 33 }, sensors],
    [{ type: 4 }, [25, 20, 21, 22]], [{ type: 12 }, [25, 20, 21, 22]], [{ type: 43 }, [25, 20, 21, 22]],
    [{ type: 10 }, [6, 1, 2]], [{ type: 16 }, [3, 4]], [{ type: 24 }, [32]], [{ type: 25 }, [15, 16]],
    [{ type: 26 }, [26]], [{ type: 29 }, [26]], [{ type: 27 }, [3]], [{ type: 30 }, [4]], [{ type: 31 }, [4]],
    [{ type: 42 }, [34]], [{ type: 200 }, [30, 31, 32, 33, 15, 16]],
    [{ type: 7 }, []], [{ type: 14 }, []], [{ type: 15 }, []], [{ type: 17 }, []], [{ type: 21 }, []], [{ type: 28 }, []],
    [{ type: 0 }, []], [{ option: '', type: 5 }, []],
  ];
  for (const [device, want] of cases) {
    assert.deepStrictEqual(Array.from(icons.recommendedIcons(Object.assign({ option: '' }, device))), want, JSON.stringify(device));
  }
  // The types listed without a recommendation are still listed (the opacity dialog groups by them).
  const listed = Object.keys(icons.iconChoices).filter((k) => /^\d+$/.test(k)).map(Number).sort((a, b) => a - b);
  assert.deepStrictEqual(listed, [1, 2, 3, 4, 7, 10, 11, 12, 14, 15, 16, 17, 21, 24, 25, 26, 27, 28, 29, 30, 31, 33, 42, 43, 99, 200]);
});

test('the picture variant: class and lock state when the type has it, else the class', () => {
  const entry = (type) => Object.fromEntries(expectedVariants[type].map((v) => [v, 'x']));
  const cases = [
    [12, 'alarm113', 'alarm113'], [12, 'alarm111', 'alarm'], [12, 'error112', 'error112'], [12, 'ok112', 'ok112'],
    [12, 'ok110', 'ok'], [12, 'lost111', 'lost111'], [12, 'na', 'na'],
    [25, 'error101', 'error101'], [25, 'error100', 'error100'], [25, 'alarm101', 'alarm'], [25, 'ok100', 'ok'],
    // An output in class error that never reported on or off: the fault picture of an output that is off.
    [25, 'error', 'error100'],
    [7, 'error', 'error'], [7, 'alarm113', 'alarm'],
  ];
  for (const [type, cls, want] of cases) assert.strictEqual(icons.iconVariant(entry(type), cls), want, `t${type} ${cls}`);
  assert.strictEqual(icons.iconVariant(undefined, 'lost111'), 'lost');
});

const output = 'd4-1-2-3';
const lock = 'd33-1-1-2';
const tree = [
  { id: 0, level: 0, type: 0, name: 'Комплекс' },
  { id: 1, level: 1, type: 4, num: [1, 2, 3], name: 'Выход', state: 0 },
  { id: 2, level: 1, type: 33, option: 1, num: [1, 1, 2], name: 'Замок', state: 0 },
  { id: 3, level: 1, type: 2, num: [0, 1, 1], name: 'ЧЭ', state: 1 },
];
const stored = '<svg xmlns="http://www.w3.org/2000/svg" id="fgImage" viewBox="0 0 800 600"><defs/>' +
  `<use handle="${output}" transform="translate(0 0) scale(1 1) rotate(0)" href="#t25-alarm" x="100" y="100"/>` +
  `<use handle="${lock}" transform="translate(0 0) scale(1 1) rotate(0)" href="#t12-alarm113" x="200" y="100"/></svg>`;

test('icons follow the states: lock positions and output states select the variants', async () => {
  const view = await openedOn(suite, {}, { 'areas.ulmen.dat': stored, 'asset:html/data/icons.dat': library }, tree);
  try {
    const page = view.page;
    const href = (h) => page.evaluate((x) => document.querySelector(`#fgImage > use[handle="${x}"]`).getAttribute('href'), h);
    // The catalogue the page reads from the library: every type with its exact variants.
    const catalog = await page.evaluate(() => Object.fromEntries(Object.entries(iconCatalog).map(([t, v]) => [t, Object.keys(v)])));
    assert.deepStrictEqual(catalog, Object.fromEntries(Object.entries(expectedVariants).map(([t, v]) => ['t' + t, v])));
    // A drawing file's icons show grey until states arrive.
    assert.deepStrictEqual([await href(output), await href(lock)], ['#t25-na', '#t12-na']);
    const steps = [
      [output, 1, 12, '#t25-error100'], [output, 1, 101, '#t25-alarm'], [output, 1, 12, '#t25-error101'],
      [output, 1, 100, '#t25-ok'], [output, 1, 13, '#t25-error100'],
      [lock, 2, 112, '#t12-ok112'], [lock, 2, 12, '#t12-error112'], [lock, 2, 111, '#t12-alarm'],
      [lock, 2, 10, '#t12-lost111'], [lock, 2, 113, '#t12-alarm113'], [lock, 2, 2, '#t12-na113'],
    ];
    for (const [handle, id, state, want] of steps) {
      await page.evaluate((p) => handlers.msg(p), eventsAndStates([[id, state, 'Состояние ' + state]]));
      await page.evaluate(() => resetAlarms('all'));
      assert.strictEqual(await href(handle), want, `${handle} ${state}`);
    }
    // The drawing file keeps only the grey picture.
    const svg = await page.evaluate(() => drawing.getSVG());
    assert.ok(svg.includes('href="#t25-na"') && svg.includes('href="#t12-na"'), svg);
  } finally {
    await view.close();
  }
});

test('the icon dialog: recommended pictures green in order, the others grey; cancelling creates nothing', async () => {
  const view = await openedOn(suite, {}, { 'asset:html/data/icons.dat': library }, tree);
  try {
    const page = view.page;
    await unlock(view);
    const offered = () => page.evaluate(() => Array.from(document.querySelectorAll('#icon-dialog img'))
      .map((i) => [i.getAttribute('data-type'), i.getAttribute('width'), i.title, i.getAttribute('src') === iconCatalog[i.getAttribute('data-type')].ok ? 'ok'
        : i.getAttribute('src') === iconCatalog[i.getAttribute('data-type')].na ? 'na' : '?']));
    await page.selectOption('#devices-list', 'd3');
    await page.click('#icon-btn');
    assert.strictEqual(await page.textContent('#icon-dialog .caption'), 'Выберите иконку');
    const icons = await offered();
    assert.strictEqual(icons.length, 32);
    assert.deepStrictEqual(icons.slice(0, sensors.length).map((i) => [i[0], i[3]]), sensors.map((n) => ['t' + n, 'ok']));
    const rest = icons.slice(sensors.length);
    assert.deepStrictEqual(rest.map((i) => i[0]), ['t12', 't15', 't16', 't19', 't20', 't21', 't22', 't25', 't26', 't30', 't31', 't32', 't33', 't34']);
    assert.ok(rest.every((i) => i[3] === 'na'));
    assert.ok(icons.every((i) => i[1] === '40' && i[2] !== ''));
    assert.strictEqual(icons.find((i) => i[0] === 't6')[2], '«Brisa», «Tavel», ЧЭ ');
    // "Отмена" and a click beside the dialog close it without an icon.
    await page.click('#icon-dialog .cancel');
    assert.strictEqual(await page.$('#icon-dialog'), null, 'cancel');
    await page.click('#icon-btn');
    await page.mouse.click(640, 790);
    assert.strictEqual(await page.$('#icon-dialog'), null, 'beside');
    assert.strictEqual(await page.evaluate(() => drawing.typeOf('d2-0-1-1')), 0);
    // A choice creates the icon of that type in its grey picture, restyled by the device's state.
    await page.click('#icon-btn');
    await page.click('#icon-dialog img[data-type="t27"]');
    assert.strictEqual(await page.$('#icon-dialog'), null);
    assert.strictEqual(await page.evaluate(() => drawing.shapeInfo('d2-0-1-1').attributes.href), '#t27-ok');
  } finally {
    await view.close();
  }
});
