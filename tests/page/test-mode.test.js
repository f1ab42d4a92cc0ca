'use strict';
// The page opened from a web server (test mode): it starts at once with the pictures of data/,
// reads its tree from xml/initial.ulmen.xml, logs to the console, and the test box fakes states.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const rig = require('./support/rig');
const { initialStatus } = require('./support/packets');

let browser;
let site;
let folder;
test.before(async () => {
  browser = await rig.launchBrowser();
  folder = rig.tempFolder();
  for (const name of ['index.html', 'css', 'js']) fs.symlinkSync(path.join(rig.pageSource, name), path.join(folder.dir, name));
  fs.mkdirSync(path.join(folder.dir, 'data'));
  fs.writeFileSync(path.join(folder.dir, 'data', 'plan1.jpg'), rig.pngPicture(40, 30));
  fs.mkdirSync(path.join(folder.dir, 'xml'));
  fs.writeFileSync(path.join(folder.dir, 'xml', 'initial.ulmen.xml'), initialStatus([
    { id: 0, level: 0, type: 0, name: 'Комплекс' },
    { id: 20, level: 1, type: 3, num: [1, 1, 1], name: 'Датчик 20' },
    { id: 21, level: 1, type: 200, ip: '10.1.1.1', name: 'Коммутатор' },
  ]));
  site = await rig.startPictureServer(folder.dir);
});
test.after(async () => {
  if (browser) await browser.close();
  if (site) await site.close();
  if (folder) folder.remove();
});

test('test mode starts from the server, selects d20 and fakes states from the test box', async () => {
  const context = await browser.newContext();
  const page = await context.newPage();
  const console = [];
  page.on('console', (m) => console.push(m.text()));
  try {
    await page.clock.install();
    await page.goto(site.base + 'index.html');
    await page.waitForFunction(() => window.deviceMap && window.deviceMap.d20, null, { timeout: rig.startDeadline });
    assert.strictEqual(await page.evaluate(() => [window.embedded, window.baseDir, window.configFile].join('|')), 'false|data/|');
    assert.ok(console.includes('Initial XML received'));
    await page.clock.runFor(1100);
    assert.strictEqual(await page.inputValue('#devices-list'), 'd20');
    // 1.5 s later the edit password is typed into its field, which opens the edit lock a second later.
    await page.clock.runFor(2700);
    assert.deepStrictEqual(await page.evaluate(() => [document.getElementById('unlock-btn').checked, drawing.readOnly()]), [false, false]);
    // The test box: one number is the selected device's state, two are an id and a state.
    await page.hover('#panel');
    await page.clock.runFor(800);
    await page.dispatchEvent('#panel', 'dblclick');
    assert.strictEqual(await page.isVisible('#custom'), true);
    await page.fill('#custom', '20');
    await page.press('#custom', 'Enter');
    assert.strictEqual(await page.evaluate(() => window.deviceMap.d20.sid), 20);
    await page.fill('#custom', '20 11');
    await page.press('#custom', 'Enter');
    assert.deepStrictEqual(await page.evaluate(() => window.activeAlarms), { d20: 11 });
    await page.fill('#custom', 'x');
    await page.press('#custom', 'Enter');
    assert.deepStrictEqual(await page.evaluate(() => window.activeAlarms), {});
  } finally {
    await context.close();
  }
});

test('test mode loads the page\'s own modules and style sheets, each of them there, in the build\'s order', async () => {
  const context = await browser.newContext();
  const page = await context.newPage();
  const missing = [];
  page.on('response', (r) => {
    const name = new URL(r.url()).pathname;
    if (r.status() !== 200 && /^\/(js|css)\//.test(name)) missing.push(name);
  });
  try {
    await page.goto(site.base + 'index.html');
    await page.waitForFunction(() => window.deviceMap && window.deviceMap.d20, null, { timeout: rig.startDeadline });
    const asked = await page.evaluate(() => Array.from(document.querySelectorAll('link[rel=stylesheet], script[src]'))
      .map((e) => e.getAttribute('href') || e.getAttribute('src')));
    const modules = rig.pageModules();
    assert.deepStrictEqual(asked, modules.css.map((n) => 'css/' + n + '.css').concat(modules.js.map((n) => 'js/' + n + '.js')));
    assert.deepStrictEqual(missing, []);
  } finally {
    await context.close();
  }
});

test('test mode: the network dialogs show random figures for the configured addresses', async () => {
  const context = await browser.newContext();
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  try {
    await page.goto(site.base + 'index.html');
    await page.waitForFunction(() => window.deviceMap && window.deviceMap.d21, null, { timeout: rig.startDeadline });
    await page.evaluate(() => showNetworkStatistics());
    const row = await page.$$eval('#ipmon-dialog tbody tr', (trs) => trs.map((tr) => Array.from(tr.cells).map((c) => c.textContent)));
    assert.strictEqual(row.length, 1);
    assert.deepStrictEqual(row[0].slice(0, 2), ['Коммутатор', '10.1.1.1']);
    assert.match(row[0].slice(2).join('|'), /^(Норма|Нет связи)\|\d+\|\d+$/);
    await page.keyboard.press('Escape');
    await page.evaluate(() => showNetworkDiagram());
    assert.match(await page.getAttribute('#ipmon-diagram li[data-key="d21"]', 'title'), /^10\.1\.1\.1 \((\d+% потерь|нет данных)\)$/);
    assert.deepStrictEqual(errors, []);
  } finally {
    await context.close();
  }
});
