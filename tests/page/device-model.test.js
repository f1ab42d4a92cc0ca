'use strict';
// The device model's pure helpers, loaded from the page's source as the page loads them.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const vm = require('node:vm');
const { pageSource } = require('./support/rig');

const sandbox = { window: {} };
vm.runInNewContext(fs.readFileSync(path.join(pageSource, 'js/device-model.js'), 'utf8'), sandbox);
const m = sandbox.window.deviceModel;

test('bare attribute values get quotes, quoted runs stay', () => {
  const cases = [
    ['<device id=5 level=1/>', '<device id="5" level="1"/>'],
    ['<state id=-5 datetime="2026-12-17 07:00:00" name="x y=z"/>', '<state id="-5" datetime="2026-12-17 07:00:00" name="x y=z"/>'],
    ['<KavoPlusPacket type=InitialStatus><a b=1>t</a>', '<KavoPlusPacket type="InitialStatus"><a b="1">t</a>'],
    ['<d name="a=b" ip=10.0.0.1 />', '<d name="a=b" ip="10.0.0.1" />'],
    ['<d path=a/b>', '<d path="a/b">'],
    ['text a=b', 'text a="b"'],
    ['<d x="1">', '<d x="1">'],
  ];
  for (const [input, want] of cases) assert.strictEqual(m.quoteAttributes(input), want, input);
});

test('state classes with the grey overrides of types 1, 11 and 99', () => {
  const cases = [
    // type, state, class
    [3, 0, 'na'], [3, 136, 'na'], [3, 1, 'ok'], [3, 1146, 'ok'], [3, 10, 'lost'], [3, 17, 'lost'],
    [3, 14, 'error'], [3, 20, 'alarm'], [3, 1143, 'alarm'],
    [1, 101, 'na'], [11, 100, 'na'], [99, 101, 'na'], [4, 101, 'alarm'], [4, 100, 'ok'], [1, 20, 'alarm'],
    [3, 901, 'na'], [3, 903, 'na'],
  ];
  for (const [type, state, want] of cases) assert.strictEqual(m.stateClass(type, state), want, `${type}/${state}`);
  assert.strictEqual(m.displayClass(903), null);
  assert.strictEqual(m.displayClass(2), 'na');
});

test('address texts of the formats, the IP form and the tamper input', () => {
  const cases = [
    [{ type: 3, option: '', num: ['1', '2', '9'] }, 'СД Ulmen Кан:1 БЛ:2 Вскрытие'],
    [{ type: 3, option: '', num: ['1', '2', '5'] }, 'СД Ulmen Кан:1 БЛ:2 СД:5'],
    [{ type: 3, option: 'com', num: ['1', '2', '7'] }, 'Блок связи Ulmen Кан:1 БЛ:2 СД:7+ИУ:4'],
    [{ type: 3, option: 'lock', num: ['2', '3', '4'] }, 'УЗ Quarn Ulmen Кан:2 БЛ:3 СД:4+ИУ:4'],
    [{ type: 28, option: '', num: ['5', '1203', '2'] }, 'Brisa-М/Tavel-М Кан:2 БОД:5 Участок:12 ДД:4'],
    [{ type: 27, option: '', num: ['5', '1200', '2'] }, 'Brisa-М/Tavel-М Кан:2 БОД:5 Участок:12'],
    [{ type: 1, option: '', num: ['7', '0', '3'] }, 'Kavo-Mirta(Soren), Vilna:7 Кан:3'],
    [{ type: 42, option: '', num: ['0', '0', '0'] }, 'Камера Lomar-М'],
    [{ type: 200, option: '', num: ['0', '0', '0'], ip: '10.1.2.3' }, '10.1.2.3'],
    [{ type: 24, option: '', num: ['0', '0', '0'], ip: '10.1.2.3', ip2: '10.1.2.4' }, '10.1.2.3/10.1.2.4'],
    [{ type: 77, option: '', num: ['1', '1', '1'] }, '?'],
  ];
  for (const [device, want] of cases) assert.strictEqual(m.deviceAddress(device), want, JSON.stringify(device));
});

test('handles and roles', () => {
  assert.strictEqual(m.deviceHandle(3, ['1', '2', '3']), 'd3-1-2-3');
  assert.strictEqual(m.deviceHandle(200, ['0', '0', '0'], '192.168.0.10'), 'd200-192-168-0-10');
  assert.strictEqual(m.deviceHandle(24, ['0', '0', '0'], 'cam.local:8080'), 'd24--8080');
  const roles = [[0, 'inactive'], [200, 'ip'], [24, 'cam'], [25, 'cam'], [27, 'site'], [30, 'site'], [3, 'kavo'], [28, 'kavo']];
  for (const [type, want] of roles) assert.strictEqual(m.roleOfType(type), want, String(type));
});

test('a fence site from its detectors', () => {
  const cases = [
    // detector states, changed detector's state, site state, shown as 1 first
    [[20, 1], 20, 20, true],
    [[1, 1], 1, 1, false],
    [[136, 1], 1, 1, false],
    [[136, 136], 136, 136, false],
    [[136, 1136], 1136, 1136, false],
    [[137, 0], 137, 1, false],
    [[136, 10], 10, 20, true],
  ];
  for (const [states, changed, site, viaNormal] of cases) {
    const got = m.siteState(states, changed);
    assert.deepStrictEqual([got.state, got.viaNormal], [site, viaNormal], JSON.stringify(states));
  }
  assert.strictEqual(m.siteState([20, 1], 20).name, 'Тревога');
  assert.strictEqual(m.siteState([1], 1).name, 'Норма');
});
