'use strict';
// The page fed with packets recorded from the real wardcore (tests/page/data, see its README):
// the tree, an alarm and its reset, a remote command's report, a lost link; the cases the
// simulated line cannot bring about (an off-control device, state -5, 101 on a sensor, a moved
// device) are the recorded packets with one state or level changed.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const rig = require('./support/rig');

const recorded = (name) => fs.readFileSync(path.join(__dirname, 'data', name), 'utf8');
const tree = recorded('initial-status.xml');

// Each device block of `id` in the packet, changed by `change` (block text -> block text).
function changeDevice(packet, id, change) {
  const block = new RegExp('<device id="' + id + '"[^>]*>.*?</device>', 'g');
  const changed = packet.replace(block, change);
  assert.notStrictEqual(changed, packet, 'device ' + id + ' is in the packet');
  return changed;
}
const withState = (packet, id, state, name) => changeDevice(packet, id, (b) =>
  b.replace(/<state id="[^"]*"([^>]*) name="[^"]*"/, '<state id="' + state + '"$1 name="' + name + '"'));
const withLevel = (packet, id, level) => changeDevice(packet, id, (b) => b.replace(/ level="\d+"/, ' level="' + level + '"'));
// The time part of the first datetime of a packet, as the event log shows it.
const timeOf = (packet) => /datetime="[^ "]* ([^"]*)"/.exec(packet)[1];

const suite = rig.pageSuite(test);

const fed = (first) => rig.fedPage(suite, { commandMode: true }, first || tree);

test('the recorded tree: the device table, the list with names intact, no events', async () => {
  const view = await fed();
  try {
    const entries = await view.page.$$eval('#devices-list option', (os) => os.map((o) => [o.value, o.textContent, o.className, o.title]));
    const nb = '\u00a0\u00a0\u00a0';
    assert.deepStrictEqual(entries, [
      ['d0', '+Система', 'group', '?'],
      ['d1', '+Периметр & "Север" <1>', 'group', '?'],
      ['d2', nb + 'Датчик ворот', 'ok', 'Kavo-Mirta(Soren), Vilna:5 Кан:3'],
      ['d3', nb + 'Датчик & "Юг" <2>', 'ok', 'Kavo-Mirta(Soren), Vilna:6 Кан:3'],
      ['d4', nb + 'Вход 1', 'ok', 'Pemo-IP Кан:3 СД:1'],
      ['d5', nb + 'Выход 1', 'ok', 'Pemo-IP Кан:3 ИУ:1'],
      ['d6', nb + 'Коммутатор', 'na', '10.0.0.5'],
    ]);
    const devices = await view.page.evaluate(() => window.deviceMap);
    const pick = (k) => [devices[k].parent, devices[k].role, devices[k].handle, devices[k].dk, devices[k].option];
    assert.deepStrictEqual(pick('d2'), ['d1', 'kavo', 'd1-5-0-3', true, '']);
    assert.deepStrictEqual(pick('d5'), ['d1', 'kavo', 'd12-0-1-3', true, '']);
    assert.deepStrictEqual(pick('d6'), ['d1', 'ip', 'd200-10-0-0-5', false, '']);
    assert.deepStrictEqual(await view.page.evaluate(() => [window.ipIndex, window.dkChannels]), [{ '10.0.0.5': 'd6' }, ['0']]);
    assert.deepStrictEqual(await view.logLines(), []);
    assert.deepStrictEqual(await view.alarms(), {});
    assert.deepStrictEqual(view.errors, []);
  } finally {
    await view.close();
  }
});

test('the recorded alarm logs, blinks and waits; the recorded remote reset acknowledges it', async () => {
  const view = await fed();
  try {
    const alarm = recorded('alarm.xml');
    await view.msg(alarm);
    assert.strictEqual(await view.entryClass('d2'), 'alarm');
    assert.deepStrictEqual(await view.logLines(), [timeOf(alarm) + ' Датчик ворот - Тревога-СРАБОТКА']);
    assert.deepStrictEqual(await view.alarms(), { d2: 20 });
    assert.strictEqual(await view.flagged(), true);
    // The sensor back in norm stays shown in alarm until the reset.
    await view.msg(withState(alarm, 2, 1, 'Норма'));
    assert.strictEqual(await view.entryClass('d2'), 'alarm');
    const reset = recorded('alarms-reset.xml');
    await view.msg(reset);
    assert.deepStrictEqual(await view.alarms(), {});
    assert.strictEqual(await view.entryClass('d2'), 'ok');
    assert.strictEqual(await view.flagged(), false);
    assert.strictEqual((await view.logLines()).pop(), timeOf(reset) + ' Система - Удал.ком. Сброс тревог');
  } finally {
    await view.close();
  }
});

test('recorded state classes: a lost link is amber and an alarm, a command report only logs, 101 and -5', async () => {
  const view = await fed();
  try {
    const lost = recorded('no-link.xml');
    await view.msg(lost);
    assert.deepStrictEqual([await view.entryClass('d4'), await view.entryClass('d5')], ['lost', 'lost']);
    assert.deepStrictEqual(await view.alarms(), { d4: 10, d5: 10 });
    await view.msg(recorded('alarms-reset.xml'));

    // A remote command's report has no display class: a log line, the entry unchanged.
    const report = recorded('remote-on.xml');
    await view.msg(report);
    assert.strictEqual(await view.entryClass('d5'), 'ok');
    assert.ok((await view.logLines()).includes(timeOf(report) + ' Выход 1 - Удал.ком. Вкл'));
    // 101 is red on an output, grey on a Kavo-Mirta; -5 is taken as 0.
    const alarm = recorded('alarm.xml');
    await view.msg(withState(report, 5, 101, 'Вкл'));
    await view.msg(withState(alarm, 2, 101, 'Выкл'));
    await view.msg(withState(changeDevice(alarm, 2, (b) => b.replace('id="2"', 'id="3"')), 3, -5, 'Неопр. сост.'));
    assert.deepStrictEqual([await view.entryClass('d5'), await view.entryClass('d2'), await view.entryClass('d3')],
      ['alarm', 'na', 'na']);
    assert.strictEqual(await view.page.evaluate(() => window.deviceMap.d3.sid), 0);
    assert.deepStrictEqual(await view.alarms(), {});
  } finally {
    await view.close();
  }
});

test('the recorded alarm for an off-control sensor is shown without a log line or blinking', async () => {
  const view = await fed(withState(tree, 2, 136, 'Контроль выкл'));
  try {
    assert.strictEqual(await view.entryClass('d2'), 'na');
    await view.msg(recorded('alarm.xml'));
    assert.strictEqual(await view.entryClass('d2'), 'alarm');
    assert.deepStrictEqual(await view.logLines(), []);
    assert.deepStrictEqual(await view.alarms(), {});
    assert.strictEqual(await view.flagged(), false);
  } finally {
    await view.close();
  }
});

test('the recorded tree again re-applies its states; with a device moved it asks for the restart', async () => {
  const view = await fed();
  try {
    await view.msg(recorded('alarm.xml'));
    await view.msg(recorded('alarms-reset.xml'));
    const lines = (await view.logLines()).length;
    await view.msg(tree);
    assert.strictEqual(await view.entryClass('d2'), 'ok');
    assert.strictEqual((await view.logLines()).length, lines);
    await view.msg(withLevel(tree, 3, 2));
    assert.strictEqual(await view.page.textContent('.message-box-copy .text'),
      'Конфигурация системы изменена, требуется перезапуск. Продолжение работы невозможно.');
    await view.page.click('.message-box-copy .cancel');
    assert.strictEqual((await view.calls('terminate')).length, 1);
  } finally {
    await view.close();
  }
});
