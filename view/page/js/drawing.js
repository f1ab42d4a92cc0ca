// The plan's drawing layer: shapes tied to devices by their handle, their state classes and
// titles, and the editor (selection frame, move, scale and rotate by the frame's handles,
// point-by-point drawing, deletion, a five-step undo, keys and zoom).
(function (root) {
  'use strict';
  var g = root.geometry;
  var svgNs = 'http://www.w3.org/2000/svg';
  var undoDepth = 5;
  // Frame handles 1..8 and the rotation handle, by the class of their element.
  var handleOfDot = { 'dot-ne': 1, 'dot-n': 2, 'dot-nw': 3, 'dot-w': 4, 'dot-sw': 5, 'dot-s': 6, 'dot-se': 7, 'dot-e': 8, 'dot-r': 9 };
  var shownHandles = { text: [1, 3, 5, 7, 9], use: [] };

  function createDrawing(container, onSelect, onContextMenu) {
    var layer = container.querySelector('#fgImage');
    var frame = container.querySelector('#frame');
    var sites = root.siteRulers(layer);
    var sectors = root.camSectors(layer);
    var state = {
      readOnly: true,
      selected: null,
      transformation: null,
      drawing: false,
      drag: null,    // { action: 'move' | 'scale' | 'rotate', handle, x, y }
      grid: 1,
      undo: []
    };
    var hovered = null;

    function shapes() {
      return Array.prototype.filter.call(layer.children, function (e) { return e.tagName !== 'defs'; });
    }
    function shapesOf(handle) {
      return shapes().filter(function (e) { return e.getAttribute('handle') === String(handle); });
    }
    function shapeOf(target) {
      while (target && target !== layer && target.parentNode !== layer) target = target.parentNode;
      return target && target !== layer && target.tagName !== 'defs' ? target : null;
    }
    function handleOf(e) { return e ? e.getAttribute('handle') || '' : ''; }
    function isLine(e) { return e && e.tagName === 'polyline'; }

    function attributesOf(e) {
      var copy = {};
      Array.prototype.forEach.call(e.attributes, function (a) { if (a.value !== '') copy[a.name] = a.value; });
      return copy;
    }
    function log(action, e) {
      state.undo.push({ action: action, element: e, attributes: action === 'new' ? null : attributesOf(e) });
      while (state.undo.length > undoDepth) state.undo.shift();
    }

    function make(tag, handle, attributes) {
      var e = document.createElementNS(svgNs, tag);
      e.setAttribute('handle', String(handle));
      e.setAttribute('transform', g.identityText);
      Object.keys(attributes).forEach(function (k) { e.setAttribute(k, attributes[k]); });
      e.appendChild(document.createElementNS(svgNs, 'title'));
      return e;
    }
    function addShape(e) {
      layer.appendChild(e);
      log('new', e);
      selectShape(e);
      onSelect(handleOf(e));
      return e;
    }

    // ---- the selection frame ----

    function placeFrame() {
      if (state.readOnly || !state.selected || state.drawing || !state.transformation) {
        frame.classList.add('hidden');
        return;
      }
      var box = state.transformation.getBBox();
      var layerRect = layer.getBoundingClientRect();
      var rect = container.getBoundingClientRect();
      var left = box.x + layerRect.left - rect.left + container.scrollLeft - 5;
      var top = box.y + layerRect.top - rect.top + container.scrollTop - 5;
      frame.style.left = left + 'px';
      frame.style.top = top + 'px';
      frame.style.width = (box.width + 8) + 'px';
      frame.style.height = (box.height + 8) + 'px';
      var shown = shownHandles[state.selected.tagName] || [1, 2, 3, 4, 5, 6, 7, 8, 9];
      Array.prototype.forEach.call(frame.children, function (dot) {
        dot.classList.toggle('hidden', shown.indexOf(handleOfDot[dot.className.split(' ')[0]]) < 0);
      });
      frame.classList.remove('hidden');
    }

    // ---- icon copies and garbage ----

    // An icon comes to the top as a copy: the old element stays where it is, hidden as garbage,
    // so that the element under the pointer is never moved while its events are handled. The
    // copy takes over the old element's undo entries (an undo acts on the icon that is shown, not
    // on a hidden one that would come back beside it) and its selection; a camera's sector is
    // drawn again below the copy.
    function copyToTop(e) {
      var copy = e.cloneNode(true);
      // A copy made while the icon shakes rests where the icon rests.
      if (copy.getAttribute('transform')) copy.setAttribute('transform', g.steadyTransform(copy.getAttribute('transform')));
      layer.appendChild(copy);
      state.undo.forEach(function (u) { if (u.element === e) u.element = copy; });
      if (state.selected === e) {
        state.selected = copy;
        if (state.transformation) state.transformation = root.svgTransformation(copy);
      }
      e.setAttribute('handle', 'garbage');
      e.setAttribute('class', 'garbage');
      collectGarbage();
      followIcon(copy);
      return copy;
    }

    // Garbage that neither lies under the pointer nor is held by the undo log goes for good.
    function collectGarbage() {
      var held = state.undo.map(function (u) { return u.element; });
      shapes().forEach(function (e) {
        if (e.getAttribute('handle') === 'garbage' && e !== hovered && held.indexOf(e) < 0) layer.removeChild(e);
      });
    }

    // ---- selection ----

    function clearSelection() {
      state.selected = null;
      state.transformation = null;
      frame.classList.add('hidden');
    }

    // A shake moves the shape by at least kShakeScreenPx on the screen at any zoom, and never by
    // less than kShakeMinUnits drawing units: on a large plan shown small, 2 units are a fraction
    // of a pixel and the operator would see nothing.
    var kShakeScreenPx = 5;
    var kShakeMinUnits = 2;
    var kShakeSteps = 17;
    var kShakeStepMs = 30;

    // The shake's amplitude in the shape's own units (its zoom, scale and the layer's scale).
    function shakeAmplitude(e) {
      var m = e.getScreenCTM ? e.getScreenCTM() : null;
      var pixels = m ? Math.sqrt(Math.abs(m.a * m.d - m.b * m.c)) : 0;
      return pixels > 0 ? Math.max(kShakeMinUnits, kShakeScreenPx / pixels) : kShakeMinUnits;
    }

    // An offset of half the amplitude to the whole of it, to either side.
    function shakeOffset(amplitude) {
      var size = amplitude * (0.5 + Math.random() / 2);
      return Math.round(Math.random() < 0.5 ? -size : size);
    }

    function shake(e) {
      var moved = [e].concat(isLine(e) ? sites.segments(e) : []);
      var saved = moved.map(function (m) { return m.getAttribute('transform'); });
      var amplitude = shakeAmplitude(e);
      var steps = kShakeSteps;
      var step = function () {
        var dx = shakeOffset(amplitude);
        var dy = shakeOffset(amplitude);
        moved.forEach(function (m, i) {
          if (steps === 0) {
            if (saved[i] === null) m.removeAttribute('transform');
            else m.setAttribute('transform', g.steadyTransform(saved[i]));
            return;
          }
          m.setAttribute('transform', (saved[i] || '') + ' translate(' + dx + ' ' + dy + ')');
        });
        if (steps-- > 0) setTimeout(step, kShakeStepMs);
      };
      step();
    }

    function selectShape(target, quiet) {
      stopDraw();
      var e = null;
      if (target && target.nodeType === 1) e = target;
      else if (target !== undefined && target !== null) {
        e = state.selected && handleOf(state.selected) === String(target) ? state.selected : shapesOf(target)[0] || null;
      }
      if (!e) {
        clearSelection();
        return null;
      }
      if (!state.readOnly) {
        var ruler = sites.getRuler(e);
        if (ruler) e = ruler;
      }
      state.selected = e;
      followIcon(e);
      if (state.readOnly) {
        if (!quiet) shake(e);
        return e;
      }
      if (!e.getAttribute('transform')) e.setAttribute('transform', g.identityText);
      if (layer.lastElementChild !== e && sites.segments(e).indexOf(layer.lastElementChild) < 0) {
        if (e.tagName === 'use') {
          e = copyToTop(e);
        } else {
          layer.appendChild(e);
          sites.bubble(e);
        }
      }
      e.classList.remove('s-flash');
      state.transformation = root.svgTransformation(e);
      placeFrame();
      if (!quiet) shake(e);
      return e;
    }

    // ---- point-by-point drawing ----

    function pointsOf(e) { return g.parsePoints(e.getAttribute('points')); }

    function startDraw(e) {
      state.drawing = true;
      state.drawn = e;
      frame.classList.add('hidden');
    }

    function stopDraw() {
      if (!state.drawing) return;
      var e = state.drawn;
      state.drawing = false;
      state.drawn = null;
      var points = pointsOf(e);
      if (points.length > 2) {
        points.pop();
        e.setAttribute('points', g.writePoints(points));
        state.selected = e;
        state.transformation = root.svgTransformation(e);
        placeFrame();
      } else {
        e.parentNode.removeChild(e);
        state.undo = state.undo.filter(function (u) { return u.element !== e; });
        clearSelection();
      }
      onSelect(handleOf(e));
    }

    function drawingPoint(ev) {
      var p = root.layerMetrics(layer).toLayer(ev.clientX, ev.clientY);
      return { x: g.snap(Math.round(p.x), state.grid), y: g.snap(Math.round(p.y), state.grid) };
    }

    // ---- deletion and undo ----

    function remove(e) {
      if (isLine(e)) sites.deleteSite(e, true);
      if (e.parentNode) e.parentNode.removeChild(e);
      if (e.tagName === 'use') sectors.deleteSector(handleOf(e));
    }

    function deleteShape() {
      stopDraw();
      var e = state.selected;
      if (!e) return;
      var handle = handleOf(e);
      if (isLine(e)) sites.deleteSite(e, true);
      log('delete', e);
      e.setAttribute('handle', 'garbage');
      e.setAttribute('class', 'garbage');
      if (e.tagName === 'use') sectors.deleteSector(handle);
      clearSelection();
      var next = shapesOf(handle)[0];
      if (next) selectShape(next, true);
    }

    function deleteAll(membership) {
      stopDraw();
      clearSelection();
      var all = membership === 'combo';
      shapes().forEach(function (e) {
        if (all || e.getAttribute('data-membership') === membership) remove(e);
      });
      if (all || membership === 'security') {
        sectors.deleteAll();
        sites.deleteRulers();
      }
      state.undo = [];
    }

    function undoAction() {
      if (state.drawing) {
        var points = pointsOf(state.drawn);
        if (points.length > 2) {
          points.splice(points.length - 2, 1);
          state.drawn.setAttribute('points', g.writePoints(points));
        }
        return handleOf(state.drawn);
      }
      var entry = state.undo.pop();
      if (!entry) return '';
      var e = entry.element;
      if (entry.action === 'new') {
        if (state.selected === e) clearSelection();
        remove(e);
        onSelect(handleOf(e));
        return handleOf(e);
      }
      if (entry.action === 'delete') layer.appendChild(e);
      Array.prototype.slice.call(e.attributes).forEach(function (a) {
        if (!(a.name in entry.attributes)) e.removeAttribute(a.name);
      });
      Object.keys(entry.attributes).forEach(function (k) { e.setAttribute(k, entry.attributes[k]); });
      if (isLine(e)) sites.undo(e);
      selectShape(e, true);
      onSelect(handleOf(e));
      return handleOf(e);
    }

    // ---- dragging ----

    function beginDrag(ev, action, handle) {
      if (!state.transformation || !state.transformation.begin()) return false;
      log('change', state.selected);
      state.drag = { action: action, handle: handle, x: ev.clientX, y: ev.clientY };
      return true;
    }

    function dragStep(ev) {
      var d = state.drag;
      var t = state.transformation;
      var dx = g.snap(ev.clientX - d.x, state.grid);
      var dy = g.snap(ev.clientY - d.y, state.grid);
      if (d.action === 'move') t.move(dx, dy);
      else if (d.action === 'scale') t.scale(dx, dy, d.handle);
      else t.rotate(ev.clientX, ev.clientY);
      if (isLine(state.selected)) sites.transformSite(state.selected);
      placeFrame();
    }

    function endDrag() {
      state.drag = null;
      // The click that the release makes (wherever the pointer is then) belongs to the drag.
      state.dragEnded = true;
      state.transformation.flatten();
      if (isLine(state.selected)) sites.flattenTransform(state.selected);
      followIcon(state.selected);
      placeFrame();
    }

    // A moved camera icon takes its sector along.
    function followIcon(e) {
      if (e && e.tagName === 'use') sectors.drawSector(handleOf(e));
    }

    frame.addEventListener('mousedown', function (ev) {
      if (ev.button !== 0 || state.readOnly) return;
      var handle = handleOfDot[ev.target.className.split(' ')[0]];
      var action = handle === 9 ? 'rotate' : handle ? 'scale' : 'move';
      if (beginDrag(ev, action, handle)) ev.preventDefault();
    });
    window.addEventListener('mousemove', function (ev) {
      if (state.drag) dragStep(ev);
      else if (state.drawing) {
        var points = pointsOf(state.drawn);
        points[points.length - 1] = drawingPoint(ev);
        state.drawn.setAttribute('points', g.writePoints(points));
      }
    });
    window.addEventListener('mouseup', function () { if (state.drag) endDrag(); });

    // ---- plan clicks ----

    layer.addEventListener('mousedown', function (ev) {
      if (ev.button !== 0 || state.readOnly) return;
      if (!state.drawing) {
        // A press beside a camera sector (not on another shape) turns the sector; it neither
        // selects nor scrolls the plan.
        var on = shapeOf(ev.target);
        if ((!on || on.getAttribute('data-membership') === 'sectors') && sectors.grab(ev)) {
          state.dragEnded = true;
          ev.preventDefault();
          ev.stopPropagation();
        }
        return;
      }
      var points = pointsOf(state.drawn);
      var p = drawingPoint(ev);
      if (points.length === 0) points.push(p);
      points.push(p);
      state.drawn.setAttribute('points', g.writePoints(points));
      ev.stopPropagation();
    });
    // Where the last press was: a release further away than kClickSlopPx ends a drag (of the map,
    // a frame or a sector), never a click on the plan.
    var kClickSlopPx = 4;
    var press = null;
    window.addEventListener('mousedown', function (ev) {
      state.dragEnded = false;
      press = { x: ev.clientX, y: ev.clientY };
    }, true);
    container.addEventListener('click', function (ev) {
      var dragged = state.dragEnded ||
        (press !== null && Math.hypot(ev.clientX - press.x, ev.clientY - press.y) > kClickSlopPx);
      state.dragEnded = false;
      if (dragged || state.drawing || frame.contains(ev.target)) return;
      var e = shapeOf(ev.target);
      if (!e || !e.getAttribute('handle') || e.getAttribute('handle') === 'garbage') {
        clearSelection();
        onSelect('');
        return;
      }
      var chosen = selectShape(e);
      onSelect(handleOf(chosen));
    });
    container.addEventListener('contextmenu', function (ev) {
      if (state.drawing) {
        ev.preventDefault();
        stopDraw();
        return;
      }
      var e = shapeOf(ev.target);
      var handle = handleOf(e);
      if (e && handle && handle !== 'garbage') onContextMenu(handle, ev.clientX, ev.clientY);
    });
    // The grab cursor wherever a press would take a sector.
    layer.addEventListener('mousemove', function (ev) {
      var near = !state.readOnly && !state.drawing && !state.drag &&
        (sectors.dragging() || (!shapeOf(ev.target) || ev.target.getAttribute('data-membership') === 'sectors') &&
          sectors.near(ev.clientX, ev.clientY));
      container.classList.toggle('sector-grip', near);
    });
    layer.addEventListener('mouseover', function (ev) { hovered = shapeOf(ev.target); });
    layer.addEventListener('mouseout', function () { hovered = null; });

    // ---- keys ----

    function processKeystroke(code) {
      if (state.readOnly || !state.selected || frame.classList.contains('hidden')) return false;
      if (code === 46) {
        deleteShape();
        return true;
      }
      var arrows = { 37: [-1, 0], 38: [0, -1], 39: [1, 0], 40: [0, 1] };
      if (!arrows[code] || !state.transformation.begin()) return false;
      log('change', state.selected);
      var ppu = root.layerMetrics(layer).pixels;
      state.transformation.move(arrows[code][0] * state.grid * ppu, arrows[code][1] * state.grid * ppu);
      if (isLine(state.selected)) sites.transformSite(state.selected);
      state.transformation.flatten();
      if (isLine(state.selected)) sites.flattenTransform(state.selected);
      followIcon(state.selected);
      placeFrame();
      return true;
    }

    document.addEventListener('keydown', function (ev) {
      var focus = document.activeElement;
      if (focus && /^(INPUT|SELECT|TEXTAREA)$/.test(focus.tagName)) return;
      if (document.querySelector('.modal:not(.hidden)')) return;
      if (processKeystroke(ev.keyCode)) ev.preventDefault();
    });

    // ---- styles and titles ----

    function iconVariant(e, variant) {
      var m = /^#t(\d+)-/.exec(e.getAttribute('href') || '');
      return m ? '#t' + m[1] + '-' + variant : null;
    }

    function styleShape(handle, classes, effect, iconCatalog) {
      var list = shapesOf(handle);
      if (!list.length) return false;
      var cls = String(classes[0] || 'na');
      var plain = cls.replace(/\d+$/, '');
      list.forEach(function (e) {
        if (e.tagName === 'use') {
          var type = /^#(t\d+)-/.exec(e.getAttribute('href') || '');
          var href = type ? iconVariant(e, root.iconVariant((iconCatalog || {})[type[1]], cls)) : null;
          // A new picture under the pointer goes onto a copy on top, its camera sector below it.
          if (href && href !== e.getAttribute('href') && e === hovered) {
            e = copyToTop(e);
          }
          if (href) e.setAttribute('href', href);
        }
        var names = ['s-' + plain];
        if ((e.tagName === 'polygon' || e.tagName === 'ellipse') && classes[1]) names.push('s-' + classes[1]);
        if (effect === 'blink') names.push('s-blink');
        if (effect === 'flash') names.push('s-flash');
        if (effect === 'flash5') names.push('s-flash5');
        if (e.classList.contains('hidden')) names.push('hidden');
        e.setAttribute('class', names.join(' '));
        if (effect === 'blink') root.blinkClock.wake();
        else if (effect) {
          // Restart the animation: a style change between removing and adding the class.
          e.style.animation = 'none';
          void e.getBoundingClientRect();
          e.style.animation = '';
        }
      });
      return true;
    }

    function shapeTitle(handle, text) {
      shapesOf(handle).forEach(function (e) {
        var title = e.querySelector('title') || e.appendChild(document.createElementNS(svgNs, 'title'));
        title.textContent = text;
      });
    }

    function filterShapes(handle) {
      sectors.filterSectors(handle);
      shapes().forEach(function (e) {
        if (e.getAttribute('data-membership') === 'sectors') return;
        var h = handleOf(e);
        e.classList.remove('s-flash');
        var hide = handle !== null && handle !== undefined && h !== String(handle) && h !== 'garbage';
        e.classList.toggle('hidden', hide);
      });
    }

    // ---- the drawing file text ----

    function getSVG() {
      var copy = layer.cloneNode(true);
      ['class', 'width', 'height', 'style', 'preserveAspectRatio'].forEach(function (n) { copy.removeAttribute(n); });
      copy.setAttribute('id', 'fgImage');
      var defs = copy.querySelector('defs');
      if (defs) defs.textContent = '';
      else copy.insertBefore(document.createElementNS(svgNs, 'defs'), copy.firstChild);
      Array.prototype.slice.call(copy.children).forEach(function (e) {
        if (e.tagName === 'defs') return;
        var membership = e.getAttribute('data-membership');
        if (e.getAttribute('handle') === 'garbage' || membership === 'sectors') {
          copy.removeChild(e);
          return;
        }
        Array.prototype.slice.call(e.querySelectorAll('title')).forEach(function (t) { t.parentNode.removeChild(t); });
        e.removeAttribute('class');
        // A shape being shaken is saved where it rests.
        if (e.getAttribute('transform')) e.setAttribute('transform', g.steadyTransform(e.getAttribute('transform')));
        e.style.removeProperty('animation');
        if (e.getAttribute('style') === '') e.removeAttribute('style');
        if (membership !== 'ruler') e.removeAttribute('data-membership');
        if (e.tagName === 'use') {
          var na = iconVariant(e, 'na');
          if (na) e.setAttribute('href', na);
        }
      });
      return new XMLSerializer().serializeToString(copy).replace(/[\r\n]/g, '');
    }

    // ---- zoom ----

    var zoom = 100;
    function zoomBy(sign, clientX, clientY, maxZoom, scaleIcons) {
      var before = zoom;
      zoom = Math.max(100, Math.min(maxZoom, zoom - 25 * sign));
      if (zoom === before) return zoom;
      // The plan point under the pointer is found again after the resize and scrolled back under
      // it (measured, so that scroll bars coming or going do not shift it).
      var under = root.layerMetrics(layer).toLayer(clientX, clientY);
      Array.prototype.forEach.call(container.querySelectorAll('#bgImage, #fgImage'), function (l) {
        l.style.width = zoom + '%';
      });
      var now = root.layerMetrics(layer).toClient(under.x, under.y);
      container.scrollLeft += now.x - clientX;
      container.scrollTop += now.y - clientY;
      if (!scaleIcons) resizeIcons(100 / zoom);
      fixScale();
      return zoom;
    }

    // Every icon picture scaled by factor about its centre (1: as drawn), so that icons keep
    // their screen size at any zoom.
    function resizeIcons(factor) {
      Array.prototype.forEach.call(layer.querySelectorAll('defs > image'), function (picture) {
        if (factor === 1) {
          picture.removeAttribute('transform');
          return;
        }
        var t = g.roundTo((1 - factor) * (Number(picture.getAttribute('width')) || 0) / 2, 5);
        picture.setAttribute('transform', 'translate(' + t + ' ' + t + ') scale(' + g.roundTo(factor, 5) + ')');
      });
    }

    function fixScale() {
      if (!state.readOnly && state.selected && !state.drawing) placeFrame();
    }

    // ---- creation ----

    var api = {
      icon: function (handle, type) {
        return addShape(make('use', handle, { href: '#t' + type + '-na', x: '60', y: '40' }));
      },
      text: function (handle, size, text) {
        var e = make('text', handle, { x: '60', y: '40', style: 'font-size: ' + size + 'pt' });
        e.appendChild(document.createTextNode(text));
        return addShape(e);
      },
      rect: function (handle) {
        return addShape(make('polygon', handle, { points: '60,40 120,40 120,80 60,80' }));
      },
      ellipse: function (handle) {
        return addShape(make('ellipse', handle, { cx: '90', cy: '70', rx: '30', ry: '30' }));
      },
      polygon: function (handle) { return startDraw(addShape(make('polygon', handle, { points: '' }))); },
      polyline: function (handle) { return startDraw(addShape(make('polyline', handle, { points: '' }))); },
      dashedPolyline: function (handle) {
        return startDraw(addShape(make('polyline', handle, { points: '', 'stroke-dasharray': '4 4' })));
      },
      stopDraw: stopDraw,
      drawingPoints: function () { return state.drawing; },
      readOnly: function (flag) {
        if (flag === undefined) return state.readOnly;
        stopDraw();
        state.readOnly = !!flag;
        sectors.readOnly(state.readOnly);
        if (state.readOnly) {
          clearSelection();
        } else if (state.selected) {
          var e = selectShape(state.selected, true);
          onSelect(handleOf(e));
        }
        return state.readOnly;
      },
      selectShape: function (target) { return selectShape(target); },
      deleteShape: deleteShape,
      deleteAll: deleteAll,
      undoAction: undoAction,
      styleShape: styleShape,
      shapeTitle: shapeTitle,
      // A shape without a membership takes its handle's. Given a map handle -> membership instead
      // of a handle: all of them in one pass.
      shapeMembership: function (handle, membership) {
        var wanted = Object.create(null); // handles come from the file: no inherited names
        if (handle !== null && typeof handle === 'object') {
          Object.keys(handle).forEach(function (h) { wanted[h] = handle[h]; });
        } else {
          wanted[String(handle)] = membership;
        }
        shapes().forEach(function (e) {
          var h = e.getAttribute('handle');
          if (h !== null && h in wanted && !e.getAttribute('data-membership')) e.setAttribute('data-membership', wanted[h]);
        });
      },
      // Without a handle: the masks of all handles at once (one pass for a whole device list).
      typeOf: function (handle) {
        var masks = Object.create(null); // handles come from the file: no inherited names
        shapes().forEach(function (e) {
          var h = handleOf(e);
          if (handle !== undefined && h !== String(handle)) return;
          masks[h] = (masks[h] || 0) | (e.tagName === 'use' ? 2 : e.tagName === 'text' ? 4 : 1);
        });
        return handle === undefined ? masks : masks[String(handle)] || 0;
      },
      listShapes: function () {
        return shapes().map(handleOf).filter(function (h) { return h && h !== 'garbage'; });
      },
      shapeInfo: function (handle) {
        var e = handle === undefined ? state.selected : shapesOf(handle)[0];
        return e ? { tag: e.tagName, attributes: attributesOf(e) } : null;
      },
      filterShapes: filterShapes,
      shakeShapes: function (handle) { shapesOf(handle).forEach(shake); },
      fixScale: fixScale,
      resizeIcons: resizeIcons,
      setStroke: function (radius) {
        var outline = layer.querySelector('#text-outline feMorphology');
        if (outline) outline.setAttribute('radius', String(radius));
        layer.classList.toggle('outlined', radius > 0);
      },
      useGrid: function (step) { state.grid = step > 0 ? step : 1; },
      processKeystroke: processKeystroke,
      getSVG: getSVG,
      zoomBy: zoomBy,
      zoom: function () { return zoom; },
      undoLength: function () { return state.undo.length; },
      makeSite: function (starts, lengths, titles) {
        if (!isLine(state.selected)) return false;
        var done = sites.makeSite(state.selected, starts, lengths, titles);
        selectShape(state.selected, true);
        return done;
      },
      sites: sites,
      sectors: sectors,
      drawSector: function (handle, pan, tilt, zoom) { return sectors.drawSector(handle, pan, tilt, zoom); },
      hovered: function () { return hovered; },
      // The hooks the device model calls.
      restyle: function (handle, cls, typeClass, effect) { return styleShape(handle, [cls, typeClass], effect, root.iconCatalog); },
      setTitle: shapeTitle
    };
    return api;
  }

  root.createDrawing = createDrawing;
})(window);
