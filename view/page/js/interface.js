// The page's application module. This first page only exercises the host: it starts, reads its
// settings file through the host, shows what it did, runs the exercises its settings list, and
// logs its unload.
(function () {
  'use strict';

  var embedded = location.href.indexOf('://') < 0;

  function show(text) {
    var item = document.createElement('li');
    item.textContent = text;
    document.getElementById('messages-log').appendChild(item);
  }

  function status(text) {
    document.getElementById('status').textContent = text;
  }

  function log(text) {
    if (embedded) {
      backend.log(text);
    } else {
      console.log(text);
    }
  }

  // 1 MiB of UTF-8 (1024 blocks of 1024 bytes, each with eight Cyrillic letters, quotes, a
  // backslash and line breaks) saved and read back through the host.
  function roundTrip() {
    var unit = 'Ёжик\'\\"<&>\n\tСъел' + '';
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
    log('roundtrip ' + (intact ? 'intact' : 'damaged') + ' ' + text.length + ' characters');
    show('Запись и чтение 1 МиБ: ' + (intact ? 'без искажений' : 'ОШИБКА'));
  }

  var exercises = {
    roundTrip: roundTrip,
    restart: function () { backend.restart(); },
    terminate: function () { backend.terminate(); }
  };

  window.handlers = {
    start: function (baseDir, configFile) {
      window.baseDir = baseDir;
      window.configFile = configFile;
      document.getElementById('mode').textContent = embedded ? 'Встроенный режим' : 'Тестовый режим';
      log('page started: ' + JSON.stringify([baseDir, configFile]));
      show('Каталог программы: ' + baseDir);
      show('Файл настроек: ' + configFile);
      var settings = {};
      backend.loadFile(configFile, true);
      try {
        settings = backend.data.value ? JSON.parse(backend.data.value) : {};
      } catch (e) {
        show('Файл настроек повреждён');
      }
      backend.getWindowPosition();
      log('window ' + backend.data.value);
      show('Окно: ' + backend.data.value);
      var list = Array.isArray(settings.exercise) ? settings.exercise : [];
      if (list.length) {
        // Each exercise runs once: the settings are written back without them.
        settings.exercise = [];
        backend.saveFile(configFile, JSON.stringify(settings, null, 2), true);
      }
      status('Готово');
      list.forEach(function (name) {
        if (exercises[name]) exercises[name]();
      });
    },
    unload: function () {
      log('page unloaded');
    }
  };
})();
