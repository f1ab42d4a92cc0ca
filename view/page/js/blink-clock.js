// One clock for everything on the page that blinks: blinking plan shapes, the event log's button
// while unread events wait, and the connection-lost banner. Each is a change between two looks at
// a fixed rate, made by a class on the page's body at the clock's ticks; between two ticks nothing
// changes, so nothing is repainted (a continuous fade repaints the window at every frame, which
// costs a whole core on a machine without graphics acceleration). The clock stops when nothing
// blinks and is woken by whatever starts to.
(function (root) {
  'use strict';
  var kTickMs = 500;
  // Shapes: bright and faint by turns, once a second. The log's button and the banner: one look
  // for a second, the other for the next.
  var kShapeTicks = 1;
  var kPulseTicks = 2;
  var blinking = '#fgImage > .s-blink, #messages-btn.flagged, #connection-lost:not(.hidden):not(.shrunk)';
  var tick = 0;
  var timer = null;

  function show() {
    var body = document.body;
    body.classList.toggle('blink-faint', Math.floor(tick / kShapeTicks) % 2 === 1);
    body.classList.toggle('pulse-on', Math.floor(tick / kPulseTicks) % 2 === 1);
  }

  function step() {
    if (!document.querySelector(blinking)) {
      clearInterval(timer);
      timer = null;
      tick = 0;
      show();
      return;
    }
    tick++;
    show();
  }

  function wake() {
    if (timer === null) timer = setInterval(step, kTickMs);
  }

  root.blinkClock = { wake: wake, tickMs: kTickMs };
})(window);
