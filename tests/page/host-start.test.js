'use strict';
// The page started the way the host starts it, against the stand-in host: settings, the forced
// settings dialog, views, the banner and the event log's pop-ups.
const test = require('node:test');
const assert = require('node:assert');
const rig = require('./support/rig');

const suite = rig.pageSuite(test, { 'net.png': [50, 20], 'scheme.svg.png': [60, 10] });
const started = (settingsText, extra) => rig.startedPage(suite, settingsText, extra);
const waitForGatherData = rig.waitForLink;

test('a settings file with only host keeps every other default, embedded ones too', async () => {
  const view = await started('{"host":"10.0.0.7","Extra":{"a":[1,2]}}');
  try {
    await waitForGatherData(view);
    assert.deepStrictEqual(await view.calls('gatherData'), [['gatherData', '10.0.0.7', 1973, 5]]);
    const s = await view.page.evaluate(() => window.settings);
    assert.deepStrictEqual([s.noSound, s.commandMode, s.maxZoom, s.comboBackground, s.areas],
      [true, false, 100, 'plan1.jpg', 'areas.ulmen.dat']);
    // The picture is the plan's background, the view is the combined one.
    assert.strictEqual(await view.page.getAttribute('#bgPicture', 'href'), suite.pictures.base + 'plan1.jpg');
    assert.strictEqual(await view.page.inputValue('#view-mode'), 'combo');
    assert.strictEqual(await view.page.evaluate(() => document.body.classList.contains('preload')), false);
    // Saving writes every key, tab-indented, unknown keys unchanged, the window placement last.
    await view.page.evaluate(() => window.saveSettings());
    const saved = (await view.files())['wardview.json'];
    const back = JSON.parse(saved);
    assert.deepStrictEqual(back.Extra, { a: [1, 2] });
    assert.deepStrictEqual([back.wndLeft, back.wndTop, back.wndWidth, back.wndHeight, back.maximized], [10, 20, 1280, 800, false]);
    assert.strictEqual(back.defaultMode, 'combo');
    assert.match(saved, /^\{\n\t"host": "10.0.0.7",\n\t"port": 1973,/);
    assert.strictEqual(back.editPassword, undefined);
    assert.deepStrictEqual(view.errors, []);
  } finally {
    await view.close();
  }
});

test('the settings file cannot make the page write files, restart or end the program', async () => {
  const view = await started('{"exercise":["roundTrip","restart","terminate"]}');
  try {
    await waitForGatherData(view);
    await view.page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 200)));
    assert.deepStrictEqual(await view.calls('restart'), []);
    assert.deepStrictEqual(await view.calls('terminate'), []);
    assert.deepStrictEqual(await view.calls('saveFile'), []);
    assert.deepStrictEqual(await view.calls('log'), []);
  } finally {
    await view.close();
  }
});

test('only the views with a picture are offered; the start view ignores an unoffered defaultMode', async () => {
  const view = await started('{"networkBackground":"net.png","comboBackground":"","defaultMode":"security"}');
  try {
    await waitForGatherData(view);
    const offered = await view.page.$$eval('#view-mode option', (os) => os.filter((o) => !o.disabled).map((o) => o.value));
    assert.deepStrictEqual(offered, ['network', 'unknown']);
    assert.strictEqual(await view.page.inputValue('#view-mode'), 'network');
    assert.strictEqual(await view.page.getAttribute('#drawing', 'class'), 'network-dev');
    assert.deepStrictEqual((await view.calls('resumeIPMon')).length, 1);
    // A view saved while "unknown" shows is written as security.
    await view.page.selectOption('#view-mode', 'unknown');
    await view.page.waitForFunction(() => document.getElementById('drawing').className === 'unknown-dev');
    await view.page.evaluate(() => window.saveSettings());
    assert.strictEqual(JSON.parse((await view.files())['wardview.json']).defaultMode, 'security');
  } finally {
    await view.close();
  }
});

test('an svg plan is taken as its converted png', async () => {
  const view = await started('{"securityBackground":"scheme.svg","comboBackground":""}');
  try {
    await waitForGatherData(view);
    assert.strictEqual(await view.page.getAttribute('#bgPicture', 'href'), suite.pictures.base + 'scheme.svg.png');
  } finally {
    await view.close();
  }
});

test('a missing or damaged settings file or picture forces the settings dialog', async () => {
  const cases = [
    [null, 'Конфигурационный файл wardview.json не найден или повреждён. Необходимо отредактировать настройки.'],
    ['{"host": ', 'Конфигурационный файл wardview.json не найден или повреждён. Необходимо отредактировать настройки.'],
    ['{"comboBackground":"absent.png"}', 'Файл плана absent.png не найден в каталоге программы или повреждён.'],
    ['{"comboBackground":""}', 'Файл плана  не найден в каталоге программы или повреждён.'],
  ];
  for (const [text, message] of cases) {
    const view = await started(text);
    try {
      await view.page.waitForSelector('.message-box-copy', { timeout: rig.startDeadline });
      assert.strictEqual(await view.page.textContent('.message-box-copy .text'), message, String(text));
      assert.strictEqual(await view.page.isVisible('#config-dialog'), true);
      assert.deepStrictEqual(await view.calls('gatherData'), []);
      // Cancelling the dialog brings it back with the same message.
      await view.page.click('.message-box-copy .ok');
      await view.page.click('#config-dialog .cancel');
      assert.strictEqual(await view.page.textContent('.message-box-copy .text'), message);
      assert.strictEqual(await view.page.isVisible('#config-dialog'), true);
    } finally {
      await view.close();
    }
  }
});

test('confirming the forced dialog saves valid settings and restarts', async () => {
  const view = await started(null, { settingsFile: 'station.json' });
  try {
    await view.page.waitForSelector('.message-box-copy');
    await view.page.click('.message-box-copy .ok');
    assert.strictEqual(await view.page.evaluate(() => window.settings.areas), 'station.dat');
    // A port out of bounds and no picture are refused with a message on each.
    await view.page.fill('#config-dialog input[name=port]', '70000');
    await view.page.click('#config-dialog .ok');
    const refusal = await view.page.$$eval('.message-box-copy .text', (ts) => ts.map((t) => t.innerText));
    assert.strictEqual(refusal.length, 1);
    assert.match(refusal[0], /^Порт сервера: .*65535.*\nНеобходимо указать файл плана$/);
    await view.page.click('.message-box-copy .ok');
    assert.deepStrictEqual(await view.calls('restart'), []);
    await view.page.fill('#config-dialog input[name=port]', '2000');
    const [chooser] = await Promise.all([view.page.waitForEvent('filechooser'),
      view.page.click('#config-dialog .row.file:has(input[name=comboBackground])')]);
    await chooser.setFiles({ name: 'plan1.jpg', mimeType: 'image/jpeg', buffer: Buffer.from('x') });
    await view.page.click('#config-dialog .ok');
    // The program asks whether to restart: OK restarts it.
    assert.strictEqual(await view.page.textContent('.message-box-copy .text'),
      'Для активации изменений необходимо закрыть и заново запустить программу. Сделать это автоматически?');
    await view.page.click('.message-box-copy .ok');
    assert.deepStrictEqual([(await view.calls('restart')).length, (await view.calls('terminate')).length], [1, 0]);
    const saved = JSON.parse((await view.files())['station.json']);
    assert.deepStrictEqual([saved.port, saved.comboBackground, saved.areas], [2000, 'plan1.jpg', 'station.dat']);
  } finally {
    await view.close();
  }
});

test('the connection banner shows 5 s after a loss unless the link comes back first', async () => {
  const view = await started('{}');
  try {
    await waitForGatherData(view);
    await view.page.clock.install();
    await view.page.evaluate(() => { handlers.connectionLost(true); });
    await view.page.clock.runFor(4000);
    await view.page.evaluate(() => { handlers.connectionLost(false); });
    await view.page.clock.runFor(2000);
    assert.strictEqual(await view.page.isVisible('#connection-lost'), false);
    await view.page.evaluate(() => { handlers.connectionLost(true); });
    await view.page.clock.runFor(5100);
    assert.strictEqual(await view.page.isVisible('#connection-lost'), true);
    // Its close mark shrinks it to a grey line at the bottom until it is shown again.
    await view.page.click('#connection-lost .close');
    assert.strictEqual(await view.page.$eval('#connection-lost', (b) => [b.classList.contains('shrunk'),
      Math.round(b.getBoundingClientRect().bottom)].join()), 'true,800');
    await view.page.evaluate(() => { handlers.connectionLost(false); });
    assert.strictEqual(await view.page.isVisible('#connection-lost'), false);
    await view.page.evaluate(() => { handlers.connectionLost(true); });
    await view.page.clock.runFor(5100);
    assert.strictEqual(await view.page.$eval('#connection-lost', (b) => b.classList.contains('shrunk')), false);
  } finally {
    await view.close();
  }
});

test('a long pop-up queue folds to its first text, a count and its last two', async () => {
  const view = await started('{}');
  try {
    await waitForGatherData(view);
    const folded = await view.page.evaluate(() => {
      const q = Array.from({ length: 12 }, (_, i) => ({ title: 't' + i }));
      return window.foldPopups(q).map((x) => x.text || x.title);
    });
    assert.deepStrictEqual(folded, ['t0', '... еще 10 сообщений', 't10', 't11']);
    const short = await view.page.evaluate(() => window.foldPopups([1, 2, 3, 4, 5, 6, 7]).length);
    assert.strictEqual(short, 7);
  } finally {
    await view.close();
  }
});

test('F5, Ctrl+R and Ctrl+wheel are swallowed', async () => {
  const view = await started('{}');
  try {
    await waitForGatherData(view);
    const prevented = await view.page.evaluate(() => {
      const key = (init) => { const e = new KeyboardEvent('keydown', Object.assign({ bubbles: true, cancelable: true }, init)); document.body.dispatchEvent(e); return e.defaultPrevented; };
      const wheel = new WheelEvent('wheel', { bubbles: true, cancelable: true, ctrlKey: true, deltaY: 100 });
      document.getElementById('view-mode').dispatchEvent(wheel);
      return [key({ key: 'F5' }), key({ key: 'r', ctrlKey: true }), key({ key: 'a' }), wheel.defaultPrevented];
    });
    assert.deepStrictEqual(prevented, [true, true, false, true]);
  } finally {
    await view.close();
  }
});

test('script errors are logged through the host; the log keeps its newest 99 lines and a new one', async () => {
  const view = await started('{}');
  try {
    await waitForGatherData(view);
    await view.page.addScriptTag({ content: 'setTimeout(function () { undefinedCall(); }, 0);' });
    await view.page.waitForFunction(() => window.hostCalls.some((c) => c[0] === 'log' && /^ERR\[/.test(c[1])));
    const line = (await view.calls('log')).map((c) => c[1]).find((t) => /^ERR\[/.test(t));
    assert.match(line, /^ERR\[\d+:\d+\] => Uncaught ReferenceError: undefinedCall is not defined$/);
    const lines = await view.page.evaluate((tree) => {
      handlers.msg(tree);
      for (let i = 0; i < 120; i++) logMessage('2026-12-17 10:00:' + String(i).padStart(3, '0'), 'd1', 1);
      return Array.from(document.querySelectorAll('#messages-log li')).map((l) => l.textContent);
    }, '<KavoPlusPacket type="InitialStatus"><device id="1" level="0" type="3" num1="1" num2="1" num3="1" name="Д"><states><state id="1" datetime="2026-12-17 09:00:00" name="Норма"/></states></device></KavoPlusPacket>');
    assert.strictEqual(lines.length, 100);
    assert.strictEqual(lines[0], '10:00:020 Д - Норма');
    assert.strictEqual(lines[99], '10:00:119 Д - Норма');
  } finally {
    await view.close();
  }
});
