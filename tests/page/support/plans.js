'use strict';
// Drawing files and shapes for the plan's browser tests.

const identity = 'transform="translate(0 0) scale(1 1) rotate(0)"';

// A drawing file of an 800 x 600 plan holding the given shape texts.
function drawingFile(shapes) {
  return '<svg xmlns="http://www.w3.org/2000/svg" id="fgImage" viewBox="0 0 800 600"><defs/>' + shapes.join('') + '</svg>';
}

// The site line d27-1-2-0 from (100, 450) to (400, 450), split between its detectors d28-1-2-1
// and d28-1-2-2 as the drawing file keeps it.
const splitSite = [
  `<polyline handle="d27-1-2-0" ${identity} points="100,450 400,450" data-membership="ruler"/>`,
  `<polyline handle="d28-1-2-1" data-ruler="d27-1-2-0" data-start="0" data-length="10" ${identity} points="100,450 250,450"/>`,
  `<polyline handle="d28-1-2-2" data-ruler="d27-1-2-0" data-start="10" data-length="10" ${identity} points="250,450 400,450"/>`,
];

// A camera sector stand-in on the open page: a polyline of membership "sectors" on top.
function addSector(page, handle, points) {
  return page.evaluate(([h, p]) => {
    const s = document.createElementNS('http://www.w3.org/2000/svg', 'polyline');
    s.setAttribute('handle', h);
    s.setAttribute('data-membership', 'sectors');
    s.setAttribute('points', p);
    document.getElementById('fgImage').appendChild(s);
  }, [handle, points]);
}

module.exports = { identity, drawingFile, splitSite, addSector };
