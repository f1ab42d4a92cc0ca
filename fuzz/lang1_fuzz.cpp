// The reader of the interface language file lang1.ini on any bytes: the server's texts, the
// main window's control texts and the other programs' texts of keys of the default file.
// Every text is UTF-8 and holds no line break; a key the file does not have gives its default.
#include "common/cp1251.h"
#include "fuzz/fuzzsupport.h"
#include "common/lang/langdefaults.h"
#include "common/lang/langfile.h"
#include "server/lang/langtexts.h"

#include <cstdint>
#include <string>

namespace {

void checkText(const std::string& t) {
    FUZZ_CHECK(fuzzsupport::decodeUtf8(t));
    FUZZ_CHECK(t.find_first_of("\r\n") == std::string::npos);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path =
        fuzzsupport::writeScratch("lang1.ini", std::string_view(reinterpret_cast<const char*>(data), size));

    kavox::server::lang::LangTexts texts;
    std::string error;
    FUZZ_CHECK(kavox::server::lang::ReadLangFile(path, texts, &error));
    for (const auto& k : kavox::server::lang::ServerLangKeys()) checkText(texts.*k.member);
    for (const auto& c : kavox::server::lang::MainFormControlTexts(texts)) checkText(c.text);

    kavox::lang::LangFile file;
    FUZZ_CHECK(file.open(path) == kavox::lang::LangFile::Status::Read);
    // The other programs' texts of a sample of the keys that moves with the input (all of them
    // at every run would cost more than the reading itself).
    const auto& entries = kavox::lang::DefaultFileEntries();
    for (const char* program : {kavox::lang::kProgramJournal, kavox::lang::kProgramSetup}) {
        for (std::size_t i = size % 16; i < entries.size(); i += 16) {
            const auto& e = entries[i];
            const std::string t = file.programText(program, e.section, e.key);
            checkText(t);
            const std::string missing = "\x01";
            if (file.text(e.section, e.key, missing) == missing)
                FUZZ_CHECK(t == kavox::lang::DefaultText(program, e.section, e.key));
        }
    }
    return 0;
}
