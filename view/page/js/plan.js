// The plan around the drawing: loading and saving the drawing file, the edit lock with edit
// mode, the panel's pin, zoom with Ctrl + wheel, dragging the map and the shape tool buttons.
(function (root) {
  'use strict';
  var svgNs = 'http://www.w3.org/2000/svg';
  var byId = function (id) { return document.getElementById(id); };
  var embedded = location.href.indexOf('://') < 0;

  // <a/> -> <a></a>: the host's HTML parser would otherwise nest what follows a self-closed element.
  function expandSelfClosing(text) {
    return text.replace(/<([A-Za-z][\w:.-]*)((?:\s+[^\s=>\/]+\s*=\s*(?:"[^"]*"|'[^']*'))*)\s*\/>/g, '<$1$2></$1>');
  }

  // The drawing text as an svg element, or null when it is not SVG.
  function parseDrawing(text) {
    var doc = new DOMParser().parseFromString(text, 'image/svg+xml');
    var top = doc.documentElement;
    if (!top || top.getElementsByTagName('parsererror').length || top.localName !== 'svg' ||
        top.namespaceURI !== svgNs) return null;
    return top;
  }

  function emptyDrawing() {
    var svg = document.createElementNS(svgNs, 'svg');
    svg.appendChild(document.createElementNS(svgNs, 'defs'));
    return svg;
  }

  function sizeIcons(library, size) {
    if (!(size >= 12 && size <= 128)) return library;
    // Only the icon pictures get the size; the filters keep their regions.
    return library.replace(/<image\b([^>]*)>/g, function (all, attrs) {
      return '<image' + attrs.replace(/\s(width|height)="[^"]*"/g, ' $1="' + size + '"') + '>';
    });
  }

  // After the background picture has loaded: W and H are its natural size.
  function loadDrawing(picture, done) {
    var settings = root.settings;
    var name = settings.areas;
    var finish = function (text, library) {
      var svg = null;
      if (text) {
        svg = parseDrawing(text);
        if (!svg) {
          root.showMessageBox('Файл ' + name + ' повреждён, создан новый. Старый переименован в ' + name + '.bak');
          root.writeLog(name + ' is damaged, created backup');
          if (embedded) backend.saveFile(name + '.bak', text, false);
        }
      }
      if (!svg) svg = emptyDrawing();
      svg = document.importNode(svg, true);
      var defs = svg.querySelector('defs');
      if (!defs) defs = svg.insertBefore(document.createElementNS(svgNs, 'defs'), svg.firstChild);
      var holder = document.createElementNS(svgNs, 'svg');
      holder.innerHTML = sizeIcons(library || '', settings.iconSize);
      while (holder.firstChild) defs.appendChild(holder.firstChild);
      Array.prototype.forEach.call(svg.querySelectorAll('use'), function (u) {
        var href = u.getAttribute('href') || '';
        if (/^#t\d+-/.test(href)) u.setAttribute('href', href.replace(/-[^-]*$/, '-na'));
      });
      var container = byId('drawing');
      var old = byId('fgImage');
      if (old) old.parentNode.removeChild(old);
      svg.setAttribute('id', 'fgImage');
      var viewBox = '0 0 ' + picture.naturalWidth + ' ' + picture.naturalHeight;
      [svg, byId('bgImage')].forEach(function (layer) {
        layer.setAttribute('viewBox', viewBox);
        layer.setAttribute('preserveAspectRatio', 'xMinYMin meet');
        layer.style.width = '100%';
        layer.style.height = 'auto';
      });
      // On top of the picture; the frame stays above both by its z-index. The layers fill the
      // window's width (or the zoom's share of it) and take their height from the viewBox's
      // proportions, so the plan never leaves a blank strip beside it when the window's height
      // changes (the pinned tool bar); a plan taller than the window scrolls.
      container.appendChild(svg);
      done();
    };
    if (embedded) {
      backend.loadFile(name, false);
      var text = expandSelfClosing(backend.data.value || '');
      backend.loadAsset('html/data/icons.dat');
      finish(text, backend.data.value || '');
    } else {
      root.httpGet('data/icons.dat', function (library) {
        root.httpGet('data/' + name, function (text) { finish(text ? expandSelfClosing(text) : '', library); });
      });
    }
  }

  // Before the plan is built window.drawing names the element #drawing, which has no getSVG.
  function saveDrawing() {
    if (!embedded || !root.drawing || !root.drawing.getSVG) return;
    backend.saveFile(root.settings.areas, root.drawing.getSVG(), false);
  }

  // ---- edit mode and the edit lock ----

  function panelControls() {
    return Array.prototype.filter.call(byId('panel').querySelectorAll('button, select, input'), function (e) {
      return ['password', 'unlock-btn', 'pin-btn', 'custom'].indexOf(e.id) < 0;
    });
  }

  function setEditMode(readOnly) {
    var drawing = root.drawing;
    drawing.readOnly(readOnly);
    var container = byId('drawing');
    container.classList.toggle('edit', !readOnly);
    if (!readOnly) {
      root.writeLog('Entering edit mode');
      var tip = byId('resolution-tip');
      tip.querySelector('.width').textContent = String(window.innerWidth);
      tip.querySelector('.height').textContent = String(window.innerHeight);
      tip.classList.add('shown');
      setTimeout(function () { tip.classList.remove('shown'); }, 5000);
    } else {
      root.writeLog('Leaving edit mode');
      saveDrawing();
      byId('show-all').checked = true;
    }
    if (embedded) backend.disableWindowControl(readOnly);
    root.showSelection();
  }

  // The edit lock pins the tool bar open while it is unlocked (the bar's own tab and pin rules are
  // the interface's); locked again, the bar closes unless the pointer rests on it.
  function pinPanel(pinned) {
    var panel = byId('panel');
    byId('pin-btn').checked = pinned;
    panel.classList.toggle('open', pinned || panel.matches(':hover'));
    document.body.classList.toggle('panel-pinned', pinned);
    byId('devices-list').disabled = !pinned && byId('unlock-btn').checked;
  }

  function unlock() {
    var password = byId('password');
    password.value = '';
    password.classList.remove('open');
    password.blur();
    panelControls().forEach(function (e) { e.disabled = false; });
    var pin = byId('pin-btn');
    pinPanel(true);
    pin.disabled = true;
    byId('unlock-btn').checked = false;
    setEditMode(false);
  }

  function lock() {
    panelControls().forEach(function (e) { e.disabled = true; });
    var pin = byId('pin-btn');
    pin.disabled = false;
    pinPanel(false);
    setEditMode(true);
  }

  function passwordMatches(text) {
    var digest = root.settings.editPassword;
    if (digest) return root.sha256Hex(text) === String(digest).toLowerCase();
    return text === root.defaultEditPassword;
  }

  function bindEditLock() {
    var box = byId('unlock-btn');
    var password = byId('password');
    var pending = null;
    box.addEventListener('click', function (e) {
      if (!box.checked) {
        // Checked before the click: stays locked until the password opens it.
        e.preventDefault();
        password.classList.add('open');
        password.focus();
        return;
      }
      lock();
    });
    // Every change of the text starts the wait again; a text filled in without keys (the test
    // aid) counts as one.
    var check = function (e) {
      clearTimeout(pending);
      pending = null;
      if (passwordMatches(password.value)) {
        pending = setTimeout(function () { pending = null; unlock(); }, 1000);
      } else if (e.key === 'Enter') {
        root.showMessageBox('Неверный пароль');
      }
    };
    password.addEventListener('keyup', check);
    password.addEventListener('input', check);
    password.addEventListener('blur', function () {
      clearTimeout(pending);
      pending = null;
      password.value = '';
      password.classList.remove('open');
    });
  }

  // ---- zoom and dragging the map ----

  function bindZoomAndDrag(container) {
    container.addEventListener('wheel', function (e) {
      if (!e.ctrlKey || !root.drawing) return;
      e.preventDefault();
      var s = root.settings;
      root.drawing.zoomBy(Math.sign(e.deltaY), e.clientX, e.clientY, s.maxZoom, s.scaleIcons);
    }, { passive: false });
    var drag = null;
    var leaveTimer = null;
    container.addEventListener('mousedown', function (e) {
      if (e.button !== 0 || e.target.closest('#frame')) return;
      var target = e.target;
      var onShape = target.closest('#fgImage > *:not(defs)');
      if (onShape || (root.drawing && root.drawing.drawingPoints())) return;
      drag = { x: e.clientX, y: e.clientY, left: container.scrollLeft, top: container.scrollTop };
    });
    window.addEventListener('mousemove', function (e) {
      if (!drag) return;
      container.classList.add('dragging');
      container.scrollLeft = drag.left - (e.clientX - drag.x);
      container.scrollTop = drag.top - (e.clientY - drag.y);
    });
    var end = function () {
      drag = null;
      container.classList.remove('dragging');
    };
    window.addEventListener('mouseup', end);
    container.addEventListener('mouseleave', function () { leaveTimer = setTimeout(function () { if (drag) end(); }, 50); });
    container.addEventListener('mouseenter', function () { clearTimeout(leaveTimer); });
  }

  // ---- tool buttons ----

  var tools = {
    'icon-btn': 'icon', 'text-btn': 'text', 'circle-btn': 'ellipse', 'rectangle-btn': 'rect', 'polygon-btn': 'polygon',
    'polyline-btn': 'polyline', 'dashed-polyline-btn': 'dashedPolyline'
  };

  function afterCreation(key) {
    var device = root.deviceMap[key];
    root.updateTitle(key);
    root.drawing.shapeMembership(device.handle, device.role === 'ip' ? 'network' : 'security');
    root.restyleDevice(key);
  }

  function placeDevice(button, create) {
    var drawing = root.drawing;
    if (button.classList.contains('active')) {
      button.classList.remove('active');
      drawing.stopDraw();
      return;
    }
    var key = root.selectedDevice();
    var device = key && root.deviceMap[key];
    if (!device) return;
    if (device.role === 'inactive' || device.bubble) {
      root.showMessageBox('Это устройство не может быть расположено на плане.');
      return;
    }
    var go = function () {
      Array.prototype.forEach.call(byId('panel').querySelectorAll('button.active'), function (b) { b.classList.remove('active'); });
      if (create === 'text') {
        root.textDialog(device.title, function (text) {
          drawing.text(device.handle, root.settings.fontSize, text);
          afterCreation(key);
        });
        return;
      }
      if (/polygon|polyline/i.test(create)) button.classList.add('active');
      drawing[create](device.handle);
      afterCreation(key);
    };
    var chooseIcon = function () {
      root.iconDialog(root.iconCatalog, root.recommendedIcons(device), function (type) {
        drawing.icon(device.handle, type.slice(1));
        afterCreation(key);
      });
    };
    var askLock = function () {
      if (create === 'icon') {
        chooseIcon();
        return;
      }
      if (device.option === 'lock' && (drawing.typeOf(device.handle) & 2) === 0) {
        root.showMessageBox('Устройство является замком, рекомендуется использовать иконку для отображения всех возможных состояний. Продолжить?', false, go);
      } else {
        go();
      }
    };
    if (drawing.typeOf(device.handle)) root.showMessageBox('Объект уже есть на плане. Добавить ещё элементы?', false, askLock);
    else askLock();
  }

  function bindTools() {
    Object.keys(tools).forEach(function (id) {
      byId(id).addEventListener('click', function () { placeDevice(byId(id), tools[id]); });
    });
    byId('delete-btn').addEventListener('click', function () {
      var info = root.drawing.shapeInfo();
      root.drawing.deleteShape();
      if (info) root.selectDevice(info.attributes.handle);
    });
    byId('undo-btn').addEventListener('click', function () {
      // Undo while a shape is drawn takes back its last point; the drawing goes on.
      var drawing = root.drawing.drawingPoints();
      var handle = root.drawing.undoAction();
      if (!handle || drawing) return;
      root.selectDevice(handle);
      // A restored site line: its detectors' segments show their states again.
      var map = root.deviceMap;
      Object.keys(map).forEach(function (site) {
        if (map[site].handle !== handle || map[site].role !== 'site') return;
        Object.keys(map).forEach(function (k) { if (map[k].bubble === site) root.restyleDevice(k); });
      });
    });
    byId('new-btn').addEventListener('click', function () {
      root.showMessageBox('Очистить текущее представление? Все объекты будут безвозвратно удалены.', false, function () {
        root.drawing.deleteAll(byId('view-mode').value);
        root.switchViewMode();
      });
    });
    byId('use-grid').addEventListener('change', function () {
      root.drawing.useGrid(byId('use-grid').checked ? root.settings.gridStep : 1);
    });
  }

  // ---- shapes and the first device tree ----

  // The address a handle names when no device has it: the type and three numbers of a handle
  // of four numbers, the dotted address of the last four of a handle of five, else the handle.
  function handleAddress(handle) {
    var numbers = /^d\d+(-\d+)+$/.test(handle) ? handle.slice(1).split('-') : [];
    if (numbers.length === 4) {
      return root.deviceAddress({ type: parseInt(numbers[0], 10), option: '', num: numbers.slice(1) });
    }
    if (numbers.length === 5) return numbers.slice(1).join('.');
    return handle;
  }

  // After the first device tree: shapes whose handle no device has are lost; on the operator's
  // word they are marked (grey, flashing four times), grey otherwise; they take the membership
  // "unknown" and a title naming their address. The shapes of configured devices (groups
  // aside) that have no membership take "network" for IP devices and "security" for the others.
  function markPlanShapes() {
    var drawing = root.drawing;
    if (!drawing || !drawing.listShapes) return;
    var map = root.deviceMap;
    var known = {};
    Object.keys(map).forEach(function (k) { known[map[k].handle] = true; });
    var lost = [];
    var seen = Object.create(null);
    drawing.listShapes().forEach(function (h) {
      if (!known[h] && !seen[h]) {
        seen[h] = true;
        lost.push(h);
      }
    });
    // Each handle's membership, set in one pass over the shapes; the first one named for a
    // handle counts.
    var memberships = Object.create(null);
    lost.forEach(function (h) {
      drawing.shapeTitle(h, 'Неизвестное устройство (' + handleAddress(h) + ')');
      memberships[h] = 'unknown';
    });
    Object.keys(map).forEach(function (k) {
      var h = String(map[k].handle);
      if (map[k].type !== 0 && !(h in memberships)) memberships[h] = map[k].role === 'ip' ? 'network' : 'security';
    });
    drawing.shapeMembership(memberships);
    if (!lost.length) return;
    root.writeLog('Lost devices detected: ' + lost.join(', '));
    var style = function (effect) {
      lost.forEach(function (h) { drawing.styleShape(h, ['na'], effect, root.iconCatalog); });
    };
    root.showMessageBox('На плане обнаружены объекты, которых нет в конфигурации. Обозначить их?', false,
      function () { style('flash5'); }, function () { style(''); });
  }

  // Called once the interface is wired: the drawing object and the plan's controls.
  function initPlan() {
    var container = byId('drawing');
    var onSelect = function (handle) {
      if (!handle) {
        var list = byId('devices-list');
        if (list.options.length) list.selectedIndex = 0;
        return;
      }
      root.selectDevice(handle);
      // A finished point-by-point shape releases its tool button.
      if (!root.drawing.drawingPoints()) {
        Array.prototype.forEach.call(byId('panel').querySelectorAll('button.active'), function (b) { b.classList.remove('active'); });
      }
    };
    root.drawing = root.createDrawing(container, onSelect, root.contextMenu);
    root.iconCatalog = root.buildIconCatalog(byId('fgImage'));
    var s = root.settings;
    var strokes = document.createElement('style');
    strokes.id = 'stroke-styles';
    strokes.textContent =
      '#fgImage > polygon, #fgImage > ellipse { stroke-width: ' + s.shapeStroke + 'px; }\n' +
      '#fgImage > polyline { stroke-width: ' + s.lineStroke + 'px; }\n' +
      '#fgImage > polyline:not([data-membership="sectors"]):hover { stroke-width: ' + (s.lineStroke + 1) + 'px; }\n' +
      '#fgImage > polyline[data-ruler] { stroke-width: ' + (s.lineStroke + 2) + 'px; }\n' +
      '#fgImage > polyline[data-ruler]:hover { stroke-width: ' + (s.lineStroke + 4) + 'px; }';
    document.head.appendChild(strokes);
    if (s.fontStroke > 0) root.drawing.setStroke(s.fontStroke);
    bindEditLock();
    bindZoomAndDrag(container);
    bindTools();
    window.addEventListener('resize', function () { root.drawing.fixScale(); });
    byId('config-menu').addEventListener('click', function (e) {
      if (e.target.getAttribute('data-action') === 'site') root.openSiteDialog();
    });
  }

  root.expandSelfClosing = expandSelfClosing;
  root.parseDrawing = parseDrawing;
  root.loadDrawing = loadDrawing;
  root.saveDrawing = saveDrawing;
  root.setEditMode = setEditMode;
  root.initPlan = initPlan;
  root.markPlanShapes = markPlanShapes;
})(window);
