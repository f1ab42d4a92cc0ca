'use strict';
// The plan editor in headless Chromium, driven with the mouse and the keyboard: the edit lock,
// the frame's handles, undo, keys and point-by-point drawing.
const test = require('node:test');
const assert = require('node:assert');
const crypto = require('node:crypto');
const rig = require('./support/rig');
const { sensor, opened: openedOn, unlock, editor: editorOn, points, centreOf, shaken, pixelsPerUnit, drag, near,
  pictures, clientPoint, openBar } = require('./support/editor');

const suite = rig.pageSuite(test, pictures);
const opened = (settings, files) => openedOn(suite, settings, files);
const editor = (settings, files) => editorOn(suite, settings, files);

test('the edit lock opens 1 s after the right password only, and leaving edit mode saves', async () => {
  const digest = crypto.createHash('sha256').update('Зебра-7', 'utf8').digest('hex');
  const view = await opened({ editPassword: digest });
  try {
    const page = view.page;
    assert.strictEqual(await page.isVisible('#password'), false);
    await openBar(page);
    await page.click('#unlock-btn');
    assert.strictEqual(await page.evaluate(() => document.activeElement.id), 'password');
    // The password and one more character typed at once: the pending unlock is cancelled.
    await page.keyboard.type('Зебра-7x');
    await page.waitForTimeout(1500);
    assert.strictEqual(await page.isChecked('#unlock-btn'), true, 'still locked');
    assert.strictEqual(await page.evaluate(() => drawing.readOnly()), true);
    await page.keyboard.press('Enter');
    assert.match(await page.textContent('.message-box-copy .text'), /Неверный пароль/);
    await page.click('.message-box-copy .ok');
    // The default password no longer opens it once a digest is set.
    await openBar(page);
    await page.click('#unlock-btn');
    await page.keyboard.type('Hovel3');
    await page.waitForTimeout(1300);
    assert.strictEqual(await page.isChecked('#unlock-btn'), true);
    await page.fill('#password', '');
    await page.keyboard.type('Зебра-7');
    const typedAt = Date.now();
    await page.waitForFunction(() => !document.getElementById('unlock-btn').checked, null, { timeout: 3000 });
    assert.ok(Date.now() - typedAt >= 900, 'the unlock waits a second');
    assert.deepStrictEqual(await page.evaluate(() => ({
      readOnly: drawing.readOnly(),
      edit: document.getElementById('drawing').classList.contains('edit'),
      pin: [document.getElementById('pin-btn').checked, document.getElementById('pin-btn').disabled],
      tools: document.getElementById('rectangle-btn').disabled,
      password: [document.getElementById('password').value, document.getElementById('password').classList.contains('open')],
    })), { readOnly: false, edit: true, pin: [true, true], tools: false, password: ['', false] });
    assert.ok((await view.calls('log')).some((c) => c[1] === 'Entering edit mode'));
    // Leaving edit mode without any change still writes the drawing, scrambled.
    await page.click('#unlock-btn');
    const saves = await view.calls('saveFile');
    assert.strictEqual(saves.length >= 1, true);
    const last = saves[saves.length - 1];
    assert.strictEqual(last[1], 'areas.ulmen.dat');
    assert.strictEqual(last[3], false);
    assert.strictEqual(last[2], '<svg xmlns="http://www.w3.org/2000/svg" id="fgImage" viewBox="0 0 800 600"><defs/></svg>');
    assert.deepStrictEqual(await page.evaluate(() => [drawing.readOnly(), document.getElementById('pin-btn').disabled,
      document.getElementById('rectangle-btn').disabled, document.getElementById('show-all').checked]), [true, false, true, true]);
    assert.deepStrictEqual((await view.calls('disableWindowControl')).map((c) => c[1]), [false, true]);
  } finally {
    await view.close();
  }
});

test('handle 4 scales the width only, handle 1 both axes equally, the opposite corner stays', async () => {
  const view = await editor();
  try {
    const page = view.page;
    await page.evaluate((h) => { drawing.rect(h); }, sensor(1));
    await shaken(view);
    const ppu = await pixelsPerUnit(view);
    // Offsets are whole screen pixels: the expected values follow from them.
    const pulled = Math.round(30 * ppu);
    await drag(view, await centreOf(view, '#frame .dot-w'), pulled, Math.round(20 * ppu));
    let p = await points(view, sensor(1));
    // 60 units wide pulled about 30 to the right: wider, same height, left edge in place.
    const right = 120 + pulled / ppu;
    const want4 = [[60, 40], [right, 40], [right, 80], [60, 80]];
    p.forEach((pt, i) => { near(pt[0], want4[i][0], `h4 x${i}`, 0.01); near(pt[1], want4[i][1], `h4 y${i}`, 0.01); });
    assert.strictEqual(await page.evaluate((h) => drawing.shapeInfo(h).attributes.transform, sensor(1)),
      'translate(0 0) scale(1 1) rotate(0)');
    // Top left pulled out by half the width and not at all upwards: factors 1.5 and 1, their
    // mean on both axes.
    const width = right - 60;
    await drag(view, await centreOf(view, '#frame .dot-ne'), -Math.round(width / 2 * ppu), 0);
    const f = (1 + Math.round(width / 2 * ppu) / (width * ppu) + 1) / 2;
    p = await points(view, sensor(1));
    near(p[1][0] - p[0][0], width * f, 'h1 width', 0.01);
    near(p[2][1] - p[1][1], 40 * f, 'h1 height', 0.01);
    near(p[2][0], right, 'fixed corner x', 0.01);
    near(p[2][1], 80, 'fixed corner y', 0.01);
    // Texts show the corners and the rotation handle, icons none.
    await page.evaluate((hd) => { drawing.text(hd, 14, 'Подпись'); }, sensor(2));
    assert.deepStrictEqual(await page.evaluate(() => Array.from(document.querySelectorAll('#frame > span'))
      .filter((s) => getComputedStyle(s).display !== 'none').map((s) => s.className)),
    ['dot-ne', 'dot-nw', 'dot-sw', 'dot-se', 'dot-r']);
    await page.evaluate((hd) => { drawing.icon(hd, 3); }, sensor(3));
    assert.deepStrictEqual(await page.evaluate(() => Array.from(document.querySelectorAll('#frame > span'))
      .filter((s) => getComputedStyle(s).display !== 'none').length), 0);
  } finally {
    await view.close();
  }
});

test('six changes then six undos restore only the last five; rotation turns with the pointer', async () => {
  const view = await editor();
  try {
    const page = view.page;
    await page.evaluate((h) => { drawing.ellipse(h); }, sensor(1));
    await shaken(view);
    // The creation is an entry too: six arrow moves push it and the first move out.
    const translation = () => page.evaluate((h) => drawing.shapeInfo(h).attributes.transform.split(')')[0], sensor(1));
    for (let i = 0; i < 6; i++) await page.keyboard.press('ArrowRight');
    assert.strictEqual(await translation(), 'translate(6 0');
    const undone = [];
    for (let i = 0; i < 6; i++) undone.push(await page.evaluate(() => drawing.undoAction()));
    assert.deepStrictEqual(undone, [sensor(1), sensor(1), sensor(1), sensor(1), sensor(1), '']);
    assert.strictEqual(await translation(), 'translate(1 0');
    // Delete by key, undo brings it back.
    await page.keyboard.press('Delete');
    assert.deepStrictEqual(await page.evaluate(() => drawing.listShapes()), []);
    await page.click('#undo-btn');
    assert.deepStrictEqual(await page.evaluate(() => drawing.listShapes()), [sensor(1)]);
    // A quarter turn clockwise on the screen: the rotation handle dragged around the centre.
    await page.evaluate((h) => { drawing.rect(h); }, sensor(2));
    await shaken(view);
    const centre = await page.evaluate(() => {
      const r = document.getElementById('frame').getBoundingClientRect();
      return { x: r.left + 5 + (r.width - 8) / 2, y: r.top + 5 + (r.height - 8) / 2 };
    });
    await page.mouse.move((await centreOf(view, '#frame .dot-r')).x, (await centreOf(view, '#frame .dot-r')).y);
    await page.mouse.down();
    await page.mouse.move(centre.x + 60, centre.y); // the first move sets the start angle
    await page.mouse.move(centre.x + 42, centre.y + 42, { steps: 3 });
    await page.mouse.move(centre.x, centre.y + 60, { steps: 3 });
    await page.mouse.up();
    const p = await points(view, sensor(2));
    // 60 x 40 about (90, 60) turned by 90 degrees: 40 wide, 60 high, corner (60,40) -> (110,30).
    near(p[0][0], 110, 'turned x', 1.5);
    near(p[0][1], 30, 'turned y', 1.5);
  } finally {
    await view.close();
  }
});

test('point by point: a one-click line vanishes without an undo entry; the moving point is dropped', async () => {
  const view = await editor();
  try {
    const page = view.page;
    const at = (x, y) => clientPoint(view, x, y);
    await page.evaluate((h) => { drawing.rect(h); }, sensor(2));
    const before = await page.evaluate(() => drawing.undoLength());
    await page.evaluate((h) => { drawing.polyline(h); }, sensor(1));
    let p = await at(200, 200);
    await page.mouse.click(p.x, p.y);
    await page.mouse.click(p.x, p.y, { button: 'right' });
    assert.deepStrictEqual(await page.evaluate(() => [drawing.listShapes(), drawing.undoLength(), drawing.drawingPoints()]),
      [[sensor(2)], before, false]);
    // Three clicks and a move: the moving point goes at the right click. Grid 10 snaps.
    await page.check('#use-grid');
    await page.evaluate((h) => { drawing.dashedPolyline(h); }, sensor(1));
    for (const [x, y] of [[101, 99], [203, 102], [298, 304]]) {
      p = await at(x, y);
      await page.mouse.click(p.x, p.y);
    }
    p = await at(400, 420);
    await page.mouse.move(p.x, p.y);
    assert.deepStrictEqual(await points(view, sensor(1)), [[100, 100], [200, 100], [300, 300], [400, 420]]);
    // Undo while drawing takes the last fixed point.
    await page.evaluate(() => drawing.undoAction());
    assert.deepStrictEqual(await points(view, sensor(1)), [[100, 100], [200, 100], [400, 420]]);
    await page.mouse.click(p.x, p.y, { button: 'right' });
    assert.deepStrictEqual(await points(view, sensor(1)), [[100, 100], [200, 100]]);
    assert.strictEqual(await page.evaluate((h) => drawing.shapeInfo(h).attributes['stroke-dasharray'], sensor(1)), '4 4');
  } finally {
    await view.close();
  }
});

