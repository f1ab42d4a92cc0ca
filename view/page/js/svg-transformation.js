// The transformation object of one shape: its box on the layer, and move, scale and rotate
// steps on its "translate() scale() rotate()" transform, followed by flattening on release.
(function (root) {
  'use strict';
  var g = root.geometry;

  // The layer's units per screen pixel and the map of client pixels to layer units.
  function layerMetrics(layer) {
    var ctm = layer.getScreenCTM();
    return {
      pixels: ctm ? ctm.a : 1,
      toLayer: function (clientX, clientY) {
        var p = layer.createSVGPoint();
        p.x = clientX;
        p.y = clientY;
        var q = p.matrixTransform(ctm.inverse());
        return { x: q.x, y: q.y };
      },
      toClient: function (x, y) {
        var p = layer.createSVGPoint();
        p.x = x;
        p.y = y;
        var q = p.matrixTransform(ctm);
        return { x: q.x, y: q.y };
      }
    };
  }

  function fontSizeOf(element) {
    var m = /font-size:\s*([\d.]+)pt/.exec(element.getAttribute('style') || '');
    return m ? Number(m[1]) : 12;
  }

  function svgTransformation(element) {
    var layer = element.ownerSVGElement;

    // The element's box in layer units, transforms included.
    function layerBox() {
      var own = element.getBBox();
      var layerCtm = layer.getScreenCTM();
      var ctm = layerCtm.inverse().multiply(element.getScreenCTM());
      var xs = [];
      var ys = [];
      [[own.x, own.y], [own.x + own.width, own.y], [own.x, own.y + own.height], [own.x + own.width, own.y + own.height]]
        .forEach(function (c) {
          var p = layer.createSVGPoint();
          p.x = c[0];
          p.y = c[1];
          var q = p.matrixTransform(ctm);
          xs.push(q.x);
          ys.push(q.y);
        });
      var x = Math.min.apply(null, xs);
      var y = Math.min.apply(null, ys);
      return { x: x, y: y, width: Math.max.apply(null, xs) - x, height: Math.max.apply(null, ys) - y };
    }

    // The box in screen pixels relative to the layer's top left corner.
    function getBBox() {
      var box = layerBox();
      var ppu = layerMetrics(layer).pixels;
      return { x: box.x * ppu, y: box.y * ppu, width: box.width * ppu, height: box.height * ppu };
    }

    function current() { return g.editable(element.getAttribute('transform')); }
    function write(t) { element.setAttribute('transform', g.writeTransform(t)); }

    var press = null;

    return {
      element: element,
      getBBox: getBBox,
      layerBox: layerBox,
      draggable: function () { return current() !== null; },
      // Remembers the transform and box at the press; the steps below are relative to it.
      begin: function () {
        press = { t: current(), box: layerBox(), firstAngle: null };
        return press.t !== null;
      },
      move: function (dx, dy) {
        var ppu = layerMetrics(layer).pixels;
        var t = press.t;
        write({ tx: t.tx + dx / ppu, ty: t.ty + dy / ppu, sx: t.sx, sy: t.sy, angle: t.angle, cx: t.cx, cy: t.cy, centred: t.centred });
      },
      scale: function (dx, dy, handle) {
        var ppu = layerMetrics(layer).pixels;
        var t = g.scaleByHandle(handle, dx / ppu, dy / ppu, press.box, press.t);
        if (t) write(t);
      },
      rotate: function (clientX, clientY) {
        var m = layerMetrics(layer);
        var b = press.box;
        var centre = m.toClient(b.x + b.width / 2, b.y + b.height / 2);
        var angle = g.pointerAngle(clientX, clientY, centre.x, centre.y);
        if (press.firstAngle === null) press.firstAngle = angle;
        var own = element.getBBox();
        var t = press.t;
        write({
          tx: t.tx, ty: t.ty, sx: t.sx, sy: t.sy, angle: g.rotationAngle(press.firstAngle, t.angle, angle),
          cx: own.x + own.width / 2, cy: own.y + own.height / 2, centred: true
        });
      },
      // The scale goes into the shape's own attributes; icons keep their transform.
      flatten: function () {
        var t = current();
        if (!t) return;
        var tag = element.tagName;
        if (tag === 'polygon' || tag === 'polyline') {
          var f = g.flattenPoints(element.getAttribute('points'), t);
          element.setAttribute('points', f.points);
          element.setAttribute('transform', f.transform);
        } else if (tag === 'ellipse') {
          var read = function (n) { return Number(element.getAttribute(n)) || 0; };
          var e = g.flattenEllipse({ cx: read('cx'), cy: read('cy'), rx: read('rx'), ry: read('ry') }, t);
          ['cx', 'cy', 'rx', 'ry', 'transform'].forEach(function (n) { element.setAttribute(n, String(e[n])); });
        } else if (tag === 'text') {
          var x = g.flattenText({ x: Number(element.getAttribute('x')) || 0, y: Number(element.getAttribute('y')) || 0, fontSize: fontSizeOf(element) }, t);
          element.setAttribute('x', String(x.x));
          element.setAttribute('y', String(x.y));
          element.style.fontSize = x.fontSize + 'pt';
          element.setAttribute('transform', x.transform);
        }
      }
    };
  }

  root.layerMetrics = layerMetrics;
  root.svgTransformation = svgTransformation;
})(window);
