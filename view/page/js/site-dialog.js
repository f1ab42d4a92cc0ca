// The site dialog: a start and a length along the selected site line for each of the site's
// detectors; OK splits the line into their segments.
(function (root) {
  'use strict';
  var byId = function (id) { return document.getElementById(id); };

  function siteOfShape(info) {
    var map = root.deviceMap;
    var handle = info.attributes.handle;
    return Object.keys(map).filter(function (k) { return map[k].handle === handle; })[0] || null;
  }

  function openSiteDialog() {
    var drawing = root.drawing;
    var info = drawing.shapeInfo();
    if (!info || info.tag !== 'polyline') {
      root.showMessageBox('ДД могут быть выставлены только вдоль линии');
      return;
    }
    var site = siteOfShape(info);
    if (!site || root.deviceMap[site].role !== 'site') {
      root.showMessageBox('Сначала выберите участок');
      return;
    }
    var map = root.deviceMap;
    var detectors = Object.keys(map).filter(function (k) { return map[k].bubble === site; })
      .sort(function (a, b) { return map[a].order - map[b].order; });
    var segments = {};
    Array.prototype.forEach.call(document.querySelectorAll('#fgImage > polyline[data-ruler]'), function (s) {
      if (s.getAttribute('data-ruler') === info.attributes.handle) segments[s.getAttribute('handle')] = s;
    });
    var anySplit = detectors.some(function (k) { return segments[map[k].handle]; });

    var d = root.modalDialog('site-dialog', 'Настройка участка', [['ok', 'ОК'], ['cancel', 'Отмена']]);
    var fields = d.body;
    fields.className = 'fields';
    var rows = detectors.map(function (key, n) {
      var s = segments[map[key].handle];
      var start = s ? s.getAttribute('data-start') : anySplit ? '0' : String(n * 10);
      var length = s ? s.getAttribute('data-length') : anySplit ? '0' : '10';
      var label = document.createElement('label');
      var title = document.createElement('span');
      title.textContent = map[key].title;
      var from = document.createElement('input');
      from.type = 'number';
      from.className = 'start';
      from.value = start;
      var size = document.createElement('input');
      size.type = 'number';
      size.className = 'length';
      size.value = length;
      label.appendChild(title);
      label.appendChild(from);
      label.appendChild(size);
      fields.appendChild(label);
      return { key: key, from: from, size: size };
    });
    d.onClose = function () { document.removeEventListener('keydown', onKey, true); };
    var confirm = function () {
      var titles = {};
      var starts = [];
      var lengths = [];
      rows.forEach(function (r) {
        titles[map[r.key].handle] = map[r.key].title;
        starts.push(parseFloat(r.from.value) || 0);
        lengths.push(parseFloat(r.size.value) || 0);
      });
      drawing.makeSite(starts, lengths, titles);
      d.close();
      rows.forEach(function (r) { root.restyleDevice(r.key); root.updateTitle(r.key); });
    };
    function onKey(e) {
      if (e.key === 'Enter') { e.preventDefault(); confirm(); }
      else if (e.key === 'Escape') { e.preventDefault(); d.close(); }
    }
    document.addEventListener('keydown', onKey, true);
    d.buttons.ok.addEventListener('click', confirm);
    if (rows.length) rows[0].from.focus();
  }

  root.openSiteDialog = openSiteDialog;
})(window);
