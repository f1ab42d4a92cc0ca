// Fence sites: a site line split into one segment per detector. The segments carry the
// detectors' handles and follow every edit of their line.
(function (root) {
  'use strict';
  var g = root.geometry;
  var svgNs = 'http://www.w3.org/2000/svg';

  function siteRulers(layer) {
    var memory = {}; // site handle -> { starts, lengths, titles } of its last split

    function segmentsOf(line) {
      var handle = line.getAttribute('handle');
      return Array.prototype.filter.call(layer.querySelectorAll('polyline[data-ruler]'), function (s) {
        return s.getAttribute('data-ruler') === handle;
      });
    }

    function deleteSite(line, force) {
      if (!force && line.getAttribute('data-membership') !== 'ruler') return;
      var segments = segmentsOf(line);
      if (!segments.length) return;
      var membership = segments[0].getAttribute('data-membership');
      segments.forEach(function (s) { s.parentNode.removeChild(s); });
      var handle = line.getAttribute('handle');
      Array.prototype.forEach.call(layer.querySelectorAll('polyline[data-membership="ruler"]'), function (l) {
        if (l.getAttribute('handle') !== handle) return;
        if (membership) l.setAttribute('data-membership', membership);
        else l.removeAttribute('data-membership');
      });
    }

    // titles: detector handle -> title, in detector order.
    function makeSite(line, starts, lengths, titles) {
      if (!line || line.tagName !== 'polyline') return false;
      var handle = line.getAttribute('handle');
      if (starts === undefined) {
        if (!memory[handle]) return false;
        starts = memory[handle].starts;
        lengths = memory[handle].lengths;
        titles = memory[handle].titles;
      }
      memory[handle] = { starts: starts.slice(), lengths: lengths.slice(), titles: titles };
      deleteSite(line, true);
      var parts = g.splitLine(g.parsePoints(line.getAttribute('points')), starts, lengths);
      if (!parts) return false;
      var membership = line.getAttribute('data-membership');
      var keys = Object.keys(titles);
      var after = line.nextSibling;
      parts.forEach(function (points, n) {
        var s = document.createElementNS(svgNs, 'polyline');
        s.setAttribute('handle', keys[n]);
        s.setAttribute('data-ruler', handle);
        s.setAttribute('data-start', String(starts[n]));
        s.setAttribute('data-length', String(lengths[n]));
        s.setAttribute('transform', line.getAttribute('transform') || g.identityText);
        if (membership && membership !== 'ruler') s.setAttribute('data-membership', membership);
        s.setAttribute('points', g.writePoints(points));
        var title = document.createElementNS(svgNs, 'title');
        title.textContent = titles[keys[n]];
        s.appendChild(title);
        layer.insertBefore(s, after);
      });
      line.setAttribute('data-membership', 'ruler');
      return true;
    }

    return {
      makeSite: makeSite,
      deleteSite: deleteSite,
      segments: segmentsOf,
      undo: function (line) {
        if (line.getAttribute('data-membership') === 'ruler' && memory[line.getAttribute('handle')]) makeSite(line);
      },
      bubble: function (line) {
        var after = line.nextSibling;
        segmentsOf(line).forEach(function (s) { layer.insertBefore(s, after); after = s.nextSibling; });
      },
      transformSite: function (line) {
        var t = line.getAttribute('transform');
        segmentsOf(line).forEach(function (s) { s.setAttribute('transform', t); });
      },
      flattenTransform: function (line) {
        segmentsOf(line).forEach(function (s) { root.svgTransformation(s).flatten(); });
      },
      getRuler: function (segment) {
        var ruler = segment.getAttribute('data-ruler');
        if (!ruler) return null;
        return Array.prototype.filter.call(layer.querySelectorAll('polyline[data-membership="ruler"]'), function (l) {
          return l.getAttribute('handle') === ruler;
        })[0] || null;
      },
      deleteRulers: function () {
        Array.prototype.forEach.call(layer.querySelectorAll('polyline[data-membership="ruler"]'), function (l) {
          deleteSite(l, true);
          if (l.parentNode) l.parentNode.removeChild(l);
        });
      }
    };
  }

  root.siteRulers = siteRulers;
})(window);
