'use strict';
// The device context menu and the command packets the page sends to its host.
const test = require('node:test');
const assert = require('node:assert');
const rig = require('./support/rig');
const { initialStatus } = require('./support/packets');

const suite = rig.pageSuite(test);

async function started(devices, commandMode) {
  const view = await rig.startedPage(suite, JSON.stringify({ commandMode }));
  await rig.waitForLink(view);
  await view.page.evaluate((text) => handlers.msg(text), initialStatus(devices));
  return view;
}

async function menuAt(view, handle, x, y) {
  return view.page.evaluate(([h, px, py]) => {
    window.contextMenu(h, px, py);
    const menu = document.getElementById('context-menu');
    if (menu.classList.contains('hidden')) return null;
    const items = Array.from(menu.children).map((li) => li.textContent);
    const r = menu.getBoundingClientRect();
    return { title: items[0], items: items.slice(1), left: r.left, right: r.right, top: r.top, bottom: r.bottom };
  }, [handle, x, y]);
}

test('the context menu offers what the option, type, state, remote test and command mode allow', async () => {
  const cases = [
    // option, type, state, dk, commandMode, items
    [0, 3, 1, true, false, null],
    [0, 3, 1, false, true, ['Контроль выкл.']],
    [0, 3, 136, false, true, ['Контроль вкл.']],
    [0, 3, 137, false, true, ['Контроль выкл.']],
    [0, 4, 100, false, true, ['Включить']],
    [0, 4, 100, true, true, ['Включить']],
    [0, 43, 101, false, true, ['Выключить']],
    [1, 3, 111, true, true, ['Закрыть']],
    [1, 33, 111, true, true, ['Закрыть', 'ДК']],
    [1, 33, 110, false, true, ['Открыть']],
    [2, 3, 1, false, true, ['Послать исходящий вызов']],
    [2, 3, 143, false, true, ['Завершить вызов']],
    [0, 1, 1, true, true, ['Контроль выкл.', 'ДК']],
    [0, 28, 1, true, true, ['Контроль выкл.']],
    [0, 12, 1, false, true, null],
  ];
  for (const [option, type, state, dk, commandMode, want] of cases) {
    const devices = [{ id: 0, level: 0, type: 0, name: 'Комплекс' },
      { id: 1, level: 1, type, option, dk, state, num: [1, 2, 3], name: 'Устройство' }];
    const view = await started(devices, commandMode);
    try {
      const menu = await menuAt(view, `d${type}-1-2-3`, 100, 100);
      const label = JSON.stringify([option, type, state, dk, commandMode]);
      assert.deepStrictEqual(menu && menu.items, want, label);
      if (menu) assert.strictEqual(menu.title, 'Устройство', label);
    } finally {
      await view.close();
    }
  }
});

test('an IP device offers its four items whatever the command mode says', async () => {
  const devices = [{ id: 0, level: 0, type: 0, name: 'Комплекс' }, { id: 1, level: 1, type: 200, ip: '10.0.0.5', name: 'Коммутатор' }];
  const view = await started(devices, false);
  try {
    const menu = await menuAt(view, 'd200-10-0-0-5', 100, 100);
    assert.deepStrictEqual(menu.items, ['Структура сети', 'Статистика сети', 'Сброс', 'Сброс всех']);
    assert.deepStrictEqual(await view.calls('sendCommand'), []);
  } finally {
    await view.close();
  }
});

test('the menu sits beside the pointer and never past the window bottom', async () => {
  const devices = [{ id: 0, level: 0, type: 0, name: 'Комплекс' }, { id: 1, level: 1, type: 4, state: 100, num: [1, 2, 3], name: 'Выход' }];
  const view = await started(devices, true);
  try {
    const left = await menuAt(view, 'd4-1-2-3', 200, 300);
    assert.deepStrictEqual([left.left, left.top], [185, 285]);
    const right = await menuAt(view, 'd4-1-2-3', 1000, 300);
    assert.strictEqual(right.right, 1030);
    const low = await menuAt(view, 'd4-1-2-3', 200, 790);
    assert.strictEqual(low.bottom, 800);
  } finally {
    await view.close();
  }
});

test('the menu hides 100 ms after the pointer leaves it unless the pointer comes back first', async () => {
  const devices = [{ id: 0, level: 0, type: 0, name: 'Комплекс' }, { id: 1, level: 1, type: 4, state: 100, num: [1, 2, 3], name: 'Выход' }];
  const view = await started(devices, true);
  try {
    await view.page.clock.install();
    await rig.pauseClock(view);
    await menuAt(view, 'd4-1-2-3', 200, 300);
    const shown = () => view.page.evaluate(() => !document.getElementById('context-menu').classList.contains('hidden'));
    await view.page.hover('#context-menu li:nth-child(2)');
    await view.page.mouse.move(700, 600);
    await view.page.clock.runFor(90);
    assert.strictEqual(await shown(), true);
    await view.page.hover('#context-menu li:nth-child(2)');
    await view.page.clock.runFor(200);
    assert.strictEqual(await shown(), true);
    await view.page.mouse.move(700, 600);
    await view.page.clock.runFor(110);
    assert.strictEqual(await shown(), false);
    assert.deepStrictEqual(await view.calls('sendCommand'), []);
  } finally {
    await view.close();
  }
});

test('the command packets as the host receives them', async () => {
  const devices = [{ id: 0, level: 0, type: 0, name: 'Комплекс' },
    { id: 7, level: 1, type: 4, state: 100, num: [2, 3, 4], name: 'Выход' }];
  const view = await started(devices, true);
  try {
    await menuAt(view, 'd4-2-3-4', 100, 100);
    await view.page.click('#context-menu li:nth-child(2)');
    assert.strictEqual(await view.page.isVisible('#context-menu'), false);
    await view.page.evaluate(() => {
      sendServerCommand('request-devices');
      sendServerCommand('dk-channel', 3);
      sendServerCommand('dk-ulmen');
      sendServerCommand('dk-kavo');
      sendServerCommand('reset-alarm');
      sendServerCommand('select-device', 7);
    });
    assert.deepStrictEqual((await view.calls('sendCommand')).map((c) => c[1]), [
      '<KavoPlusPacket type="Commands"><Commands><Command id="101"/><device id="7" level="1" type="4" num1="2" num2="3" num3="4"/></Commands></KavoPlusPacket>',
      '<KavoPlusPacket type="Commands"><Commands><Command id="0" name="get tree"/></Commands></KavoPlusPacket>',
      '<KavoPlusPacket type="Commands"><Commands><Command id="133"/><device id="0" level="1" type="0" num1="3" num2="0" num3="0"/></Commands></KavoPlusPacket>',
      '<KavoPlusPacket type="Commands"><Commands><Command id="133"/><device id="0" level="0" type="0" num1="0" num2="0" num3="0"/></Commands></KavoPlusPacket>',
      '<KavoPlusPacket type="Commands"><Commands><Command id="133"/><device id="0" level="0" type="1" num1="0" num2="0" num3="0"/></Commands></KavoPlusPacket>',
      '<KavoPlusPacket type="AlarmsReset"></KavoPlusPacket>',
      '<KavoPlusPacket type="Commands"><Commands><Command id="1" /><device id="7"/></Commands></KavoPlusPacket>',
    ]);
  } finally {
    await view.close();
  }
});

test('choosing a device in the list echoes the selection to the server', async () => {
  const devices = [{ id: 0, level: 0, type: 0, name: 'Комплекс' }, { id: 5, level: 1, type: 3, num: [1, 1, 1], name: 'Датчик' }];
  const view = await started(devices, true);
  try {
    // The list is used from the pinned tool bar.
    await view.page.hover('#panel');
    await view.page.waitForSelector('#panel.open');
    await view.page.check('#pin-btn');
    await view.page.selectOption('#devices-list', 'd5');
    assert.deepStrictEqual((await view.calls('sendCommand')).map((c) => c[1]),
      ['<KavoPlusPacket type="Commands"><Commands><Command id="1" /><device id="5"/></Commands></KavoPlusPacket>']);
  } finally {
    await view.close();
  }
});

test('a plan click selects the first device of the handle and echoes it only with commands on', async () => {
  const devices = [{ id: 0, level: 0, type: 0, name: 'Комплекс' }, { id: 5, level: 1, type: 3, num: [1, 1, 1], name: 'Датчик' },
    { id: 6, level: 1, type: 3, num: [1, 1, 1], name: 'Двойник' }, { id: 7, level: 1, type: 27, num: [2, 100, 1], name: 'Участок' }];
  for (const [commandMode, echoes] of [[true, ['5', '7']], [false, []]]) {
    const view = await started(devices, commandMode);
    try {
      await view.page.evaluate(() => selectDevice('d3-1-1-1'));
      assert.strictEqual(await view.page.inputValue('#devices-list'), 'd5');
      // The same device again changes no selection and sends nothing.
      await view.page.evaluate(() => selectDevice('d5'));
      assert.strictEqual(await view.page.isVisible('#config-menu [data-action=site]'), false);
      await view.page.evaluate(() => selectDevice('d7'));
      const siteItemShown = await view.page.evaluate(() => !document.querySelector('#config-menu [data-action=site]').classList.contains('hidden'));
      assert.strictEqual(siteItemShown, true);
      const sent = (await view.calls('sendCommand')).map((c) => /<device id="(\d+)"/.exec(c[1])[1]);
      assert.deepStrictEqual(sent, echoes, String(commandMode));
    } finally {
      await view.close();
    }
  }
});
