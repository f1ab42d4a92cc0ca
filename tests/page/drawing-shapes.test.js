'use strict';
// Plan shapes against the device tree in headless Chromium: shapes of devices the tree does not
// hold, the shape marks of the device list, icon copies and their garbage, and clearing a view.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const rig = require('./support/rig');
const { identity, drawingFile, splitSite, addSector } = require('./support/plans');
const { eventsAndStates } = require('./support/packets');
const { sensor, devices, opened: openedOn, unlock, shaken, pictures, centreOf } = require('./support/editor');

const suite = rig.pageSuite(test, pictures);
const opened = (settings, files, tree) => openedOn(suite, settings, files, tree);
const library = fs.readFileSync(path.join(rig.pageSource, 'data', 'icons.dat'), 'utf8');
const artefacts = path.join(process.env.KAVOX_BUILD_DIR || path.join(__dirname, '..', '..', 'build'), 'page-artefacts');
const camera = { id: 8, level: 1, type: 200, ip: '10.0.0.7', name: 'Коммутатор' };

// What the page shows of every shape: handle, membership, classes and tool tip.
const shapeRows = (page) => page.evaluate(() => Array.from(document.querySelectorAll('#fgImage > :not(defs)')).map((e) => {
  const title = e.querySelector('title');
  return [e.getAttribute('handle'), e.getAttribute('data-membership'), e.getAttribute('class'), title ? title.textContent : null];
}));
const messageText = (page) => page.textContent('.message-box-copy .text');

test('shapes of devices the tree lacks: logged, titled by their address, marked on the operator\'s word', async () => {
  const stored = drawingFile([
    `<polygon handle="${sensor(1)}" ${identity} points="60,40 220,40 220,140 60,140"/>`,
    `<ellipse handle="d200-10-0-0-7" ${identity} cx="420" cy="100" rx="60" ry="40"/>`,
    `<polygon handle="d0-0-0-0" ${identity} points="600,40 700,40 700,90"/>`,
    `<ellipse handle="d3-2-5-9" ${identity} cx="150" cy="300" rx="50" ry="30"/>`,
    `<text handle="d3-2-5-9" ${identity} x="110" y="370" style="font-size: 14pt">Пропавший</text>`,
    `<use handle="d200-10-1-2-3" ${identity} href="#t3-na" x="300" y="290"/>`,
    `<polygon handle="d99-1-2-3" ${identity} points="400,250 480,250 480,320 400,320"/>`,
    `<polygon handle="d7-1-1-1" ${identity} points="520,250 600,250 560,320"/>`,
    `<polyline handle="loose" ${identity} points="500,420 740,420 740,520"/>`,
  ]);
  const unknown = (address) => `Неизвестное устройство (${address})`;
  // Handle, membership and tool tip of every shape once the tree is in; lost shapes are unknown.
  const expected = [
    [sensor(1), 'security', /^Датчик 1 \(СД Ulmen Кан:1 БЛ:1 СД:1\) - Норма$/],
    ['d200-10-0-0-7', 'network', /^Коммутатор \(10\.0\.0\.7\) - Норма$/],
    ['d0-0-0-0', null, null],
    ['d3-2-5-9', 'unknown', unknown('СД Ulmen Кан:2 БЛ:5 Вскрытие')],
    ['d3-2-5-9', 'unknown', unknown('СД Ulmen Кан:2 БЛ:5 Вскрытие')],
    ['d200-10-1-2-3', 'unknown', unknown('10.1.2.3')],
    ['d99-1-2-3', 'unknown', unknown('Kavo-Mirta-\u0421:1 Кан:3')],
    ['d7-1-1-1', 'unknown', unknown('?')],
    ['loose', 'unknown', unknown('loose')],
  ];
  const lostClass = { ok: 's-na s-flash5', cancel: 's-na' };
  for (const answer of ['ok', 'cancel']) {
    const view = await opened({}, { 'areas.ulmen.dat': stored, 'asset:html/data/icons.dat': library },
      devices.concat([camera]));
    try {
      const page = view.page;
      assert.deepStrictEqual((await view.calls('log')).map((c) => c[1]).filter((t) => /^Lost/.test(t)),
        ['Lost devices detected: d3-2-5-9, d200-10-1-2-3, d99-1-2-3, d7-1-1-1, loose']);
      assert.strictEqual(await messageText(page), 'На плане обнаружены объекты, которых нет в конфигурации. Обозначить их?');
      await page.click(`.message-box-copy .${answer}`);
      const rows = await shapeRows(page);
      assert.strictEqual(rows.length, expected.length);
      rows.forEach(([handle, membership, cls, title], i) => {
        const [wantHandle, wantMembership, wantTitle] = expected[i];
        assert.deepStrictEqual([handle, membership], [wantHandle, wantMembership], `shape ${i}`);
        if (wantMembership === 'unknown') {
          assert.strictEqual(title, wantTitle, `title of ${handle}`);
          assert.strictEqual(cls, lostClass[answer], `class of ${handle} after ${answer}`);
        } else if (wantTitle) {
          assert.match(title, wantTitle);
        }
      });
      // Marked shapes flash four times.
      const animation = await page.evaluate(() => {
        const s = getComputedStyle(document.querySelector('#fgImage > [handle="d99-1-2-3"]'));
        return [s.animationName, s.animationIterationCount];
      });
      assert.deepStrictEqual(animation, answer === 'ok' ? ['shape-flash', '4'] : ['none', '1']);
      // The view of unknown devices shows the lost shapes (and those of no membership) only.
      await page.selectOption('#view-mode', 'unknown');
      await page.waitForFunction(() => document.getElementById('drawing').classList.contains('unknown-dev'));
      const shown = await page.evaluate(() => Array.from(document.querySelectorAll('#fgImage > :not(defs)'))
        .filter((e) => getComputedStyle(e).display !== 'none').map((e) => e.getAttribute('handle')));
      assert.deepStrictEqual(shown, ['d0-0-0-0', 'd3-2-5-9', 'd3-2-5-9', 'd200-10-1-2-3', 'd99-1-2-3', 'd7-1-1-1', 'loose']);
      if (answer === 'ok') {
        await page.selectOption('#view-mode', 'combo');
        await page.waitForFunction(() => document.getElementById('drawing').className === '');
        await page.evaluate((p) => handlers.msg(p), eventsAndStates([[1, 20, 'Тревога']]));
        await page.waitForTimeout(1800); // the flashing is over
        fs.mkdirSync(artefacts, { recursive: true });
        await page.screenshot({ path: path.join(artefacts, 'plan-lost-shapes.png') });
      }
      assert.deepStrictEqual(view.errors, []);
    } finally {
      await view.close();
    }
  }
  // A plan of configured devices only: no log line and no question.
  const view = await opened({}, { 'areas.ulmen.dat': drawingFile([`<polygon handle="${sensor(1)}" ${identity} points="1,1 9,1 9,9"/>`]) });
  try {
    assert.deepStrictEqual((await view.calls('log')).filter((c) => /^Lost/.test(c[1])), []);
    assert.strictEqual(await view.page.$('.message-box-copy'), null);
  } finally {
    await view.close();
  }
});

test('the device list marks the kinds of each device\'s shapes and follows placing and deleting', async () => {
  const tree = [{ id: 0, level: 0, type: 0, name: 'Комплекс' }].concat([1, 2, 3, 4, 5, 6, 7, 8].map((n) =>
    ({ id: n, level: 1, type: 3, num: [1, 1, n], name: `Датчик ${n}`, state: n === 2 ? 20 : 1 })));
  const polygon = (n, x) => `<polygon handle="${sensor(n)}" ${identity} points="${x},40 ${x + 60},40 ${x + 60},90 ${x},90"/>`;
  const ellipse = (n, x) => `<ellipse handle="${sensor(n)}" ${identity} cx="${x + 30}" cy="160" rx="30" ry="20"/>`;
  const line = (n, x) => `<polyline handle="${sensor(n)}" ${identity} points="${x},220 ${x + 60},220"/>`;
  const icon = (n, x) => `<use handle="${sensor(n)}" ${identity} href="#t3-na" x="${x + 20}" y="260"/>`;
  const text = (n, x) => `<text handle="${sensor(n)}" ${identity} x="${x}" y="330" style="font-size: 12pt">Д${n}</text>`;
  // Device number, its shapes, and the mark its entry carries.
  const table = [
    [1, [polygon], '⚪'],
    [2, [icon], '✩'],
    [3, [polygon, icon], '✪'],
    [4, [text], 'T'],
    [5, [ellipse, text], '⚪T'],
    [6, [icon, text], '✩T'],
    [7, [line, icon, text], '✪T'],
    [8, [], ''],
  ];
  const stored = drawingFile(table.flatMap(([n, makers]) => makers.map((m) => m(n, 20 + (n - 1) * 95))));
  const view = await opened({}, { 'areas.ulmen.dat': stored, 'asset:html/data/icons.dat': library }, tree);
  try {
    const page = view.page;
    const labels = () => page.$$eval('#devices-list option', (os) => os.map((o) => o.textContent));
    const indent = '\u00a0\u00a0\u00a0';
    assert.deepStrictEqual(await labels(), ['+Комплекс'].concat(table.map(([n, , mark]) =>
      `${indent}Датчик ${n}${mark ? ' | ' + mark : ''}`)));
    // The list opened as a list box for the screenshot: the marks beside the titles.
    await unlock(view);
    await page.evaluate(() => { const l = document.getElementById('devices-list'); l.size = 10; });
    fs.mkdirSync(artefacts, { recursive: true });
    await page.screenshot({ path: path.join(artefacts, 'device-list-marks.png') });
    await page.evaluate(() => { document.getElementById('devices-list').size = 0; });
    // A rectangle placed for device 8 marks its entry; deleting it removes the mark.
    await page.selectOption('#devices-list', 'd8');
    await page.click('#rectangle-btn');
    assert.strictEqual((await labels())[8], `${indent}Датчик 8 | ⚪`);
    await shaken(view);
    await page.click('#delete-btn');
    assert.strictEqual((await labels())[8], `${indent}Датчик 8`);
    // A text added to device 1 turns its mark into "⚪T".
    await page.selectOption('#devices-list', 'd1');
    await page.click('#text-btn');
    await page.click('.message-box-copy .ok');
    await page.keyboard.press('Enter');
    assert.strictEqual((await labels())[1], `${indent}Датчик 1 | ⚪T`);
  } finally {
    await view.close();
  }
});

test('icons come to the top as copies; garbage goes unless under the pointer or held by the undo log', async () => {
  const view = await opened({}, { 'asset:html/data/icons.dat': library });
  try {
    const page = view.page;
    await unlock(view);
    // Two icons apart from each other: X of sensor 1 and, on top, Y of sensor 2.
    for (const [n, x, y] of [[1, 100, 100], [2, 300, 300]]) {
      await page.evaluate(([h, px, py]) => {
        const e = drawing.icon(h, 3);
        e.setAttribute('x', String(px));
        e.setAttribute('y', String(py));
      }, [sensor(n), x, y]);
    }
    await shaken(view);
    const garbage = () => page.evaluate(() => document.querySelectorAll('#fgImage > [handle="garbage"]').length);
    const order = () => page.evaluate(() => drawing.listShapes());
    const iconCentre = (n) => centreOf(view, `#fgImage > use[handle="${sensor(n)}"]`);
    const translation = () => page.evaluate((h) => drawing.shapeInfo(h).attributes.transform.split(')')[0], sensor(1));
    // Each step, then: garbage elements left, shape order.
    const steps = [
      ['click X: copied on top, the clicked one stays (under the pointer)', async () => {
        const p = await iconCentre(1);
        await page.mouse.click(p.x, p.y);
        await shaken(view);
        await page.keyboard.press('ArrowRight');
      }, 1, [sensor(2), sensor(1)]],
      ['click Y: the old X goes, the old Y stays', async () => {
        const p = await iconCentre(2);
        await page.mouse.click(p.x, p.y);
        await shaken(view);
      }, 1, [sensor(1), sensor(2)]],
      ['X selected with the pointer away: every old copy goes', async () => {
        await page.mouse.move(700, 550);
        await page.evaluate((h) => drawing.selectShape(h), sensor(1));
        await shaken(view);
      }, 0, [sensor(2), sensor(1)]],
    ];
    for (const [what, act, left, shapes] of steps) {
      await act();
      assert.strictEqual(await garbage(), left, what);
      assert.deepStrictEqual(await order(), shapes, what);
    }
    // The move of X made before its copies undoes on the copy shown; no second X comes back.
    assert.strictEqual(await translation(), 'translate(1 0');
    assert.strictEqual(await page.evaluate(() => drawing.undoAction()), sensor(1));
    assert.strictEqual(await translation(), 'translate(0 0');
    assert.deepStrictEqual(await order(), [sensor(2), sensor(1)]);
    // A deleted X is garbage held by the undo log: a later copy of Y keeps it, and undo brings it back.
    await page.evaluate(() => drawing.deleteShape());
    await page.evaluate((h) => drawing.selectShape(h), sensor(2));
    await shaken(view);
    assert.strictEqual(await garbage(), 1);
    await page.evaluate(() => drawing.undoAction());
    assert.deepStrictEqual(await order(), [sensor(2), sensor(1)]);
    assert.strictEqual(await garbage(), 0);
    // Monitoring: a new picture of the icon under the pointer goes onto a copy on top, which stays selected.
    await page.click('#unlock-btn');
    const p = await iconCentre(2);
    await page.mouse.click(p.x, p.y);
    await page.waitForTimeout(700); // the shake is over
    const before = await page.evaluate(() => document.querySelectorAll('#fgImage > use').length);
    await page.evaluate((m) => handlers.msg(m), eventsAndStates([[2, 10, 'Нет связи']]));
    assert.deepStrictEqual(await order(), [sensor(1), sensor(2)]);
    assert.deepStrictEqual(await page.evaluate((h) => {
      const shown = document.querySelectorAll(`#fgImage > use[handle="${h}"]`);
      const selected = drawing.shapeInfo();
      return [shown.length, shown[0].getAttribute('href'), selected.attributes.href, selected.attributes.handle,
        document.querySelectorAll('#fgImage > use').length];
    }, sensor(2)), [1, '#t3-lost', '#t3-lost', sensor(2), before + 1]);
    // Not under the pointer: the icon changes its picture in place.
    await page.mouse.move(700, 550);
    await page.evaluate((m) => handlers.msg(m), eventsAndStates([[1, 20, 'Тревога']]));
    assert.deepStrictEqual(await order(), [sensor(1), sensor(2)]);
    // Nothing of the garbage reaches the drawing file.
    assert.doesNotMatch(await page.evaluate(() => drawing.getSVG()), /garbage/);
  } finally {
    await view.close();
  }
});

test('clearing a view removes its shapes for good, in security also sectors and split site lines', async () => {
  const stored = drawingFile([
    `<polygon handle="${sensor(1)}" ${identity} points="60,40 220,40 220,140 60,140"/>`,
    `<ellipse handle="d200-10-0-0-7" ${identity} cx="420" cy="100" rx="60" ry="40"/>`,
    `<polygon handle="d3-9-9-8" ${identity} points="300,300 360,300 360,360"/>`,
    ...splitSite,
  ]);
  const all = [sensor(1), 'd200-10-0-0-7', 'd3-9-9-8', 'd27-1-2-0', 'd28-1-2-1', 'd28-1-2-2'];
  const sector = 'd24-10-0-0-9';
  // The view cleared and the shapes that stay: those of the file, a camera sector standing in,
  // and a rectangle of sensor 2 drawn before the clearing.
  const table = [
    ['security', ['d200-10-0-0-7', 'd3-9-9-8']],
    ['network', [sensor(1), 'd3-9-9-8', 'd27-1-2-0', 'd28-1-2-1', 'd28-1-2-2', sector, sensor(2)]],
    ['unknown', [sensor(1), 'd200-10-0-0-7', 'd27-1-2-0', 'd28-1-2-1', 'd28-1-2-2', sector, sensor(2)]],
    ['combo', []],
  ];
  const backgrounds = { securityBackground: 'plan2.png', networkBackground: 'plan2.png' };
  for (const [mode, left] of table) {
    const view = await opened(backgrounds, { 'areas.ulmen.dat': stored }, devices.concat([camera]));
    try {
      const page = view.page;
      await page.click('.message-box-copy .ok'); // mark the lost shape
      await addSector(page, sector, '500,500 560,470 560,530');
      await page.selectOption('#view-mode', mode);
      await unlock(view);
      await page.evaluate((h) => { drawing.rect(h); drawing.shapeMembership(h, 'security'); }, sensor(2));
      assert.strictEqual(await page.evaluate(() => drawing.undoLength()), 1);
      // Cancelled: nothing goes.
      await page.click('#new-btn');
      assert.strictEqual(await messageText(page), 'Очистить текущее представление? Все объекты будут безвозвратно удалены.');
      await page.click('.message-box-copy .cancel');
      assert.deepStrictEqual(await page.evaluate(() => drawing.listShapes()), all.concat([sector, sensor(2)]));
      await page.click('#new-btn');
      await page.click('.message-box-copy .ok');
      assert.deepStrictEqual(await page.evaluate(() => drawing.listShapes()), left, mode);
      assert.strictEqual(await page.evaluate(() => document.querySelectorAll('#fgImage > :not(defs)').length), left.length);
      assert.deepStrictEqual(await page.evaluate(() => [drawing.undoLength(), drawing.undoAction()]), [0, '']);
      assert.strictEqual(await page.inputValue('#view-mode'), mode);
    } finally {
      await view.close();
    }
  }
});
