'use strict';
// A device chosen in the list is found on the plan: its shape selected and shaken (a site
// detector's segments shaken), "Показывать всё" unchecked leaves only its shapes, and the drawing
// tools stop. A drag of a frame handle that ends beside the shape keeps the selection.
const test = require('node:test');
const assert = require('node:assert');
const rig = require('./support/rig');
const { identity, drawingFile, splitSite } = require('./support/plans');
const { sensor, opened: openedOn, unlock, openBar, shaken, centreOf, clientPoint, pictures } = require('./support/editor');

// The demo's plan: 4800 pixels wide, shown about 1066 px wide.
const suite = rig.pageSuite(test, Object.assign({ 'wide.png': [4800, 600] }, pictures));
const stored = drawingFile([
  `<polygon handle="${sensor(1)}" ${identity} points="60,40 220,40 220,140 60,140"/>`,
  `<ellipse handle="${sensor(2)}" ${identity} cx="420" cy="100" rx="60" ry="40"/>`,
].concat(splitSite));
const opened = () => openedOn(suite, {}, { 'areas.ulmen.dat': stored });

// The shape's greatest on-screen distance from where it rests on the plan (which may scroll to
// it), over its transform changes from now on.
const watchDisplacement = (page, handle) => page.evaluate((h) => {
  const e = document.querySelector(`#fgImage > [handle="${h}"]`);
  const onPlan = () => {
    const r = e.getBoundingClientRect();
    const l = document.getElementById('fgImage').getBoundingClientRect();
    return { left: r.left - l.left, top: r.top - l.top };
  };
  const rest = onPlan();
  if (window.displacementWatch) window.displacementWatch.disconnect();
  window.displacement = { steps: 0, most: 0 };
  window.displacementWatch = new MutationObserver(() => {
    const r = onPlan();
    window.displacement.steps++;
    window.displacement.most = Math.max(window.displacement.most, Math.abs(r.left - rest.left), Math.abs(r.top - rest.top));
  });
  window.displacementWatch.observe(e, { attributeFilter: ['transform'] });
}, handle);

// Counts the transform changes of the shapes of each handle from now on (a shake makes 18).
const watchShakes = (page) => page.evaluate(() => {
  window.shakes = {};
  new MutationObserver((records) => records.forEach((r) => {
    const h = r.target.getAttribute('handle');
    window.shakes[h] = (window.shakes[h] || 0) + 1;
  })).observe(document.getElementById('fgImage'), { subtree: true, attributeFilter: ['transform'] });
});
// The handles of the shapes that show, the selected shape's handle and whether the frame shows.
const shown = (page) => page.evaluate(() => ({
  visible: Array.from(document.querySelectorAll('#fgImage > :not(defs)'))
    .filter((e) => !e.classList.contains('hidden')).map((e) => e.getAttribute('handle')),
  selected: drawing.shapeInfo() ? drawing.shapeInfo().attributes.handle : null,
  frame: !document.getElementById('frame').classList.contains('hidden'),
}));

test('a device chosen in the list is selected and shaken on the plan; unfiltered only its shapes show', async () => {
  const view = await opened();
  try {
    const page = view.page;
    // Monitoring mode: the list of the pinned tool bar.
    await openBar(page);
    await page.check('#pin-btn');
    await watchShakes(page);
    await page.selectOption('#devices-list', 'd1');
    await page.waitForFunction((h) => window.shakes[h] >= 10, sensor(1), { timeout: 5000 });
    assert.deepStrictEqual(await shown(page), { visible: [sensor(1), sensor(2), 'd27-1-2-0', 'd28-1-2-1', 'd28-1-2-2'],
      selected: sensor(1), frame: false });
    // A site detector: its segment is shaken, nothing is selected.
    await page.selectOption('#devices-list', 'd5');
    await page.waitForFunction(() => window.shakes['d28-1-2-1'] >= 10, null, { timeout: 5000 });
    assert.strictEqual(await page.evaluate(() => window.shakes['d28-1-2-2']), undefined);
    await page.selectOption('#devices-list', 'd2');
    // Edit mode: the frame stands around the chosen device's shape.
    await unlock(view);
    await shaken(view);
    assert.deepStrictEqual(await shown(page), { visible: [sensor(1), 'd27-1-2-0', 'd28-1-2-1', 'd28-1-2-2', sensor(2)],
      selected: sensor(2), frame: true });
    // "Показывать всё" unchecked: the chosen device's shapes alone, for every choice.
    await page.uncheck('#show-all');
    assert.deepStrictEqual((await shown(page)).visible, [sensor(2)]);
    await page.selectOption('#devices-list', 'd1');
    await shaken(view);
    assert.deepStrictEqual(await shown(page), { visible: [sensor(1)], selected: sensor(1), frame: true });
    await page.selectOption('#devices-list', 'd6');
    assert.deepStrictEqual((await shown(page)).visible, ['d28-1-2-2']);
    await page.check('#show-all');
    assert.strictEqual((await shown(page)).visible.length, 5);
    assert.deepStrictEqual(view.errors, []);
  } finally {
    await view.close();
  }
});

test('a device chosen in the list shakes by screen pixels on a large plan shown small, and comes back to rest', async () => {
  const shapes = [`<polygon handle="${sensor(1)}" ${identity} points="1000,100 1400,100 1400,400 1000,400"/>`];
  const view = await openedOn(suite, { comboBackground: 'wide.png' }, { 'areas.ulmen.dat': drawingFile(shapes) });
  try {
    const page = view.page;
    await page.setViewportSize({ width: 1066, height: 700 });
    const scale = await page.evaluate(() => document.getElementById('fgImage').getScreenCTM().a);
    assert.ok(scale > 0.2 && scale < 0.23, `the plan is shown at ${scale} px per unit`);
    await openBar(page);
    await page.check('#pin-btn');
    for (const zoom of [100, 300]) {
      await page.evaluate((z) => { while (drawing.zoom() < z) drawing.zoomBy(-1, 10, 10, 500, true); }, zoom);
      await watchDisplacement(page, sensor(1));
      await page.selectOption('#devices-list', 'd2');
      await page.selectOption('#devices-list', 'd1');
      await page.waitForFunction(() => window.displacement.steps >= 18, null, { timeout: 5000 });
      const { most } = await page.evaluate(() => window.displacement);
      assert.ok(most >= 3 && most <= 8, `at ${zoom} % the shape moved at most ${most} px`);
      assert.strictEqual(await page.evaluate((h) => drawing.shapeInfo(h).attributes.transform, sensor(1)),
        'translate(0 0) scale(1 1) rotate(0)');
    }
    assert.deepStrictEqual(view.errors, []);
  } finally {
    await view.close();
  }
});

test('choosing a device in the list or on the plan stops the drawing tools', async () => {
  const view = await opened();
  try {
    const page = view.page;
    await unlock(view);
    const drawn = (h) => page.evaluate((hd) => [drawing.drawingPoints(), drawing.shapeInfo(hd) && drawing.shapeInfo(hd).attributes.points,
      document.querySelectorAll('#panel button.active').length], h);
    for (const choose of [(p) => p.selectOption('#devices-list', 'd2'), (p) => p.evaluate(() => selectDevice('d2'))]) {
      await page.selectOption('#devices-list', 'd3');
      await page.click('#polyline-btn');
      for (const [x, y] of [[500, 300], [600, 300]]) {
        const p = await clientPoint(view, x, y);
        await page.mouse.click(p.x, p.y);
      }
      const p = await clientPoint(view, 650, 400);
      await page.mouse.move(p.x, p.y);
      assert.deepStrictEqual((await drawn(sensor(3)))[0], true);
      await choose(page);
      // The line keeps its fixed points; the moving one is dropped.
      assert.deepStrictEqual(await drawn(sensor(3)), [false, '500,300 600,300', 0]);
      assert.strictEqual(await page.inputValue('#devices-list'), 'd2');
      await page.evaluate((h) => { drawing.selectShape(h); drawing.deleteShape(); }, sensor(3));
    }
  } finally {
    await view.close();
  }
});

test('a frame handle released beside the shape keeps the shape and the device selected', async () => {
  const view = await opened();
  try {
    const page = view.page;
    await unlock(view);
    await page.selectOption('#devices-list', 'd1');
    await shaken(view);
    // Pulled in from the bottom right corner and released over empty ground below the shape.
    const from = await centreOf(view, '#frame .dot-sw');
    const to = await clientPoint(view, 150, 300);
    await page.mouse.move(from.x, from.y);
    await page.mouse.down();
    await page.mouse.move((from.x + to.x) / 2, (from.y + to.y) / 2, { steps: 3 });
    await page.mouse.move(to.x, to.y, { steps: 3 });
    await page.mouse.up();
    assert.deepStrictEqual(await shown(page), { visible: [sensor(2), 'd27-1-2-0', 'd28-1-2-1', 'd28-1-2-2', sensor(1)],
      selected: sensor(1), frame: true });
    assert.strictEqual(await page.inputValue('#devices-list'), 'd1');
    // A click on empty ground still clears it.
    await page.mouse.click(to.x, to.y + 100);
    assert.strictEqual((await shown(page)).selected, null);
  } finally {
    await view.close();
  }
});
