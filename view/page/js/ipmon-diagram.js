// "Структура сети": the groups above the network devices as a nested list, each group with its
// network devices; a device's dot shows whether it answers, its tool tip the address and the
// share of lost pings. Refreshed every 5 s while open.
(function (root) {
  'use strict';

  function item(text, dotClass) {
    var li = document.createElement('li');
    var dot = document.createElement('span');
    dot.className = 'dot ' + dotClass;
    li.appendChild(dot);
    li.appendChild(document.createTextNode(text));
    return li;
  }

  function showNetworkDiagram() {
    var nd = root.networkDevices;
    var map = root.deviceMap;
    var stop = function () {};
    var d = nd.networkDialog('ipmon-diagram', 'Структура сети', function () { stop(); });
    var top = document.createElement('ul');
    top.className = 'network-tree';
    var lists = {};   // group key -> its nested list
    var entries = {}; // device key -> its list item
    var groups = nd.networkGroups();
    var groupItems = groups.map(function (k) {
      var li = item(map[k].title, 'group');
      li.setAttribute('data-key', k);
      lists[k] = li.appendChild(document.createElement('ul'));
      return li;
    });
    var place = function (k, li) {
      var group = nd.groupOf(k);
      (group && lists[group] ? lists[group] : top).appendChild(li);
    };
    // Under each group its devices first, then its subgroups, each in device order.
    nd.orderedKeys('ip').forEach(function (k) {
      entries[k] = item(map[k].title, 'offline');
      entries[k].setAttribute('data-key', k);
      place(k, entries[k]);
    });
    groups.forEach(function (k, i) { place(k, groupItems[i]); });
    d.body.className = 'ipmon-tree';
    d.body.appendChild(top);

    function refresh() {
      nd.ipStatistics().forEach(function (r) {
        var li = entries[r.key];
        if (!li) return;
        li.firstChild.className = 'dot ' + (r.online ? 'online' : 'offline');
        li.title = r.ip + ' (' + nd.lossText(r.ok, r.fail) + ')';
      });
    }

    refresh();
    stop = nd.every5s(refresh);
  }

  root.showNetworkDiagram = showNetworkDiagram;
})(window);
