// Devices whose states come from the module itself: network devices (role ip) from the host's
// ping monitor and ONVIF cameras (role cam) from its camera monitor. Also what the two network
// dialogs share: the ping statistics and the groups above the network devices.
(function (root) {
  'use strict';
  var hasOwn = function (o, k) { return Object.prototype.hasOwnProperty.call(o, k); };

  var cameraStateNames = { 0: 'Неопределенное состояние', 1: 'Норма', 10: 'Нет связи', 12: 'Неисправность' };

  // The device keys in device order; with a role only the devices of that role.
  function orderedKeys(role) {
    var map = root.deviceMap;
    return Object.keys(map).filter(function (k) { return !role || map[k].role === role; })
      .sort(function (a, b) { return map[a].order - map[b].order; });
  }

  // After the first tree (ipIndex and camIndex filled): the ping monitor with the addresses of
  // the network devices, the camera monitor with the cameras.
  function startMonitors() {
    if (!root.embedded) return;
    var addresses = orderedKeys('ip').map(function (k) { return root.deviceMap[k].ip; });
    if (addresses.length) backend.runIPMon(JSON.stringify(addresses));
    var cameras = orderedKeys('cam').map(function (k) {
      var d = root.deviceMap[k];
      return { OnvifIP: d.ip, PlatformIP: d.ip2 || '', Login: d.login || '', Password: d.password || '' };
    });
    if (cameras.length) backend.runPTZMon(JSON.stringify(cameras));
  }

  // A state the module found for a device: an event unless the device's current state is 0 (or
  // it has none yet); nothing when the device already shows it.
  function applyOwnState(key, stateId, name) {
    var device = root.deviceMap[key];
    if (root.shownState(device) === stateId) return;
    root.applyState({ id: device.id, state: { id: stateId, event: !!device.sid, datetime: root.localDateTime(), name: name } }, false);
  }

  function ipEvent(ip, online) {
    if (!hasOwn(root.ipIndex, ip)) {
      root.writeLog('Unknown ip: ' + ip);
      return;
    }
    applyOwnState(root.ipIndex[ip], online ? 1 : 10, online ? 'Норма' : 'Нет связи');
  }

  function ptzEvent(ip, pan, tilt, zoom, status) {
    if (!hasOwn(root.camIndex, ip)) {
      root.writeLog('Unknown PTZ device IP: ' + ip);
      return;
    }
    var key = root.camIndex[ip];
    if (status === 1 && root.drawing && root.drawing.drawSector) root.drawing.drawSector(root.deviceMap[key].handle, pan, tilt, zoom);
    var name = hasOwn(cameraStateNames, status) ? cameraStateNames[status] : '';
    applyOwnState(key, status, name);
  }

  // The ping statistics by address: the host's figures, or random ones for the configured
  // addresses in test mode. An address the monitor does not list counts as offline with no pings.
  function ipStatistics() {
    var byIp = {};
    if (root.embedded) {
      backend.ipStats();
      var list = null;
      try { list = JSON.parse(backend.data.value || 'null'); } catch (e) { list = null; }
      if (Array.isArray(list)) list.forEach(function (r) { if (r && typeof r.ip === 'string') byIp[r.ip] = r; });
    } else {
      orderedKeys('ip').forEach(function (k) {
        var ip = root.deviceMap[k].ip;
        byIp[ip] = { ip: ip, ok: Math.floor(Math.random() * 1000), fail: Math.floor(Math.random() * 50),
          lastCheck: Math.floor(Date.now() / 1000), online: Math.random() < 0.8, seq: 0 };
      });
    }
    return orderedKeys('ip').map(function (k) {
      var d = root.deviceMap[k];
      var r = byIp[d.ip] || {};
      var online = r.online === true;
      return { key: k, ip: d.ip, name: d.title, ok: Number(r.ok) || 0, fail: Number(r.fail) || 0,
        lastCheck: Number(r.lastCheck) || 0, online: online, seq: Number(r.seq) || 0,
        state: online ? 'Норма' : 'Нет связи' };
    });
  }

  // The loss text of a tool tip: the share of missed replies, or "нет данных" before the first ping.
  function lossText(ok, fail) {
    if (ok + fail === 0) return 'нет данных';
    return Math.round(100 * fail / (ok + fail)) + '% потерь';
  }

  // The groups (type 0) that are ancestors of network devices, in device order.
  function networkGroups() {
    var map = root.deviceMap;
    var wanted = {};
    orderedKeys('ip').forEach(function (k) {
      for (var p = map[k].parent; p && map[p]; p = map[p].parent) if (map[p].type === 0) wanted[p] = true;
    });
    return orderedKeys().filter(function (k) { return wanted[k]; });
  }

  // The nearest group above a device, or null.
  function groupOf(key) {
    var map = root.deviceMap;
    for (var p = map[key].parent; p && map[p]; p = map[p].parent) if (map[p].type === 0) return p;
    return null;
  }

  function isBelow(key, group) {
    var map = root.deviceMap;
    for (var p = map[key].parent; p && map[p]; p = map[p].parent) if (p === group) return true;
    return false;
  }

  // Runs fn every 5 s until the returned function stops it.
  function every5s(fn) {
    var timer = setInterval(fn, 5000);
    return function () { clearInterval(timer); };
  }

  // The dialog frame of the network dialogs: "ОК", Enter, Esc or a click beside closes it and runs
  // onClose.
  function networkDialog(id, caption, onClose) {
    var d = root.modalDialog(id, caption, [['ok', 'ОК']]);
    var keys = function (e) {
      if (e.key === 'Enter' || e.key === 'Escape') {
        e.preventDefault();
        d.close();
      }
    };
    d.onClose = function () {
      document.removeEventListener('keydown', keys, true);
      onClose();
    };
    d.buttons.ok.addEventListener('click', d.close);
    document.addEventListener('keydown', keys, true);
    return d;
  }

  root.networkDevices = {
    startMonitors: startMonitors,
    ipEvent: ipEvent,
    ptzEvent: ptzEvent,
    ipStatistics: ipStatistics,
    lossText: lossText,
    networkGroups: networkGroups,
    groupOf: groupOf,
    isBelow: isBelow,
    every5s: every5s,
    networkDialog: networkDialog,
    cameraStateNames: cameraStateNames,
    orderedKeys: orderedKeys
  };
})(window);
