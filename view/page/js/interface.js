// The page's application: settings, start-up, views, the event log and pop-ups, the connection
// banner, packet handling with the device model, the device list, selection and commands.
(function () {
  'use strict';

  var model = window.deviceModel;
  var embedded = location.href.indexOf('://') < 0;
  var hasOwn = function (o, k) { return Object.prototype.hasOwnProperty.call(o, k); };
  var byId = function (id) { return document.getElementById(id); };

  // ---- settings ----

  function defaultSettings() {
    return {
      host: '127.0.0.1',
      port: 1973,
      keepAlive: 5,
      fontSize: 14,
      iconSize: 16,
      scaleIcons: true,
      fontStroke: 0,
      shapeStroke: 1,
      lineStroke: 2,
      gridStep: 10,
      rememberPing: false,
      defaultMode: 'combo',
      comboBackground: 'plan1.jpg',
      areas: 'areas.ulmen.dat',
      maxZoom: embedded ? 100 : 500,
      saturation: 100,
      contrast: 100,
      remoteAlarmReset: false,
      noSound: embedded,
      commandMode: !embedded,
      opacity: { 12: 0.15, 200: 0.15 }
    };
  }

  // The password that opens the edit lock while the settings hold no editPassword of their own.
  window.defaultEditPassword = 'Hovel3';
  window.embedded = embedded;
  window.settings = defaultSettings();
  window.baseDir = '';
  window.configFile = '';
  window.deviceMap = {};
  window.ipIndex = {};
  window.camIndex = {};
  window.stateNames = {};
  window.activeAlarms = {};
  window.lockStates = {};
  window.dkChannels = [];
  window.iconCatalog = {};
  window.popupQueue = [];
  window.quietTypes = [];
  window.connectionLostTimer = null;
  window.reRequestTimeout = null;

  var packetsStopped = false;
  var interfaceReady = false;
  var settingsBroken = false;

  function writeLog(text) {
    if (embedded) backend.log(text);
    else console.log(text);
  }

  function readHostFile(path, plain) {
    backend.loadFile(path, plain);
    return backend.data.value;
  }

  // An asynchronous GET; the callback gets the text on status 200, else null.
  function httpGet(address, callback) {
    var request = new XMLHttpRequest();
    request.onreadystatechange = function () {
      if (request.readyState === 4) callback(request.status === 200 ? request.responseText : null);
    };
    request.open('GET', address, true);
    request.send();
  }

  function saveSettings() {
    if (!embedded || !configFile) return;
    if (interfaceReady) {
      var mode = byId('view-mode').value;
      settings.defaultMode = mode === 'unknown' ? 'security' : mode;
    }
    backend.getWindowPosition();
    var p = String(backend.data.value || '').split(' ').map(function (t) { return parseInt(t, 10); });
    if (p.length >= 5 && p[2] > 0 && p[3] > 0) {
      settings.wndLeft = p[0];
      settings.wndTop = p[1];
      settings.wndWidth = p[2];
      settings.wndHeight = p[3];
      settings.maximized = p[4] === 1;
    }
    backend.saveFile(configFile, JSON.stringify(settings, null, '\t'), true);
  }

  // ---- the settings dialog ----

  // A settings problem: the settings dialog with the message on top; cancelling comes back here,
  // confirming saves the settings and restarts or ends the program.
  function settingsError(text) {
    settingsBroken = true;
    window.configDialog(window.applySettings, function () {
      settingsError(text);
    });
    showMessageBox(text);
  }

  // ---- start-up ----

  function pictureAddress(name) {
    return baseDir + name + (/\.svg$/i.test(name) ? '.png' : '');
  }

  function loadPicture(address, onLoad, onError) {
    var picture = new Image();
    picture.onload = function () { onLoad(picture); };
    picture.onerror = onError;
    picture.src = address;
  }

  function setBackground(address, picture) {
    var image = byId('bgPicture');
    image.setAttribute('href', address);
    image.setAttribute('width', picture.naturalWidth);
    image.setAttribute('height', picture.naturalHeight);
    var svg = byId('bgImage');
    svg.setAttribute('width', picture.naturalWidth);
    svg.setAttribute('height', picture.naturalHeight);
  }

  function start(dir, cfgFile) {
    window.baseDir = dir;
    window.configFile = cfgFile;
    var loaded = !embedded;
    if (embedded) {
      try {
        var stored = JSON.parse(readHostFile(cfgFile, true));
        if (!stored || typeof stored !== 'object' || Array.isArray(stored)) throw new Error('not an object');
        Object.keys(stored).forEach(function (key) { settings[key] = stored[key]; });
        loaded = true;
      } catch (e) {
        loaded = false;
      }
    }
    if (!loaded) {
      delete settings.securityBackground;
      delete settings.networkBackground;
      delete settings.comboBackground;
      settings.areas = cfgFile.replace(/\.[^./\\]*$/, '') + '.dat';
      settingsError('Конфигурационный файл ' + cfgFile +
        ' не найден или повреждён. Необходимо отредактировать настройки.');
      return;
    }
    window.quietTypes = settings.rememberPing ? [] : [24, 25, 200];
    byId('grayscale').firstElementChild.setAttribute('values', String(settings.saturation / 100));
    byId('bgImage').style.opacity = String(settings.contrast / 100);
    var name = settings.securityBackground || settings.networkBackground || settings.comboBackground || '';
    var missing = 'Файл плана ' + name + ' не найден в каталоге программы или повреждён.';
    if (!name) {
      settingsError(missing);
      return;
    }
    var address = pictureAddress(name);
    loadPicture(address, function (picture) {
      setBackground(address, picture);
      // The plan drawing is built over the picture before the interface is wired.
      if (window.loadDrawing) window.loadDrawing(picture, initInterface);
      else initInterface();
    }, function () { settingsError(missing); });
  }

  function initInterface() {
    window.alarmPlayer = window.createAlarmPlayer();
    var drawing = byId('drawing');
    // Ctrl + wheel never zooms the page itself.
    window.addEventListener('wheel', function (e) { if (e.ctrlKey) e.preventDefault(); }, { passive: false });
    var menu = byId('config-menu');
    var menuTimer = null;
    byId('config-btn').addEventListener('click', function (e) {
      menu.classList.remove('hidden');
      menu.style.left = Math.max(0, e.clientX + 15 - menu.offsetWidth) + 'px';
      menu.style.top = Math.max(0, e.clientY - 15) + 'px';
    });
    menu.addEventListener('mouseleave', function () {
      menuTimer = setTimeout(function () { menu.classList.add('hidden'); }, 100);
    });
    menu.addEventListener('mouseenter', function () { clearTimeout(menuTimer); });
    menu.addEventListener('click', function (e) {
      menu.classList.add('hidden');
      var action = e.target.getAttribute('data-action');
      if (action === 'config') window.configDialog(window.applySettings);
      else if (action === 'opacity') window.opacityDialog(window.applyOpacity);
    });
    byId('messages-btn').addEventListener('click', openLog);
    byId('messages-close').addEventListener('click', function () { byId('messages').classList.add('minimized'); });
    byId('connection-lost').querySelector('.close').addEventListener('click', function () {
      byId('connection-lost').classList.add('shrunk');
    });
    document.body.classList.remove('preload');
    byId('panel').addEventListener('click', function (e) {
      var t = e.target;
      if (t.tagName === 'BUTTON' || (t.tagName === 'INPUT' && t.type === 'checkbox') || t.tagName === 'LABEL') t.blur();
    });
    bindPanel();
    byId('devices-list').addEventListener('change', showSelection);
    byId('show-all').addEventListener('change', showSelection);
    byId('view-mode').addEventListener('change', function () { switchViewMode(); });
    window.bindBottomPanel();
    window.writeOpacityRules();
    drawing.addEventListener('contextmenu', function (e) { e.preventDefault(); });
    window.bindContextMenu();

    // The view at start: each picture view needs its picture; the last offered one is taken,
    // then the first whose value begins with defaultMode.
    var select = byId('view-mode');
    var keys = { security: 'securityBackground', network: 'networkBackground', combo: 'comboBackground' };
    var chosen = null;
    Array.prototype.forEach.call(select.options, function (option) {
      if (option.value === 'unknown') return;
      option.disabled = !settings[keys[option.value]];
      if (!option.disabled) chosen = option.value;
    });
    for (var i = 0; i < select.options.length; i++) {
      var o = select.options[i];
      if (!o.disabled && o.value !== 'unknown' && o.value.indexOf(settings.defaultMode) === 0) {
        chosen = o.value;
        break;
      }
    }
    select.value = chosen;
    if (window.initPlan) window.initPlan();
    interfaceReady = true;
    switchViewMode();
    if (!embedded) testAids();
    if (embedded) {
      backend.gatherData(settings.host, settings.port, settings.keepAlive);
    } else {
      httpGet('xml/initial.ulmen.xml', function (text) { if (text) handlers.msg(text); });
    }
  }

  // The tool bar opens from its tab after the pointer rests on it for 0.75 s and closes when the
  // pointer leaves, unless pin-btn keeps it open. Pinning is taken only while it is open; pinned,
  // the plan and the event log move down below it and the device list can be used.
  function bindPanel() {
    var panel = byId('panel');
    var pin = byId('pin-btn');
    var list = byId('devices-list');
    var openTimer = null;
    panel.addEventListener('mouseenter', function () {
      clearTimeout(openTimer);
      openTimer = setTimeout(function () { panel.classList.add('open'); }, 750);
    });
    panel.addEventListener('mouseleave', function () {
      clearTimeout(openTimer);
      if (!pin.checked) panel.classList.remove('open');
    });
    pin.addEventListener('change', function () {
      if (pin.checked && !panel.classList.contains('open')) pin.checked = false;
      document.body.classList.toggle('panel-pinned', pin.checked);
      list.disabled = !pin.checked && planMonitoring();
    });
  }

  // ---- views ----

  function viewBackground(view) {
    if (view === 'unknown') return settings.comboBackground || settings.securityBackground || settings.networkBackground || '';
    return settings[view + 'Background'] || '';
  }

  function switchViewMode() {
    var view = byId('view-mode').value;
    var name = viewBackground(view);
    var address = pictureAddress(name);
    loadPicture(address, function (picture) {
      setBackground(address, picture);
      var classes = { security: 'security-dev', network: 'network-dev', unknown: 'unknown-dev', combo: '' };
      byId('drawing').className = classes[view] + (window.drawing && window.drawing.readOnly && !window.drawing.readOnly() ? ' edit' : '');
      fillDeviceList(view);
      if (embedded) {
        if (view === 'security' || view === 'unknown') backend.pauseIPMon();
        else backend.resumeIPMon();
      }
      showSelection();
    }, function () {
      var shown = name + (/\.svg$/i.test(name) ? '.png' : '');
      showMessageBox(['Файл плана "', shown, '" не найден в каталоге программы']);
    });
  }

  // ---- event log, pop-ups, banner ----

  function flagMessages(on) {
    byId('messages-btn').classList.toggle('flagged', !!on);
    if (on) window.blinkClock.wake();
  }

  function openLog() {
    var box = byId('messages');
    box.classList.remove('minimized');
    flagMessages(false);
    window.popupQueue = [];
    var log = byId('messages-log');
    if (log.lastChild) log.lastChild.scrollIntoView();
  }

  function stateMark(stateId) {
    var mark = document.createElement('span');
    mark.className = 'mark ' + (model.displayClass(stateId) || 'na');
    return mark;
  }

  function stateName(device, stateId) {
    var names = stateNames[device.option + device.type] || {};
    return hasOwn(names, stateId) ? names[stateId] : '';
  }

  function logMessage(datetime, key, stateId) {
    var device = deviceMap[key];
    if (!device) return;
    flagMessages(true);
    var name = stateName(device, stateId);
    var time = String(datetime || '');
    time = time.indexOf(' ') >= 0 ? time.slice(time.indexOf(' ') + 1) : time;
    var line = document.createElement('li');
    line.title = name;
    var title = document.createElement('b');
    title.textContent = device.title;
    line.appendChild(stateMark(stateId));
    line.appendChild(document.createTextNode(time + ' '));
    line.appendChild(title);
    line.appendChild(document.createTextNode(' - ' + name));
    var log = byId('messages-log');
    while (log.childNodes.length >= 100) log.removeChild(log.firstChild);
    log.appendChild(line);
    line.scrollIntoView();
    if (byId('messages').classList.contains('minimized')) {
      popupQueue.push({ stateId: stateId, title: device.title, name: name });
      // The first round waits for the other texts of the same packet, so that it folds them.
      if (popupQueue.length === 1) setTimeout(function () { popupMessages(true); }, 0);
    }
  }

  // Folds a long pop-up queue: its first text, a count of the skipped ones and its last two.
  function foldPopups(queue) {
    if (queue.length <= 7) return queue;
    var n = queue.length;
    return [queue[0], { text: '... еще ' + (n - 2) + ' сообщений' }, queue[n - 2], queue[n - 1]];
  }

  function popupMessages(first) {
    if (!first) popupQueue.shift();
    window.popupQueue = foldPopups(popupQueue);
    var box = byId('popup-message');
    if (!popupQueue.length) {
      box.classList.remove('show');
      return;
    }
    var item = popupQueue[0];
    box.textContent = '';
    if (item.text) {
      box.appendChild(document.createTextNode(item.text));
    } else {
      var title = document.createElement('b');
      title.textContent = item.title;
      box.appendChild(stateMark(item.stateId));
      box.appendChild(title);
      box.appendChild(document.createTextNode(' - ' + item.name));
    }
    var seconds = 2.5 / Math.pow(popupQueue.length, 0.7);
    box.classList.remove('show');
    void box.offsetWidth;
    box.style.animationDuration = seconds + 's';
    box.classList.add('show');
    setTimeout(function () { popupMessages(false); }, seconds * 1000 + 100);
  }

  function connectionLost(lost) {
    clearTimeout(connectionLostTimer);
    window.connectionLostTimer = null;
    var banner = byId('connection-lost');
    if (lost) {
      window.connectionLostTimer = setTimeout(function () {
        banner.classList.remove('shrunk');
        banner.classList.remove('hidden');
        window.blinkClock.wake();
      }, 5000);
    } else {
      banner.classList.add('hidden');
    }
  }

  // ---- packets and the device model ----

  function parsePacket(text) {
    if (typeof DOMParser === 'undefined') {
      writeLog('DOM parser not found');
      return null;
    }
    var doc = new DOMParser().parseFromString(model.quoteAttributes(text), 'application/xml');
    if (!doc.documentElement || doc.getElementsByTagName('parsererror').length) {
      showMessageBox('Ответ сервера повреждён');
      return null;
    }
    return doc;
  }

  function readDevices(doc) {
    var table = {};
    var stack = [];
    var elements = doc.getElementsByTagName('device');
    for (var i = 0; i < elements.length; i++) {
      var e = elements[i];
      var attr = function (n) { var v = e.getAttribute(n); return v === null ? '' : v; };
      var level = parseInt(attr('level'), 10) || 0;
      var type = parseInt(attr('type'), 10) || 0;
      var key = 'd' + attr('id');
      stack.length = level;
      stack[level] = key;
      var parent = level > 0 && stack[level - 1] ? stack[level - 1] : null;
      var ip = attr('ip');
      var option = model.deviceOptions[attr('option')];
      var device = {
        id: parseInt(attr('id'), 10),
        order: i,
        parent: parent,
        bubble: model.bubbleTypes.indexOf(type) >= 0 ? parent : null,
        title: attr('name'),
        num: [attr('num1'), attr('num2'), attr('num3')],
        dk: attr('dk') === '1',
        option: option === undefined ? '' : option,
        level: level,
        type: type,
        role: model.roleOfType(type)
      };
      if (ip) {
        device.ip = ip;
        device.ip2 = attr('ip2');
        device.login = attr('login');
        device.password = attr('password');
      }
      device.handle = model.deviceHandle(type, device.num, ip);
      table[key] = device;
    }
    return table;
  }

  function sameStructure(a, b) {
    var ka = Object.keys(a);
    if (ka.length !== Object.keys(b).length) return false;
    return ka.every(function (k) {
      var x = a[k], y = b[k];
      return y && x.order === y.order && x.parent === y.parent && (x.ip || '') === (y.ip || '') &&
        x.level === y.level && x.type === y.type && x.num.join() === y.num.join();
    });
  }

  function onInitialStatus(doc) {
    writeLog('Initial XML received');
    var table = readDevices(doc);
    if (Object.keys(deviceMap).length === 0) {
      var channels = [];
      var other = false;
      Object.keys(table).forEach(function (k) {
        var d = table[k];
        if (model.channelTypes.indexOf(d.type) >= 0) {
          if (channels.indexOf(d.num[0]) < 0) channels.push(d.num[0]);
        } else if (d.type !== 0 && d.type !== 42) {
          other = true;
        }
      });
      if (other) channels.push('0');
      window.dkChannels = channels;
      window.deviceMap = table;
      Object.keys(table).forEach(function (k) {
        if (table[k].role === 'ip') ipIndex[table[k].ip] = k;
        if (table[k].role === 'cam') camIndex[table[k].ip] = k;
      });
      if (interfaceReady) switchViewMode();
      if (window.markPlanShapes) window.markPlanShapes();
      window.networkDevices.startMonitors();
      applyStates(doc, false);
      resetAlarms('security');
      window.reRequestTimeout = setTimeout(unknownStateCheck, 10000);
      return;
    }
    if (sameStructure(deviceMap, table)) {
      applyStates(doc, false);
      return;
    }
    writeLog('Сhanged configuration received, skip it');
    packetsStopped = true;
    showMessageBox('Конфигурация системы изменена, требуется перезапуск. Продолжение работы невозможно.', false,
      function () { backend.restart(); }, function () { backend.terminate(); });
  }

  function unknownStateCheck() {
    var unknown = Object.keys(deviceMap).filter(function (k) {
      return deviceMap[k].role === 'kavo' && !deviceMap[k].sid;
    });
    if (unknown.length) {
      writeLog('Number of devices with unknown state: ' + unknown.length);
      sendServerCommand('request-devices');
    } else {
      writeLog('There are no devices with unknown state');
    }
  }

  function shownState(device) {
    return hasOwn(activeAlarms, keyOf(device)) ? activeAlarms[keyOf(device)] : device.sid;
  }

  function keyOf(device) { return 'd' + device.id; }

  function applyStates(doc, withEvents) {
    var elements = doc.getElementsByTagName('device');
    for (var i = 0; i < elements.length; i++) {
      var e = elements[i];
      var key = 'd' + e.getAttribute('id');
      var device = deviceMap[key];
      var states = e.getElementsByTagName('state');
      if (!device || !states.length) continue;
      if ((device.role === 'ip' || device.role === 'cam') && device.sid !== undefined) continue;
      for (var j = 0; j < states.length; j++) {
        var s = states[j];
        var id = parseInt(s.getAttribute('id'), 10) || 0;
        if (id < 0) id = 0;
        var event = withEvents && !(device.sid !== undefined && model.offControlStates.indexOf(device.sid) >= 0);
        var record = { id: device.id, state: { id: id, event: event, datetime: s.getAttribute('datetime') || '', name: s.getAttribute('name') || '' } };
        applyState(record, false);
        if (device.role !== 'inactive') {
          propagateToChildren(key, record.state);
          propagateToTwins(key, record.state);
          if (device.bubble) updateSite(key, record.state);
        }
      }
    }
    // Matrix cameras follow their parent.
    Object.keys(deviceMap).forEach(function (k) {
      var cam = deviceMap[k];
      if (cam.type !== 42 || !cam.parent || !deviceMap[cam.parent] || deviceMap[cam.parent].type === 0) return;
      var parent = deviceMap[cam.parent];
      var ps = shownState(parent);
      if (ps === undefined || ps === shownState(cam)) return;
      applyState({ id: cam.id, state: { id: ps, event: hasOwn(activeAlarms, cam.parent), datetime: localDateTime(), name: stateName(parent, ps) } }, true);
    });
  }

  function localDateTime() {
    var d = new Date();
    var two = function (n) { return (n < 10 ? '0' : '') + n; };
    return d.getFullYear() + '-' + two(d.getMonth() + 1) + '-' + two(d.getDate()) + ' ' +
      two(d.getHours()) + ':' + two(d.getMinutes()) + ':' + two(d.getSeconds());
  }

  function learnName(device, state) {
    var group = device.option + device.type;
    var names = stateNames[group] || (stateNames[group] = {});
    if (!hasOwn(names, state.id) && state.name) names[state.id] = state.name;
  }

  function applyState(record, quiet) {
    var key = 'd' + record.id;
    var device = deviceMap[key];
    if (!device) return;
    var state = record.state;
    learnName(device, state);
    if (model.displayClass(state.id) !== null) {
      if (!quiet && state.event) logMessage(state.datetime, key, state.id);
      showState(key, state.id, state.event ? 1 : 0);
      return;
    }
    if (!quiet) logMessage(state.datetime, key, state.id);
    if (state.id === 903 || state.id === 1903) {
      resetAlarms('all');
      flagMessages(false);
    } else if (state.id === 901) {
      writeLog('Shutdown message received');
      showMessageBox('Сервер остановлен. Завершить работу?', settings.host === '127.0.0.1' && planMonitoring(),
        function () { backend.terminate(); }, function () { writeLog('Shutdown aborted'); });
    }
  }

  // The plan is in monitoring mode while the edit lock is closed.
  function planMonitoring() { return byId('unlock-btn').checked; }

  function showState(key, stateId, mode) {
    var device = deviceMap[key];
    if (!device) return;
    var cls = model.stateClass(device.type, stateId);
    var effect = '';
    var blink = model.alarmStates.indexOf(stateId) >= 0 && quietTypes.indexOf(device.type) < 0 && mode > 0;
    if (blink) effect = 'blink';
    else if (device.sid && device.sid !== stateId) effect = 'flash';
    if (stateId >= 100 && stateId <= 113) lockStates[key] = stateId;
    if (hasOwn(activeAlarms, key)) {
      activeAlarms[key] = stateId;
      return;
    }
    if (mode < 0 || stateId !== device.sid) {
      if (blink) {
        activeAlarms[key] = stateId;
        if (!settings.noSound && window.alarmPlayer) window.alarmPlayer.play(window.soundOfState(stateId));
      }
      var entry = listEntry(key);
      if (entry) entry.className = cls;
      device.shapeClass = cls + (hasOwn(lockStates, key) ? lockStates[key] : '');
      device.effect = effect;
      device.sid = stateId;
      restyleDevice(key);
      updateTitle(key);
    }
  }

  // Acknowledges the active alarms of "all" devices, of the "security" ones (not IP) or of the
  // "network" ones (IP), and redraws them in their latest state.
  function resetAlarms(scope) {
    Object.keys(activeAlarms).forEach(function (key) {
      var device = deviceMap[key];
      var ip = device && device.role === 'ip';
      if (scope === 'security' && ip) return;
      if (scope === 'network' && !ip) return;
      var latest = activeAlarms[key];
      delete activeAlarms[key];
      if (device) showState(key, latest, -1);
    });
  }

  function propagateToChildren(key, state) {
    if (state.id !== 10 && state.id !== 136 && state.id !== 1136) return;
    Object.keys(deviceMap).forEach(function (k) {
      var child = deviceMap[k];
      if (child.parent !== key) return;
      applyState({ id: child.id, state: { id: state.id, event: state.event, datetime: state.datetime, name: state.name } }, true);
      propagateToChildren(k, state);
    });
  }

  function propagateToTwins(key, state) {
    var device = deviceMap[key];
    Object.keys(deviceMap).forEach(function (k) {
      if (k !== key && deviceMap[k].handle === device.handle) {
        applyState({ id: deviceMap[k].id, state: state }, true);
      }
    });
  }

  function updateSite(key, state) {
    var detector = deviceMap[key];
    var site = deviceMap[detector.bubble];
    if (!site) return;
    var states = Object.keys(deviceMap).filter(function (k) { return deviceMap[k].bubble === detector.bubble; })
      .map(function (k) { var s = shownState(deviceMap[k]); return s === undefined ? 0 : s; });
    var result = model.siteState(states, state.id);
    var event = state.event && model.alarmStates.indexOf(state.id) >= 0;
    if (result.viaNormal) showState(detector.bubble, 1, 1);
    applyState({ id: site.id, state: { id: result.state, event: event, datetime: state.datetime, name: result.name || state.name } }, false);
  }

  // The plan's shapes of a device take its classes (the plan drawing fills this in).
  function restyleDevice(key) {
    var device = deviceMap[key];
    if (!device || !window.drawing || !window.drawing.restyle) return;
    window.drawing.restyle(device.handle, device.shapeClass, 'type' + device.type, device.effect);
  }

  function updateTitle(key) {
    var device = deviceMap[key];
    if (!device || !window.drawing || !window.drawing.setTitle) return;
    window.drawing.setTitle(device.handle, device.title + ' (' + model.deviceAddress(device) + ') - ' + stateName(device, device.sid));
  }

  // ---- device list and selection ----

  function listEntry(key) {
    var list = byId('devices-list');
    for (var i = 0; i < list.options.length; i++) if (list.options[i].value === key) return list.options[i];
    return null;
  }

  // The kinds of a device's shapes on the plan, by the drawing's mask (1 polygon, ellipse or
  // line; 2 icon; 4 text).
  var shapeMarks = ['', '⚪', '✩', '✪', 'T', '⚪T', '✩T', '✪T'];

  // The shape kinds of every handle on the plan.
  function shapeKinds() {
    return window.drawing && window.drawing.typeOf ? window.drawing.typeOf() : {};
  }

  // An entry's label: its level's indent, "+" before a group, the title, and the marks of the
  // device's shapes when it has any (kinds: the masks of shapeKinds).
  function entryLabel(d, kinds) {
    var mask = hasOwn(kinds, d.handle) ? kinds[d.handle] : 0;
    return '\u00a0\u00a0\u00a0'.repeat(d.level) + (d.type === 0 ? '+' : '') + d.title +
      (mask ? ' | ' + shapeMarks[mask] : '');
  }

  function fillDeviceList(view) {
    var list = byId('devices-list');
    var selected = list.value;
    var kinds = shapeKinds();
    list.textContent = '';
    window.networkDevices.orderedKeys().forEach(function (key) {
      var d = deviceMap[key];
      var always = d.type === 0 || d.role === 'inactive';
      if (!always) {
        if (view === 'security' && d.role === 'ip') return;
        if (view === 'network' && d.role !== 'ip') return;
        if (view === 'unknown') return;
      }
      var option = document.createElement('option');
      option.value = key;
      option.textContent = entryLabel(d, kinds);
      option.title = model.deviceAddress(d);
      if (d.type === 0) {
        option.className = 'group';
        option.disabled = true;
      } else if (d.sid !== undefined) {
        option.className = model.stateClass(d.type, d.sid);
      }
      list.appendChild(option);
    });
    if (selected && listEntry(selected)) list.value = selected;
    else list.selectedIndex = -1;
  }

  function selectedDevice() {
    var value = byId('devices-list').value;
    return value && deviceMap[value] ? value : null;
  }

  // Ends point-by-point drawing and releases the tool buttons.
  function stopDrawingTools() {
    if (window.drawing && window.drawing.drawingPoints && window.drawing.drawingPoints()) window.drawing.stopDraw();
    Array.prototype.forEach.call(byId('panel').querySelectorAll('button.active'), function (b) { b.classList.remove('active'); });
  }

  function selectDevice(keyOrHandle) {
    var key = deviceMap[keyOrHandle] ? keyOrHandle : null;
    if (!key) {
      key = window.networkDevices.orderedKeys().filter(function (k) { return deviceMap[k].handle === keyOrHandle; })[0] || null;
    }
    var list = byId('devices-list');
    if (!key) {
      list.selectedIndex = 0;
      return;
    }
    stopDrawingTools();
    var before = list.value;
    var entry = listEntry(key);
    if (entry) entry.textContent = entryLabel(deviceMap[key], shapeKinds());
    restyleDevice(key);
    if (entry) list.value = key;
    byId('config-menu').querySelector('[data-action="site"]').classList.toggle('hidden', deviceMap[key].role !== 'site');
    if (embedded && settings.commandMode && list.value !== before) sendServerCommand('select-device', deviceMap[key].id);
  }

  // The list's device on the plan: unless "Показывать всё" is checked only its shapes show; a site
  // detector's segments are shaken, any other device's shape is selected (and shaken).
  function showSelection() {
    var key = selectedDevice();
    var drawing = window.drawing;
    if (drawing && drawing.filterShapes) {
      // A shape ended here reports its own device; the operator's choice stands.
      stopDrawingTools();
      if (key) byId('devices-list').value = key;
      var handle = key ? deviceMap[key].handle : null;
      drawing.filterShapes(byId('show-all').checked ? null : handle);
      if (key && deviceMap[key].bubble) drawing.shakeShapes(handle);
      else drawing.selectShape(handle);
    }
    if (embedded && settings.commandMode && key) sendServerCommand('select-device', deviceMap[key].id);
  }

  // ---- commands ----

  function deviceElement(d) {
    return '<device id="' + d.id + '" level="' + d.level + '" type="' + d.type + '" num1="' + d.num[0] +
      '" num2="' + d.num[1] + '" num3="' + d.num[2] + '"/>';
  }

  function commandPacket(command, device) {
    return '<KavoPlusPacket type="Commands"><Commands>' + command + (device || '') + '</Commands></KavoPlusPacket>';
  }

  // The packet of a command key; number is the device id of select-device, the channel of
  // dk-channel, the device key of a context-menu command (with the command as third argument).
  function buildCommand(key, number, command) {
    var dk = function (level, type, num1) {
      return commandPacket('<Command id="133"/>', '<device id="0" level="' + level + '" type="' + type +
        '" num1="' + num1 + '" num2="0" num3="0"/>');
    };
    switch (key) {
      case 'select-device': return commandPacket('<Command id="1" />', '<device id="' + number + '"/>');
      case 'request-devices': return commandPacket('<Command id="0" name="get tree"/>');
      case 'dk-channel': return dk(1, 0, number);
      case 'dk-ulmen': return dk(0, 0, 0);
      case 'dk-kavo': return dk(0, 1, 0);
      case 'reset-alarm': return '<KavoPlusPacket type="AlarmsReset"></KavoPlusPacket>';
      case 'device-command': return commandPacket('<Command id="' + command + '"/>', deviceElement(deviceMap[number]));
      default: return null;
    }
  }

  function sendServerCommand(key, number, command) {
    var packet = buildCommand(key, number, command);
    if (!packet) return;
    if (embedded) backend.sendCommand(packet);
    else console.log(packet);
  }

  // ---- test mode ----

  // A state faked from the test box: "id state", "state" (selected device, else id 0), or a
  // text that does not begin with a digit (903 for id 0).
  function fakeState(text) {
    var t = String(text).trim();
    var numbers = t.split(/\s+/).map(function (x) { return parseInt(x, 10); });
    var id = 0, state = 903;
    if (/^\d/.test(t)) {
      if (numbers.length >= 2) {
        id = numbers[0];
        state = numbers[1];
      } else {
        var key = selectedDevice();
        id = key ? deviceMap[key].id : 0;
        state = numbers[0];
      }
    }
    handlers.msg('<KavoPlusPacket type="EventsAndStates"><device id="' + id + '"><states><state id="' + state +
      '" datetime="' + localDateTime() + '" name="Тест ' + state + '"/></states></device></KavoPlusPacket>');
  }

  function testAids() {
    var custom = byId('custom');
    byId('panel').addEventListener('dblclick', function () {
      custom.disabled = false;
      custom.classList.toggle('hidden');
    });
    custom.addEventListener('keydown', function (e) {
      if (e.key === 'Enter') fakeState(custom.value);
    });
    setTimeout(function () {
      selectDevice('d20');
      setTimeout(function () {
        handlers.ptzEvent('192.168.1.64', 0.5, 0.1, 0.2, 1);
        var password = byId('password');
        password.value = settings.editPassword || window.defaultEditPassword;
        password.dispatchEvent(new Event('input', { bubbles: true }));
      }, 1500);
    }, 1000);
  }

  // ---- errors and keys ----

  window.addEventListener('error', function (e) {
    writeLog('ERR[' + e.lineno + ':' + e.colno + '] => ' + e.message);
    if (embedded) e.preventDefault();
  });
  document.addEventListener('keydown', function (e) {
    if (e.key === 'F5' || (e.ctrlKey && (e.key === 'r' || e.key === 'R' || e.key === 'к' || e.key === 'К'))) {
      e.preventDefault();
    }
  }, true);

  window.writeLog = writeLog;
  window.readHostFile = readHostFile;
  window.saveSettings = saveSettings;
  window.settingsError = settingsError;
  window.switchViewMode = switchViewMode;
  window.logMessage = logMessage;
  window.flagMessages = flagMessages;
  window.httpGet = httpGet;
  window.applyState = applyState;
  window.showState = showState;
  window.resetAlarms = resetAlarms;
  window.deviceAddress = model.deviceAddress;
  window.updateTitle = updateTitle;
  window.restyleDevice = restyleDevice;
  window.fillDeviceList = fillDeviceList;
  window.selectDevice = selectDevice;
  window.showSelection = showSelection;
  window.selectedDevice = selectedDevice;
  window.sendServerCommand = sendServerCommand;
  window.foldPopups = foldPopups;
  window.shownState = shownState;
  window.localDateTime = localDateTime;

  window.handlers = {
    start: start,
    connectionLost: connectionLost,
    msg: function (text) {
      if (packetsStopped) return;
      var doc = parsePacket(text);
      if (!doc) return;
      var type = doc.documentElement.getAttribute('type');
      if (type === 'InitialStatus') onInitialStatus(doc);
      else if (type === 'EventsAndStates') applyStates(doc, true);
      else console.warn('Unknown XML type');
    },
    ipEvent: function (ip, online) { window.networkDevices.ipEvent(ip, online); },
    ptzEvent: function (ip, pan, tilt, zoom, status) { window.networkDevices.ptzEvent(ip, pan, tilt, zoom, status); },
    unload: function () {
      saveSettings();
      if (window.saveDrawing) window.saveDrawing();
    }
  };

  // Test mode: served over HTTP the page starts at once with the pictures of data/.
  if (!embedded && /^https?:/.test(location.href)) {
    window.addEventListener('load', function () { start('data/', ''); });
  } else if (!embedded) {
    window.addEventListener('load', function () {
      setTimeout(function () { start(location.href.replace('index.html', '../'), ''); }, 1000);
    });
  }
})();
