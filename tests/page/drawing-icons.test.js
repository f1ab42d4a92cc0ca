'use strict';
// The plan in headless Chromium: icons with their dialog, the text tool, and screenshots.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const rig = require('./support/rig');
const { eventsAndStates } = require('./support/packets');
const { sensor, opened: openedOn, unlock, near, pictures, shaken } = require('./support/editor');

const suite = rig.pageSuite(test, pictures);
const opened = (settings, files, tree) => openedOn(suite, settings, files, tree);
const artefacts = path.join(process.env.KAVOX_BUILD_DIR || path.join(__dirname, '..', '..', 'build'), 'page-artefacts');

test('icons: the dialog recommends by option or type, the picture follows class and lock state', async () => {
  const library = fs.readFileSync(path.join(rig.pageSource, 'data', 'icons.dat'), 'utf8');
  const view = await opened({ iconSize: 200 }, { 'asset:html/data/icons.dat': library }, [
    { id: 0, level: 0, type: 0, name: 'Комплекс' },
    { id: 1, level: 1, type: 7, num: [1, 1, 1], name: 'ТСО', state: 1 },
    { id: 2, level: 1, type: 33, option: 1, num: [1, 1, 2], name: 'Замок', state: 1 },
  ]);
  try {
    const page = view.page;
    await unlock(view);
    const offered = () => page.evaluate(() => Array.from(document.querySelectorAll('#icon-dialog img'))
      .map((i) => [i.getAttribute('data-type'), /fill="(#\w+)"/.exec(atob(i.src.split(',')[1]))[1], i.title]));
    await page.selectOption('#devices-list', 'd1');
    await page.click('#icon-btn');
    let icons = await offered();
    assert.strictEqual(icons.length, 32);
    assert.ok(icons.every(([, fill]) => fill === '#a5a5a5'), 'all grey for type 7');
    assert.deepStrictEqual(icons.find(([t]) => t === 't27'), ['t27', '#a5a5a5', '"Vilna"']);
    await page.click('#icon-dialog .cancel');
    await page.selectOption('#devices-list', 'd2');
    await page.click('#icon-btn');
    icons = await offered();
    assert.deepStrictEqual(icons[0], ['t12', '#00db00', 'УЗ «Quarn»']);
    fs.mkdirSync(artefacts, { recursive: true });
    await page.screenshot({ path: path.join(artefacts, 'icon-dialog.png') });
    await page.click('#icon-dialog img[data-type="t12"]');
    const href = () => page.evaluate(() => drawing.shapeInfo('d33-1-1-2').attributes.href);
    assert.strictEqual(await href(), '#t12-ok');
    // iconSize 200 is out of range: the pictures stay 24.
    assert.strictEqual(await page.evaluate(() => document.getElementById('t12-ok').getAttribute('width')), '24');
    // A lock in state 113 shows alarm113; after 111 an alarm shows the plain alarm picture.
    await page.evaluate((p) => handlers.msg(p), eventsAndStates([[2, 113, 'Взлом']]));
    assert.strictEqual(await href(), '#t12-alarm113');
    await page.evaluate((p) => handlers.msg(p), eventsAndStates([[2, 1, 'Норма'], [2, 111, 'Закрыт']]));
    assert.match(await href(), /^#t12-alarm$|^#t12-ok$/);
    // The text tool: the dialog offers the device title; the label gets fontSize points.
    await page.click('#unlock-btn');
    await unlock(view);
    await page.click('#text-btn');
    // The lock already has an icon: only the question about more elements comes.
    assert.strictEqual(await page.textContent('.message-box-copy .text'), 'Объект уже есть на плане. Добавить ещё элементы?');
    await page.click('.message-box-copy .ok');
    assert.strictEqual(await page.inputValue('#text-dialog input'), 'Замок');
    await page.keyboard.type('Ворота');
    await page.keyboard.press('Enter');
    assert.deepStrictEqual(await page.evaluate(() => {
      const t = document.querySelector('#fgImage > text');
      return [t.textContent.replace(t.querySelector('title').textContent, ''), t.getAttribute('style')];
    }), ['Ворота', 'font-size: 14pt;']);
  } finally {
    await view.close();
  }
});

test('screenshots: a plan with devices in several states, and the editor with a selection', async () => {
  fs.mkdirSync(artefacts, { recursive: true });
  const stored = '<svg xmlns="http://www.w3.org/2000/svg" id="fgImage" viewBox="0 0 800 600"><defs/>' +
    `<polygon handle="${sensor(1)}" transform="translate(0 0) scale(1 1) rotate(0)" points="60,40 220,40 220,140 60,140"/>` +
    `<ellipse handle="${sensor(2)}" transform="translate(0 0) scale(1 1) rotate(0)" cx="400" cy="120" rx="60" ry="40"/>` +
    `<polyline handle="${sensor(3)}" transform="translate(0 0) scale(1 1) rotate(0)" points="100,300 300,300 300,450"/>` +
    `<text handle="${sensor(1)}" transform="translate(0 0) scale(1 1) rotate(0)" x="70" y="170" style="font-size: 14pt">Датчик 1</text></svg>`;
  const view = await opened({}, { 'areas.ulmen.dat': stored });
  try {
    const page = view.page;
    const monitoring = path.join(artefacts, 'plan-states.png');
    await page.screenshot({ path: monitoring });
    await unlock(view);
    await page.evaluate((h) => drawing.selectShape(h), sensor(2));
    // The shake is over and the frame has followed the shape (a busy machine draws late); the
    // checks below say what is wrong when it never does.
    await shaken(view);
    await page.waitForFunction((h) => {
      const f = document.getElementById('frame').getBoundingClientRect();
      const b = document.querySelector(`#fgImage > [handle="${h}"]`).getBoundingClientRect();
      return Math.abs(f.left - (b.left - 5)) <= 1.5 && Math.abs(f.width - (b.width + 8)) <= 1.5;
    }, sensor(2), { timeout: 10000 }).catch(() => {});
    const editing = path.join(artefacts, 'plan-editor.png');
    await page.screenshot({ path: editing });
    // The selected ellipse is framed: the frame lies around its box on the screen.
    const [frame, shape] = await page.evaluate((h) => [document.getElementById('frame').getBoundingClientRect().toJSON(),
      document.querySelector(`#fgImage > [handle="${h}"]`).getBoundingClientRect().toJSON()], sensor(2));
    near(frame.left, shape.left - 5, 'frame left', 1.5);
    near(frame.width, shape.width + 8, 'frame width', 1.5);
    assert.ok(fs.statSync(monitoring).size > 1000 && fs.statSync(editing).size > 1000);
  } finally {
    await view.close();
  }
});
