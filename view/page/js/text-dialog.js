// The text dialog: one field with the given text, selected; OK passes a text that is not empty.
(function (root) {
  'use strict';

  function textDialog(text, onText) {
    var overlay = document.createElement('div');
    overlay.className = 'modal';
    var dialog = document.createElement('div');
    dialog.id = 'text-dialog';
    dialog.className = 'dialog';
    var caption = document.createElement('div');
    caption.className = 'caption';
    caption.textContent = 'Введите текст';
    var field = document.createElement('input');
    field.type = 'text';
    field.value = text;
    var buttons = document.createElement('div');
    buttons.className = 'buttons';
    var ok = document.createElement('button');
    ok.className = 'ok';
    ok.textContent = 'ОК';
    var cancel = document.createElement('button');
    cancel.className = 'cancel';
    cancel.textContent = 'Отмена';
    buttons.appendChild(ok);
    buttons.appendChild(cancel);
    dialog.appendChild(caption);
    dialog.appendChild(field);
    dialog.appendChild(buttons);
    overlay.appendChild(dialog);
    var close = function () { if (overlay.parentNode) overlay.parentNode.removeChild(overlay); };
    var confirm = function () {
      var value = field.value;
      close();
      if (value !== '') onText(value);
    };
    ok.addEventListener('click', confirm);
    cancel.addEventListener('click', close);
    field.addEventListener('keydown', function (e) {
      if (e.key === 'Enter') confirm();
      else if (e.key === 'Escape') close();
    });
    overlay.addEventListener('click', function (e) { if (e.target === overlay) close(); });
    document.body.appendChild(overlay);
    field.focus();
    field.select();
  }

  root.textDialog = textDialog;
})(window);
