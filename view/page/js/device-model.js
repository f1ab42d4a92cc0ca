// The device model's tables and pure helpers: state classes, state sets, address formats,
// handles and the fence-site rule. No page access here, so Node runs these directly.
(function (root) {
  'use strict';

  var stateClasses = {
    na: [0, 2, 136, 1136],
    ok: [1, 100, 110, 112, 144, 146, 1146],
    lost: [10, 17],
    error: [11, 12, 13, 14, 18],
    alarm: [20, 21, 22, 23, 25, 101, 111, 113, 143, 1143, 145]
  };
  var classOfState = {};
  Object.keys(stateClasses).forEach(function (name) {
    stateClasses[name].forEach(function (id) { classOfState[id] = name; });
  });
  // Object types whose states 100 and 101 show grey.
  var stateClassOverrides = { 1: { 100: 'na', 101: 'na' }, 11: { 100: 'na', 101: 'na' }, 99: { 100: 'na', 101: 'na' } };

  var alarmStates = [10, 11, 12, 13, 18, 20, 21, 22, 23, 25, 143, 1143, 145];
  var offControlStates = [136, 1136];
  var siteNormalStates = [-1, 0, 1, 136, 137, 1136, 1137];
  var deviceRoles = { inactive: [0], ip: [200], cam: [24, 25], site: [27, 30] };
  var deviceOptions = { '': '', 0: '', 1: 'lock', 2: 'com' };
  var bubbleTypes = [28, 31];
  var channelTypes = [3, 4, 33, 43];

  var addressFormats = {
    '1': 'Kavo-Mirta(Soren), Vilna:%1 Кан:%3',
    '3': 'СД Ulmen Кан:%1 БЛ:%2 СД:%3',
    'lock3': 'УЗ Quarn Ulmen Кан:%1 БЛ:%2 СД:%3+ИУ:%3',
    'com3': 'Блок связи Ulmen Кан:%1 БЛ:%2 СД:%3+ИУ:%3C',
    '4': 'ИУ Ulmen Кан:%1 БЛ:%2 ИУ:%3',
    '10': 'Brisa/Tavel:%1 ЧЭ:%2 Кан:%3',
    '11': 'Pemo-IP Кан:%3 СД:%2',
    'lock11': 'УЗ Quarn Pemo-IP Кан:%3 СД:%2+ИУ:%2',
    '12': 'Pemo-IP Кан:%3 ИУ:%2',
    '26': 'Brisa-М/Tavel-М Кан:%3 БОД:%1',
    '27': 'Brisa-М/Tavel-М Кан:%3 БОД:%1 Участок:%2H',
    '28': 'Brisa-М/Tavel-М Кан:%3 БОД:%1 Участок:%2H ДД:%2L',
    '29': 'Ombra/Ombra-М Кан:%3 БОД:%1',
    '30': 'Ombra/Ombra-М Кан:%3 БОД:%1 Участок:%2H',
    '31': 'Ombra/Ombra-М Кан:%3 БОД:%1 Участок:%2H ДД:%2L',
    '33': 'СД Ulmen-М Кан:%1 БЛ:%2 СД:%3',
    'lock33': 'УЗ Quarn Ulmen-М Кан:%1 БЛ:%2 СД:%3+ИУ:%3',
    'com33': 'Блок связи Ulmen-М Кан:%1 БЛ:%2 СД:%3+ИУ:%3C',
    '42': 'Камера Lomar-М',
    '43': 'ИУ Ulmen-М Кан:%1 БЛ:%2 ИУ:%3',
    '99': 'Kavo-Mirta-С:%1 Кан:%3'
  };

  // Puts double quotes around bare attribute values (` name=value`) outside quoted runs. A value
  // ends at a blank, a double quote or the tag's end (">" or "/>").
  function quoteAttributes(text) {
    var parts = String(text).split(/("[^"]*")/);
    for (var i = 0; i < parts.length; i += 2) {
      parts[i] = parts[i].replace(/(\s)([A-Za-z0-9_]+)=([^\s">]+?)(?=\s|\/?>|$)/g, '$1$2="$3"');
    }
    return parts.join('');
  }

  // The display class of a state, or null when the state has none.
  function displayClass(stateId) {
    return Object.prototype.hasOwnProperty.call(classOfState, stateId) ? classOfState[stateId] : null;
  }

  // The class a state shows with on a device of this object type.
  function stateClass(type, stateId) {
    var over = stateClassOverrides[type];
    if (over && over[stateId]) return over[stateId];
    return displayClass(stateId) || 'na';
  }

  function roleOfType(type) {
    var names = Object.keys(deviceRoles);
    for (var i = 0; i < names.length; i++) {
      if (deviceRoles[names[i]].indexOf(type) >= 0) return names[i];
    }
    return 'kavo';
  }

  // The key of a device's plan shapes.
  function deviceHandle(type, num, ip) {
    if (ip) return 'd' + type + '-' + String(ip).replace(/[^0-9]+/g, '-');
    return 'd' + type + '-' + num[0] + '-' + num[1] + '-' + num[2];
  }

  function fillFormat(format, num) {
    var n = num.map(function (t) { return parseInt(t, 10) || 0; });
    return format
      .replace(/%2H/g, String(Math.floor(n[1] / 100)))
      .replace(/%2L/g, String((n[1] % 100) + 1))
      .replace(/%3C/g, String(n[2] - 3))
      .replace(/%1/g, num[0]).replace(/%2/g, num[1]).replace(/%3/g, num[2]);
  }

  // The address text of a device {ip, ip2, option, type, num}.
  function deviceAddress(device) {
    if (device.ip) return device.ip + (device.ip2 ? '/' + device.ip2 : '');
    var format = addressFormats[(device.option || '') + device.type];
    if (!format) return '?';
    return fillFormat(format, device.num).replace('СД:9', 'Вскрытие');
  }

  // The state of a fence site from the shown states of its detectors and the state of the
  // detector that changed: {state, name, viaNormal} (viaNormal: show the site as 1 first, so an
  // alarm already shown counts as a new change).
  function siteState(detectorStates, detectorState) {
    var allOff = detectorStates.every(function (s) { return offControlStates.indexOf(s) >= 0; });
    if (allOff) return { state: detectorState, name: null, viaNormal: false };
    var normal = detectorStates.every(function (s) { return siteNormalStates.indexOf(s) >= 0; });
    return normal ? { state: 1, name: 'Норма', viaNormal: false } : { state: 20, name: 'Тревога', viaNormal: true };
  }

  root.deviceModel = {
    stateClasses: stateClasses,
    alarmStates: alarmStates,
    offControlStates: offControlStates,
    siteNormalStates: siteNormalStates,
    deviceOptions: deviceOptions,
    bubbleTypes: bubbleTypes,
    channelTypes: channelTypes,
    addressFormats: addressFormats,
    quoteAttributes: quoteAttributes,
    displayClass: displayClass,
    stateClass: stateClass,
    roleOfType: roleOfType,
    deviceHandle: deviceHandle,
    deviceAddress: deviceAddress,
    siteState: siteState
  };
})(typeof window !== 'undefined' ? window : this);
