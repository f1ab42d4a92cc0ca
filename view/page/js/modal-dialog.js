// The frame of the page's own dialogs: an overlay of class "modal" holding a dialog with a
// caption, a body and buttons; a click beside the dialog closes it.
(function (root) {
  'use strict';

  // buttons: [[class, label], ...]; returns the parts and close().
  function modalDialog(id, caption, buttons) {
    var overlay = document.createElement('div');
    overlay.className = 'modal';
    var dialog = document.createElement('div');
    dialog.id = id;
    dialog.className = 'dialog';
    var title = document.createElement('div');
    title.className = 'caption';
    title.textContent = caption;
    var body = document.createElement('div');
    var row = document.createElement('div');
    row.className = 'buttons';
    var made = {};
    buttons.forEach(function (b) {
      var button = document.createElement('button');
      button.className = b[0];
      button.textContent = b[1];
      row.appendChild(button);
      made[b[0]] = button;
    });
    dialog.appendChild(title);
    dialog.appendChild(body);
    dialog.appendChild(row);
    overlay.appendChild(dialog);
    var parts = {
      dialog: dialog,
      body: body,
      buttons: made,
      onClose: null,
      close: function () {
        if (!overlay.parentNode) return;
        overlay.parentNode.removeChild(overlay);
        if (parts.onClose) parts.onClose();
      }
    };
    overlay.addEventListener('click', function (e) { if (e.target === overlay) parts.close(); });
    if (made.cancel) made.cancel.addEventListener('click', parts.close);
    document.body.appendChild(overlay);
    return parts;
  }

  // Enter runs onEnter and Esc closes, while the dialog is the topmost overlay of the page.
  function dialogKeys(parts, onEnter) {
    var overlay = parts.dialog.parentNode;
    function onKey(e) {
      if (!overlay.parentNode) {
        document.removeEventListener('keydown', onKey);
        return;
      }
      var open = document.querySelectorAll('.modal:not(.hidden)');
      if (open[open.length - 1] !== overlay) return;
      if (e.key === 'Enter') {
        e.preventDefault();
        onEnter();
      } else if (e.key === 'Escape') {
        e.preventDefault();
        parts.close();
      }
    }
    document.addEventListener('keydown', onKey);
  }

  root.modalDialog = modalDialog;
  root.dialogKeys = dialogKeys;
})(window);
