'use strict';
// Packets handed to the page: the device tree, states and their classes, propagation to
// children, twins and fence sites, later trees, broken packets.
const test = require('node:test');
const assert = require('node:assert');
const rig = require('./support/rig');
const { initialStatus, eventsAndStates } = require('./support/packets');

const tree = [
  { id: 0, level: 0, type: 0, name: 'Комплекс' },
  { id: 1, level: 1, type: 1, num: [1, 0, 1], name: 'Kavo A' },
  { id: 2, level: 2, type: 3, num: [1, 2, 5], name: 'Датчик & "Север" <1>', dk: true },
  { id: 3, level: 2, type: 4, num: [1, 2, 1], name: 'Выход', state: 100, stateName: 'Выключено' },
  { id: 4, level: 1, type: 27, num: [5, 1200, 2], name: 'Участок 12' },
  { id: 5, level: 2, type: 28, num: [5, 1200, 2], name: 'ДД1' },
  { id: 6, level: 2, type: 28, num: [5, 1201, 2], name: 'ДД2' },
  { id: 7, level: 1, type: 3, num: [1, 2, 5], name: 'Двойник' },
  { id: 8, level: 1, type: 200, ip: '10.0.0.5', name: 'Коммутатор' },
];

const suite = rig.pageSuite(test);

// The page started with commands on and the tree given.
const withTree = (devices, settings) =>
  rig.fedPage(suite, Object.assign({ commandMode: true, noSound: true }, settings), initialStatus(devices));

test('the tree fills the device table and the list; names with & " < stay intact', async () => {
  const view = await withTree(tree);
  try {
    const d2 = await view.device('d2');
    assert.deepStrictEqual([d2.parent, d2.handle, d2.role, d2.dk, d2.order, d2.title],
      ['d1', 'd3-1-2-5', 'kavo', true, 2, 'Датчик & "Север" <1>']);
    const d5 = await view.device('d5');
    assert.deepStrictEqual([d5.parent, d5.bubble], ['d4', 'd4']);
    const d8 = await view.device('d8');
    assert.deepStrictEqual([d8.role, d8.handle, d8.ip], ['ip', 'd200-10-0-0-5', '10.0.0.5']);
    const labels = await view.page.$$eval('#devices-list option', (os) => os.map((o) => [o.value, o.textContent, o.disabled]));
    assert.deepStrictEqual(labels.slice(0, 3), [
      ['d0', '+Комплекс', true],
      ['d1', '\u00a0\u00a0\u00a0Kavo A', false],
      ['d2', '\u00a0\u00a0\u00a0\u00a0\u00a0\u00a0Датчик & "Север" <1>', false],
    ]);
    assert.strictEqual(await view.page.$$eval('#devices-list option', (os) => os.length), tree.length);
    assert.strictEqual(await view.page.getAttribute('#devices-list option[value=d2]', 'title'), 'СД Ulmen Кан:1 БЛ:2 СД:5');
    // The first tree gives no events.
    assert.deepStrictEqual(await view.logLines(), []);
    assert.deepStrictEqual(await view.page.evaluate(() => window.dkChannels), ['1', '0']);
    assert.deepStrictEqual(view.errors, []);
  } finally {
    await view.close();
  }
});

test('states show with their class: -5 grey, 101 grey on type 1 and red on type 4', async () => {
  const view = await withTree(tree);
  try {
    await view.msg(eventsAndStates([[2, -5, 'Неизвестно'], [1, 101, 'Выключено'], [3, 101, 'Включено']]));
    assert.deepStrictEqual([await view.entryClass('d2'), (await view.device('d2')).sid], ['na', 0]);
    assert.strictEqual(await view.entryClass('d1'), 'na');
    assert.strictEqual(await view.entryClass('d3'), 'alarm');
    // 101 is no alarm state: nothing waits for an acknowledgement.
    assert.deepStrictEqual(await view.page.evaluate(() => window.activeAlarms), {});
    assert.strictEqual((await view.logLines()).length, 3);
  } finally {
    await view.close();
  }
});

test('an alarm while off control is shown without a log line or blinking', async () => {
  // The sensor and its twin (same handle) both off control.
  const devices = tree.map((d) => (d.id === 2 || d.id === 7 ? Object.assign({}, d, { state: 136 }) : d));
  const view = await withTree(devices);
  try {
    await view.msg(eventsAndStates([[2, 20, 'Тревога']]));
    assert.strictEqual(await view.entryClass('d2'), 'alarm');
    assert.deepStrictEqual(await view.logLines(), []);
    assert.deepStrictEqual(await view.page.evaluate(() => window.activeAlarms), {});
    // Back in control the same alarm logs, blinks and waits; its twin follows quietly.
    await view.msg(eventsAndStates([[2, 1, 'Норма', '2026-12-17 09:01:01']]));
    await view.msg(eventsAndStates([[2, 20, 'Тревога', '2026-12-17 09:01:02']]));
    assert.deepStrictEqual(await view.logLines(),
      ['09:01:01 Датчик & "Север" <1> - Норма', '09:01:02 Датчик & "Север" <1> - Тревога']);
    assert.deepStrictEqual(await view.page.evaluate(() => window.activeAlarms), { d2: 20, d7: 20 });
    assert.strictEqual(await view.entryClass('d7'), 'alarm');
    assert.strictEqual(await view.page.evaluate(() => document.getElementById('messages-btn').classList.contains('flagged')), true);
    // 903 acknowledges every alarm and clears the log button's flag.
    await view.msg(eventsAndStates([[0, 903, 'Сброс тревог']]));
    assert.deepStrictEqual(await view.page.evaluate(() => window.activeAlarms), {});
    assert.strictEqual(await view.page.evaluate(() => document.getElementById('messages-btn').classList.contains('flagged')), false);
  } finally {
    await view.close();
  }
});

test('state 10 on a unit turns its children amber without log lines of their own', async () => {
  const view = await withTree(tree);
  try {
    await view.msg(eventsAndStates([[1, 10, 'Нет связи', '2026-12-17 10:00:00']]));
    assert.deepStrictEqual([await view.entryClass('d1'), await view.entryClass('d2'), await view.entryClass('d3')], ['lost', 'lost', 'lost']);
    assert.deepStrictEqual(await view.logLines(), ['10:00:00 Kavo A - Нет связи']);
  } finally {
    await view.close();
  }
});

test('a fence site takes the alarm of one detector and the off-control state of all', async () => {
  const view = await withTree(tree);
  try {
    await view.msg(eventsAndStates([[5, 20, 'Тревога']]));
    assert.strictEqual((await view.device('d4')).sid, 20);
    assert.strictEqual(await view.entryClass('d4'), 'alarm');
    await view.msg(eventsAndStates([[0, 903, 'Сброс тревог']]));
    await view.msg(eventsAndStates([[5, 136, 'Контроль выкл'], [6, 136, 'Контроль выкл']]));
    assert.strictEqual((await view.device('d4')).sid, 136);
  } finally {
    await view.close();
  }
});

test('a later tree: the same structure re-applies its states, a moved device asks to restart', async () => {
  const view = await withTree(tree);
  try {
    await view.msg(initialStatus(tree.map((d) => (d.id === 3 ? Object.assign({}, d, { state: 101 }) : d))));
    assert.strictEqual(await view.entryClass('d3'), 'alarm');
    assert.deepStrictEqual(await view.logLines(), []);
    const moved = tree.map((d) => (d.id === 3 ? Object.assign({}, d, { level: 1 }) : d));
    await view.msg(initialStatus(moved));
    assert.strictEqual(await view.page.textContent('.message-box-copy .text'),
      'Конфигурация системы изменена, требуется перезапуск. Продолжение работы невозможно.');
    assert.ok((await view.calls('log')).some((c) => c[1] === 'Сhanged configuration received, skip it'));
    // Packet handling has stopped.
    await view.msg(eventsAndStates([[3, 100, 'Выключено']]));
    assert.strictEqual(await view.entryClass('d3'), 'alarm');
    await view.page.click('.message-box-copy .ok');
    assert.strictEqual((await view.calls('restart')).length, 1);
  } finally {
    await view.close();
  }
});

test('a broken packet is reported and changes nothing', async () => {
  const view = await withTree(tree);
  try {
    await view.msg('<KavoPlusPacket type="EventsAndStates"><device id="2"><states><state id="20"');
    assert.strictEqual(await view.page.textContent('.message-box-copy .text'), 'Ответ сервера повреждён');
    assert.strictEqual(await view.entryClass('d2'), 'ok');
    // Bare attribute values are quoted before parsing.
    await view.msg('<KavoPlusPacket type=EventsAndStates><device id=2><states><state id=20 datetime="2026-12-17 11:00:00" name="Тревога"/></states></device></KavoPlusPacket>');
    assert.strictEqual(await view.entryClass('d2'), 'alarm');
  } finally {
    await view.close();
  }
});

test('10 s after the first tree devices without a state make the page ask for the tree again', async () => {
  const cases = [
    // states of the two sensors, the log line, tree requests sent
    [[1, 1], 'There are no devices with unknown state', 0],
    [[0, 1], 'Number of devices with unknown state: 1', 1],
  ];
  for (const [states, line, requests] of cases) {
    const view = await rig.startedPage(suite, '{"commandMode":true}');
    try {
      await rig.waitForLink(view);
      await view.page.clock.install();
      // The page's clock stands still between the steps, so a slow machine cannot move it on.
      await view.page.clock.pauseAt(Date.now() + 60000);
      await view.page.evaluate((text) => handlers.msg(text), initialStatus([
        { id: 0, level: 0, type: 0, name: 'Комплекс' },
        { id: 1, level: 1, type: 3, num: [1, 1, 1], name: 'А', state: states[0] },
        { id: 2, level: 1, type: 3, num: [1, 1, 2], name: 'Б', state: states[1] }]));
      await view.page.clock.runFor(9900);
      assert.ok(!(await view.calls('log')).some((c) => c[1] === line));
      await view.page.clock.runFor(200);
      assert.ok((await view.calls('log')).some((c) => c[1] === line), line);
      assert.strictEqual((await view.calls('sendCommand')).filter((c) => /name="get tree"/.test(c[1])).length, requests);
    } finally {
      await view.close();
    }
  }
});

test('server stop: a local server in monitoring mode ends at once, another asks', async () => {
  for (const [host, asks] of [['127.0.0.1', false], ['10.0.0.2', true]]) {
    const view = await withTree(tree, { host });
    try {
      await view.msg(eventsAndStates([[0, 901, 'Сервер остановлен']]));
      assert.ok((await view.calls('log')).some((c) => c[1] === 'Shutdown message received'));
      if (asks) {
        assert.deepStrictEqual(await view.calls('terminate'), []);
        assert.strictEqual(await view.page.textContent('.message-box-copy .text'), 'Сервер остановлен. Завершить работу?');
        await view.page.click('.message-box-copy .cancel');
        assert.ok((await view.calls('log')).some((c) => c[1] === 'Shutdown aborted'));
        assert.deepStrictEqual(await view.calls('terminate'), []);
      } else {
        assert.strictEqual((await view.calls('terminate')).length, 1);
      }
    } finally {
      await view.close();
    }
  }
});
