// The opacity dialog: a transparency in percent per group of object types, and the style sheet
// "custom-styles" that gives the polygons and ellipses of each type their opacity.
(function (root) {
  'use strict';

  var opacityGroups = [
    ['СД (входы)', [3, 11, 33]],
    ['ИУ (выходы)', [4, 7, 12, 43]],
    ['Сетевые устройства', [200]],
    ['Прочие', [1, 2, 10, 14, 15, 16, 17, 21, 24, 25, 26, 27, 28, 29, 30, 31, 42, 99]]
  ];
  var highestPercent = 95;

  // The transparency a row shows: that of the last of its types with an opacity, or ''.
  function shownTransparency(types, opacity) {
    var value = '';
    types.forEach(function (type) {
      if (Object.prototype.hasOwnProperty.call(opacity, type)) {
        value = String(Math.round(100 * (1 - opacity[type])) % 100);
      }
    });
    return value;
  }

  // A typed value as the field keeps it: an integer from 0 to 95, or '' when it is no number.
  function boundedPercent(text) {
    var t = String(text).trim();
    var n = Number(t);
    if (t === '' || isNaN(n)) return '';
    return String(Math.min(highestPercent, Math.max(0, Math.round(n))));
  }

  function writeOpacityRules() {
    var sheet = document.getElementById('custom-styles');
    if (!sheet) {
      sheet = document.createElement('style');
      sheet.id = 'custom-styles';
      document.head.appendChild(sheet);
    }
    var opacity = root.settings.opacity || {};
    sheet.textContent = Object.keys(opacity).map(function (type) {
      var value = Number(opacity[type]);
      if (!/^\d+$/.test(type) || isNaN(value)) return '';
      return 'polygon.s-type' + type + ', ellipse.s-type' + type + ' { opacity: ' + value + '; }';
    }).filter(Boolean).join('\n');
  }

  function applyOpacity(map) {
    root.settings.opacity = map;
    writeOpacityRules();
  }

  function opacityDialog(onOk) {
    var d = root.modalDialog('opacity-dialog', 'Прозрачность', [['ok', 'ОК'], ['cancel', 'Отмена']]);
    var table = document.createElement('table');
    var head = table.insertRow();
    ['Тип устройства', 'Прозрачность, %'].forEach(function (text) {
      var th = document.createElement('th');
      th.textContent = text;
      head.appendChild(th);
    });
    var fields = opacityGroups.map(function (group) {
      var row = table.insertRow();
      row.insertCell().textContent = group[0];
      var field = document.createElement('input');
      field.type = 'text';
      field.size = 4;
      field.value = shownTransparency(group[1], root.settings.opacity || {});
      field.addEventListener('change', function () { field.value = boundedPercent(field.value); });
      field.addEventListener('focus', function () { field.select(); });
      row.insertCell().appendChild(field);
      return field;
    });
    d.body.appendChild(table);
    var confirm = function () {
      var map = {};
      opacityGroups.forEach(function (group, i) {
        var percent = boundedPercent(fields[i].value);
        if (percent === '' || percent === '0') return;
        group[1].forEach(function (type) {
          map[type] = Math.round(100 * (1 - Number(percent) / 100)) / 100;
        });
      });
      d.close();
      (onOk || applyOpacity)(map);
    };
    d.buttons.ok.addEventListener('click', confirm);
    root.dialogKeys(d, confirm);
    return d;
  }

  root.opacityDialog = opacityDialog;
  root.applyOpacity = applyOpacity;
  root.writeOpacityRules = writeOpacityRules;
})(window);
