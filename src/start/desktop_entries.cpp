#include "desktop_entries.hpp"

#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "launch.hpp"
#include "openers.hpp"

bool parse_desktop_exec(const std::string& exec, std::vector<std::string>* words) {
    words->clear();
    std::string word;
    bool in_word = false;
    bool quoted = false;
    for (std::size_t i = 0; i < exec.size(); ++i) {
        char c = exec[i];
        if (quoted) {
            if (c == '"') {
                quoted = false;
            } else if (c == '\\' && i + 1 < exec.size() && std::strchr("\"`$\\", exec[i + 1]) != nullptr) {
                word += exec[++i];
            } else {
                word += c;
            }
        } else if (c == ' ' || c == '\t') {
            if (in_word) {
                words->push_back(word);
                word.clear();
                in_word = false;
            }
        } else if (c == '"') {
            quoted = true;
            in_word = true;
        } else {
            word += c;
            in_word = true;
        }
    }
    if (quoted) {
        return false;
    }
    if (in_word) {
        words->push_back(word);
    }
    return !words->empty();
}

bool is_libreoffice_program(const std::string& program) {
    const std::size_t slash = program.rfind('/');
    const std::string name = slash == std::string::npos ? program : program.substr(slash + 1);
    for (const char* known : {"libreoffice", "soffice", "localc"}) {
        const std::size_t length = std::strlen(known);
        if (name.compare(0, length, known) != 0) {
            continue;
        }
        // A version may follow, as in libreoffice7.4.
        bool version_only = true;
        for (std::size_t i = length; i < name.size(); ++i) {
            version_only =
                version_only && (std::isdigit(static_cast<unsigned char>(name[i])) != 0 || name[i] == '.');
        }
        if (version_only) {
            return true;
        }
    }
    return false;
}

std::vector<std::string> command_for_file(const std::vector<std::string>& exec_words, const std::string& file,
                                          const std::string& extra) {
    std::vector<std::string> command;
    bool placed = false;
    const auto place_file = [&] {
        if (!extra.empty()) {
            command.push_back(extra);
        }
        command.push_back(file);
        placed = true;
    };
    for (const std::string& word : exec_words) {
        if (word == "%f" || word == "%F" || word == "%u" || word == "%U") {
            if (!placed) {
                place_file();
            }
            continue;
        }
        // Icon, name and entry location: nothing the spreadsheet needs.
        if (word == "%i" || word == "%c" || word == "%k") {
            continue;
        }
        std::string plain;
        for (std::size_t i = 0; i < word.size(); ++i) {
            if (word[i] == '%' && i + 1 < word.size()) {
                ++i;
                if (word[i] == '%') {
                    plain += '%';
                }
                continue;
            }
            plain += word[i];
        }
        command.push_back(plain);
    }
    if (!placed) {
        place_file();
    }
    return command;
}

std::string desktop_entry_exec(const std::string& id) {
    std::vector<std::string> folders;
    const char* data_home = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    if (data_home != nullptr && data_home[0] != '\0') {
        folders.emplace_back(data_home);
    } else if (home != nullptr) {
        folders.push_back(std::string(home) + "/.local/share");
    }
    const char* data_dirs = std::getenv("XDG_DATA_DIRS");
    for (const std::string& folder : split_list(
             data_dirs != nullptr && data_dirs[0] != '\0' ? data_dirs : "/usr/local/share:/usr/share")) {
        if (!folder.empty()) {
            folders.push_back(folder);
        }
    }
    for (const std::string& folder : folders) {
        std::string path = folder;
        path += "/applications/";
        path += id;
        std::FILE* entry = std::fopen(path.c_str(), "r");
        if (entry == nullptr) {
            continue;
        }
        char line[4096];
        bool in_entry = false;
        std::string exec;
        while (std::fgets(line, sizeof line, entry) != nullptr) {
            line[std::strcspn(line, "\r\n")] = '\0';
            if (line[0] == '[') {
                in_entry = std::strcmp(line, "[Desktop Entry]") == 0;
            } else if (in_entry && std::strncmp(line, "Exec=", 5) == 0) {
                exec = line + 5;
                break;
            }
        }
        (void)std::fclose(entry);
        return exec;
    }
    return "";
}

std::string xdg_mime_default(const char* type, int messages) {
    int out[2];
    if (pipe(out) != 0) {
        return "";
    }
    pid_t pid = fork();
    if (pid == 0) {
        close(out[0]);
        dup2(out[1], 1);
        dup2(messages, 2);
        execlp("xdg-mime", "xdg-mime", "query", "default", type, static_cast<char*>(nullptr));
        _exit(127);
    }
    close(out[1]);
    std::string answer;
    char buffer[512];
    ssize_t n;
    while ((n = read(out[0], buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR)) {
        if (n > 0) {
            answer.append(buffer, static_cast<std::size_t>(n));
        }
    }
    close(out[0]);
    if (pid > 0) {
        (void)waitpid(pid, nullptr, 0);
    }
    take_messages(messages);
    answer.erase(answer.find_last_not_of(" \n") + 1);
    return answer;
}

std::string absolute(const std::string& name) {
    if (name[0] == '/') {
        return name;
    }
    char folder[4096];
    if (getcwd(folder, sizeof folder) == nullptr) {
        return name;
    }
    return std::string(folder) + "/" + name;
}

bool open_in_libreoffice(const std::string& exec, const std::string& name, int messages, int* status) {
    std::vector<std::string> words;
    if (!parse_desktop_exec(exec, &words) || !is_libreoffice_program(words[0])) {
        return false;
    }
    *status = run_detached(command_for_file(words, absolute(name), libreoffice_sheet_filter), messages, name);
    return true;
}
