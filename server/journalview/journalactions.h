// What the operator does in the journal view, without its widgets:
//  - adds a reason or a measure taken to the selected rows of the local shift table and to the
//    matching rows of the MySQL `events` table, and to the reason or measure list;
//  - sends a row to the integration clients as an EventBook packet (double click);
//  - steps the journal font size;
//  - starts the journal viewer of the server's edition.
// Main thread only; the MySQL statements are sent synchronously.
#pragma once

#include "server/journal/devicelookup.h"
#include "server/journal/recorder.h"
#include "server/journal/shifttable.h"
#include "common/commentlists.h"
#include "common/packet/packet.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kavox {
class ProcessLauncher;
}
namespace kavox::db {
class MySql;
}

namespace kavox::journalview {

inline constexpr char kOperatorMarker[] = "new";  // client_operator_fn of every annotated MySQL row

enum class CommentSide { Reason, Measure };

// Local field and MySQL column of a side: Comment/comment1, Comment2/comment2.
const char* LocalField(CommentSide side);
const char* MySqlColumn(CommentSide side);

// The UPDATE of the MySQL rows matching a local row: sets the side's column to `comment` and
// client_operator_fn to "new" where the column is still '' and event_dt (the row's Dt to the
// second), event_code, dev_type and dev_num1..3 equal the row's. Texts are escaped for the
// connection, the database name back-quoted.
std::string CommentUpdateSql(const kavox::db::MySql& conn, const std::string& dbName, CommentSide side,
                             const std::string& comment, const kavox::journal::ShiftRow& row);

// What a comment addition reads and writes besides the rows.
struct CommentTargets {
    kavox::journal::ShiftTable& table;
    kavox::db::MySql* mySql;                    // the server's connection (shared with the recorder)
    kavox::journal::RecorderSettings& settings; // MySqlUse (set to -1 on failure) and MySqlDbName
    const kavox::journal::DbMessageTexts& dbTexts;
    std::vector<std::string>& list;             // ReasonList or MeasureList
};

// Texts of the empty-text message box.
struct CommentMessages {
    std::string emptyText;  // MsgStr19 (reason) or MsgStr20 (measure)
    std::string caption;    // ErrorMsg
};

struct CommentOutcome {
    bool accepted = false;     // the text was not empty
    int localRowsChanged = 0;  // rows that had no such comment and got the text
    bool listGrew = false;     // the text joined the list
};

// AddPrichina_pdiClick / AddMera_pdiClick. An empty text shows the message box and changes
// nothing. Otherwise each selected row (by Cnt) without this comment gets the text cut to 25
// characters; every selected row's comment as it then stands goes to MySQL while MySqlUse is
// above 0 (one reconnect and retry; a second failure shows the failure text and sets MySqlUse to
// -1). The text joins the list (sorted) when no entry equals it regardless of case.
CommentOutcome AddComment(CommentSide side, const std::string& text, const std::vector<int64_t>& selectedCnt,
                          CommentTargets& targets, const CommentMessages& messages);

// The reason and measure lists' rules (shared with the journal viewer).
using comments::AddToCommentList;
using comments::SortCommentList;

// The EventBook packet of a journal row: the row's object located through the device tables (id
// 0 and no location for types the journal lookup does not know), the row's name, its own code and
// time and its journal text.
kavox::packet::Lines EventBookPacket(const kavox::journal::ShiftRow& row, const std::string& type2Str,
                                     const kavox::journal::DeviceLookup& lookup);

// Font size step of the journal grid: the change (+2, -2 or 0) for a key at the grid's size;
// '+' below 16 raises, '-' above 9 lowers. The object tree's font changes by the same amount.
inline constexpr int kJournalFontMaxPt = 16;
inline constexpr int kJournalFontMinPt = 9;
inline constexpr int kJournalFontStepPt = 2;
int FontSizeStep(int gridPointSize, char key);

// Edition of the server -> file name of its journal viewer.
std::string ViewerFileName(int edition);
// DbItemClick: starts <programFolder>/<viewer> without arguments when that file exists; a missing
// file or a failed start is not reported. Returns true when a start was asked for.
bool StartViewer(const std::string& programFolder, int edition, kavox::ProcessLauncher& launcher);

}  // namespace kavox::journalview
