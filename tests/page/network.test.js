'use strict';
// Network devices and cameras in headless Chromium: the monitors started with the first tree,
// ping and camera reports turned into states, camera sectors on the plan (geometry, dragging,
// filters), and the two network dialogs over canned ping statistics.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const rig = require('./support/rig');
const { eventsAndStates } = require('./support/packets');
const { opened: openedOn, unlock, clientPoint, near, centreOf } = require('./support/editor');

const suite = rig.pageSuite(test, { 'plan1000.png': [1000, 1000], 'plan4800.png': [4800, 1200] });
const artefacts = path.join(process.env.KAVOX_BUILD_DIR || path.join(__dirname, '..', '..', 'build'), 'page-artefacts');
const library = fs.readFileSync(path.join(rig.pageSource, 'data', 'icons.dat'), 'utf8');

const camera = 'd24-192-168-1-64';
const router = 'd200-10-0-0-2';
const tree = [
  { id: 0, level: 0, type: 0, name: 'Комплекс' },
  { id: 1, level: 1, type: 0, name: 'Охрана' },
  { id: 2, level: 2, type: 3, num: [1, 1, 1], name: 'Датчик' },
  { id: 3, level: 1, type: 0, name: 'Сеть' },
  { id: 4, level: 2, type: 200, ip: '10.0.0.2', name: 'Коммутатор' },
  { id: 5, level: 2, type: 200, ip: '10.0.0.10', name: 'Сервер' },
  { id: 6, level: 2, type: 0, name: 'Корпус 2' },
  { id: 7, level: 3, type: 200, ip: '10.0.0.3', name: 'Точка доступа' },
  { id: 8, level: 2, type: 24, ip: '192.168.1.64', ip2: '192.168.1.65', login: 'admin', password: 'p"w', name: 'Камера', state: 0 },
];
// The camera's icon at 500, 500 (16 units: its centre is 508, 508) and the router's at 200, 200.
const stored = '<svg xmlns="http://www.w3.org/2000/svg" id="fgImage" viewBox="0 0 1000 1000"><defs/>' +
  `<use handle="${camera}" transform="translate(0 0) scale(1 1) rotate(0)" href="#t15-na" x="500" y="500"/>` +
  `<use handle="${router}" transform="translate(0 0) scale(1 1) rotate(0)" href="#t30-na" x="200" y="200"/></svg>`;

async function opened(settings) {
  const view = rig.withReaders(await openedOn(suite,
    Object.assign({ comboBackground: 'plan1000.png', networkBackground: 'plan1000.png' }, settings),
    { 'areas.ulmen.dat': stored, 'asset:html/data/icons.dat': library }, tree));
  view.logs = async () => (await view.calls('log')).map((c) => c[1]);
  view.sids = () => view.page.evaluate(() => Object.keys(deviceMap).map((k) => [k, deviceMap[k].sid]));
  view.ip = (ip, online) => view.page.evaluate(([i, o]) => handlers.ipEvent(i, o), [ip, online]);
  view.ptz = (ip, pan, tilt, zoom, status) => view.page.evaluate((a) => handlers.ptzEvent(...a), [ip, pan, tilt, zoom, status]);
  view.sector = () => view.page.evaluate((h) => {
    const e = document.querySelector(`#fgImage > [data-sector="${h}"]`);
    if (!e) return null;
    const icon = document.querySelector(`#fgImage > use[handle="${h}"]`);
    return { points: e.getAttribute('points').split(' ').map((p) => p.split(',').map(Number)),
      belowIcon: e.nextElementSibling === icon, hidden: getComputedStyle(e).display === 'none',
      offset: Number(icon.getAttribute('data-pan-offset')) };
  }, camera);
  return view;
}

// The legs' lengths, the opening angle and the unit vector of the sector's middle direction.
function sectorShape(points) {
  const [a, c, b] = points;
  const len = (p) => Math.hypot(p[0] - c[0], p[1] - c[1]);
  const angle = (p) => Math.atan2(p[1] - c[1], p[0] - c[0]);
  let opening = angle(b) - angle(a);
  if (opening < 0) opening += 2 * Math.PI;
  const mx = (a[0] + b[0]) / 2 - c[0];
  const my = (a[1] + b[1]) / 2 - c[1];
  const m = Math.hypot(mx, my);
  return { centre: c, legs: [len(a), len(b)], opening, direction: [mx / m, my / m] };
}

test('the monitors start with the first tree; ping and camera reports become states; unknown addresses only log', async () => {
  const view = await opened({});
  try {
    assert.deepStrictEqual(await view.calls('runIPMon'), [['runIPMon', '["10.0.0.2","10.0.0.10","10.0.0.3"]']]);
    const cams = await view.calls('runPTZMon');
    assert.strictEqual(cams.length, 1);
    assert.deepStrictEqual(JSON.parse(cams[0][1]),
      [{ OnvifIP: '192.168.1.64', PlatformIP: '192.168.1.65', Login: 'admin', Password: 'p"w' }]);

    // Unknown addresses: one log line each, nothing else.
    const sids = await view.sids();
    const lines = await view.logLines();
    await view.ip('10.9.9.9', false);
    await view.ptz('10.9.9.8', 0.5, 0, 0.5, 10);
    const logs = await view.logs();
    assert.ok(logs.includes('Unknown ip: 10.9.9.9'));
    assert.ok(logs.includes('Unknown PTZ device IP: 10.9.9.8'));
    assert.deepStrictEqual(await view.sids(), sids);
    assert.deepStrictEqual(await view.logLines(), lines);

    // A device that stops answering: amber, one event line; the same report again changes nothing.
    await view.ip('10.0.0.2', false);
    await view.ip('10.0.0.2', false);
    assert.strictEqual((await view.device('d4')).sid, 10);
    assert.strictEqual(await view.entryClass('d4'), 'lost');
    let shown = (await view.logLines()).slice(lines.length);
    assert.strictEqual(shown.length, 1);
    assert.match(shown[0], /Коммутатор - Нет связи$/);
    // rememberPing false: no blink and nothing waits for a reset.
    assert.deepStrictEqual(await view.alarms(), {});
    await view.ip('10.0.0.2', true);
    assert.strictEqual((await view.device('d4')).sid, 1);
    assert.match((await view.logLines()).pop(), /Коммутатор - Норма$/);
    // The server's own state of a network device is no longer taken.
    await view.msg(eventsAndStates([[4, 20, 'Тревога']]));
    assert.strictEqual((await view.device('d4')).sid, 1);

    // The camera, shown as 0: status 0 changes nothing, status 1 is taken without an event,
    // status 10 after it is an event.
    const before = (await view.logLines()).length;
    await view.ptz('192.168.1.64', 0, 0, 0.5, 0);
    assert.strictEqual((await view.device('d8')).sid, 0);
    await view.ptz('192.168.1.64', 0, 0, 0.5, 1);
    assert.strictEqual((await view.device('d8')).sid, 1);
    assert.strictEqual((await view.logLines()).length, before);
    await view.ptz('192.168.1.64', 0, 0, 0.5, 10);
    assert.strictEqual((await view.device('d8')).sid, 10);
    shown = (await view.logLines()).slice(before);
    assert.deepStrictEqual(shown.map((l) => l.replace(/^\S+ /, '')), ['Камера - Нет связи']);
    await view.ptz('192.168.1.64', 0, 0, 0.5, 12);
    assert.match((await view.logLines()).pop(), /Камера - Неисправность$/);
    assert.strictEqual(await view.entryClass('d8'), 'error');
  } finally {
    await view.close();
  }
});

test('with rememberPing a lost network device and a lost camera blink and wait for a reset', async () => {
  const view = await opened({ rememberPing: true });
  try {
    await view.ptz('192.168.1.64', 0, 0, 0.5, 1);
    await view.ip('10.0.0.2', false);
    await view.ptz('192.168.1.64', 0, 0, 0.5, 10);
    assert.deepStrictEqual(await view.alarms(), { d4: 10, d8: 10 });
    const classes = await view.page.evaluate((hs) => hs.map((h) => document.querySelector(`#fgImage > use[handle="${h}"]`).getAttribute('class')),
      [router, camera]);
    assert.deepStrictEqual(classes, ['s-lost s-blink', 's-lost s-blink']);
    // Back online while the alarm waits: the same report again is still an event once.
    const before = (await view.logLines()).length;
    await view.ip('10.0.0.2', true);
    await view.ip('10.0.0.2', true);
    assert.strictEqual((await view.logLines()).length, before + 1);
    assert.deepStrictEqual(await view.alarms(), { d4: 1, d8: 10 });
  } finally {
    await view.close();
  }
});

test('a camera sector: 0.5 rad at pan 0 on a 1000 x 1000 plan is 127.28 long and points up; filters, views and deletion', async () => {
  const view = await opened({});
  try {
    const page = view.page;
    assert.strictEqual(await view.sector(), null);
    await view.ptz('192.168.1.64', 0, 0.1, 0.5, 1);
    let s = await view.sector();
    let shape = sectorShape(s.points);
    assert.deepStrictEqual(shape.centre, [508, 508]);
    near(shape.legs[0], 127.28, 'leg 1');
    near(shape.legs[1], 127.28, 'leg 2');
    near(shape.opening, 0.5, 'opening', 0.001);
    near(shape.direction[0], 0, 'direction x', 1e-4);
    near(shape.direction[1], -1, 'direction y', 1e-4);
    assert.strictEqual(s.belowIcon, true);
    near(s.offset, Math.PI / 2, 'offset', 1e-9);
    fs.mkdirSync(artefacts, { recursive: true });
    await page.screenshot({ path: path.join(artefacts, 'camera-sector.png') });
    // The offset stays with the icon: half a turn of pan to the right now points right.
    await view.ptz('192.168.1.64', 0.5, 0.1, 0.5, 1);
    const right = (await view.sector()).points;
    shape = sectorShape(right);
    near(shape.direction[0], 1, 'direction x', 1e-4);
    // The drawing file keeps the icon's offset, never the sector.
    const svg = await page.evaluate(() => drawing.getSVG());
    assert.ok(!/polyline|sectors/.test(svg), svg);
    assert.match(svg, /data-pan-offset="1\.5707963/);
    // Status other than 1 leaves the sector where it was.
    await view.ptz('192.168.1.64', -0.5, 0, 0.5, 10);
    assert.deepStrictEqual((await view.sector()).points, right);

    // Another device alone on the plan hides the sector; the network view hides it too.
    await page.evaluate((h) => drawing.filterShapes(h), router);
    assert.strictEqual((await view.sector()).hidden, true);
    await page.evaluate((h) => drawing.filterShapes(h), camera);
    assert.strictEqual((await view.sector()).hidden, false);
    await page.evaluate(() => drawing.filterShapes(null));
    await page.selectOption('#view-mode', 'network');
    await page.waitForFunction(() => document.getElementById('drawing').classList.contains('network-dev'));
    assert.strictEqual((await view.sector()).hidden, true);
    await page.selectOption('#view-mode', 'combo');
    await page.waitForFunction(() => !document.getElementById('drawing').classList.contains('network-dev'));
    assert.strictEqual((await view.sector()).hidden, false);

    // A camera without a known view angle (0) has no sector.
    await view.ptz('192.168.1.64', 0, 0.1, 0, 1);
    assert.strictEqual(await view.sector(), null);
    await view.ptz('192.168.1.64', 0, 0.1, 0.5, 1);
    assert.notStrictEqual(await view.sector(), null);

    // The sector goes with the camera's last icon and comes back with it on undo.
    await unlock(view);
    await page.evaluate((h) => { drawing.selectShape(h); drawing.deleteShape(); }, camera);
    assert.strictEqual(await view.sector(), null);
    assert.strictEqual(await page.evaluate(() => drawing.undoAction()), camera);
    s = await view.sector();
    assert.strictEqual(s.belowIcon, true);
    assert.deepStrictEqual(sectorShape(s.points).centre, [508, 508]);
  } finally {
    await view.close();
  }
});

test('dragging a sector turns it round its icon in edit mode only', async () => {
  const view = await opened({});
  try {
    const page = view.page;
    await view.ptz('192.168.1.64', 0, 0, 0.5, 1);
    // Press on the sector's first end and turn the pointer a quarter counter-clockwise round the
    // icon's centre (on the screen: from above to the left).
    const turn = async () => {
      const [a, c] = (await view.sector()).points;
      const from = await clientPoint(view, a[0], a[1]);
      const vx = a[0] - c[0];
      const vy = a[1] - c[1];
      await page.mouse.move(from.x, from.y);
      await page.mouse.down();
      for (const f of [0.25, 0.5, 0.75, 1]) {
        const t = f * Math.PI / 2;
        // Counter-clockwise on a screen whose y axis points down.
        const x = c[0] + vx * Math.cos(t) + vy * Math.sin(t);
        const y = c[1] - vx * Math.sin(t) + vy * Math.cos(t);
        const p = await clientPoint(view, x, y);
        await page.mouse.move(p.x, p.y);
      }
      await page.mouse.up();
    };
    await turn();
    near((await view.sector()).offset, Math.PI / 2, 'offset in monitoring mode', 1e-9);
    await unlock(view);
    await page.evaluate((h) => drawing.selectShape(h), camera);
    await page.waitForTimeout(700); // the selection's shake is over
    await turn();
    const s = await view.sector();
    // The pointer's angle wraps at half a turn: the offset is taken modulo a full turn.
    const turns = (a) => ((a % (2 * Math.PI)) + 2 * Math.PI) % (2 * Math.PI);
    near(turns(s.offset), Math.PI, 'offset after a quarter turn', 0.02);
    const shape = sectorShape(s.points);
    near(shape.direction[0], -1, 'direction x', 0.001);
    near(shape.opening, 0.5, 'opening', 0.001);
    assert.deepStrictEqual(shape.centre, [508, 508]);
    // The drag kept the icon selected.
    assert.strictEqual(await page.evaluate(() => drawing.shapeInfo().attributes.handle), camera);
    // The turned orientation is saved with the icon.
    assert.match(await page.evaluate(() => drawing.getSVG()), new RegExp(`data-pan-offset="${s.offset}"`));
  } finally {
    await view.close();
  }
});

test('a sector is taken a few screen pixels beside its line at any zoom; a drag keeps the selection and selects no label', async () => {
  const file = stored.replace('viewBox="0 0 1000 1000"', 'viewBox="0 0 4800 1200"')
    .replace('</svg>', `<text handle="d3-1-1-1" transform="translate(0 0) scale(1 1) rotate(0)" x="300" y="900" style="font-size: 72pt">Ворота север</text></svg>`);
  const view = rig.withReaders(await openedOn(suite, { comboBackground: 'plan4800.png', maxZoom: 500 },
    { 'areas.ulmen.dat': file, 'asset:html/data/icons.dat': library }, tree));
  try {
    const page = view.page;
    const sector = () => page.evaluate((h) => ({
      points: document.querySelector(`#fgImage > [data-sector="${h}"]`).getAttribute('points').split(' ').map((p) => p.split(',').map(Number)),
      offset: Number(document.querySelector(`#fgImage > use[handle="${h}"]`).getAttribute('data-pan-offset')),
    }), camera);
    await page.evaluate(() => handlers.ptzEvent('192.168.1.64', 0, 0, 0.5, 1));
    await unlock(view);
    await page.evaluate((h) => { drawing.selectShape(h); selectDevice(h); }, camera);
    await page.waitForTimeout(700); // the selection's shake is over
    const chosen = await page.inputValue('#devices-list');
    // Presses 4 screen pixels beside each leg, near and far from the icon, at 100 % and 300 %.
    for (const zoom of [100, 300]) {
      // Zoomed, with the camera low in the middle of the window so that its sector shows whole.
      await page.evaluate(([z, h]) => {
        while (drawing.zoom() < z) drawing.zoomBy(-1, 300, 300, 500, true);
        const r = document.querySelector(`#fgImage > use[handle="${h}"]`).getBoundingClientRect();
        const plan = document.getElementById('drawing');
        plan.scrollLeft += r.left - 640;
        plan.scrollTop += r.top - 650;
      }, [zoom, camera]);
      for (const [leg, f, side] of [[0, 0.5, 1], [0, 0.9, -1], [2, 0.4, -1], [2, 0.8, 1]]) {
        const { points, offset } = await sector();
        const a = await clientPoint(view, ...points[leg]);
        const c = await clientPoint(view, ...points[1]);
        const len = Math.hypot(a.x - c.x, a.y - c.y);
        const n = { x: -(a.y - c.y) / len, y: (a.x - c.x) / len };
        const from = { x: c.x + (a.x - c.x) * f + 4 * side * n.x, y: c.y + (a.y - c.y) * f + 4 * side * n.y };
        await page.mouse.move(from.x, from.y);
        await page.mouse.down();
        await page.mouse.move(from.x + 30 * n.x, from.y + 30 * n.y, { steps: 3 });
        await page.mouse.up();
        const after = await sector();
        assert.ok(Math.abs(after.offset - offset) > 0.05, `zoom ${zoom}, leg ${leg} at ${f}: the sector was not taken`);
        // The release is not a click on empty ground: the camera stays chosen, on the plan and in the list.
        assert.strictEqual(await page.evaluate(() => drawing.shapeInfo() && drawing.shapeInfo().attributes.handle), camera);
        assert.strictEqual(await page.inputValue('#devices-list'), chosen);
      }
    }
    // Well away from the line the press drags the map instead, which is no click either.
    const { points, offset } = await sector();
    const c = await clientPoint(view, ...points[1]);
    const a = await clientPoint(view, ...points[0]);
    await page.mouse.move(c.x + (a.x - c.x) / 2 + 40, c.y + (a.y - c.y) / 2 + 40);
    await page.mouse.down();
    await page.mouse.move(c.x + 100, c.y + 100, { steps: 3 });
    await page.mouse.up();
    assert.strictEqual((await sector()).offset, offset);
    assert.strictEqual(await page.inputValue('#devices-list'), chosen);
    // A drag across a plan label selects no text, in either mode.
    await page.evaluate(() => drawing.zoomBy(1, 10, 10, 500, true) && drawing.zoomBy(1, 10, 10, 500, true) && drawing.zoomBy(1, 10, 10, 500, true)
      && drawing.zoomBy(1, 10, 10, 500, true) && drawing.zoomBy(1, 10, 10, 500, true) && drawing.zoomBy(1, 10, 10, 500, true)
      && drawing.zoomBy(1, 10, 10, 500, true) && drawing.zoomBy(1, 10, 10, 500, true));
    for (const lock of [false, true]) {
      if (lock) await page.evaluate(() => document.getElementById('unlock-btn').click());
      const box = await page.evaluate(() => {
        const r = document.querySelector('#fgImage > text').getBoundingClientRect();
        return { left: r.left, top: r.top, right: r.right, bottom: r.bottom };
      });
      await page.mouse.move(box.left - 20, (box.top + box.bottom) / 2);
      await page.mouse.down();
      await page.mouse.move(box.right + 20, (box.top + box.bottom) / 2, { steps: 5 });
      await page.mouse.up();
      assert.strictEqual(await page.evaluate(() => String(window.getSelection())), '', lock ? 'monitoring mode' : 'edit mode');
    }
    assert.deepStrictEqual(view.errors, []);
  } finally {
    await view.close();
  }
});

// Canned figures of the stand-in host's ipStats.
async function cannedStats(view, records) {
  await view.page.evaluate((r) => {
    window.cannedStats = JSON.stringify(r);
    backend.ipStats = function () { window.hostCalls.push(['ipStats']); backend.data.value = window.cannedStats; };
  }, records);
}

async function menuItem(view, handle, caption) {
  const icon = await centreOf(view, `#fgImage > use[handle="${handle}"]`);
  await view.page.mouse.click(icon.x, icon.y, { button: 'right' });
  await view.page.click(`#context-menu li:has-text("${caption}")`);
}

// A network dialog opened from the router's context menu over the canned figures, with the page's
// clock moved only by the test.
async function dialogOpened(records, caption) {
  const view = await opened({});
  await view.page.clock.install();
  await rig.pauseClock(view);
  await cannedStats(view, records);
  await menuItem(view, router, caption);
  return view;
}

// No more reads of the figures once the dialog is closed.
async function refreshStopped(view, reads) {
  await view.page.clock.runFor(15000);
  assert.strictEqual((await view.calls('ipStats')).length, reads);
}

test('IP statistics: groups, rows of the chosen group, the sort cycle, refresh every 5 s, closing', async () => {
  const view = await dialogOpened([
    { ip: '10.0.0.2', ok: 40, fail: 10, lastCheck: 1, online: true, seq: 3 },
    { ip: '10.0.0.10', ok: 5, fail: 0, lastCheck: 1, online: false, seq: 1 },
    { ip: '10.0.0.3', ok: 100, fail: 1, lastCheck: 1, online: true, seq: 9 },
  ], 'Статистика сети');
  try {
    const page = view.page;
    assert.strictEqual(await page.textContent('#ipmon-dialog .caption'), 'Статистика IP');
    const groups = await page.$$eval('#ipmon-dialog th select option', (os) => os.map((o) => [o.value, o.textContent]));
    const nb = '\u00a0';
    assert.deepStrictEqual(groups, [['d0', 'Комплекс'], ['d3', nb.repeat(3) + 'Сеть'], ['d6', nb.repeat(6) + 'Корпус 2']]);
    assert.strictEqual(await page.inputValue('#ipmon-dialog th select'), 'd0');
    const rows = () => page.$$eval('#ipmon-dialog tbody tr', (trs) => trs.map((tr) =>
      [tr.querySelector('.dot').className.replace('dot ', '')].concat(Array.from(tr.cells).map((c) => c.textContent))));
    const ips = async () => (await rows()).map((r) => r[2]);
    const marks = () => page.$$eval('#ipmon-dialog th.sortable', (ths) => ths.map((t) => t.className.replace('sortable', '').trim()));
    assert.deepStrictEqual(await rows(), [
      ['online', 'Коммутатор', '10.0.0.2', 'Норма', '40', '10'],
      ['offline', 'Сервер', '10.0.0.10', 'Нет связи', '5', '0'],
      ['online', 'Точка доступа', '10.0.0.3', 'Норма', '100', '1'],
    ]);
    const header = (caption) => page.click(`#ipmon-dialog th:has-text("${caption}")`);
    // Each column: ascending, descending, none; another column starts at ascending.
    const cases = [
      ['Адрес', ['10.0.0.10', '10.0.0.2', '10.0.0.3'], ['sorted-up', '', '', '']],
      ['Адрес', ['10.0.0.3', '10.0.0.2', '10.0.0.10'], ['sorted-down', '', '', '']],
      ['Адрес', ['10.0.0.2', '10.0.0.10', '10.0.0.3'], ['', '', '', '']],
      ['Статус', ['10.0.0.2', '10.0.0.3', '10.0.0.10'], ['', 'sorted-up', '', '']],
      ['Получено', ['10.0.0.3', '10.0.0.2', '10.0.0.10'], ['', '', 'sorted-up', '']],
      ['Потеряно', ['10.0.0.2', '10.0.0.3', '10.0.0.10'], ['', '', '', 'sorted-up']],
      ['Потеряно', ['10.0.0.10', '10.0.0.3', '10.0.0.2'], ['', '', '', 'sorted-down']],
    ];
    for (const [caption, order, marked] of cases) {
      await header(caption);
      assert.deepStrictEqual(await ips(), order, caption);
      assert.deepStrictEqual(await marks(), marked, caption);
    }
    fs.mkdirSync(artefacts, { recursive: true });
    await page.screenshot({ path: path.join(artefacts, 'ip-statistics.png') });
    // Every 5 s the figures are read again and shown in the chosen order.
    await cannedStats(view, [
      { ip: '10.0.0.2', ok: 41, fail: 10, lastCheck: 2, online: true, seq: 4 },
      { ip: '10.0.0.10', ok: 5, fail: 30, lastCheck: 2, online: false, seq: 2 },
      { ip: '10.0.0.3', ok: 100, fail: 6, lastCheck: 2, online: false, seq: 0 },
    ]);
    await page.clock.runFor(4900);
    assert.strictEqual((await rows())[1][5], '1');
    await page.clock.runFor(200);
    assert.deepStrictEqual(await rows(), [
      ['offline', 'Точка доступа', '10.0.0.3', 'Нет связи', '100', '6'],
      ['online', 'Коммутатор', '10.0.0.2', 'Норма', '41', '10'],
      ['offline', 'Сервер', '10.0.0.10', 'Нет связи', '5', '30'],
    ]);
    // A group: only the devices below it.
    await page.selectOption('#ipmon-dialog th select', 'd6');
    assert.deepStrictEqual(await ips(), ['10.0.0.3']);
    // Enter closes the dialog and stops the refresh.
    await page.keyboard.press('Enter');
    assert.strictEqual(await page.$('#ipmon-dialog'), null);
    const reads = (await view.calls('ipStats')).length;
    await refreshStopped(view, reads);
    // Esc, "ОК" and a click beside it close it too.
    for (const close of [() => page.keyboard.press('Escape'), () => page.click('#ipmon-dialog .ok'), () => page.mouse.click(5, 400)]) {
      await page.evaluate(() => showNetworkStatistics());
      assert.notStrictEqual(await page.$('#ipmon-dialog'), null);
      await close();
      assert.strictEqual(await page.$('#ipmon-dialog'), null);
    }
    await refreshStopped(view, reads + 3);
  } finally {
    await view.close();
  }
});

test('network structure: groups with their devices, dots and loss tool tips, refresh every 5 s', async () => {
  const view = await dialogOpened([
    { ip: '10.0.0.2', ok: 40, fail: 10, lastCheck: 1, online: true, seq: 3 },
    { ip: '10.0.0.10', ok: 0, fail: 0, lastCheck: 0, online: false, seq: 0 },
    { ip: '10.0.0.3', ok: 100, fail: 1, lastCheck: 1, online: true, seq: 9 },
  ], 'Структура сети');
  try {
    const page = view.page;
    assert.strictEqual(await page.textContent('#ipmon-diagram .caption'), 'Структура сети');
    const structure = () => page.evaluate(() => {
      const read = (ul) => Array.from(ul.children).map((li) => {
        const entry = [li.firstChild.className.replace('dot ', ''), li.childNodes[1].textContent, li.title];
        const sub = li.querySelector(':scope > ul');
        return sub ? entry.concat([read(sub)]) : entry;
      });
      return read(document.querySelector('#ipmon-diagram ul.network-tree'));
    });
    assert.deepStrictEqual(await structure(), [
      ['group', 'Комплекс', '', [
        ['group', 'Сеть', '', [
          ['online', 'Коммутатор', '10.0.0.2 (20% потерь)'],
          ['offline', 'Сервер', '10.0.0.10 (нет данных)'],
          ['group', 'Корпус 2', '', [
            ['online', 'Точка доступа', '10.0.0.3 (1% потерь)'],
          ]],
        ]],
      ]],
    ]);
    fs.mkdirSync(artefacts, { recursive: true });
    await page.screenshot({ path: path.join(artefacts, 'network-structure.png') });
    await cannedStats(view, [
      { ip: '10.0.0.2', ok: 40, fail: 60, lastCheck: 2, online: false, seq: 5 },
      { ip: '10.0.0.10', ok: 3, fail: 1, lastCheck: 2, online: true, seq: 1 },
    ]);
    await page.clock.runFor(5100);
    const flat = JSON.stringify(await structure());
    assert.ok(flat.includes('["offline","Коммутатор","10.0.0.2 (60% потерь)"]'), flat);
    assert.ok(flat.includes('["online","Сервер","10.0.0.10 (25% потерь)"]'), flat);
    // An address the monitor no longer lists counts as offline without figures.
    assert.ok(flat.includes('["offline","Точка доступа","10.0.0.3 (нет данных)"]'), flat);
    await page.keyboard.press('Escape');
    assert.strictEqual(await page.$('#ipmon-diagram'), null);
    await refreshStopped(view, (await view.calls('ipStats')).length);
  } finally {
    await view.close();
  }
});
