// The remote-test dialog: all Kavo lines, the whole block-line subsystem or one of its channels,
// as far as the device tree has them (dkChannels: 0 for Kavo lines, 1 to 4 for channels).
(function (root) {
  'use strict';

  var choices = [
    ['dk-kavo', 'Kavo'],
    ['dk-ulmen', 'Ulmen'],
    ['dk-1', 'Канал 1'],
    ['dk-2', 'Канал 2'],
    ['dk-3', 'Канал 3'],
    ['dk-4', 'Канал 4']
  ];

  function dkDialog() {
    var d = root.modalDialog('dk-dialog', 'Дистанционный контроль', [['ok', 'ОК'], ['cancel', 'Отмена']]);
    var channels = (root.dkChannels || []).map(function (c) { return parseInt(c, 10); });
    var anyChannel = [1, 2, 3, 4].some(function (k) { return channels.indexOf(k) >= 0; });
    var buttons = {};
    choices.forEach(function (choice) {
      var label = document.createElement('label');
      var radio = document.createElement('input');
      radio.type = 'radio';
      radio.name = 'dk';
      radio.id = choice[0];
      radio.checked = false;
      if (choice[0] === 'dk-kavo') radio.disabled = channels.indexOf(0) < 0;
      else if (choice[0] === 'dk-ulmen') radio.disabled = !anyChannel;
      else radio.disabled = channels.indexOf(parseInt(choice[0].slice(3), 10)) < 0;
      label.appendChild(radio);
      label.appendChild(document.createTextNode(choice[1]));
      d.body.appendChild(label);
      buttons[choice[0]] = radio;
    });
    var confirm = function () {
      var chosen = choices.filter(function (c) { return buttons[c[0]].checked; })[0];
      if (!chosen) return;
      d.close();
      if (chosen[0] === 'dk-kavo' || chosen[0] === 'dk-ulmen') root.sendServerCommand(chosen[0]);
      else root.sendServerCommand('dk-channel', parseInt(chosen[0].slice(3), 10));
    };
    d.buttons.ok.addEventListener('click', confirm);
    root.dialogKeys(d, confirm);
    return d;
  }

  root.dkDialog = dkDialog;
})(window);
