// A journal of the current shift for the journal view's database tests: a real SQLite shift table
// in a scratch folder and a scratch database on the test MariaDB, both filled by the event
// recorder, so rows are matched exactly as the recorder wrote them.
#pragma once

#include "common/clock.h"
#include "tests/support/testfakes.h"
#include "common/db/mysqlconn.h"
#include "server/journal/recorder.h"
#include "common/prompt.h"
#include "server/tables/tables.h"
#include "tests/common/db/testdb.h"
#include "tests/server/journal/quietoutputs.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace journalviewtest {

using NullOutputs = kavox::testsupport::QuietRecorderOutputs;

// One MySQL row as the comment tests read it.
struct DbRow {
    int eventNum = 0;
    std::string comment1, comment2, clientOperatorFn;
};

class JournalDbTest : public kavox::db::testing::MySqlTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Records an event through the recorder (local row and MySQL row); returns the local Cnt.
    int64_t record(int code, int type, int n1, int n2, int n3, const std::string& name);
    std::vector<DbRow> dbRows();
    // A MySQL account of the test's own with SELECT, INSERT and UPDATE on the scratch database;
    // mysql_ is connected as that account. Returns the account for REVOKE.
    std::string connectAsOwnUser();
    void dropOwnUser();

    kavox::FakeClock clock_;
    kavox::ScriptedPrompt prompt_{kavox::ScriptedPrompt::OnUnexpected::Record};
    std::filesystem::path dir_;
    kavox::journal::ShiftTable table_;
    kavox::db::MySql mysql_;
    kavox::journal::JournalTexts texts_;
    kavox::journal::RecorderSettings settings_;
    kavox::journal::DbMessageTexts dbTexts_;
    std::unique_ptr<kavox::tables::DeviceTables> tables_ = std::make_unique<kavox::tables::DeviceTables>();
    std::unique_ptr<kavox::journal::TablesLookup> lookup_;
    NullOutputs out_;
    kavox::journal::AlarmTransferQueue alarms_;
    std::unique_ptr<kavox::journal::Recorder> recorder_;
    std::string account_;
};

}  // namespace journalviewtest
