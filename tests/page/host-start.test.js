'use strict';
// The page started the way the host starts it, against the stand-in host: settings, the forced
// settings dialog, views, the banner and the event log's pop-ups.
const test = require('node:test');
const assert = require('node:assert');
const rig = require('./support/rig');

const suite = rig.pageSuite(test, { 'net.png': [50, 20], 'scheme.svg.png': [60, 10] });
const started = (settingsText, extra) => rig.startedPage(suite, settingsText, extra);
const waitForGatherData = rig.waitForLink;
// The page's clock stops flowing with real time: only runFor moves it (for steps of 100 ms).
const pauseClock = async (view) => view.page.clock.pauseAt(await view.page.evaluate(() => Date.now() + 1000));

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
      await view.page.waitForSelector('.message-box-copy', { timeout: 10000 });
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
    // A port out of bounds and no picture are refused.
    await view.page.fill('#config-dialog input[name=port]', '70000');
    await view.page.click('#config-dialog .ok');
    assert.deepStrictEqual(await view.calls('restart'), []);
    await view.page.fill('#config-dialog input[name=port]', '2000');
    await view.page.fill('#config-dialog input[name=comboBackground]', 'plan1.jpg');
    await view.page.click('#config-dialog .ok');
    assert.deepStrictEqual((await view.calls('restart')).length, 1);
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

test('twelve events while the log is closed pop up as the first, a count of 10 and the last two, each round shorter', async () => {
  const { initialStatus, eventsAndStates } = require('./support/packets');
  const view = await started('{}');
  try {
    await waitForGatherData(view);
    const devices = [{ id: 0, level: 0, type: 0, name: 'Комплекс' }].concat(
      Array.from({ length: 12 }, (_, i) => ({ id: i + 1, level: 1, type: 3, num: [1, 1, i + 1], name: 'Д' + i })));
    await view.page.evaluate((t) => handlers.msg(t), initialStatus(devices));
    await view.page.clock.install();
    await pauseClock(view);
    await view.page.evaluate((t) => handlers.msg(t),
      eventsAndStates(Array.from({ length: 12 }, (_, i) => [i + 1, 20, 'Тревога'])));
    const shown = () => view.page.evaluate(() => {
      const box = document.getElementById('popup-message');
      return [box.classList.contains('show') ? box.textContent : '', box.style.animationDuration];
    });
    // Each round lasts 2.5 / n^0.7 s for the n texts waiting, and the next follows 100 ms later.
    const rounds = [['Д0 - Тревога', 4], ['... еще 10 сообщений', 3], ['Д10 - Тревога', 2], ['Д11 - Тревога', 1]];
    for (const [text, n] of rounds) {
      await view.page.clock.runFor(1);
      const [got, duration] = await shown();
      const seconds = 2.5 / Math.pow(n, 0.7);
      assert.strictEqual(got, text);
      assert.ok(Math.abs(parseFloat(duration) - seconds) < 0.001, text + ' lasts ' + duration);
      await view.page.clock.runFor(Math.ceil(seconds * 1000) + 100);
    }
    assert.deepStrictEqual(await shown(), ['', '2.5s']);
    assert.strictEqual(await view.page.$$eval('#messages-log li', (ls) => ls.length), 12);
    // Opening the log empties the queue and stops the pulsing.
    await view.page.click('#messages-btn');
    assert.deepStrictEqual(await view.page.evaluate(() => [window.popupQueue.length,
      document.getElementById('messages-btn').classList.contains('flagged')]), [0, false]);
  } finally {
    await view.close();
  }
});

test('the message box: captions, OK or Enter, Cancel, Esc or a click beside, the topmost of a stack', async () => {
  const view = await started('{}');
  try {
    await waitForGatherData(view);
    const ask = (text, withAnswers) => view.page.evaluate(([t, w]) => {
      window.answers = window.answers || [];
      window.showMessageBox(t, false, w ? () => answers.push('ok:' + t) : undefined, w ? () => answers.push('cancel:' + t) : undefined);
      const boxes = document.querySelectorAll('.message-box-copy');
      const top = boxes[boxes.length - 1];
      return [top.querySelector('.caption').textContent, top.querySelector('.text').innerHTML,
        top.querySelector('.cancel').classList.contains('hidden')];
    }, [text, withAnswers]);
    assert.deepStrictEqual(await ask('<b>x</b> & y', false), ['Внимание!', '&lt;b&gt;x&lt;/b&gt; &amp; y', true]);
    await view.page.keyboard.press('Enter');
    assert.deepStrictEqual(await ask('q', true), ['Подтвердите действие', 'q', false]);
    const cases = [
      ['ok', (p) => p.click('.message-box-copy .ok'), ['ok:a']],
      ['Enter', (p) => p.keyboard.press('Enter'), ['ok:a']],
      ['cancel', (p) => p.click('.message-box-copy .cancel'), ['cancel:a']],
      ['Escape', (p) => p.keyboard.press('Escape'), []],
      ['beside', (p) => p.mouse.click(5, 5), []],
    ];
    await view.page.keyboard.press('Escape');
    for (const [name, act, want] of cases) {
      await view.page.evaluate(() => { window.answers = []; });
      await ask('a', true);
      await act(view.page);
      assert.deepStrictEqual(await view.page.evaluate(() => [window.answers, document.querySelectorAll('.message-box-copy').length]),
        [want, 0], name);
    }
    // Two boxes: the keyboard answers the topmost one first.
    await view.page.evaluate(() => { window.answers = []; });
    await ask('first', true);
    await ask('second', true);
    await view.page.keyboard.press('Enter');
    await view.page.keyboard.press('Escape');
    assert.deepStrictEqual(await view.page.evaluate(() => [window.answers, document.querySelectorAll('.message-box-copy').length]),
      [['ok:second'], 0]);
  } finally {
    await view.close();
  }
});

test('the settings menu opens beside the pointer, hides 100 ms after leaving it, and opens the settings dialog', async () => {
  const view = await started('{}');
  try {
    await waitForGatherData(view);
    await view.page.clock.install();
    await pauseClock(view);
    await view.page.hover('#panel');
    await view.page.clock.runFor(800);
    const menu = () => view.page.$eval('#config-menu', (m) => {
      const r = m.getBoundingClientRect();
      return m.classList.contains('hidden') ? null : [Math.round(r.left), Math.round(r.right), Math.round(r.top)];
    });
    // The right edge 15 px right of the pointer and the top 15 px above it, never past the left
    // or top edge of the window.
    const width = await view.page.$eval('#config-menu', (m) => { m.classList.remove('hidden'); const w = m.offsetWidth; m.classList.add('hidden'); return w; });
    for (const [x, y, want] of [[600, 40, [615 - width, 615, 25]], [20, 5, [0, width, 0]]]) {
      await view.page.dispatchEvent('#config-btn', 'click', { clientX: x, clientY: y });
      assert.deepStrictEqual(await menu(), want, String([x, y]));
    }
    await view.page.hover('#config-menu li[data-action=opacity]');
    await view.page.mouse.move(600, 500);
    await view.page.clock.runFor(90);
    assert.notStrictEqual(await menu(), null);
    await view.page.clock.runFor(20);
    assert.strictEqual(await menu(), null);
    // Its first item opens the settings dialog with the current values; cancelling only closes it.
    await view.page.hover('#panel');
    await view.page.clock.runFor(800);
    await view.page.click('#config-btn');
    await view.page.click('#config-menu li[data-action=config]');
    assert.strictEqual(await menu(), null);
    assert.strictEqual(await view.page.isVisible('#config-dialog'), true);
    assert.strictEqual(await view.page.inputValue('#config-dialog input[name=port]'), '1973');
    await view.page.click('#config-dialog .cancel');
    assert.strictEqual(await view.page.isVisible('#config-dialog'), false);
    assert.deepStrictEqual([await view.calls('restart'), await view.calls('saveFile')], [[], []]);
  } finally {
    await view.close();
  }
});

test('the tool bar is a tab that opens after 0.75 s over it; pinned it stays open above the plan and the log', async () => {
  const view = await started('{}');
  try {
    await waitForGatherData(view);
    await view.page.clock.install();
    await pauseClock(view);
    const state = () => view.page.evaluate(() => {
      const panel = document.getElementById('panel');
      return [panel.classList.contains('open'), document.getElementById('pin-btn').checked,
        document.getElementById('devices-list').disabled, getComputedStyle(document.getElementById('drawing')).top];
    });
    assert.deepStrictEqual(await state(), [false, false, true, '0px']);
    assert.ok((await view.page.$eval('#panel', (p) => p.getBoundingClientRect().width)) < 40);
    // Pinning is refused while the bar is closed.
    await view.page.evaluate(() => { const pin = document.getElementById('pin-btn'); pin.checked = true; pin.dispatchEvent(new Event('change')); });
    assert.deepStrictEqual(await state(), [false, false, true, '0px']);
    await view.page.hover('#panel');
    await view.page.clock.runFor(700);
    assert.strictEqual((await state())[0], false);
    await view.page.clock.runFor(100);
    assert.strictEqual((await state())[0], true);
    assert.strictEqual(await view.page.$eval('#panel', (p) => p.getBoundingClientRect().width), 1280);
    await view.page.mouse.move(600, 500);
    assert.strictEqual((await state())[0], false);
    // Open and pinned: it stays when the pointer leaves; the plan moves below it, the list works.
    await view.page.hover('#panel');
    await view.page.clock.runFor(800);
    await view.page.check('#pin-btn');
    await view.page.mouse.move(600, 500);
    const pinned = await state();
    assert.deepStrictEqual(pinned.slice(0, 3), [true, true, false]);
    assert.notStrictEqual(pinned[3], '0px');
    await view.page.click('#messages-btn');
    assert.strictEqual(await view.page.$eval('#messages', (m) => m.getBoundingClientRect().top), 48);
    // Unpinned in monitoring mode the list is locked again and the bar closes when left.
    await view.page.hover('#panel');
    await view.page.uncheck('#pin-btn');
    await view.page.mouse.move(600, 500);
    assert.deepStrictEqual(await state(), [false, false, true, '0px']);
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
