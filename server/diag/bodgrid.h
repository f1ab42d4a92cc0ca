// The grid of the processing units (Brisa-M/Tavel-M and Ombra) and of the block lines: the unit
// layouts with their detector matrix, a detection unit's own record, the block line behind the
// USB bridge, the values of the Ulmen interface from its block frames, and the indicators of the
// Ulmen interface panel.
#pragma once

#include "server/blocks/ulmen2line.h"
#include "server/diag/diaggrid.h"
#include "server/diag/diagpanel.h"
#include "server/serial/frames.h"
#include "server/tables/kavosys.h"

#include <array>

namespace kavox::diag {

// Payload lengths of a processing unit's status reply: without and with one detector's record.
inline constexpr int kBrisaMReplyLength = 0x36, kBrisaMRecordLength = 0x3D;
inline constexpr int kOmbraReplyLength = 0x66, kOmbraRecordLength = 0x6A;
// Detectors in each pair of sections (1-2 and 3-4).
inline constexpr int kBrisaMPairDetectors = 26, kOmbraPairDetectors = 100;
// Lays the grid out for a processing unit (26 Brisa-M/Tavel-M, 29 Ombra) or one of its detection
// units (28, 31); a section passes its unit's type. Every value cell is left empty.
void ShowBodDiag(DiagGrid& grid, int type);

// The unit's own rows and the detector matrix of all its detectors, for a unit or section node of
// `type` (26, 27, 29, 30); unit is the unit's record (State[0] and its detector records).
void ShowParamTable(DiagGrid& grid, int type, const tables::TKavo_KoncentratorDev& unit,
                    const kavox::serial::TKavoReply& reply);

// The unit's rows and the record of the detection unit shown (type 28 or 31 with its unit's address
// and detector code) from a reply that carries that record. True when the reply was shown and a
// latched flag in it is set: the unit's alarm is then to be read (36), else the record asked for
// again (47). A reply without the record, or with another detector's, changes nothing.
bool ShowParamValues(DiagGrid& grid, int type, const kavox::serial::TKavoReply& reply, int address, int code);

// The grid of the block line behind the USB bridge; the bridge poll writes columns 1 and 3 of
// rows 1-7 (FillBridgeValues).
void LayoutBridgeDiag(DiagGrid& grid);
void FillBridgeValues(DiagGrid& grid, const std::array<std::array<std::string, 2>, 7>& cells);

// The values of the Ulmen interface grid (layout kind 33) from a block's last frame; state is the
// shown object's state code (10: no link, every value cell says so).
void ShowUlmenMDiag(DiagGrid& grid, int state, const kavox::blocks::UlmenMDiagBits& bits);

// The indicators of the Ulmen interface panel from elements 4-7 of a frame held one byte an int.
void ShowUlmen2DiagImages(DiagPanel& panel, const std::array<int, 8>& frame);

}  // namespace kavox::diag
