// The device context menu of the plan: the commands a device's shown state allows, or the
// network items of an IP device.
(function () {
  'use strict';

  // Current state (or the pseudo-states com and dk) to the item's command and caption.
  var stateCommands = {
    100: [101, 'Включить'],
    101: [100, 'Выключить'],
    110: [101, 'Открыть'], 112: [101, 'Открыть'],
    111: [100, 'Закрыть'], 113: [100, 'Закрыть'],
    136: [137, 'Контроль вкл.'], 1136: [137, 'Контроль вкл.'],
    137: [136, 'Контроль выкл.'], 1137: [136, 'Контроль выкл.'],
    143: [146, 'Завершить вызов'], 1143: [146, 'Завершить вызов'],
    144: [143, 'Послать исходящий вызов'], 146: [143, 'Послать исходящий вызов'], 1146: [143, 'Послать исходящий вызов'],
    com: [143, 'Послать исходящий вызов'],
    dk: [133, 'ДК']
  };
  // Object types that never get the remote-test item, and the outputs without "Контроль выкл.".
  var noDkTypes = [3, 4, 12, 43, 27, 28, 30, 31];
  var outputTypes = [4, 43, 12];

  // The items for a device: [caption, command] for commands, [caption, null, action] otherwise.
  function menuItems(key) {
    var device = deviceMap[key];
    if (device.role === 'ip') {
      return [
        ['Структура сети', null, 'network-diagram'],
        ['Статистика сети', null, 'network-statistics'],
        ['Сброс', null, 'reset'],
        ['Сброс всех', null, 'reset-all']
      ];
    }
    if (!settings.commandMode) return [];
    var items = [];
    var s = window.shownState(device);
    var own = stateCommands[s];
    if (own) items.push([own[1], own[0]]);
    if (s !== 136 && s !== 1136 && device.option !== 'lock' && device.option !== 'com' &&
        outputTypes.indexOf(device.type) < 0 && !(own && own[0] === 136)) {
      items.push(['Контроль выкл.', 136]);
    }
    if (device.dk && noDkTypes.indexOf(device.type) < 0) items.push([stateCommands.dk[1], stateCommands.dk[0]]);
    if (device.option === 'com' && s === 1) items.push([stateCommands.com[1], stateCommands.com[0]]);
    return items;
  }

  function runAction(action, key) {
    if (action === 'reset') {
      if (Object.prototype.hasOwnProperty.call(activeAlarms, key)) {
        var latest = activeAlarms[key];
        delete activeAlarms[key];
        showState(key, latest, -1);
      }
    } else if (action === 'reset-all') {
      resetAlarms('network');
    } else if (action === 'network-diagram' && window.showNetworkDiagram) {
      window.showNetworkDiagram(key);
    } else if (action === 'network-statistics' && window.showNetworkStatistics) {
      window.showNetworkStatistics(key);
    }
  }

  var hideTimer = null;

  function hideMenu() {
    clearTimeout(hideTimer);
    document.getElementById('context-menu').classList.add('hidden');
  }

  // Called by the plan on a right click on a shape with a handle; x, y: the pointer in the window.
  function contextMenu(handle, x, y) {
    var menu = document.getElementById('context-menu');
    var keys = Object.keys(deviceMap).filter(function (k) { return deviceMap[k].handle === handle; })
      .sort(function (a, b) { return deviceMap[a].order - deviceMap[b].order; });
    if (!keys.length) return;
    var key = keys[0];
    var title = menu.firstElementChild;
    while (title.nextSibling) menu.removeChild(title.nextSibling);
    var items = menuItems(key);
    if (!items.length) {
      hideMenu();
      return;
    }
    title.textContent = deviceMap[key].title;
    items.forEach(function (item) {
      var li = document.createElement('li');
      li.textContent = item[0];
      li.addEventListener('click', function () {
        hideMenu();
        if (item[1] !== null) sendServerCommand('device-command', key, item[1]);
        else runAction(item[2], key);
      });
      menu.appendChild(li);
    });
    clearTimeout(hideTimer);
    menu.classList.remove('hidden');
    var box = menu.getBoundingClientRect();
    var width = box.width;
    var height = box.height;
    var left = x < window.innerWidth / 2 ? x - 15 : x + 30 - width;
    var top = y + height > window.innerHeight ? window.innerHeight - height : y - 15;
    menu.style.left = left + 'px';
    menu.style.top = top + 'px';
  }

  document.addEventListener('DOMContentLoaded', bindMenu);
  function bindMenu() {
    var menu = document.getElementById('context-menu');
    if (!menu || menu.getAttribute('data-bound')) return;
    menu.setAttribute('data-bound', '1');
    menu.addEventListener('mouseleave', function () { hideTimer = setTimeout(hideMenu, 100); });
    menu.addEventListener('mouseenter', function () { clearTimeout(hideTimer); });
  }

  window.stateCommands = stateCommands;
  window.noDkTypes = noDkTypes;
  window.contextMenu = contextMenu;
  window.contextMenuItems = menuItems;
  window.bindContextMenu = bindMenu;
})();
