/*
 * Takes id, level, coordinates and description from the device tables and the rest from the row,
 * whose name the head only views.
 */
#include "journal/logic/eventbook.h"

namespace kavox::wardlog {

packet::Lines EventBookFor(const DeviceTables& tables, const WorkRow& row) {
    const Place p = LocateRow(tables, row.Dtype, row.Dnum1, row.Dnum2, row.Dnum3);
    const packet::DeviceHead head{p.NodeIndex, p.NodeLevel, row.Dtype, row.Dnum1, row.Dnum2, row.Dnum3, row.Dname};
    return packet::eventBookPacket(head, p.Lat, p.Lon, p.Description, row.Etype, row.Edt, row.Ename);
}

}  // namespace kavox::wardlog
