#include "openers.hpp"

#include <strings.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "associations.hpp"
#include "desktop_entries.hpp"
#include "launch.hpp"

namespace {

bool is_csv(const std::string& name) {
    return name.size() >= 4 && strcasecmp(name.c_str() + name.size() - 4, ".csv") == 0;
}

}  // namespace

opener choose_opener(const opener_facts& facts) {
    if (facts.macos) {
        return facts.on_path("open") ? opener::mac_open : opener::none;
    }
    if (facts.wsl && facts.on_path("wslview")) {
        return opener::wslview;
    }
    if (facts.gio) {
        return opener::gio;
    }
    for (opener candidate : {opener::kde_open, opener::kde_open5, opener::xdg_open}) {
        if (facts.on_path(opener_command(candidate))) {
            return candidate;
        }
    }
    return opener::none;
}

const char* opener_command(opener which) {
    switch (which) {
        case opener::mac_open:
            return "open";
        case opener::wslview:
            return "wslview";
        case opener::gio:
            return "gio";
        case opener::kde_open:
            return "kde-open";
        case opener::kde_open5:
            return "kde-open5";
        case opener::xdg_open:
            return "xdg-open";
        case opener::none:
            break;
    }
    return "";
}

bool running_under_wsl() {
#if defined(__linux__)
    if (access("/proc/sys/fs/binfmt_misc/WSLInterop", F_OK) == 0) {
        return true;
    }
    std::FILE* release = std::fopen("/proc/sys/kernel/osrelease", "r");
    if (release == nullptr) {
        return false;
    }
    char text[256] = {};
    std::size_t length = std::fread(text, 1, sizeof text - 1, release);
    (void)std::fclose(release);
    for (std::size_t i = 0; i < length; ++i) {
        text[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));
    }
    return std::strstr(text, "microsoft") != nullptr;
#else
    return false;
#endif
}

std::vector<std::string> split_list(const std::string& list) {
    std::vector<std::string> entries;
    for (std::size_t begin = 0;;) {
        const std::size_t end = list.find(':', begin);
        entries.push_back(list.substr(begin, end == std::string::npos ? std::string::npos : end - begin));
        if (end == std::string::npos) {
            return entries;
        }
        begin = end + 1;
    }
}

bool on_path(const char* name) {
    const char* path = std::getenv("PATH");
    for (const std::string& entry : split_list(path != nullptr ? path : "/usr/bin:/bin")) {
        // An empty entry means the current folder, as the shell has it.
        const std::string folder = entry.empty() ? "." : entry;
        if (access((folder + "/" + name).c_str(), X_OK) == 0) {
            return true;
        }
    }
    return false;
}

int open_with_command(opener which, const std::string& name, int messages) {
    // The desktop's own .csv application, found as the openers find it, is
    // LibreOffice's or Gnumeric's: start handles it itself.
    const bool linux_desktop =
        which == opener::kde_open || which == opener::kde_open5 || which == opener::xdg_open;
    if (linux_desktop && is_csv(name)) {
        int status = 0;
        if (open_in_spreadsheet(desktop_entry_exec(default_application("text/csv")), name, messages,
                                &status)) {
            return status;
        }
    }
    return run_detached({opener_command(which), name}, messages, name);
}
