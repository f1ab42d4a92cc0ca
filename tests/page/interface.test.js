'use strict';
// The page's own controls against the stand-in host: the event log's pop-ups, the message box,
// the settings menu and the tool bar.
const test = require('node:test');
const assert = require('node:assert');
const rig = require('./support/rig');
const { initialStatus, eventsAndStates } = require('./support/packets');
const { unlock } = require('./support/editor');

const suite = rig.pageSuite(test, { 'plan4800.png': [1600, 1000] });
const started = (settingsText, extra) => rig.startedPage(suite, settingsText, extra);
const waitForGatherData = rig.waitForLink;
const pauseClock = rig.pauseClock;

test('twelve events while the log is closed pop up as the first, a count of 10 and the last two, each round shorter', async () => {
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

test('the tool bar starts locked: only the password, the lock and the pin work until the edit lock opens', async () => {
  const view = await started('{}');
  try {
    await waitForGatherData(view);
    const usable = () => view.page.$$eval('#panel button, #panel input, #panel select',
      (es) => es.filter((e) => !e.disabled && e.id !== 'custom').map((e) => e.id));
    const locked = ['password', 'unlock-btn', 'pin-btn'];
    assert.deepStrictEqual(await usable(), locked);
    await unlock(view);
    assert.ok((await usable()).includes('config-btn'));
    await view.page.click('#unlock-btn');
    assert.deepStrictEqual(await usable(), locked);
  } finally {
    await view.close();
  }
});

test('the settings menu opens beside the pointer, hides 100 ms after leaving it, and opens the settings dialog', async () => {
  const view = await started('{}');
  try {
    await waitForGatherData(view);
    // The settings button works in edit mode.
    await unlock(view);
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

test('at the default size the tool bar keeps each check box by its label, shows above the open log, and a pinned bar leaves no strip beside the plan', async () => {
  // The demo's proportions (its plan is 4800 x 3000) in a window of 1066 x 666, the default size on a
  // 1600 x 1000 screen.
  const files = { 'wardview.json': JSON.stringify({ comboBackground: 'plan4800.png' }) };
  const view = await rig.openPage(suite.browser, { files, baseDir: suite.pictures.base, width: 1066, height: 666 });
  try {
    await waitForGatherData(view);
    const page = view.page;
    await page.hover('#panel');
    await page.waitForFunction(() => document.getElementById('panel').classList.contains('open'));
    // Wrapped or not, a label is one piece with its box, at any width of the window.
    for (let width = 800; width <= 1280; width += 2) {
      await page.setViewportSize({ width, height: 666 });
      const split = await page.evaluate(() => Array.from(document.querySelectorAll('#panel label'))
        .filter((l) => getComputedStyle(l).display !== 'none')
        .filter((l) => {
          const box = l.querySelector('input').getBoundingClientRect();
          const text = document.createRange();
          text.selectNodeContents(l);
          const rects = Array.from(text.getClientRects()).filter((r) => r.width > 0);
          return rects.some((r) => Math.abs(r.top + r.height / 2 - (box.top + box.height / 2)) > box.height);
        }).map((l) => l.textContent));
      assert.deepStrictEqual(split, [], `width ${width}`);
    }
    await page.setViewportSize({ width: 1066, height: 666 });
    // The open log leaves the open bar on top: every control of the bar can be reached.
    await page.click('#messages-btn');
    await page.hover('#panel');
    await page.waitForFunction(() => document.getElementById('panel').classList.contains('open'));
    const covered = await page.evaluate(() => Array.from(document.querySelectorAll('#panel > select, #panel > button, #panel label'))
      .filter((e) => {
        const r = e.getBoundingClientRect();
        const top = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
        return !(top && document.getElementById('panel').contains(top));
      }).map((e) => e.id || e.textContent));
    assert.deepStrictEqual(covered, []);
    await page.click('#messages-close');
    // Pinned: the plan still reaches the right edge of its area (a scroll bar may stand there).
    await page.hover('#panel');
    await page.waitForFunction(() => document.getElementById('panel').classList.contains('open'));
    await page.check('#pin-btn');
    await page.mouse.move(500, 400);
    const gap = await page.evaluate(() => {
      const area = document.getElementById('drawing');
      return area.getBoundingClientRect().left + area.clientWidth - document.getElementById('bgPicture').getBoundingClientRect().right;
    });
    assert.ok(Math.abs(gap) < 1, `a strip of ${gap} px right of the plan`);
    assert.deepStrictEqual(view.errors, []);
  } finally {
    await view.close();
  }
});
