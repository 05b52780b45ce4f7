#pragma once
// A program of ours run by a test as its own process, its output appended to a log file; killed
// hard (SIGKILL) by kill_hard or when the test ends. And a join retried while a server starts.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/server/test_support.h"

extern char** environ;

namespace vel::test {

struct Process {
    pid_t pid = -1;
    Process(const std::vector<std::string>& args, const std::string& log) {
        std::vector<char*> argv;
        for (const auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        posix_spawn_file_actions_adddup2(&fa, 1, 2);
        if (posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ) != 0) pid = -1;
        posix_spawn_file_actions_destroy(&fa);
    }
    Process(const Process&) = delete;
    void kill_hard() {
        if (pid <= 0) return;
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        pid = -1;
    }
    ~Process() { kill_hard(); }
};

// Joins, trying again every 100 ms (a fresh connection each time) up to tries times.
inline bool join_retry(Client& c, uint16_t port, const std::string& name, int tries = 50) {
    for (int i = 0; i < tries; ++i) {
        if (c.join(port, name)) return true;
        c.c.~BotClient();
        new (&c.c) BotClient();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

}  // namespace vel::test
