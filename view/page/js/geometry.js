// Plan geometry without the browser: transform texts, mapping points through a transform,
// flattening a scaled shape, scaling by a frame handle, rotation angles, grid snapping and the
// split of a fence-site line into detector segments. Node loads this file as it is.
(function (root) {
  'use strict';

  var degree = Math.PI / 180;

  function roundTo(value, decimals) {
    var f = Math.pow(10, decimals);
    var r = Math.round(value * f) / f;
    return r === 0 ? 0 : r; // no "-0" in attribute texts
  }

  // "translate(1 2) scale(3,4) rotate(5 6 7)" -> [{ name: 'translate', args: [1, 2] }, ...]
  function parseTransform(text) {
    var list = [];
    var re = /([a-zA-Z]+)\s*\(([^)]*)\)/g;
    var m;
    while ((m = re.exec(text || '')) !== null) {
      var args = m[2].split(/[\s,]+/).filter(function (s) { return s !== ''; }).map(Number);
      list.push({ name: m[1], args: args });
    }
    return list;
  }

  // The editable form: exactly one translation, optionally followed by one scale and one rotation.
  // Anything else (a shake in progress, a hand-written matrix) gives null: such a shape is not dragged.
  function editable(text) {
    var list = parseTransform(text);
    var order = ['translate', 'scale', 'rotate'];
    var t = { tx: 0, ty: 0, sx: 1, sy: 1, angle: 0, cx: 0, cy: 0, centred: false };
    if (list.length === 0 || list.length > 3 || list[0].name !== 'translate') return null;
    for (var i = 0; i < list.length; i++) {
      var f = list[i];
      if (f.name !== order[i] || f.args.some(isNaN)) return null;
      if (f.name === 'translate') { t.tx = f.args[0] || 0; t.ty = f.args.length > 1 ? f.args[1] : 0; }
      if (f.name === 'scale') { t.sx = f.args.length ? f.args[0] : 1; t.sy = f.args.length > 1 ? f.args[1] : t.sx; }
      if (f.name === 'rotate') {
        t.angle = f.args[0] || 0;
        if (f.args.length >= 3) { t.cx = f.args[1]; t.cy = f.args[2]; t.centred = true; }
      }
    }
    return t;
  }

  // A transform without what a shake appends after its first three functions.
  function steadyTransform(text) {
    var list = parseTransform(text);
    if (list.length <= 3) return text;
    return list.slice(0, 3).map(function (f) { return f.name + '(' + f.args.join(' ') + ')'; }).join(' ');
  }

  function writeTransform(t) {
    var r = function (v) { return String(roundTo(v, 5)); };
    var rotation = t.centred ? r(t.angle) + ' ' + r(t.cx) + ' ' + r(t.cy) : r(t.angle);
    return 'translate(' + r(t.tx) + ' ' + r(t.ty) + ') scale(' + r(t.sx) + ' ' + r(t.sy) + ') rotate(' + rotation + ')';
  }

  var identityText = 'translate(0 0) scale(1 1) rotate(0)';

  // A point of the shape's own coordinates in layer coordinates: translate, then scale, then the
  // rotation about its centre, applied right to left as SVG does.
  function mapPoint(t, x, y) {
    var c = Math.cos(t.angle * degree);
    var s = Math.sin(t.angle * degree);
    var dx = x - t.cx;
    var dy = y - t.cy;
    var rx = t.cx + dx * c - dy * s;
    var ry = t.cy + dx * s + dy * c;
    return { x: t.tx + t.sx * rx, y: t.ty + t.sy * ry };
  }

  // "1,2 3,4" <-> [{x:1,y:2},{x:3,y:4}]
  function parsePoints(text) {
    var n = (text || '').split(/[\s,]+/).filter(function (s) { return s !== ''; }).map(Number);
    var points = [];
    for (var i = 0; i + 1 < n.length; i += 2) points.push({ x: n[i], y: n[i + 1] });
    return points;
  }

  function writePoints(points, decimals) {
    return points.map(function (p) {
      return (decimals === undefined ? p.x : roundTo(p.x, decimals)) + ',' +
        (decimals === undefined ? p.y : roundTo(p.y, decimals));
    }).join(' ');
  }

  // Flattening: the shape takes its scale into its own attributes so its scale becomes 1 1.
  // Polygons and lines: every point through the whole transform, which becomes the identity.
  function flattenPoints(pointsText, t) {
    var points = parsePoints(pointsText).map(function (p) { return mapPoint(t, p.x, p.y); });
    return { points: writePoints(points, 5), transform: identityText };
  }

  // An ellipse keeps its translation; its angle and radii follow the scale of both axes.
  function flattenEllipse(e, t) {
    var a = t.angle * degree;
    var b = Math.atan((Math.sin(a) * t.sy) / (Math.cos(a) * t.sx));
    if (isNaN(b)) b = 0;
    var rx = Math.hypot(2 * e.rx * Math.cos(a) * t.sx, 2 * e.rx * Math.sin(a) * t.sy) / 2;
    var ry = Math.hypot(2 * e.ry * Math.sin(b) * t.sx, 2 * e.ry * Math.cos(b) * t.sy) / 2;
    var next = {
      tx: t.tx, ty: t.ty, sx: 1, sy: 1, angle: roundTo(b / degree, 3),
      cx: t.cx * t.sx, cy: t.cy * t.sy, centred: true
    };
    return {
      cx: roundTo(e.cx * t.sx, 5), cy: roundTo(e.cy * t.sy, 5),
      rx: roundTo(rx, 5), ry: roundTo(ry, 5), transform: writeTransform(next)
    };
  }

  // A text: position and rotation centre scale with both axes, the font size with the horizontal one.
  function flattenText(text, t) {
    var next = { tx: t.tx, ty: t.ty, sx: 1, sy: 1, angle: t.angle, cx: t.cx * t.sx, cy: t.cy * t.sy, centred: t.centred };
    return {
      x: roundTo(text.x * t.sx, 5), y: roundTo(text.y * t.sy, 5),
      fontSize: roundTo(text.fontSize * t.sx, 2), transform: writeTransform(next)
    };
  }

  function snap(value, step) {
    var grid = step > 0 ? step : 1;
    return roundTo(Math.round(value / grid) * grid, 5);
  }

  // Frame handles: 1 top left, 2 top middle, 3 top right, 4 right middle, 5 bottom right,
  // 6 bottom middle, 7 bottom left, 8 left middle. For each: the horizontal and vertical side it
  // pulls (-1 left/top, 0 none, 1 right/bottom).
  var handleSides = {
    1: [-1, -1], 2: [0, -1], 3: [1, -1], 4: [1, 0], 5: [1, 1], 6: [0, 1], 7: [-1, 1], 8: [-1, 0]
  };

  // Scaling by handle k: the pointer's offset (dx, dy) and the box at the press (x, y, width,
  // height) in the same units as the translation; start is the transform at the press. The box's
  // point opposite the handle stays in place.
  function scaleByHandle(k, dx, dy, box, start) {
    var side = handleSides[k];
    if (!side) return null;
    var factor = function (offset, size) { return size === 0 ? 1 : 1 + offset / size; };
    var fx = side[0] === 0 ? 1 : factor(side[0] * dx, box.width);
    var fy = side[1] === 0 ? 1 : factor(side[1] * dy, box.height);
    if (side[0] !== 0 && side[1] !== 0) fx = fy = (fx + fy) / 2;
    // The fixed point: the opposite side, or the middle on an axis that does not scale.
    var ox = box.x + box.width * (side[0] === -1 ? 1 : side[0] === 1 ? 0 : 0.5);
    var oy = box.y + box.height * (side[1] === -1 ? 1 : side[1] === 1 ? 0 : 0.5);
    return {
      tx: ox + fx * (start.tx - ox), ty: oy + fy * (start.ty - oy),
      sx: start.sx * fx, sy: start.sy * fy, angle: start.angle, cx: start.cx, cy: start.cy, centred: start.centred
    };
  }

  // The pointer's angle around a centre in degrees, growing as the pointer turns counter-clockwise
  // on the screen, so that "angle at the first move - current angle" turns the shape with the pointer.
  function pointerAngle(x, y, cx, cy) {
    return Math.atan2(x - cx, y - cy) / degree;
  }

  function rotationAngle(firstAngle, pressRotation, currentAngle) {
    return roundTo(firstAngle + pressRotation - currentAngle, 5);
  }

  // The split of a site line (its points) into segments, one per detector: starts and lengths
  // are scaled so that the furthest end lands on the line's last point. Returns the segments'
  // point lists (3 decimals), or null when nothing can be split (fewer than two points, all zero).
  function splitLine(points, starts, lengths) {
    if (points.length < 2) return null;
    var pieces = [];
    var total = 0;
    for (var i = 0; i + 1 < points.length; i++) {
      var p = points[i];
      var q = points[i + 1];
      var length = Math.hypot(q.x - p.x, q.y - p.y);
      pieces.push({ x: p.x, y: p.y, length: length, angle: Math.atan2(q.y - p.y, q.x - p.x), from: total });
      total += length;
    }
    var furthest = 0;
    for (var j = 0; j < starts.length; j++) furthest = Math.max(furthest, starts[j] + lengths[j]);
    if (!(furthest > 0) || !(total > 0)) return null;
    var k = total / furthest;
    var at = function (piece, distance) {
      var d = distance - piece.from;
      return { x: roundTo(piece.x + d * Math.cos(piece.angle), 3), y: roundTo(piece.y + d * Math.sin(piece.angle), 3) };
    };
    return starts.map(function (start, n) {
      var from = start * k;
      var to = (start + lengths[n]) * k;
      var i = 0;
      while (i + 1 < pieces.length && pieces[i].from + pieces[i].length <= from) i++;
      var segment = [at(pieces[i], from)];
      while (i + 1 < pieces.length && to > pieces[i].from + pieces[i].length) {
        i++;
        segment.push({ x: roundTo(pieces[i].x, 3), y: roundTo(pieces[i].y, 3) });
      }
      segment.push(at(pieces[i], to));
      return segment;
    });
  }

  // The shortest distance from the point p to the polyline through points (any units).
  function distanceToPolyline(p, points) {
    var best = Infinity;
    for (var i = 0; i < points.length; i++) {
      var a = points[i];
      var b = points[i + 1] || a;
      var dx = b.x - a.x;
      var dy = b.y - a.y;
      var len2 = dx * dx + dy * dy;
      var t = len2 > 0 ? Math.max(0, Math.min(1, ((p.x - a.x) * dx + (p.y - a.y) * dy) / len2)) : 0;
      best = Math.min(best, Math.hypot(p.x - a.x - t * dx, p.y - a.y - t * dy));
    }
    return best;
  }

  root.geometry = {
    roundTo: roundTo,
    distanceToPolyline: distanceToPolyline,
    parseTransform: parseTransform,
    editable: editable,
    steadyTransform: steadyTransform,
    writeTransform: writeTransform,
    identityText: identityText,
    mapPoint: mapPoint,
    parsePoints: parsePoints,
    writePoints: writePoints,
    flattenPoints: flattenPoints,
    flattenEllipse: flattenEllipse,
    flattenText: flattenText,
    snap: snap,
    scaleByHandle: scaleByHandle,
    pointerAngle: pointerAngle,
    rotationAngle: rotationAngle,
    splitLine: splitLine
  };
})(typeof window !== 'undefined' ? window : this);
