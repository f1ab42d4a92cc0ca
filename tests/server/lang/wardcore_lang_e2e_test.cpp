// The built wardcore started in an empty program folder writes lang1.ini; a later start leaves it
// as it is. Every process started here is stopped by its process id.
#include "cp1251.h"
#include "inifile.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr auto kStartWait = 20s;

std::string wardcorePath() {
    const char* dir = std::getenv("KAVOX_BIN_DIR");
    return dir && *dir ? std::string(dir) + "/wardcore" : std::string(WARDCORE_PATH);
}

struct Sandbox {
    Sandbox() {
        std::string t = (fs::temp_directory_path() / "kavox-wardcore-lang-XXXXXX").string();
        root = ::mkdtemp(t.data());
        home = root / "home";
        fs::create_directory(home);
    }
    ~Sandbox() {
        for (pid_t pid : started)
            stop(pid);
        fs::remove_all(root);
    }

    pid_t start() {
        const std::string program = wardcorePath(), out = (root / "wardcore.out").string();
        const std::string run = (root / "run").string(), log = (root / "prompts.jsonl").string();
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::setenv("KAVOX_HOME", home.c_str(), 1);
            ::setenv("KAVOX_RUNTIME_DIR", run.c_str(), 1);
            ::setenv("KAVOX_PROMPT_LOG", log.c_str(), 1);
            const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
            if (fd >= 0) {
                ::dup2(fd, 1);
                ::dup2(fd, 2);
            }
            ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        if (pid > 0) started.push_back(pid);
        return pid;
    }

    void stop(pid_t pid) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        std::erase(started, pid);
    }

    bool running(pid_t pid) { return ::waitpid(pid, nullptr, WNOHANG) == 0; }

    // Waits until p exists (the language file is renamed into place whole) or pid has ended.
    bool waitFor(const fs::path& p, pid_t pid) {
        const auto until = std::chrono::steady_clock::now() + kStartWait;
        while (std::chrono::steady_clock::now() < until) {
            if (fs::exists(p)) return true;
            if (!running(pid)) return fs::exists(p);
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }

    std::string output() const {
        std::ifstream in(root / "wardcore.out");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    fs::path root, home;
    std::vector<pid_t> started;
};

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

}  // namespace

TEST(WardcoreLang, FreshStartWritesTheLanguageFileOnce) {
    Sandbox box;
    const fs::path lang = box.home / "lang1.ini";
    std::ofstream(box.home / "kavox.ini") << "[PARAMS]\r\nPlanType=2\r\n";  // a complex without objects

    const pid_t first = box.start();
    ASSERT_GT(first, 0);
    ASSERT_TRUE(box.waitFor(lang, first)) << box.output();
    // Let the start go on a moment: the server must still be running, not ended by a failure.
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(box.running(first)) << box.output();
    box.stop(first);

    const std::string bytes = slurp(lang);
    EXPECT_EQ(bytes.rfind(kavox::text::toCp1251("[OWINDOWS]\r\npfrm_Caption=Подождите\r\n"), 0), 0u);
    kavox::IniFile ini;
    ini.parse(bytes);
    const std::vector<std::string> sections = {
        "OWINDOWS", "MAINFORM", "MSGSTRING", "TABLE1STRINGS", "SETSOBSTRINGS", "POPUPMENU1", "POPUPMENU2",
        "PLAN",     "DB",       "ABOUTDLG",  "OPERATORSDLG",  "WARDSETUP",     "MR",         "APP"};
    EXPECT_EQ(ini.sections(), sections);
    std::size_t keys = 0;
    for (const auto& s : sections)
        keys += ini.keys(s).size();
    EXPECT_EQ(keys, 343u);
    EXPECT_EQ(ini.readString("MAINFORM", "CAPTION", ""), "Сервер");

    // A second start reads the file and leaves it byte for byte, in place.
    struct stat st1 {};
    ASSERT_EQ(::stat(lang.c_str(), &st1), 0);
    const pid_t second = box.start();
    ASSERT_GT(second, 0);
    std::this_thread::sleep_for(500ms);
    EXPECT_TRUE(box.running(second)) << box.output();
    box.stop(second);
    struct stat st2 {};
    ASSERT_EQ(::stat(lang.c_str(), &st2), 0);
    EXPECT_EQ(st2.st_ino, st1.st_ino);
    EXPECT_EQ(slurp(lang), bytes);
}
