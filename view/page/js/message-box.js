// The message box: every question and message of the page. The text is given as a list of
// parts: plain strings are inserted as text, {b: text} in bold, {br: true} as a line break, so
// that texts from packets, settings and files are never read as markup.
(function () {
  'use strict';

  function fillText(target, parts) {
    target.textContent = '';
    (Array.isArray(parts) ? parts : [parts]).forEach(function (part) {
      if (part && part.br) {
        target.appendChild(document.createElement('br'));
      } else if (part && part.b !== undefined) {
        var bold = document.createElement('b');
        bold.textContent = String(part.b);
        target.appendChild(bold);
      } else {
        target.appendChild(document.createTextNode(String(part)));
      }
    });
  }

  // skip: onOk runs at once and nothing is shown. Without onOk only "ОК" is offered.
  function showMessageBox(text, skip, onOk, onCancel) {
    if (skip) {
      if (onOk) onOk();
      return null;
    }
    var template = document.getElementById('message-box').parentNode;
    var overlay = template.cloneNode(true);
    overlay.classList.remove('hidden');
    overlay.classList.add('message-box-copy');
    var box = overlay.firstElementChild;
    box.removeAttribute('id');
    box.querySelector('.caption').textContent = onOk ? 'Подтвердите действие' : 'Внимание!';
    fillText(box.querySelector('.text'), text);
    var cancelButton = box.querySelector('.cancel');
    if (!onOk) cancelButton.classList.add('hidden');
    var closed = false;
    function close(run) {
      if (closed) return;
      closed = true;
      document.removeEventListener('keydown', onKey, true);
      overlay.parentNode.removeChild(overlay);
      if (run) run();
    }
    function onKey(e) {
      // Only the topmost box answers the keyboard.
      var boxes = document.querySelectorAll('.message-box-copy');
      if (boxes[boxes.length - 1] !== overlay) return;
      if (e.key === 'Enter') { e.preventDefault(); e.stopPropagation(); close(onOk); }
      else if (e.key === 'Escape') { e.preventDefault(); e.stopPropagation(); close(null); }
    }
    box.querySelector('.ok').addEventListener('click', function () { close(onOk); });
    cancelButton.addEventListener('click', function () { close(onCancel); });
    overlay.addEventListener('click', function (e) { if (e.target === overlay) close(null); });
    document.addEventListener('keydown', onKey, true);
    document.body.appendChild(overlay);
    box.querySelector('.ok').focus();
    return overlay;
  }

  window.fillText = fillText;
  window.showMessageBox = showMessageBox;
})();
