// The bottom bar: alarm reset (by the server or here), sound reset, the alarm sound on demand,
// the journal viewer and the remote-test dialog.
(function (root) {
  'use strict';

  // The reset made here: state 903 "Сброс тревог" as an event of the tree's root (device 0),
  // which logs it and acknowledges every alarm. Without a root only the alarms are acknowledged.
  function localAlarmReset() {
    if (root.deviceMap.d0) {
      root.applyState({ id: 0, state: { id: 903, event: true, datetime: root.localDateTime(), name: 'Сброс тревог' } }, false);
    } else {
      root.resetAlarms('all');
      root.flagMessages(false);
    }
  }

  function startProgram(path) {
    if (root.embedded) backend.exec(path);
    else root.writeLog('exec ' + path);
  }

  function bindBottomPanel() {
    var byId = function (id) { return document.getElementById(id); };
    byId('dk-btn').classList.toggle('hidden', !root.settings.commandMode);
    byId('reset-alarm-btn').addEventListener('click', function () {
      // With the server's reset the alarms are acknowledged when its state 903 or 1903 comes back.
      if (root.settings.remoteAlarmReset) root.sendServerCommand('reset-alarm');
      else localAlarmReset();
    });
    byId('sound-off-btn').addEventListener('click', function () { root.alarmPlayer.stop(); });
    byId('sound-on-btn').addEventListener('click', function () {
      root.showMessageBox('Включить звук "Тревога"?', false, function () { root.alarmPlayer.play('alarm'); });
    });
    // The journal viewer of either edition: the one installed starts, the other one's failure is
    // only logged by the host.
    byId('database-btn').addEventListener('click', function () {
      startProgram('wardlog.exe');
      startProgram('wardlog_ulmen.exe');
    });
    byId('dk-btn').addEventListener('click', function () { root.dkDialog(); });
    Array.prototype.forEach.call(byId('bottom-panel').querySelectorAll('button'), function (button) {
      button.addEventListener('click', function () { button.blur(); });
    });
  }

  root.bindBottomPanel = bindBottomPanel;
})(window);
