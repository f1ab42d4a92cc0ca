'use strict';
// Alarms, their sounds and the bottom bar against the stand-in host: the alarm player's track and
// its audio element (playing and advancing; there is no sound card), acknowledgements made here or
// by the server, and the journal viewer and remote-test buttons.
const fs = require('node:fs');
const path = require('node:path');
const test = require('node:test');
const assert = require('node:assert');
const rig = require('./support/rig');
const { initialStatus, eventsAndStates } = require('./support/packets');

const suite = rig.pageSuite(test);

const tree = [
  { id: 0, level: 0, type: 0, name: 'Комплекс' },
  { id: 1, level: 1, type: 3, num: [1, 1, 1], name: 'СД 1', dk: true },
  { id: 2, level: 1, type: 3, num: [1, 1, 2], name: 'СД 2' },
  { id: 3, level: 1, type: 4, num: [1, 1, 1], name: 'ИУ 1' },
  { id: 4, level: 1, type: 200, ip: '10.0.0.5', name: 'Коммутатор' },
];

async function alarmPage(settings) {
  const view = await rig.fedPage(suite, Object.assign({ noSound: false }, settings), initialStatus(tree));
  view.track = () => view.page.evaluate(() => window.alarmPlayer.getTrack());
  // The audio element: its address, whether it plays, and whether its position moves on.
  // The track is named by the carried address it plays ('' for none).
  view.audio = async () => {
    const first = await view.page.evaluate(() => {
      const a = document.getElementById('alarm-audio');
      const src = a.getAttribute('src') || '';
      const track = Object.keys(window.alarmSounds).find((n) => window.alarmSounds[n] === src);
      return { track: src && !track ? src.slice(0, 40) : track || '', paused: a.paused, time: a.currentTime };
    });
    let advancing = false;
    for (let i = 0; i < 30 && !advancing && !first.paused; i++) {
      await view.page.waitForTimeout(100);
      advancing = await view.page.evaluate((t) => document.getElementById('alarm-audio').currentTime !== t, first.time);
    }
    return { track: first.track, playing: !first.paused, advancing };
  };
  view.effect = async (key) => (await view.device(key)).effect;
  return view;
}

test('the carried tracks are the WAV files of the page sources', async () => {
  const view = await alarmPage({});
  try {
    for (const name of ['alarm', 'error', 'ringer']) {
      const address = await view.page.evaluate((n) => window.alarmSounds[n], name);
      const wanted = fs.readFileSync(path.join(rig.pageSource, 'sounds', name + '.wav'));
      assert.ok(address.startsWith('data:audio/wav;base64,'), name);
      assert.ok(Buffer.from(address.slice(address.indexOf(',') + 1), 'base64').equals(wanted), name);
    }
  } finally {
    await view.close();
  }
});

test('two alarms of different classes: the first one\'s track loops until the sound reset', async () => {
  const view = await alarmPage({});
  try {
    assert.deepStrictEqual(await view.audio(), { track: '', playing: false, advancing: false });
    await view.msg(eventsAndStates([[1, 20, 'Тревога']]));
    await view.msg(eventsAndStates([[2, 11, 'Неисправность']]));
    assert.strictEqual(await view.track(), 'alarm');
    assert.deepStrictEqual(await view.audio(), { track: 'alarm', playing: true, advancing: true });
    assert.strictEqual(await view.page.evaluate(() => document.getElementById('alarm-audio').loop), true);
    assert.deepStrictEqual(await view.alarms(), { d1: 20, d2: 11 });
    // Acknowledging leaves the sound on; "Сброс звука" stops it.
    await view.page.click('#reset-alarm-btn');
    assert.strictEqual(await view.track(), 'alarm');
    await view.page.click('#sound-off-btn');
    assert.strictEqual(await view.track(), '');
    assert.deepStrictEqual(await view.audio(), { track: '', playing: false, advancing: false });
  } finally {
    await view.close();
  }
});

test('the track of each alarm state; "silent" states, quiet types and noSound play nothing', async () => {
  const cases = [
    // settings, device, state, track
    [{}, 1, 20, 'alarm'],
    [{}, 1, 145, 'ringer'],
    [{}, 1, 10, 'error'],
    [{}, 1, 13, 'error'],
    [{}, 1, 143, ''],
    [{}, 1, 1143, ''],
    [{ rememberPing: true }, 3, 20, 'alarm'],
    [{ noSound: true }, 1, 20, ''],
  ];
  for (const [settings, id, state, track] of cases) {
    const view = await alarmPage(settings);
    try {
      await view.msg(eventsAndStates([[id, state, 'Событие']]));
      const label = JSON.stringify([settings, id, state]);
      assert.strictEqual(await view.track(), track, label);
      const playing = track !== '';
      assert.deepStrictEqual(await view.audio(), { track, playing, advancing: playing }, label);
    } finally {
      await view.close();
    }
  }
});

test('an alarm of an IP device without rememberPing shows red but neither blinks, sounds nor waits', async () => {
  const view = await alarmPage({});
  try {
    await view.page.evaluate(() => window.showState('d4', 20, 1));
    assert.strictEqual(await view.entryClass('d4'), 'alarm');
    assert.deepStrictEqual([await view.alarms(), await view.effect('d4'), await view.track()], [{}, 'flash', '']);
    // With rememberPing it blinks, sounds and waits like any other alarm.
    const remembering = await alarmPage({ rememberPing: true });
    try {
      await remembering.page.evaluate(() => window.showState('d4', 20, 1));
      assert.deepStrictEqual([await remembering.alarms(), await remembering.effect('d4'), await remembering.track()],
        [{ d4: 20 }, 'blink', 'alarm']);
    } finally {
      await remembering.close();
    }
  } finally {
    await view.close();
  }
});

test('the local reset logs one line "Сброс тревог", stops every blink and leaves the sound on', async () => {
  const view = await alarmPage({ rememberPing: true });
  try {
    await view.msg(eventsAndStates([[1, 20, 'Тревога'], [2, 11, 'Неисправность']]));
    await view.page.evaluate(() => window.showState('d4', 20, 1));
    // A later state of a device in alarm waits until the alarm is acknowledged.
    await view.msg(eventsAndStates([[1, 1, 'Норма']]));
    assert.deepStrictEqual(await view.alarms(), { d1: 1, d2: 11, d4: 20 });
    assert.deepStrictEqual(await Promise.all(['d1', 'd2', 'd4'].map(view.effect)), ['blink', 'blink', 'blink']);
    const before = (await view.logLines()).length;
    await view.page.click('#reset-alarm-btn');
    const lines = (await view.logLines()).slice(before);
    assert.strictEqual(lines.length, 1);
    assert.match(lines[0], /^\d\d:\d\d:\d\d Комплекс - Сброс тревог$/);
    assert.deepStrictEqual(await view.alarms(), {});
    assert.deepStrictEqual(await Promise.all(['d1', 'd2', 'd4'].map(view.effect)), ['flash', '', '']);
    assert.deepStrictEqual([await view.entryClass('d1'), await view.entryClass('d2')], ['ok', 'error']);
    assert.strictEqual(await view.flagged(), false);
    assert.strictEqual(await view.track(), 'alarm');
    assert.deepStrictEqual(await view.audio(), { track: 'alarm', playing: true, advancing: true });
    assert.deepStrictEqual(await view.calls('sendCommand'), []);
  } finally {
    await view.close();
  }
});

test('with remoteAlarmReset the server is asked, and its 1903 acknowledges', async () => {
  const view = await alarmPage({ remoteAlarmReset: true });
  try {
    await view.msg(eventsAndStates([[1, 20, 'Тревога']]));
    await view.page.click('#reset-alarm-btn');
    assert.deepStrictEqual(await view.calls('sendCommand'),
      [['sendCommand', '<KavoPlusPacket type="AlarmsReset"></KavoPlusPacket>']]);
    assert.deepStrictEqual(await view.alarms(), { d1: 20 });
    await view.msg(eventsAndStates([[0, 1903, 'Сброс тревог (удаленно)']]));
    assert.deepStrictEqual([await view.alarms(), await view.effect('d1'), await view.track()], [{}, '', 'alarm']);
  } finally {
    await view.close();
  }
});

test('"Сброс всех" of an IP device acknowledges the network alarms only', async () => {
  const view = await alarmPage({ rememberPing: true });
  try {
    await view.msg(eventsAndStates([[1, 20, 'Тревога']]));
    await view.page.evaluate(() => window.showState('d4', 20, 1));
    await view.page.evaluate(() => window.contextMenu('d200-10-0-0-5', 300, 300));
    await view.page.click('#context-menu li:text-is("Сброс всех")');
    assert.deepStrictEqual(await view.alarms(), { d1: 20 });
    assert.strictEqual(await view.effect('d1'), 'blink');
  } finally {
    await view.close();
  }
});

test('"Звук тревога" asks first and then plays the alarm track, also with noSound', async () => {
  const view = await alarmPage({ noSound: true });
  try {
    await view.page.click('#sound-on-btn');
    assert.strictEqual(await view.page.textContent('.message-box-copy .text'), 'Включить звук "Тревога"?');
    await view.page.click('.message-box-copy .cancel');
    assert.strictEqual(await view.track(), '');
    await view.page.click('#sound-on-btn');
    await view.page.click('.message-box-copy .ok');
    assert.deepStrictEqual(await view.audio(), { track: 'alarm', playing: true, advancing: true });
  } finally {
    await view.close();
  }
});

test('"База данных" starts the journal viewer of either edition through the host', async () => {
  const view = await alarmPage({});
  try {
    await view.page.click('#database-btn');
    assert.deepStrictEqual(await view.calls('exec'), [['exec', 'wardlog.exe'], ['exec', 'wardlog_ulmen.exe']]);
  } finally {
    await view.close();
  }
});

test('the remote-test dialog offers what the tree has and sends the chosen test', async () => {
  const hidden = await alarmPage({ commandMode: false });
  try {
    assert.strictEqual(await hidden.page.isVisible('#dk-btn'), false);
  } finally {
    await hidden.close();
  }
  const view = await alarmPage({ commandMode: true });
  try {
    const radios = () => view.page.$$eval('#dk-dialog input[type=radio]', (rs) =>
      rs.map((r) => [r.id, r.parentNode.textContent, r.disabled, r.checked]));
    await view.page.click('#dk-btn');
    assert.strictEqual(await view.page.textContent('#dk-dialog .caption'), 'Дистанционный контроль');
    assert.deepStrictEqual(await radios(), [
      ['dk-kavo', 'Kavo', false, false], ['dk-ulmen', 'Ulmen', false, false], ['dk-1', 'Канал 1', false, false],
      ['dk-2', 'Канал 2', true, false], ['dk-3', 'Канал 3', true, false], ['dk-4', 'Канал 4', true, false]]);
    // Without a choice OK keeps the dialog.
    await view.page.click('#dk-dialog .ok');
    assert.strictEqual(await view.page.isVisible('#dk-dialog'), true);
    const channel = '<KavoPlusPacket type="Commands"><Commands><Command id="133"/><device id="0" level="1" type="0" num1="1" num2="0" num3="0"/></Commands></KavoPlusPacket>';
    const kavo = '<KavoPlusPacket type="Commands"><Commands><Command id="133"/><device id="0" level="0" type="1" num1="0" num2="0" num3="0"/></Commands></KavoPlusPacket>';
    const ulmen = '<KavoPlusPacket type="Commands"><Commands><Command id="133"/><device id="0" level="0" type="0" num1="0" num2="0" num3="0"/></Commands></KavoPlusPacket>';
    const cases = [
      ['#dk-1', (p) => p.click('#dk-dialog .ok'), channel],
      ['#dk-kavo', (p) => p.keyboard.press('Enter'), kavo],
      ['#dk-ulmen', (p) => p.click('#dk-dialog .ok'), ulmen],
      ['#dk-1', (p) => p.keyboard.press('Escape'), null],
      ['#dk-1', (p) => p.click('#dk-dialog .cancel'), null],
      ['#dk-1', (p) => p.mouse.click(5, 5), null],
    ];
    await view.page.keyboard.press('Escape');
    for (const [radio, act, packet] of cases) {
      await view.page.evaluate(() => { window.hostCalls.length = 0; });
      await view.page.click('#dk-btn');
      // Every opening starts without a choice.
      assert.ok((await radios()).every((r) => !r[3]), radio);
      await view.page.check(radio);
      await act(view.page);
      assert.strictEqual(await view.page.isVisible('#dk-dialog'), false, radio);
      assert.deepStrictEqual(await view.calls('sendCommand'), packet ? [['sendCommand', packet]] : [], radio);
    }
  } finally {
    await view.close();
  }
});

test('the local reset without a root device acknowledges every alarm and logs nothing', async () => {
  const rootless = tree.filter((d) => d.id !== 0).map((d) => Object.assign({}, d, { level: 0 }));
  const view = await rig.fedPage(suite, { noSound: false }, initialStatus(rootless));
  try {
    await view.msg(eventsAndStates([[1, 20, 'Тревога']]));
    const before = (await view.logLines()).length;
    await view.page.click('#reset-alarm-btn');
    assert.deepStrictEqual([await view.alarms(), (await view.logLines()).length - before, await view.flagged()], [{}, 0, false]);
    assert.deepStrictEqual(view.errors, []);
  } finally {
    await view.close();
  }
});
