'use strict';
// Packets in the server's form (one line per element, quoted attributes, entities for & " < >),
// as the host hands them to the page after decoding Windows-1251.

function escape(text) {
  return String(text).replace(/&/g, '&amp;').replace(/"/g, '&quot;').replace(/</g, '&lt;').replace(/>/g, '&gt;');
}

// A device line of the tree: {id, level, type, num: [n1, n2, n3], name, dk, option, ip, ip2, login,
// password, state, stateName}.
function deviceBlock(d) {
  const num = d.num || [0, 0, 0];
  let line = `<device id="${d.id}" level="${d.level}" type="${d.type}" num1="${num[0]}" num2="${num[1]}" num3="${num[2]}" name="${escape(d.name)}"`;
  if (d.ip) {
    line += ` ip="${escape(d.ip)}"`;
    for (const k of ['ip2', 'login', 'password']) if (d[k] !== undefined) line += ` ${k}="${escape(d[k])}"`;
  }
  else line += ` lat="0.000000" lon="0.000000" description="" dk="${d.dk ? 1 : 0}" option="${d.option || 0}"`;
  line += '>';
  const state = d.state === undefined ? 1 : d.state;
  const name = d.stateName || (state === 136 ? 'Контроль выкл' : 'Норма');
  return line + `<states><state id="${state}" datetime="2026-12-17 07:00:00" name="${escape(name)}"/></states></device>`;
}

function initialStatus(devices) {
  return '<KavoPlusPacket type="InitialStatus">' + devices.map(deviceBlock).join('') + '</KavoPlusPacket>';
}

// One state per entry: [device id, state id, name, datetime].
function eventsAndStates(entries) {
  return '<KavoPlusPacket type="EventsAndStates">' + entries.map(([id, state, name, datetime]) =>
    `<device id="${id}"><states><state id="${state}" datetime="${datetime || '2026-12-17 08:15:30'}" name="${escape(name || '')}"/></states></device>`).join('') +
    '</KavoPlusPacket>';
}

module.exports = { initialStatus, eventsAndStates, escape };
