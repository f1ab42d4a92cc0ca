'use strict';
// The plan in headless Chromium: zoom, the drawing file, fence-site segments and the site dialog.
const test = require('node:test');
const assert = require('node:assert');
const rig = require('./support/rig');
const { eventsAndStates } = require('./support/packets');
const { sensor, opened: openedOn, unlock, editor: editorOn, centreOf, shaken, pixelsPerUnit, drag, near,
  pictures, clientPoint } = require('./support/editor');

const suite = rig.pageSuite(test, pictures);
const opened = (settings, files, tree) => openedOn(suite, settings, files, tree);
const editor = (settings, files) => editorOn(suite, settings, files);

test('Ctrl + wheel zooms in steps of 25 % between 100 % and maxZoom', async () => {
  const view = await editor({ maxZoom: 150 });
  try {
    const page = view.page;
    const zoomAt = async (deltaY) => {
      await page.mouse.move(300, 300);
      await page.keyboard.down('Control');
      await page.mouse.wheel(0, deltaY);
      await page.keyboard.up('Control');
      await page.waitForTimeout(50);
      return page.evaluate(() => [document.getElementById('fgImage').style.width, document.getElementById('bgImage').style.width]);
    };
    assert.deepStrictEqual(await zoomAt(100), ['100%', '100%'], 'outwards at 100 %');
    assert.deepStrictEqual(await zoomAt(-100), ['125%', '125%']);
    assert.deepStrictEqual(await zoomAt(-100), ['150%', '150%']);
    assert.deepStrictEqual(await zoomAt(-100), ['150%', '150%'], 'inwards at maxZoom');
    assert.deepStrictEqual(await zoomAt(100), ['125%', '125%']);
  } finally {
    await view.close();
  }
});

test('the drawing file: read at start, written without titles, classes and garbage, a damaged one kept as .bak', async () => {
  const stored = '<svg xmlns="http://www.w3.org/2000/svg" id="fgImage" viewBox="0 0 800 600"><defs/>' +
    `<use handle="${sensor(2)}" transform="translate(0 0) scale(1 1) rotate(0)" href="#t3-alarm" x="60" y="40"/>` +
    `<polygon handle="${sensor(1)}" transform="translate(5 0) scale(1 1) rotate(0)" points="10,10 50,10 50,50"/>` +
    `<ellipse handle="${sensor(3)}" transform="translate(0 0) scale(1 1) rotate(0)" cx="300" cy="200" rx="40" ry="25"/></svg>`;
  let view = await opened({}, { 'areas.ulmen.dat': stored });
  try {
    const page = view.page;
    // The alarm picture reads grey until a state arrives.
    assert.strictEqual(await page.evaluate((h) => drawing.shapeInfo(h).attributes.href.replace(/-\w+$/, '-na'), sensor(2)), '#t3-na');
    assert.deepStrictEqual(await page.evaluate(() => drawing.listShapes()), [sensor(2), sensor(1), sensor(3)]);
    await page.evaluate((p) => handlers.msg(p), eventsAndStates([[1, 20, 'Тревога'], [3, 10, 'Нет связи']]));
    assert.match(await page.evaluate((h) => drawing.shapeInfo(h).attributes.class, sensor(1)), /s-alarm/);
    assert.match(await page.evaluate((h) => drawing.shapeInfo(h).attributes.class, sensor(3)), /s-lost/);
    await unlock(view);
    await page.evaluate((h) => { drawing.selectShape(h); drawing.deleteShape(); }, sensor(1));
    await page.click('#unlock-btn');
    const saved = (await view.files())['areas.ulmen.dat'];
    assert.strictEqual(saved, '<svg xmlns="http://www.w3.org/2000/svg" id="fgImage" viewBox="0 0 800 600"><defs/>' +
      `<use handle="${sensor(2)}" transform="translate(0 0) scale(1 1) rotate(0)" href="#t3-na" x="60" y="40"/>` +
      `<ellipse handle="${sensor(3)}" transform="translate(0 0) scale(1 1) rotate(0)" cx="300" cy="200" rx="40" ry="25"/></svg>`);
  } finally {
    await view.close();
  }
  const damaged = '<svg xmlns="http://www.w3.org/2000/svg"><polygon points="1,1"></svg';
  view = await opened({}, { 'areas.ulmen.dat': damaged });
  try {
    const page = view.page;
    assert.match(await page.textContent('.message-box-copy .text'),
      /^Файл areas\.ulmen\.dat повреждён, создан новый\. Старый переименован в areas\.ulmen\.dat\.bak$/);
    assert.strictEqual((await view.files())['areas.ulmen.dat.bak'], damaged);
    assert.ok((await view.calls('saveFile')).some((c) => c[1] === 'areas.ulmen.dat.bak' && c[3] === false));
    assert.ok((await view.calls('log')).some((c) => c[1] === 'areas.ulmen.dat is damaged, created backup'));
    assert.deepStrictEqual(await page.evaluate(() => drawing.listShapes()), []);
  } finally {
    await view.close();
  }
});

test('a site line splits into detector segments that follow drags and undo', async () => {
  const view = await editor();
  try {
    const page = view.page;
    const site = 'd27-1-2-0';
    const detectors = { 'd28-1-2-1': 'ДД 1', 'd28-1-2-2': 'ДД 2', 'd28-1-2-3': 'ДД 3' };
    // A line drawn as the operator does: three corners, the last one moving, then a right click.
    const at = (x, y) => clientPoint(view, x, y);
    await page.evaluate((h) => { drawing.polyline(h); }, site);
    for (const [x, y] of [[100, 100], [140, 100], [140, 150]]) {
      const p = await at(x, y);
      await page.mouse.click(p.x, p.y);
    }
    await page.mouse.click((await at(140, 150)).x, (await at(140, 150)).y, { button: 'right' });
    await page.evaluate((d) => drawing.makeSite([0, 10, 20], [10, 10, 10], d), detectors);
    await shaken(view);
    const segments = () => page.evaluate(() => Array.from(document.querySelectorAll('#fgImage > polyline[data-ruler]'))
      .map((s) => [s.getAttribute('handle'), s.getAttribute('points'), s.getAttribute('data-start'), s.getAttribute('data-length')]));
    assert.deepStrictEqual(await segments(), [
      ['d28-1-2-1', '100,100 130,100', '0', '10'],
      ['d28-1-2-2', '130,100 140,100 140,120', '10', '10'],
      ['d28-1-2-3', '140,120 140,150', '20', '10'],
    ]);
    assert.strictEqual(await page.evaluate((h) => drawing.shapeInfo(h).attributes['data-membership'], site), 'ruler');
    // A click on a segment selects the line; dragging the frame moves line and segments.
    const ppu = await pixelsPerUnit(view);
    const frameCentre = await centreOf(view, '#frame');
    const shift = Math.round(10 * ppu);
    await drag(view, { x: frameCentre.x - 10, y: frameCentre.y - 10 }, shift, 0);
    const moved = (await segments()).map((s) => s[1].split(/[ ,]/).map(Number));
    const dx = shift / ppu;
    const want = [[100, 100, 130, 100], [130, 100, 140, 100, 140, 120], [140, 120, 140, 150]]
      .map((list) => list.map((v, i) => (i % 2 ? v : v + dx)));
    want.forEach((list, n) => list.forEach((v, i) => near(moved[n][i], v, `segment ${n} value ${i}`, 0.001)));
    // Undo of the drag splits again from memory at the old place.
    await page.evaluate(() => drawing.undoAction());
    assert.deepStrictEqual((await segments()).map((s) => s[1]), ['100,100 130,100', '130,100 140,100 140,120', '140,120 140,150']);
    // The detectors' states show on their segments; the saved file keeps the split.
    await page.evaluate((p) => handlers.msg(p), eventsAndStates([[7, 20, 'Тревога']]));
    assert.match(await page.evaluate(() => document.querySelector('#fgImage > [handle="d28-1-2-3"]').getAttribute('class')), /s-alarm/);
    const text = await page.evaluate(() => drawing.getSVG());
    assert.match(text, /<polyline handle="d27-1-2-0"[^>]* data-membership="ruler"/);
    assert.match(text, /<polyline handle="d28-1-2-2" data-ruler="d27-1-2-0" data-start="10" data-length="10"/);
    // Deleting the line takes its segments.
    await page.evaluate((h) => { drawing.selectShape(h); drawing.deleteShape(); }, site);
    assert.deepStrictEqual(await segments(), []);
  } finally {
    await view.close();
  }
});

test('the site dialog: its checks, the rows of the detectors, a split on Enter, Esc without change', async () => {
  const view = await editor();
  try {
    const page = view.page;
    const message = async () => {
      const text = await page.textContent('.message-box-copy .text');
      await page.click('.message-box-copy .ok');
      return text;
    };
    const at = (x, y) => clientPoint(view, x, y);
    const drawLine = async (handle, corners) => {
      await page.evaluate((h) => { drawing.polyline(h); }, handle);
      for (const [x, y] of corners) {
        const p = await at(x, y);
        await page.mouse.click(p.x, p.y);
      }
      const last = await at(...corners[corners.length - 1]);
      await page.mouse.click(last.x, last.y, { button: 'right' });
    };
    await page.evaluate((h) => { drawing.rect(h); }, sensor(1));
    await page.evaluate(() => openSiteDialog());
    assert.strictEqual(await message(), 'ДД могут быть выставлены только вдоль линии');
    await drawLine(sensor(2), [[300, 300], [400, 300]]);
    await page.evaluate(() => openSiteDialog());
    assert.strictEqual(await message(), 'Сначала выберите участок');

    await drawLine('d27-1-2-0', [[100, 100], [190, 100]]);
    // The menu item shows for a selected site and opens the dialog.
    await page.click('#config-btn');
    await page.click('#config-menu [data-action="site"]');
    const rows = () => page.evaluate(() => Array.from(document.querySelectorAll('#site-dialog .fields label'))
      .map((l) => [l.querySelector('span').textContent, l.querySelector('.start').value, l.querySelector('.length').value]));
    assert.deepStrictEqual(await rows(), [['ДД 1', '0', '10'], ['ДД 2', '10', '10'], ['ДД 3', '20', '10']]);
    await page.fill('#site-dialog label:nth-child(3) .start', '25');
    await page.fill('#site-dialog label:nth-child(3) .length', '5');
    await page.keyboard.press('Enter');
    assert.strictEqual(await page.$('#site-dialog'), null);
    const segments = () => page.evaluate(() => Array.from(document.querySelectorAll('#fgImage > polyline[data-ruler]'))
      .map((s) => [s.getAttribute('handle'), s.getAttribute('points'), s.querySelector('title').textContent]));
    // Furthest end 30 on a line of 90: factor 3.
    const want = [['d28-1-2-1', '100,100 130,100', 'ДД 1'], ['d28-1-2-2', '130,100 160,100', 'ДД 2'],
      ['d28-1-2-3', '175,100 190,100', 'ДД 3']];
    assert.deepStrictEqual((await segments()).map((s) => s.slice(0, 2)), want.map((s) => s.slice(0, 2)));
    // Titles come from the device list after the split (title, address and state).
    assert.match((await segments())[0][2], /^ДД 1/);
    // Reopened: the entered values; Esc closes without a change.
    await page.evaluate(() => openSiteDialog());
    assert.deepStrictEqual(await rows(), [['ДД 1', '0', '10'], ['ДД 2', '10', '10'], ['ДД 3', '25', '5']]);
    await page.fill('#site-dialog label:nth-child(1) .length', '1');
    await page.keyboard.press('Escape');
    assert.strictEqual(await page.$('#site-dialog'), null);
    assert.deepStrictEqual((await segments()).map((s) => s.slice(0, 2)), want.map((s) => s.slice(0, 2)));
  } finally {
    await view.close();
  }
});
