'use strict';
// The settings, opacity and text dialogs against the stand-in host: what they show, how they check
// and take values, and how they close.
const test = require('node:test');
const assert = require('node:assert');
const rig = require('./support/rig');

const suite = rig.pageSuite(test, { 'net.png': [40, 30] });

async function startedPage(settings) {
  const view = await rig.startedPage(suite, JSON.stringify(settings || {}));
  await rig.waitForLink(view);
  return view;
}

const openFromMenu = (view, action) => view.page.evaluate((a) => {
  document.querySelector('#config-menu li[data-action=' + a + ']').click();
}, action);

test('the settings dialog shows every setting in its row, and its file rows choose a picture', async () => {
  const view = await startedPage({ port: 2000, noSound: false, commandMode: true });
  try {
    await openFromMenu(view, 'config');
    assert.strictEqual(await view.page.textContent('#config-dialog .caption'), 'Настройки');
    const rows = await view.page.$$eval('#config-dialog .fields > *', (rs) => rs.map((r) => {
      const input = r.querySelector('input');
      const shown = r.querySelector('.file-name');
      return [r.firstChild.textContent, input.name, shown ? shown.textContent : input.type === 'checkbox' ? input.checked : input.value];
    }));
    assert.deepStrictEqual(rows, [
      ['Адрес сервера', 'host', '127.0.0.1'], ['Порт сервера', 'port', '2000'], ['Интервал Keep-Alive', 'keepAlive', '5'],
      ['Размер иконки', 'iconSize', '16'], ['Размер шрифта', 'fontSize', '14'], ['Обводка текста', 'fontStroke', '0'],
      ['Обводка фигур', 'shapeStroke', '1'], ['Толщина линий', 'lineStroke', '2'], ['Шаг сетки', 'gridStep', '10'],
      ['Макс. увеличение, %', 'maxZoom', '100'], ['Цветность плана, %', 'saturation', '100'], ['Контраст, %', 'contrast', '100'],
      ['Без звука', 'noSound', false], ['Удалённое управление', 'commandMode', true],
      ['Удалённый сброс тревог', 'remoteAlarmReset', false], ['Память сетевых устройств', 'rememberPing', false],
      ['Масштабировать иконки', 'scaleIcons', true],
      ['План СО', 'securityBackground', '-выбрать-'], ['План Сети', 'networkBackground', '-выбрать-'],
      ['План Сети и СО', 'comboBackground', 'plan1.jpg']]);
    // A click on a file row empties it and opens the chooser; the chosen file's name fills it.
    const row = (key) => '#config-dialog .row.file:has(input[name=' + key + '])';
    const [chooser] = await Promise.all([view.page.waitForEvent('filechooser'), view.page.click(row('comboBackground'))]);
    assert.deepStrictEqual([await view.page.textContent(row('comboBackground') + ' .file-name'),
      await view.page.inputValue('#config-dialog input[name=comboBackground]')], ['-выбрать-', '']);
    await chooser.setFiles({ name: 'net.png', mimeType: 'image/png', buffer: Buffer.from('x') });
    assert.deepStrictEqual([await view.page.textContent(row('comboBackground') + ' .file-name'),
      await view.page.inputValue('#config-dialog input[name=comboBackground]')], ['net.png', 'net.png']);
  } finally {
    await view.close();
  }
});

test('the settings dialog refuses values out of bounds and a missing plan picture, with a message for each', async () => {
  const view = await startedPage({});
  try {
    await openFromMenu(view, 'config');
    const field = (key) => '#config-dialog input[name=' + key + ']';
    const red = (key) => view.page.$eval(field(key), (i) => getComputedStyle(i).backgroundColor === 'rgb(255, 136, 136)');
    await view.page.fill(field('host'), '10.0.0');
    await view.page.fill(field('keepAlive'), '31');
    await view.page.fill(field('contrast'), '4');
    assert.deepStrictEqual([await red('host'), await red('keepAlive'), await red('contrast'), await red('port')],
      [true, true, true, false]);
    // The only picture is emptied by a click on its row; the chooser is left without a choice.
    await Promise.all([view.page.waitForEvent('filechooser'),
      view.page.click('#config-dialog .row.file:has(input[name=comboBackground])')]);
    await view.page.click('#config-dialog .ok');
    const box = '.message-box-copy .text';
    const lines = (await view.page.$eval(box, (t) => t.innerText)).split('\n');
    assert.strictEqual(lines.length, 4);
    assert.match(lines[0], /^Адрес сервера: \S/);
    assert.match(lines[1], /^Интервал Keep-Alive: .*30/);
    assert.match(lines[2], /^Контраст, %: .*5/);
    assert.strictEqual(lines[3], 'Необходимо указать файл плана');
    assert.deepStrictEqual(await view.page.$$eval(box + ' b', (bs) => bs.map((b) => b.textContent)),
      ['Адрес сервера', 'Интервал Keep-Alive', 'Контраст, %']);
    await view.page.click('.message-box-copy .ok');
    assert.strictEqual(await view.page.isVisible('#config-dialog'), true);
    // Good values but still no picture: only the picture is asked for.
    await view.page.fill(field('host'), '10.0.0.7');
    await view.page.fill(field('keepAlive'), '30');
    await view.page.fill(field('contrast'), '5');
    await view.page.keyboard.press('Enter');
    assert.strictEqual(await view.page.textContent(box), 'Необходимо указать файл плана');
    // Enter answers the message box only, not the dialog beneath it as well.
    await view.page.keyboard.press('Enter');
    assert.strictEqual(await view.page.$$eval('.message-box-copy', (bs) => bs.length), 0);
    assert.strictEqual(await view.page.isVisible('#config-dialog'), true);
    assert.deepStrictEqual(await view.calls('saveFile'), []);
  } finally {
    await view.close();
  }
});

test('every refusal of the settings dialog is told in Russian, whatever the browser\'s language', async () => {
  const view = await startedPage({});
  try {
    assert.strictEqual(await view.page.evaluate(() => navigator.language), 'en-US');
    await openFromMenu(view, 'config');
    const field = (key) => '#config-dialog input[name=' + key + ']';
    const table = [
      ['host', '10.0.0', 'Адрес сервера: Введите адрес в виде четырёх групп от 1 до 3 цифр, разделённых точками.'],
      ['port', '65536', 'Порт сервера: Значение должно быть не больше 65535.'],
      ['keepAlive', '0', 'Интервал Keep-Alive: Значение должно быть не меньше 1.'],
      ['iconSize', '', 'Размер иконки: Заполните это поле.'],
      ['fontSize', '12.5', 'Размер шрифта: Введите целое число.'],
    ];
    for (const [key, value] of table) await view.page.fill(field(key), value);
    // A number field holding text that is no number.
    await view.page.focus(field('gridStep'));
    await view.page.keyboard.press('Control+A');
    await view.page.keyboard.type('1e');
    await view.page.click('#config-dialog .ok');
    const lines = (await view.page.$eval('.message-box-copy .text', (t) => t.innerText)).split('\n');
    assert.deepStrictEqual(lines, table.map((row) => row[2]).concat(['Шаг сетки: Введите число.']));
  } finally {
    await view.close();
  }
});

test('confirmed settings are taken and saved at once, and the program restarts or ends', async () => {
  for (const [answer, wanted] of [['.ok', ['restart']], ['.cancel', ['terminate']]]) {
    const view = await startedPage({ custom: 'kept' });
    try {
      await openFromMenu(view, 'config');
      const field = (key) => '#config-dialog input[name=' + key + ']';
      await view.page.fill(field('keepAlive'), '7');
      await view.page.uncheck(field('noSound'));
      await view.page.check(field('remoteAlarmReset'));
      const [chooser] = await Promise.all([view.page.waitForEvent('filechooser'),
        view.page.click('#config-dialog .row.file:has(input[name=networkBackground])')]);
      await chooser.setFiles({ name: 'net.png', mimeType: 'image/png', buffer: Buffer.from('x') });
      await view.page.keyboard.press('Enter');
      assert.strictEqual(await view.page.isVisible('#config-dialog'), false);
      const taken = await view.page.evaluate(() => [settings.keepAlive, settings.noSound, settings.remoteAlarmReset,
        settings.networkBackground, settings.comboBackground, settings.port]);
      assert.deepStrictEqual(taken, [7, false, true, 'net.png', 'plan1.jpg', 1973]);
      const saved = JSON.parse((await view.files())['wardview.json']);
      assert.deepStrictEqual([saved.keepAlive, saved.noSound, saved.remoteAlarmReset, saved.networkBackground, saved.custom],
        [7, false, true, 'net.png', 'kept']);
      assert.strictEqual(await view.page.textContent('.message-box-copy .text'),
        'Для активации изменений необходимо закрыть и заново запустить программу. Сделать это автоматически?');
      await view.page.click('.message-box-copy ' + answer);
      const ends = (await view.calls()).filter((c) => c[0] === 'restart' || c[0] === 'terminate').map((c) => c[0]);
      assert.deepStrictEqual(ends, wanted, answer);
    } finally {
      await view.close();
    }
  }
});

test('the settings dialog closes unchanged on "Отмена", Esc or a press beside, and says so', async () => {
  const view = await startedPage({});
  try {
    const cases = [
      ['cancel', (p) => p.click('#config-dialog .cancel')],
      ['Escape', (p) => p.keyboard.press('Escape')],
      ['beside', (p) => p.mouse.click(3, 3)],
    ];
    for (const [name, act] of cases) {
      await view.page.evaluate(() => {
        window.cancelled = 0;
        window.configDialog(window.applySettings, () => { window.cancelled += 1; });
      });
      await view.page.fill('#config-dialog input[name=port]', '1974');
      await act(view.page);
      assert.deepStrictEqual(await view.page.evaluate(() => [window.cancelled, settings.port,
        !!document.getElementById('config-dialog')]), [1, 1973, false], name);
    }
    assert.deepStrictEqual(await view.calls('saveFile'), []);
  } finally {
    await view.close();
  }
});

test('the opacity dialog shows each group\'s transparency and keeps typed values within 0 to 95', async () => {
  const shown = [
    [undefined, ['', '85', '85', '']],
    [{ 4: 0.5, 43: 0.2, 1: 1, 3: 0 }, ['0', '80', '', '0']],
  ];
  for (const [opacity, wanted] of shown) {
    const view = await startedPage(opacity ? { opacity } : {});
    try {
      await openFromMenu(view, 'opacity');
      assert.strictEqual(await view.page.textContent('#opacity-dialog .caption'), 'Прозрачность');
      const rows = await view.page.$$eval('#opacity-dialog tr', (rs) => rs.map((r) =>
        Array.from(r.cells).map((c) => (c.querySelector('input') ? c.querySelector('input').value : c.textContent))));
      assert.deepStrictEqual(rows, [['Тип устройства', 'Прозрачность, %'], ['СД (входы)', wanted[0]],
        ['ИУ (выходы)', wanted[1]], ['Сетевые устройства', wanted[2]], ['Прочие', wanted[3]]], JSON.stringify(opacity));
    } finally {
      await view.close();
    }
  }
  const view = await startedPage({});
  try {
    await openFromMenu(view, 'opacity');
    const fields = await view.page.$$('#opacity-dialog input');
    const typed = [['100', '95'], ['abc', ''], ['-5', '0'], ['30', '30']];
    for (let i = 0; i < typed.length; i++) {
      await fields[i].fill(typed[i][0]);
      await fields[i].press('Tab');
      assert.strictEqual(await fields[i].inputValue(), typed[i][1], typed[i][0]);
    }
    // A focused field selects its text.
    await fields[0].focus();
    assert.deepStrictEqual(await fields[0].evaluate((f) => [f.selectionStart, f.selectionEnd]), [0, 2]);
    // Typed 100 again and confirmed at once with Enter: still 95, so opacity 0.05.
    await fields[0].fill('100');
    await view.page.keyboard.press('Enter');
    assert.strictEqual(await view.page.isVisible('#opacity-dialog'), false);
    const others = [1, 2, 10, 14, 15, 16, 17, 21, 24, 25, 26, 27, 28, 29, 30, 31, 42, 99];
    const wanted = { 3: 0.05, 11: 0.05, 33: 0.05 };
    others.forEach((t) => { wanted[t] = 0.7; });
    assert.deepStrictEqual(await view.page.evaluate(() => settings.opacity), wanted);
    // The shapes of each type take the opacity: polygons and ellipses, not lines.
    const drawn = await view.page.evaluate(() => {
      const svg = document.createElementNS('http://www.w3.org/2000/svg', 'svg');
      const make = (tag, cls) => {
        const e = document.createElementNS('http://www.w3.org/2000/svg', tag);
        e.setAttribute('class', cls);
        svg.appendChild(e);
        return e;
      };
      const shapes = [make('polygon', 's-ok s-type3'), make('ellipse', 's-ok s-type99'), make('polyline', 's-ok s-type3'),
        make('polygon', 's-ok s-type12')];
      document.body.appendChild(svg);
      const values = shapes.map((e) => getComputedStyle(e).opacity);
      svg.remove();
      return values;
    });
    assert.deepStrictEqual(drawn, ['0.05', '0.7', '1', '1']);
    // The map goes into the settings file with the next save.
    await view.page.evaluate(() => window.saveSettings());
    assert.deepStrictEqual(JSON.parse((await view.files())['wardview.json']).opacity,
      JSON.parse(JSON.stringify(wanted)));
    // Closing without OK changes nothing.
    for (const [name, act] of [['cancel', (p) => p.click('#opacity-dialog .cancel')],
      ['Escape', (p) => p.keyboard.press('Escape')], ['beside', (p) => p.mouse.click(3, 3)]]) {
      await openFromMenu(view, 'opacity');
      await view.page.fill('#opacity-dialog tr:nth-child(2) input', '50');
      await act(view.page);
      assert.strictEqual(await view.page.isVisible('#opacity-dialog'), false, name);
      assert.deepStrictEqual(await view.page.evaluate(() => settings.opacity), wanted, name);
    }
  } finally {
    await view.close();
  }
});

test('the text dialog passes on a text that is not empty and closes on "Отмена" or a press beside', async () => {
  const view = await startedPage({});
  try {
    const open = (text) => view.page.evaluate((t) => {
      window.texts = [];
      window.textDialog(t, (value) => window.texts.push(value));
      const field = document.querySelector('#text-dialog input');
      return [document.querySelector('#text-dialog .caption').textContent, field.value,
        field.selectionStart, field.selectionEnd];
    }, text);
    const cases = [
      ['Ворота', (p) => p.click('#text-dialog .ok'), ['Ворота']],
      ['', async (p) => { await p.keyboard.type('КПП'); await p.keyboard.press('Enter'); }, ['КПП']],
      ['Ворота', async (p) => { await p.fill('#text-dialog input', ''); await p.click('#text-dialog .ok'); }, []],
      ['Ворота', (p) => p.click('#text-dialog .cancel'), []],
      ['Ворота', (p) => p.mouse.click(3, 3), []],
    ];
    for (const [text, act, wanted] of cases) {
      assert.deepStrictEqual(await open(text), ['Введите текст', text, 0, text.length]);
      await act(view.page);
      assert.deepStrictEqual(await view.page.evaluate(() => [window.texts, !!document.getElementById('text-dialog')]),
        [wanted, false], text);
    }
  } finally {
    await view.close();
  }
});
