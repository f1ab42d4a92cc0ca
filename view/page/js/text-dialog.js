// The text dialog: one field with the given text, selected; OK passes a text that is not empty.
(function (root) {
  'use strict';

  function textDialog(text, onText) {
    var d = root.modalDialog('text-dialog', 'Введите текст', [['ok', 'ОК'], ['cancel', 'Отмена']]);
    var field = document.createElement('input');
    field.type = 'text';
    field.value = text;
    d.body.appendChild(field);
    var confirm = function () {
      var value = field.value;
      d.close();
      if (value !== '') onText(value);
    };
    d.buttons.ok.addEventListener('click', confirm);
    field.addEventListener('keydown', function (e) {
      if (e.key === 'Enter') confirm();
      else if (e.key === 'Escape') d.close();
    });
    field.focus();
    field.select();
  }

  root.textDialog = textDialog;
})(window);
