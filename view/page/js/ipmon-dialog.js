// "Статистика IP": the ping figures of the network devices below a chosen group, sortable by
// address, state, received and missed replies, refreshed every 5 s while open.
(function (root) {
  'use strict';
  var nbsp3 = '\u00a0\u00a0\u00a0';

  // Sortable columns: header, record field, and the ascending order (online first, addresses
  // by text, counts from the largest).
  var columns = [
    { caption: 'Адрес', field: 'ip', ascending: function (a, b) { return a.ip < b.ip ? -1 : a.ip > b.ip ? 1 : 0; } },
    { caption: 'Статус', field: 'online', ascending: function (a, b) { return (b.online ? 1 : 0) - (a.online ? 1 : 0); } },
    { caption: 'Получено', field: 'ok', ascending: function (a, b) { return b.ok - a.ok; } },
    { caption: 'Потеряно', field: 'fail', ascending: function (a, b) { return b.fail - a.fail; } }
  ];

  // The next sort after a click on a column: ascending, descending, none; another column starts
  // at ascending. sort: { field, direction: 1 | -1 } or null.
  function nextSort(sort, field) {
    if (!sort || sort.field !== field) return { field: field, direction: 1 };
    if (sort.direction === 1) return { field: field, direction: -1 };
    return null;
  }

  // The records in the order of the sort (a stable sort: equal ones keep the device order).
  function sortedRecords(records, sort) {
    var list = records.map(function (r, i) { return { r: r, i: i }; });
    if (sort) {
      var column = columns.filter(function (c) { return c.field === sort.field; })[0];
      list.sort(function (a, b) { return sort.direction * column.ascending(a.r, b.r) || a.i - b.i; });
    }
    return list.map(function (x) { return x.r; });
  }

  function cell(tag, text) {
    var e = document.createElement(tag);
    e.textContent = text;
    return e;
  }

  function showNetworkStatistics() {
    var nd = root.networkDevices;
    var sort = null;
    var stop = function () {};
    var d = nd.networkDialog('ipmon-dialog', 'Статистика IP', function () { stop(); });
    var table = document.createElement('table');
    var head = document.createElement('tr');
    var groupCell = document.createElement('th');
    var groups = document.createElement('select');
    nd.networkGroups().forEach(function (k) {
      var g = root.deviceMap[k];
      var o = document.createElement('option');
      o.value = k;
      o.textContent = nbsp3.repeat(g.level) + g.title;
      groups.appendChild(o);
    });
    groups.selectedIndex = groups.options.length ? 0 : -1;
    groupCell.appendChild(groups);
    head.appendChild(groupCell);
    var headers = columns.map(function (c) {
      var th = cell('th', c.caption);
      th.className = 'sortable';
      th.setAttribute('data-field', c.field);
      th.addEventListener('click', function () {
        sort = nextSort(sort, c.field);
        fill();
      });
      head.appendChild(th);
      return th;
    });
    var thead = document.createElement('thead');
    thead.appendChild(head);
    var body = document.createElement('tbody');
    table.appendChild(thead);
    table.appendChild(body);
    d.body.className = 'ipmon-table';
    d.body.appendChild(table);

    function fill() {
      headers.forEach(function (th, i) {
        var on = sort && sort.field === columns[i].field;
        th.classList.toggle('sorted-up', !!on && sort.direction === 1);
        th.classList.toggle('sorted-down', !!on && sort.direction === -1);
      });
      var group = groups.value;
      var records = nd.ipStatistics().filter(function (r) { return group && nd.isBelow(r.key, group); });
      body.textContent = '';
      sortedRecords(records, sort).forEach(function (r) {
        var tr = document.createElement('tr');
        tr.setAttribute('data-ip', r.ip);
        var name = document.createElement('td');
        var mark = document.createElement('span');
        mark.className = 'dot ' + (r.online ? 'online' : 'offline');
        name.appendChild(mark);
        name.appendChild(document.createTextNode(r.name));
        tr.appendChild(name);
        tr.appendChild(cell('td', r.ip));
        tr.appendChild(cell('td', r.state));
        tr.appendChild(cell('td', String(r.ok)));
        tr.appendChild(cell('td', String(r.fail)));
        body.appendChild(tr);
      });
    }

    groups.addEventListener('change', fill);
    fill();
    stop = nd.every5s(fill);
  }

  root.showNetworkStatistics = showNetworkStatistics;
})(window);
