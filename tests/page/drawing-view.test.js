'use strict';
// Looking at the plan in headless Chromium: zoom about the pointer, icons that keep their screen
// size, dragging the map, and the stroke rules of shapes, lines, site segments and texts.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const rig = require('./support/rig');
const { identity, drawingFile, splitSite, addSector } = require('./support/plans');
const { sensor, opened: openedOn, clientPoint, near, centreOf, pictures } = require('./support/editor');

const suite = rig.pageSuite(test, Object.assign({ 'demo-wide.png': [4800, 600] }, pictures));
const opened = (settings, files, tree) => openedOn(suite, settings, files, tree);
const library = fs.readFileSync(path.join(rig.pageSource, 'data', 'icons.dat'), 'utf8');

// One Ctrl + wheel step at a client point; the zoom in percent after it.
async function wheelAt(page, x, y, deltaY) {
  await page.mouse.move(x, y);
  await page.keyboard.down('Control');
  await page.mouse.wheel(0, deltaY);
  await page.keyboard.up('Control');
  await page.waitForFunction((want) => document.getElementById('fgImage').style.width !== want,
    null, { timeout: 2000 }).catch(() => {});
  return page.evaluate(() => drawing.zoom());
}
// The plan point (drawing units) under a client point, and the layer's pixels per unit.
const planPoint = (page, x, y) => page.evaluate(([cx, cy]) => {
  const layer = document.getElementById('fgImage');
  const p = layer.createSVGPoint();
  p.x = cx;
  p.y = cy;
  const q = p.matrixTransform(layer.getScreenCTM().inverse());
  return { x: q.x, y: q.y, ppu: layer.getScreenCTM().a };
}, [x, y]);

test('Ctrl + wheel zooms about the pointer: the plan point under it stays in place', async () => {
  const view = await opened({ maxZoom: 200 });
  try {
    const page = view.page;
    const scroll = (at) => page.evaluate((a) => {
      const d = document.getElementById('drawing');
      if (a) [d.scrollLeft, d.scrollTop] = a;
      return [d.scrollLeft, d.scrollTop];
    }, at);
    // Pointer position, the scroll to start from (null: as it is), wheel steps (negative: in) and
    // the zoom after each. Zooming out needs room to scroll back: the plan's edges stop it.
    const table = [
      [[300, 200], null, [-100, -100, -100, -100], [125, 150, 175, 200]],
      [[640, 400], [640, 400], [100, 100], [175, 150]],
      [[900, 700], null, [-100, -100], [175, 200]],
      [[80, 760], [400, 700], [100], [175]],
    ];
    for (const [[x, y], from, steps, zooms] of table) {
      if (from) assert.deepStrictEqual(await scroll(from), from);
      for (let i = 0; i < steps.length; i++) {
        const before = await planPoint(page, x, y);
        assert.strictEqual(await wheelAt(page, x, y, steps[i]), zooms[i], `zoom at ${x},${y} step ${i}`);
        const after = await planPoint(page, x, y);
        // Scroll positions are whole pixels: half a pixel either way.
        near(after.x, before.x, `x under ${x},${y} at ${zooms[i]} %`, 0.6 / after.ppu);
        near(after.y, before.y, `y under ${x},${y} at ${zooms[i]} %`, 0.6 / after.ppu);
      }
    }
    // Back at 100 % the plan is as wide as its area again: nothing is left to scroll sideways.
    const last = await page.evaluate(() => drawing.zoom());
    for (let zoom = last - 25; zoom >= 100; zoom -= 25) assert.strictEqual(await wheelAt(page, 500, 500, 100), zoom);
    assert.strictEqual((await scroll())[0], 0);
    assert.strictEqual(await page.evaluate(() => {
      const area = document.getElementById('drawing');
      return area.scrollWidth - area.clientWidth;
    }), 0);
    assert.deepStrictEqual(view.errors, []);
  } finally {
    await view.close();
  }
});

test('icons keep their screen size while zooming when scaleIcons is false, and grow with the plan otherwise', async () => {
  const stored = drawingFile([`<use handle="${sensor(1)}" ${identity} href="#t3-na" x="392" y="292"/>`]);
  // The icon's screen width and centre in drawing units, and the transform of its picture.
  const icon = (page) => page.evaluate(() => {
    const use = document.querySelector('#fgImage > use');
    const r = use.getBoundingClientRect();
    const layer = document.getElementById('fgImage');
    const p = layer.createSVGPoint();
    p.x = r.left + r.width / 2;
    p.y = r.top + r.height / 2;
    const c = p.matrixTransform(layer.getScreenCTM().inverse());
    return { width: r.width, x: c.x, y: c.y, transform: document.getElementById(use.getAttribute('href').slice(1)).getAttribute('transform') };
  });
  // scaleIcons, the zoom steps, and per step: zoom, width against 100 %, the picture's transform.
  const table = [
    [false, [-100, -100, -100, -100, 100, 100, 100, 100], [
      [125, 1, 'translate(1.6 1.6) scale(0.8)'], [150, 1, 'translate(2.66667 2.66667) scale(0.66667)'],
      [175, 1, 'translate(3.42857 3.42857) scale(0.57143)'], [200, 1, 'translate(4 4) scale(0.5)'],
      [175, 1, 'translate(3.42857 3.42857) scale(0.57143)'], [150, 1, 'translate(2.66667 2.66667) scale(0.66667)'],
      [125, 1, 'translate(1.6 1.6) scale(0.8)'], [100, 1, null]]],
    [true, [-100, -100, -100, -100], [[125, 1.25, null], [150, 1.5, null], [175, 1.75, null], [200, 2, null]]],
  ];
  for (const [scaleIcons, steps, rows] of table) {
    const view = await opened({ maxZoom: 200, scaleIcons }, { 'areas.ulmen.dat': stored, 'asset:html/data/icons.dat': library });
    try {
      const page = view.page;
      const start = await icon(page);
      assert.strictEqual(start.transform, null);
      near(start.x, 400, 'centre x at 100 %', 0.01);
      for (let i = 0; i < steps.length; i++) {
        const [zoom, ratio, transform] = rows[i];
        assert.strictEqual(await wheelAt(page, 500, 300, steps[i]), zoom);
        const now = await icon(page);
        near(now.width / start.width, ratio, `width at ${zoom} % (scaleIcons ${scaleIcons})`, 0.03);
        assert.strictEqual(now.transform, transform, `transform at ${zoom} %`);
        // The icon keeps its place on the plan.
        near(now.x, 400, `centre x at ${zoom} %`, 0.05);
        near(now.y, 300, `centre y at ${zoom} %`, 0.05);
      }
    } finally {
      await view.close();
    }
  }
});

test('pressing on empty ground drags the map until release or 50 ms outside the plan', async () => {
  const stored = drawingFile([`<polygon handle="${sensor(1)}" ${identity} points="300,200 420,200 420,300 300,300"/>`]);
  const view = await opened({ maxZoom: 200 }, { 'areas.ulmen.dat': stored });
  try {
    const page = view.page;
    for (let i = 0; i < 4; i++) await wheelAt(page, 10, 10, -100);
    await page.clock.install();
    await rig.pauseClock(view);
    const scroll = () => page.evaluate(() => {
      const d = document.getElementById('drawing');
      return [d.scrollLeft, d.scrollTop];
    });
    const setScroll = (x, y) => page.evaluate(([l, t]) => {
      const d = document.getElementById('drawing');
      d.scrollLeft = l;
      d.scrollTop = t;
    }, [x, y]);
    const start = [800, 500];
    await setScroll(start[0], start[1]);
    const selector = await centreOf(view, '#view-mode');
    const outside = { x: Math.round(selector.x), y: Math.round(selector.y) };
    const shape = await clientPoint(view, 360, 250);
    // Each case: the pointer's way (press, moves; 'wait N' lets N ms pass) and the scroll at the end.
    const table = [
      ['drag on ground, then release', [[600, 400], [550, 380], [500, 350], 'up', [400, 300]], [900, 550]],
      ['press on a shape', [[shape.x, shape.y], [shape.x - 100, shape.y - 50], 'up'], start],
      ['out of the plan for 60 ms ends it', [[600, 400], [outside.x, outside.y], 'wait 60', [600, 400], [500, 300]],
        [800 - (outside.x - 600), 500 - (outside.y - 400)]],
      ['back within 40 ms goes on', [[600, 400], [outside.x, outside.y], 'wait 40', [600, 400], 'wait 100', [500, 300], 'up'],
        [900, 600]],
    ];
    for (const [what, way, want] of table) {
      await setScroll(start[0], start[1]);
      assert.deepStrictEqual(await scroll(), start, `${what}: start`);
      const [press, ...rest] = way;
      await page.mouse.move(press[0], press[1]);
      await page.mouse.down();
      let dragging = false;
      for (const step of rest) {
        if (step === 'up') await page.mouse.up();
        else if (typeof step === 'string') await page.clock.runFor(Number(step.split(' ')[1]));
        else {
          await page.mouse.move(step[0], step[1], { steps: 2 });
          dragging = dragging || await page.evaluate(() => document.getElementById('drawing').classList.contains('dragging') &&
            getComputedStyle(document.getElementById('drawing')).cursor === 'move');
        }
      }
      if (!rest.includes('up')) await page.mouse.up();
      assert.deepStrictEqual(await scroll(), want, what);
      assert.strictEqual(dragging, what !== 'press on a shape', `${what}: move cursor`);
      assert.strictEqual(await page.evaluate(() => document.getElementById('drawing').classList.contains('dragging')), false);
    }
    // The polygon pressed on was not moved (its shake at the click is over).
    await page.clock.runFor(1000);
    assert.strictEqual(await page.evaluate((h) => drawing.shapeInfo(h).attributes.transform, sensor(1)),
      'translate(0 0) scale(1 1) rotate(0)');
  } finally {
    await view.close();
  }
});

test('stroke rules: shapes, lines, hovered lines, site segments and text outlines follow the settings', async () => {
  const stored = drawingFile([
    `<polygon handle="${sensor(1)}" ${identity} points="60,40 220,40 220,140 60,140"/>`,
    `<ellipse handle="${sensor(2)}" ${identity} cx="420" cy="100" rx="60" ry="40"/>`,
    `<polyline handle="${sensor(3)}" ${identity} points="100,250 400,250"/>`,
    ...splitSite,
    `<text handle="${sensor(1)}" ${identity} x="60" y="180" style="font-size: 14pt">Датчик 1</text>`,
  ]);
  const sector = 'polyline[data-membership="sectors"]';
  // Selector, a point on it (drawing units) to hover, and its width resting and hovered.
  const shapes = (shape, line) => [
    [`polygon[handle="${sensor(1)}"]`, null, `${shape}px`, null],
    [`ellipse[handle="${sensor(2)}"]`, null, `${shape}px`, null],
    [`polyline[handle="${sensor(3)}"]`, [250, 250], `${line}px`, `${line + 1}px`],
    ['polyline[handle="d28-1-2-1"]', [175, 450], `${line + 2}px`, `${line + 4}px`],
    // A camera sector is 5 units wide whatever the line width, also when hovered.
    [sector, [600, 420], '5px', '5px'],
  ];
  // Settings and the text outline they give: computed filter and dilation radius.
  const table = [
    [{ shapeStroke: 3, lineStroke: 4, fontStroke: 2 }, 'url("#text-outline")', '2'],
    [{ shapeStroke: 1, lineStroke: 2, fontStroke: 0 }, 'none', '3'],
  ];
  for (const [settings, filter, radius] of table) {
    const view = await opened(settings, { 'areas.ulmen.dat': stored, 'asset:html/data/icons.dat': library });
    try {
      const page = view.page;
      await addSector(page, 'd24-10-0-0-9', '600,420 700,420');
      const width = (selector) => page.evaluate((s) => getComputedStyle(document.querySelector('#fgImage > ' + s)).strokeWidth, selector);
      for (const [selector, at, resting, hovered] of shapes(settings.shapeStroke, settings.lineStroke)) {
        await page.mouse.move(1200, 20);
        assert.strictEqual(await width(selector), resting, `${selector} with ${JSON.stringify(settings)}`);
        if (!at) continue;
        const p = await clientPoint(view, at[0], at[1]);
        await page.mouse.move(p.x, p.y);
        assert.strictEqual(await page.evaluate((s) => document.querySelector('#fgImage > ' + s).matches(':hover'), selector), true);
        assert.strictEqual(await width(selector), hovered, `${selector} hovered`);
      }
      assert.deepStrictEqual(await page.evaluate(() => [getComputedStyle(document.querySelector('#fgImage > text')).filter,
        document.querySelector('#fgImage #text-outline feMorphology').getAttribute('radius')]), [filter, radius]);
    } finally {
      await view.close();
    }
  }
});

test('blinking shapes and the unread log button change their look at a fixed rate and never animate between', async () => {
  const stored = drawingFile([`<polygon handle="${sensor(1)}" ${identity} points="300,200 420,200 420,300 300,300"/>`,
    `<polygon handle="${sensor(3)}" ${identity} points="500,200 620,200 620,300 500,300"/>`]);
  const view = await opened({}, { 'areas.ulmen.dat': stored });
  try {
    const page = view.page;
    await page.clock.install();
    await rig.pauseClock(view);
    await page.evaluate(() => handlers.msg('<KavoPlusPacket type="EventsAndStates"><device id="1"><states>' +
      '<state id="20" datetime="2026-12-17 08:15:30" name="Тревога"/></states></device></KavoPlusPacket>'));
    // Nothing runs for ever: a blink is no animation the browser repaints at every frame.
    const endless = () => page.evaluate(() => document.getAnimations()
      .filter((a) => a.effect.getTiming().iterations === Infinity).map((a) => a.animationName || String(a.effect.target)));
    assert.deepStrictEqual(await endless(), []);
    // The looks every 100 ms over 4 s: the blinking shape, a quiet shape, the log button.
    const looks = [];
    for (let i = 0; i < 40; i++) {
      looks.push(await page.evaluate((hs) => [
        ...hs.map((h) => getComputedStyle(document.querySelector(`#fgImage > [handle="${h}"]`)).opacity),
        getComputedStyle(document.getElementById('messages-btn')).backgroundColor], [sensor(1), sensor(3)]));
      await page.clock.runFor(100);
    }
    // The lengths of the runs of one look, the first and last (cut by the sampling) left out.
    const runs = (values) => {
      const lengths = [1];
      for (let i = 1; i < values.length; i++) {
        if (values[i] === values[i - 1]) lengths[lengths.length - 1]++;
        else lengths.push(1);
      }
      return lengths.slice(1, -1);
    };
    const shape = looks.map((l) => l[0]);
    assert.deepStrictEqual([...new Set(shape)].sort(), ['0.1', '0.9']);
    assert.ok(runs(shape).length >= 6 && runs(shape).every((n) => n === 5), `shape runs ${runs(shape)}`);
    assert.deepStrictEqual([...new Set(looks.map((l) => l[1]))], ['1']);
    const button = looks.map((l) => l[2]);
    assert.deepStrictEqual([...new Set(button)].sort(), ['rgb(255, 102, 102)', 'rgb(255, 255, 255)']);
    assert.ok(runs(button).length >= 2 && runs(button).every((n) => n === 10), `button runs ${runs(button)}`);
    assert.deepStrictEqual(await endless(), []);
    // Read and acknowledged: the look stays.
    await page.click('#messages-btn');
    await page.evaluate(() => document.getElementById('reset-alarm-btn').click());
    await page.clock.runFor(2000);
    assert.deepStrictEqual(await page.evaluate((h) => [document.querySelector(`#fgImage > [handle="${h}"]`).getAttribute('class'),
      getComputedStyle(document.querySelector(`#fgImage > [handle="${h}"]`)).opacity, document.body.className], sensor(1)),
    ['s-alarm s-type3', '1', '']);
    assert.deepStrictEqual(view.errors, []);
  } finally {
    await view.close();
  }
});

test("the demo's settings let its plan, 4800 pixels wide in a window about 1066 wide, be zoomed to its full detail", async () => {
  const demo = JSON.parse(fs.readFileSync(path.join(rig.pageSource, '..', '..', 'demo', 'wardview.json'), 'utf8'));
  const view = await opened(Object.assign({}, demo, { comboBackground: 'demo-wide.png', noSound: true }));
  try {
    const page = view.page;
    await page.setViewportSize({ width: 1066, height: 700 });
    let zoom = 100;
    for (let i = 0; i < 30; i++) zoom = await page.evaluate(() => drawing.zoomBy(-1, 500, 300, settings.maxZoom, settings.scaleIcons));
    // Every picture pixel gets a screen pixel at the limit.
    const pixels = await page.evaluate(() => document.getElementById('fgImage').getScreenCTM().a);
    assert.ok(pixels >= 1, `at ${zoom} % one plan pixel is ${pixels} screen pixels`);
  } finally {
    await view.close();
  }
});
