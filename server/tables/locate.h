// The one place that turns an object's address into the device-table entry it names (the
// arithmetic is common/kavoxini/deviceaddress.h, shared with the configurator's check) and the
// records of an entry. The loader, the journal's device lookup, the object states of
// InitialStatus, the remote commands and start-up all locate through here, and each then reads or
// writes what it needs of the entry.
#pragma once

#include "common/kavoxini/deviceaddress.h"
#include "server/tables/tables.h"

namespace kavox::tables {

// The records of an entry; nullptr when the entry is of another table, or when the section,
// unit or UDP array it names was never created (or is shorter than the index).
TKavo_KoncentratorDev* KavoDevice(DeviceTables& t, const TableEntry& at);
const TKavo_KoncentratorDev* KavoDevice(const DeviceTables& t, const TableEntry& at);
TDd* KavoDd(DeviceTables& t, const TableEntry& at);
const TDd* KavoDd(const DeviceTables& t, const TableEntry& at);
TDarvoBl* Block(DeviceTables& t, const TableEntry& at);
const TDarvoBl* Block(const DeviceTables& t, const TableEntry& at);
TDarvoSd* BlockSd(DeviceTables& t, const TableEntry& at);
const TDarvoSd* BlockSd(const DeviceTables& t, const TableEntry& at);
TDarvoIu* BlockIu(DeviceTables& t, const TableEntry& at);
const TDarvoIu* BlockIu(const DeviceTables& t, const TableEntry& at);
TKavo2Dev* UdpDevice(DeviceTables& t, const TableEntry& at);
const TKavo2Dev* UdpDevice(const DeviceTables& t, const TableEntry& at);
TAlarmUnit* UdpRecord(DeviceTables& t, const TableEntry& at);
const TAlarmUnit* UdpRecord(const DeviceTables& t, const TableEntry& at);

}  // namespace kavox::tables
