// The settings dialog: one row per entry of settingsFields, checked against its bounds before the
// values are taken; applySettings takes them and, embedded, saves and restarts the program.
(function (root) {
  'use strict';

  // key, label, input kind and bounds (numbers: lowest and highest).
  var settingsFields = [
    ['host', 'Адрес сервера', 'ip'],
    ['port', 'Порт сервера', 'number', 1, 65535],
    ['keepAlive', 'Интервал Keep-Alive', 'number', 1, 30],
    ['iconSize', 'Размер иконки', 'number', 12, 128],
    ['fontSize', 'Размер шрифта', 'number', 8, 128],
    ['fontStroke', 'Обводка текста', 'number', 0, 8],
    ['shapeStroke', 'Обводка фигур', 'number', 1, 10],
    ['lineStroke', 'Толщина линий', 'number', 1, 10],
    ['gridStep', 'Шаг сетки', 'number', 1, 50],
    ['maxZoom', 'Макс. увеличение, %', 'number', 100, 500],
    ['saturation', 'Цветность плана, %', 'number', 0, 100],
    ['contrast', 'Контраст, %', 'number', 5, 100],
    ['noSound', 'Без звука', 'checkbox'],
    ['commandMode', 'Удалённое управление', 'checkbox'],
    ['remoteAlarmReset', 'Удалённый сброс тревог', 'checkbox'],
    ['rememberPing', 'Память сетевых устройств', 'checkbox'],
    ['scaleIcons', 'Масштабировать иконки', 'checkbox'],
    ['securityBackground', 'План СО', 'file'],
    ['networkBackground', 'План Сети', 'file'],
    ['comboBackground', 'План Сети и СО', 'file']
  ];
  var noFileText = '-выбрать-';

  function baseName(path) {
    return String(path).replace(/^.*[\\/]/, '');
  }

  // A file row: the name shown without its path, the name itself in a hidden field and a hidden
  // chooser. A click empties the row and opens the chooser.
  function fileRow(field, value) {
    var row = document.createElement('div');
    row.className = 'row file';
    var caption = document.createElement('span');
    caption.textContent = field[1];
    var shown = document.createElement('span');
    shown.className = 'file-name';
    var held = document.createElement('input');
    held.type = 'hidden';
    held.name = field[0];
    var chooser = document.createElement('input');
    chooser.type = 'file';
    chooser.className = 'hidden';
    var put = function (name) {
      held.value = name;
      shown.textContent = name ? baseName(name) : noFileText;
    };
    put(value);
    row.addEventListener('click', function (e) {
      if (e.target === chooser) return;
      put('');
      chooser.value = '';
      chooser.click();
    });
    chooser.addEventListener('change', function () {
      if (chooser.files && chooser.files.length) put(baseName(chooser.files[0].name));
    });
    row.appendChild(caption);
    row.appendChild(shown);
    row.appendChild(held);
    row.appendChild(chooser);
    return { row: row, input: held };
  }

  function inputRow(field, value) {
    var row = document.createElement('label');
    var caption = document.createElement('span');
    caption.textContent = field[1];
    var input = document.createElement('input');
    input.name = field[0];
    if (field[2] === 'checkbox') {
      input.type = 'checkbox';
      input.checked = !!value;
    } else {
      input.required = true;
      if (field[2] === 'number') {
        input.type = 'number';
        input.min = String(field[3]);
        input.max = String(field[4]);
        input.step = '1';
      } else {
        input.type = 'text';
        input.pattern = '\\d{1,3}\\.\\d{1,3}\\.\\d{1,3}\\.\\d{1,3}';
      }
      input.value = value === undefined || value === null ? '' : String(value);
    }
    row.appendChild(caption);
    row.appendChild(input);
    return { row: row, input: input };
  }

  // Why a field's value breaks its bounds, in the page's own words (the engine's messages follow
  // the machine's language).
  function validationText(input, field) {
    var v = input.validity;
    if (v.badInput) return 'Введите число.';
    if (v.valueMissing) return 'Заполните это поле.';
    if (v.patternMismatch) return 'Введите адрес в виде четырёх групп от 1 до 3 цифр, разделённых точками.';
    if (v.rangeUnderflow) return 'Значение должно быть не меньше ' + field[3] + '.';
    if (v.rangeOverflow) return 'Значение должно быть не больше ' + field[4] + '.';
    if (v.stepMismatch) return 'Введите целое число.';
    return 'Недопустимое значение.';
  }

  // The problems of the fields as message parts, empty when every value holds.
  function problems(inputs) {
    var parts = [];
    settingsFields.forEach(function (field) {
      var input = inputs[field[0]];
      if (field[2] === 'file' || field[2] === 'checkbox' || input.checkValidity()) return;
      parts.push({ b: field[1] }, ': ' + validationText(input, field), { br: true });
    });
    var withPicture = settingsFields.some(function (field) {
      return field[2] === 'file' && inputs[field[0]].value.length > 2;
    });
    if (!withPicture) parts.push('Необходимо указать файл плана');
    return parts;
  }

  function readValues(inputs) {
    var values = {};
    settingsFields.forEach(function (field) {
      var input = inputs[field[0]];
      if (field[2] === 'checkbox') values[field[0]] = input.checked;
      else if (field[2] === 'number') values[field[0]] = parseInt(input.value, 10);
      else values[field[0]] = input.value;
    });
    return values;
  }

  // onOk gets the values once they hold; "Отмена", Esc or a press beside runs onCancel.
  function configDialog(onOk, onCancel) {
    var d = root.modalDialog('config-dialog', 'Настройки', [['ok', 'ОК'], ['cancel', 'Отмена']]);
    d.body.className = 'fields';
    var inputs = {};
    settingsFields.forEach(function (field) {
      var made = field[2] === 'file' ? fileRow(field, root.settings[field[0]] || '') : inputRow(field, root.settings[field[0]]);
      inputs[field[0]] = made.input;
      d.body.appendChild(made.row);
    });
    var confirmed = false;
    d.onClose = function () {
      if (!confirmed && onCancel) onCancel();
    };
    var confirm = function () {
      var found = problems(inputs);
      if (found.length) {
        if (found[found.length - 1].br) found.pop();
        root.showMessageBox(found);
        return;
      }
      var values = readValues(inputs);
      confirmed = true;
      d.close();
      if (onOk) onOk(values);
    };
    d.buttons.ok.addEventListener('click', confirm);
    root.dialogKeys(d, confirm);
    return d;
  }

  // Takes the dialog's values; embedded, saves them at once and restarts or ends the program.
  function applySettings(values) {
    Object.keys(values).forEach(function (key) { root.settings[key] = values[key]; });
    if (!root.embedded) return;
    root.saveSettings();
    root.showMessageBox('Для активации изменений необходимо закрыть и заново запустить программу. Сделать это автоматически?',
      false, function () { backend.restart(); }, function () { backend.terminate(); });
  }

  root.configDialog = configDialog;
  root.applySettings = applySettings;
})(window);
