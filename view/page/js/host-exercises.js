// Host exercises: the program's own tests start wardview with a settings file whose `exercise`
// list names calls to run once through the host (a 1 MiB save-and-load round trip, restart,
// terminate). The page logs its start with the window placement it read, runs the list once
// and saves the settings without it.
(function () {
  'use strict';

  // 1 MiB of UTF-8 (1024 blocks of 1024 bytes, each with eight Cyrillic letters, quotes, a
  // backslash and line breaks) saved and read back through the host.
  function roundTrip() {
    var unit = 'Ёжик\'\\"<&>\n\tСъел';
    var bytes = 0;
    for (var i = 0; i < unit.length; i++) bytes += unit.charCodeAt(i) > 0x7f ? 2 : 1;
    var block = unit;
    while (bytes < 1024) {
      block += String.fromCharCode(0x20 + (bytes % 95));
      bytes += 1;
    }
    var parts = [];
    for (var n = 0; n < 1024; n++) parts.push(block);
    var text = parts.join('');
    backend.saveFile('roundtrip.txt', text, true);
    var saved = backend.data.value === '';
    backend.loadFile('roundtrip.txt', true);
    var intact = saved && backend.data.value === text;
    backend.log('roundtrip ' + (intact ? 'intact' : 'damaged') + ' ' + text.length + ' characters');
  }

  var exercises = {
    roundTrip: roundTrip,
    restart: function () { backend.restart(); },
    terminate: function () { backend.terminate(); }
  };

  window.hostExercises = {
    // Called once the settings are read (embedded only).
    start: function (dir, cfgFile) {
      backend.log('page started: ' + JSON.stringify([dir, cfgFile]));
      backend.getWindowPosition();
      backend.log('window ' + backend.data.value);
      var list = Array.isArray(window.settings.exercise) ? window.settings.exercise : [];
      if (!list.length) return;
      window.settings.exercise = [];
      window.saveSettings();
      list.forEach(function (name) { if (exercises[name]) exercises[name](); });
    },
    unload: function () { backend.log('page unloaded'); }
  };
})();
