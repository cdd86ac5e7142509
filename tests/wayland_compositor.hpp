// A stand-in for a Wayland compositor: its socket, and an answer to a
// client's first requests as a compositor gives it (the callback of its
// sync), from a process of its own that the test ends by its id. A socket
// that only listens (listen_on_socket) is one that never answers.
#pragma once

#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "process.hpp"

// Answers every connection on a new socket at path; returns the pid.
inline int start_compositor(const std::string& path) {
    const int listening = listen_on_socket(path);
    const pid_t pid = fork();
    if (pid == 0) {
        (void)prctl(PR_SET_PDEATHSIG, SIGKILL);
        // A client that leaves before the answer is no reason to end.
        (void)signal(SIGPIPE, SIG_IGN);
        for (;;) {
            const int client = accept(listening, nullptr, nullptr);
            if (client < 0) {
                continue;
            }
            // A sync, 12 bytes; then wl_callback.done for its callback
            // (object 2).
            char request[12];
            std::size_t got = 0;
            ssize_t n = 0;
            while (got < sizeof request && (n = read(client, request + got, sizeof request - got)) > 0) {
                got += static_cast<std::size_t>(n);
            }
            const std::uint32_t done[] = {2, (12U << 16U) | 0U, 1};
            (void)!write(client, done, sizeof done);
            (void)close(client);
        }
    }
    (void)close(listening);
    return pid;
}

inline void stop_compositor(int pid) {
    if (pid > 0) {
        (void)kill(pid, SIGKILL);
        (void)waitpid(pid, nullptr, 0);
    }
}
