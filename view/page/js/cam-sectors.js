// Camera view sectors on the plan: one dotted line per camera handle from the camera icon's
// centre, opening by the camera's view angle in the direction its pan gives, turned by the icon's
// data-pan-offset. In edit mode a sector is dragged round its icon, which changes that offset.
(function (root) {
  'use strict';
  var g = root.geometry;
  var svgNs = 'http://www.w3.org/2000/svg';
  var membership = 'sectors';
  // How far beside a sector's line a press still takes it, in screen pixels at any zoom.
  var kSectorGripPx = 6;

  // The pure geometry: the three points (edge, centre, edge) of a sector with the radius r round
  // the centre c, for pan (half turns), the offset (radians) and the opening angle (radians).
  // Angles turn clockwise on the screen, whose vertical axis points down.
  function sectorPoints(c, r, pan, offset, zoom) {
    var d = pan * Math.PI - offset;
    var at = function (a) { return { x: g.roundTo(c.x + r * Math.cos(a), 2), y: g.roundTo(c.y + r * Math.sin(a), 2) }; };
    return [at(d - zoom / 2), { x: c.x, y: c.y }, at(d + zoom / 2)];
  }

  // The offset a new camera icon gets: its sector then points straight up.
  function initialOffset(pan) { return pan * Math.PI + Math.PI / 2; }

  // The pointer's angle round the centre, counter-clockwise positive (screen y points down).
  function pointerAngle(p, c) { return Math.atan2(c.y - p.y, p.x - c.x); }

  function camSectors(layer) {
    var values = {};      // handle -> { pan, tilt, zoom }, the last received
    var readOnly = true;
    var shown = null;     // filterSectors: the handle shown alone, or null for all
    var drag = null;      // { icon, centre, offset, angle, handle, moved }

    function sectorOf(handle) {
      var list = layer.querySelectorAll('[data-membership="' + membership + '"]');
      for (var i = 0; i < list.length; i++) if (list[i].getAttribute('data-sector') === handle) return list[i];
      return null;
    }

    // The last icon of the handle that is not deleted.
    function iconOf(handle) {
      var found = null;
      Array.prototype.forEach.call(layer.children, function (e) {
        if (e.tagName === 'use' && e.getAttribute('handle') === handle) found = e;
      });
      return found;
    }

    function viewBoxDiagonal() {
      var n = (layer.getAttribute('viewBox') || '').trim().split(/[\s,]+/).map(Number);
      return n.length === 4 ? Math.hypot(n[2], n[3]) : 0;
    }

    // The centre of the icon's box in drawing units (0.1): its x, y and picture size through the
    // rest position of its transform (a shake adds functions after the first three).
    function iconCentre(icon) {
      var id = (icon.getAttribute('href') || '').replace(/^#/, '');
      var picture = id ? layer.ownerDocument.getElementById(id) : null;
      var w = picture ? Number(picture.getAttribute('width')) || 0 : 0;
      var h = picture ? Number(picture.getAttribute('height')) || 0 : 0;
      var x = Number(icon.getAttribute('x')) || 0;
      var y = Number(icon.getAttribute('y')) || 0;
      var t = g.editable(g.steadyTransform(icon.getAttribute('transform'))) || g.editable(g.identityText);
      var p = g.mapPoint(t, x + w / 2, y + h / 2);
      return { x: g.roundTo(p.x, 1), y: g.roundTo(p.y, 1) };
    }

    function offsetOf(icon) {
      var v = parseFloat(icon.getAttribute('data-pan-offset'));
      return isNaN(v) ? 0 : v;
    }

    function makeSector(handle) {
      var e = document.createElementNS(svgNs, 'polyline');
      e.setAttribute('data-membership', membership);
      e.setAttribute('data-sector', handle);
      if (shown !== null && shown !== handle) e.classList.add('hidden');
      return e;
    }

    // The shown sector whose line passes within kSectorGripPx screen pixels of the pointer (beyond
    // the half width of its stroke), the nearest one; null when none does. The drawn line is one
    // screen pixel wide on a large plan, too thin to be pressed.
    function sectorNear(clientX, clientY) {
      var metrics = root.layerMetrics(layer);
      var found = null;
      var best = Infinity;
      Array.prototype.forEach.call(layer.querySelectorAll('[data-membership="' + membership + '"]'), function (e) {
        if (e.classList.contains('hidden') || getComputedStyle(e).display === 'none') return;
        var points = g.parsePoints(e.getAttribute('points')).map(function (p) { return metrics.toClient(p.x, p.y); });
        var reach = kSectorGripPx + (parseFloat(getComputedStyle(e).strokeWidth) || 0) * metrics.pixels / 2;
        var d = g.distanceToPolyline({ x: clientX, y: clientY }, points);
        if (d <= reach && d < best) {
          best = d;
          found = e;
        }
      });
      return found;
    }

    // A press in edit mode near a sector starts turning it; true when it did.
    function grab(ev) {
      if (readOnly || ev.button !== 0) return false;
      var e = sectorNear(ev.clientX, ev.clientY);
      var handle = e ? e.getAttribute('data-sector') : null;
      var icon = handle ? iconOf(handle) : null;
      if (!icon) return false;
      if (!icon.hasAttribute('data-pan-offset')) icon.setAttribute('data-pan-offset', '0');
      var centre = iconCentre(icon);
      drag = { icon: icon, centre: centre, offset: offsetOf(icon), handle: handle, moved: false,
        angle: pointerAngle(root.layerMetrics(layer).toLayer(ev.clientX, ev.clientY), centre) };
      return true;
    }

    function drawSector(handle, pan, tilt, zoom) {
      handle = String(handle);
      if (pan !== undefined && pan !== null) values[handle] = { pan: Number(pan), tilt: Number(tilt), zoom: Number(zoom) };
      var v = values[handle];
      var icon = iconOf(handle);
      if (!v || !icon) return null;
      var e = sectorOf(handle);
      // A camera whose view angle is unknown (0) gets no sector.
      if (!(v.zoom > 0)) {
        if (e) e.parentNode.removeChild(e);
        return null;
      }
      if (!e) e = makeSector(handle);
      if (!icon.hasAttribute('data-pan-offset')) icon.setAttribute('data-pan-offset', String(initialOffset(v.pan)));
      var points = sectorPoints(iconCentre(icon), 0.09 * viewBoxDiagonal(), v.pan, offsetOf(icon), v.zoom);
      e.setAttribute('points', g.writePoints(points));
      layer.insertBefore(e, icon);
      return e;
    }

    window.addEventListener('mousemove', function (ev) {
      if (!drag) return;
      var p = root.layerMetrics(layer).toLayer(ev.clientX, ev.clientY);
      var offset = drag.offset + pointerAngle(p, drag.centre) - drag.angle;
      drag.icon.setAttribute('data-pan-offset', String(g.roundTo(offset, 5)));
      drag.moved = true;
      drawSector(drag.handle);
    });
    window.addEventListener('mouseup', function () { drag = null; });

    // Removes the handle's sector once no icon of the handle is left.
    function deleteSector(handle) {
      handle = String(handle);
      if (iconOf(handle)) return;
      var e = sectorOf(handle);
      if (e) e.parentNode.removeChild(e);
    }

    function filterSectors(handle) {
      shown = handle === undefined || handle === null ? null : String(handle);
      Array.prototype.forEach.call(layer.querySelectorAll('[data-membership="' + membership + '"]'), function (e) {
        e.classList.toggle('hidden', shown !== null && e.getAttribute('data-sector') !== shown);
      });
    }

    function deleteAll() {
      Array.prototype.forEach.call(layer.querySelectorAll('[data-membership="' + membership + '"]'), function (e) {
        e.parentNode.removeChild(e);
      });
    }

    return {
      grab: grab,
      near: function (clientX, clientY) { return !readOnly && sectorNear(clientX, clientY) !== null; },
      dragging: function () { return drag !== null; },
      drawSector: drawSector,
      deleteSector: deleteSector,
      filterSectors: filterSectors,
      deleteAll: deleteAll,
      readOnly: function (flag) {
        if (flag !== undefined) {
          readOnly = !!flag;
          if (readOnly) drag = null;
        }
        return readOnly;
      }
    };
  }

  root.camSectors = camSectors;
})(window);
