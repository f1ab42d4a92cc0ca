// The icon dialog: the recommended icons of a device first (green), then every other type of the
// catalogue (grey); a click on a picture chooses its type.
(function (root) {
  'use strict';

  var iconTitles = {
    t1: '«Brisa», «Tavel», ЧЭ на заграждении', t2: '«Brisa», «Tavel», ЧЭ на АКЛ',
    t3: '«Brisa-М», « Tavel-М», участок', t4: '«Ombra», участок', t5: '«Kavo-Mirta» (все варианты)',
    t6: '«Brisa», «Tavel», ЧЭ ', t7: 'Универсальный датчик (ТСО)', t8: '«Sterk»', t9: '«Wenda» (сейсмика), участок',
    t10: 'Датчик температуры', t11: 'Пожарный извещатель', t12: 'УЗ «Quarn»', t13: 'Датчик вскрытия',
    t14: 'Датчик вскрытия двери', t15: 'IP-камера стационарная', t16: 'IP-камера купольная', t17: 'Pelta',
    t18: 'Контактный датчик', t19: 'Блок связи', t20: 'ИУ световой сигнализации', t21: 'ИУ звуковой сигнализации',
    t22: 'ИУ системы освещения', t23: '', t24: '', t25: 'ИУ универсальное',
    t26: 'БОД «Brisa-М»/«Tavel-М», «Wenda»/«Wenda-М», «Ombra»', t27: '"Vilna"', t28: '«Kavo-Soren»',
    t29: '«Kavo-Sorena»', t30: 'Сетевое устройство', t31: 'Устройство Wi-Fi', t32: '«Nelka-IP»',
    t33: 'IP-тепловизор стационарный', t34: 'Камера «Lomar-М»'
  };

  // Recommended icon numbers by the device's option, else by its object type; the types listed
  // with none get only the grey pictures.
  var iconChoices = {
    lock: [12], com: [19], 1: [5], 99: [5],
    2: [18, 7, 8, 9, 10, 11, 13, 14, 17, 27, 28, 5, 1, 2, 29, 3, 4, 6],
    4: [25, 20, 21, 22], 10: [6, 1, 2], 16: [3, 4], 24: [32], 25: [15, 16], 26: [26], 29: [26], 27: [3],
    30: [4], 31: [4], 42: [34], 200: [30, 31, 32, 33, 15, 16]
  };
  [3, 11, 33].forEach(function (t) { iconChoices[t] = iconChoices[2]; });
  [12, 43].forEach(function (t) { iconChoices[t] = iconChoices[4]; });
  [7, 14, 15, 17, 21, 28].forEach(function (t) { iconChoices[t] = []; });

  function recommendedIcons(device) {
    return (device.option && iconChoices[device.option]) || iconChoices[device.type] || [];
  }

  // The picture variant of an icon type (its catalogue entry: variant -> picture) for a shape
  // class, which is the display class followed by the device's lock state (as "error111"): that
  // variant when the type has it, else the display class alone. A type without the plain class
  // (an output in class error before it reported on or off) shows the first of its variants of
  // that class (for t25: error100, the fault of an output that is off).
  function iconVariant(entry, shapeClass) {
    var full = String(shapeClass || 'na');
    var plain = full.replace(/\d+$/, '');
    if (!entry) return plain;
    if (Object.prototype.hasOwnProperty.call(entry, full)) return full;
    if (Object.prototype.hasOwnProperty.call(entry, plain)) return plain;
    var same = Object.keys(entry).filter(function (v) { return v.replace(/\d+$/, '') === plain; });
    return same.length ? same[0] : plain;
  }

  // type ("t12") -> variant -> picture address, from the pictures in the drawing's defs.
  function buildIconCatalog(layer) {
    var catalog = {};
    Array.prototype.forEach.call(layer.querySelectorAll('defs > image[id]'), function (image) {
      var id = image.getAttribute('id');
      var cut = id.indexOf('-');
      if (cut < 0) return;
      var type = id.slice(0, cut);
      (catalog[type] = catalog[type] || {})[id.slice(cut + 1)] = image.getAttribute('href');
    });
    return catalog;
  }

  function iconDialog(catalog, recommended, onChoose) {
    var d = root.modalDialog('icon-dialog', 'Выберите иконку', [['cancel', 'Отмена']]);
    d.body.className = 'pictures';
    var add = function (type, variant) {
      if (!catalog[type] || !catalog[type][variant]) return;
      var img = document.createElement('img');
      img.src = catalog[type][variant];
      img.width = 40;
      img.title = iconTitles[type] || type;
      img.setAttribute('data-type', type);
      img.addEventListener('click', function () { d.close(); onChoose(type); });
      d.body.appendChild(img);
    };
    var chosen = recommended.map(function (n) { return 't' + n; });
    chosen.forEach(function (type) { add(type, 'ok'); });
    Object.keys(catalog).forEach(function (type) { if (chosen.indexOf(type) < 0) add(type, 'na'); });
  }

  root.iconTitles = iconTitles;
  root.iconChoices = iconChoices;
  root.recommendedIcons = recommendedIcons;
  root.iconVariant = iconVariant;
  root.buildIconCatalog = buildIconCatalog;
  root.iconDialog = iconDialog;
})(window);
