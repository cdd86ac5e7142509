/*
 * Takes paths and lists apart by their letters alone; only absolute asks the system anything, the
 * current folder for a relative name.
 */
#include "paths.hpp"

#include <limits.h>
#include <unistd.h>

std::string folder_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

std::string base_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::vector<std::string> split_list(const std::string& list, char separator) {
    std::vector<std::string> entries;
    // "a::b" gives "a", "" and "b", and an empty list gives one empty entry.
    for (std::size_t begin = 0;;) {
        const std::size_t end = list.find(separator, begin);
        entries.push_back(list.substr(begin, end == std::string::npos ? std::string::npos : end - begin));
        if (end == std::string::npos) {
            return entries;
        }
        begin = end + 1;
    }
}

std::string absolute(const std::string& name) {
    std::string joined = name;
    if (name[0] != '/') {
        char folder[PATH_MAX];
        if (getcwd(folder, sizeof folder) == nullptr) {
            return "";
        }
        joined = std::string(folder) + "/" + name;
    }
    // Empty components and "." dropped, ".." taking the one before it away.
    std::string full;
    for (const std::string& part : split_list(joined, '/')) {
        if (part == "..") {
            // "/a/b/../c" drops "/b" and ends as "/a/c". At the root there is no slash to find,
            // and erasing from npos would throw, hence the 0.
            full.erase(full.empty() ? 0 : full.rfind('/'));
        } else if (!part.empty() && part != ".") {
            full += "/" + part;
        }
    }
    // PATH_MAX counts the closing null, so the length must stay below it.
    return full.empty() ? "/" : full.size() < PATH_MAX ? full : "";
}
