#include "tool_runner.hpp"

#include <filesystem>

namespace {

// A folder for the whole test run, holding a copy of the tool alone (so
// that the `start` next to the build's executable is not found) and a
// stand-in `start` on PATH.
struct native_setup {
    std::string folder;
    tool_runner runner;

    native_setup() {
        folder = make_temp_folder();
        std::filesystem::create_directory(folder + "/bin");
        std::filesystem::copy_file(RURURID_EXE, folder + "/rururid");
        write_file(folder + "/bin/start", "#!/bin/sh\nexit 0\n", true);
        const char* path = std::getenv("PATH");
        runner.name = "native";
        runner.native = true;
        runner.program = folder + "/rururid";
        runner.arguments = {"rururid"};
        runner.env = {"PATH=" + folder + "/bin:" + (path != nullptr ? path : "/usr/bin:/bin")};
    }
    ~native_setup() { remove_tree(folder); }
};

}  // namespace

#ifdef RURURID_WINDOWS_EXE
std::vector<std::string> wine_environment(const std::string& prefix) {
    return {"WINEPREFIX=" + prefix, "WINEDEBUG=-all", "WINEDLLOVERRIDES=mscoree,mshtml="};
}

std::string windows_path(const std::string& unix_path) {
    std::string path = "Z:" + unix_path;
    for (char& c : path) {
        if (c == '/') {
            c = '\\';
        }
    }
    return path;
}

namespace {

// The Windows build in the prefix where the test recorder is the
// application for .csv: Windows' own start answers the opening step.
tool_runner make_wine_runner() {
    tool_runner runner;
    runner.name = "wine";
    runner.native = false;
    runner.program = WINE;
    runner.arguments = {"wine", RURURID_WINDOWS_EXE};
    runner.env = wine_environment(WINE_PREFIX);
    return runner;
}

}  // namespace
#endif

const std::vector<const tool_runner*>& tool_runners() {
    static native_setup native;
#ifdef RURURID_WINDOWS_EXE
    static const tool_runner wine = make_wine_runner();
    static const std::vector<const tool_runner*> runners = {&native.runner, &wine};
#else
    static const std::vector<const tool_runner*> runners = {&native.runner};
#endif
    return runners;
}

process_request tool_request(const tool_runner& runner, const std::vector<std::string>& args,
                             const std::string& folder) {
    process_request request;
    request.program = runner.program;
    request.arguments = runner.arguments;
    request.arguments.insert(request.arguments.end(), args.begin(), args.end());
    request.folder = folder;
    request.set_env = runner.env;
    return request;
}

std::string without_cr(const std::string& out, const tool_runner& runner) {
    if (runner.native) {
        return out;
    }
    std::string folded;
    for (size_t i = 0; i < out.size(); ++i) {
        if (out[i] == '\r' && i + 1 < out.size() && out[i + 1] == '\n') {
            continue;
        }
        folded += out[i];
    }
    return folded;
}
