/*
 * Appends time-stamped lines to a log file through a descriptor guarded by one mutex, with
 * standard error standing in while no file is open. RotateLog works on paths alone and knows
 * nothing of an open descriptor, so it belongs before open: after a later rename, entries would
 * keep going into the renamed file.
 */
#include "view/core/modulelog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <ctime>

namespace kavox::view {
namespace {

// "2019/12/11 10:20:30 " in local time.
std::string stamp() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d/%02d/%02d %02d:%02d:%02d ", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    return buf;
}

void writeAll(int fd, const std::string& s) {
    std::size_t done = 0;
    // A write may take only part of the line, so the loop resumes after the bytes already written.
    // An interrupting signal is retried; any other error drops the rest.
    while (done < s.size()) {
        const ssize_t n = ::write(fd, s.data() + done, s.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

}  // namespace

bool RotateLog(const std::string& log, const std::string& previous) {
    struct stat st {};
    if (::stat(log.c_str(), &st) != 0 || static_cast<uint64_t>(st.st_size) <= kLogRotateBytes) return false;
    return std::rename(log.c_str(), previous.c_str()) == 0;
}

ModuleLog::~ModuleLog() {
    close();
}

bool ModuleLog::open(const std::string& path) {
    // Opened before the old descriptor is touched, so a failure leaves the current log in use.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    std::lock_guard lock(mutex_);
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
    return true;
}

void ModuleLog::close() {
    std::lock_guard lock(mutex_);
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

bool ModuleLog::isOpen() const {
    std::lock_guard lock(mutex_);
    return fd_ >= 0;
}

void ModuleLog::write(const std::string& text) {
    std::string line = stamp() + text;
    if (line.back() != '\n') line += '\n';
    std::lock_guard lock(mutex_);
    writeAll(fd_ >= 0 ? fd_ : 2, line);
}

ModuleLog& HostLog() {
    static ModuleLog log;
    return log;
}

}  // namespace kavox::view
