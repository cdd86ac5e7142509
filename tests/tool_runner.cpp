#include "tool_runner.hpp"

#include <filesystem>

namespace {

// A folder for the whole test process, holding a copy of the tool alone (so
// that the `start` next to the build's executable is not found) and a
// stand-in `start` on PATH.
struct native_install {
    std::string folder = make_temp_folder();

    native_install() {
        // Other users run it too.
        std::filesystem::permissions(
            folder, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                        std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                        std::filesystem::perms::others_exec);
        std::filesystem::create_directory(folder + "/bin");
        std::filesystem::copy_file(RURURID_EXE, folder + "/rururid");
        std::filesystem::copy_file(RURURID_PRINT_EXE, folder + "/rururid-print");
        write_file(folder + "/bin/start", "#!/bin/sh\nexit 0\n", true);
    }
    ~native_install() { remove_tree(folder); }
};

void prepare_native(process_request& request, tool_kind kind) {
    static const native_install install;
    const char* name = kind == tool_kind::sheet ? "rururid" : "rururid-print";
    request.program = install.folder + "/" + name;
    request.arguments = {name};
    request.set_env = {"PATH=" + install.folder + "/bin:" + tools_path()};
}

}  // namespace

#ifdef RURURID_WINDOWS_EXE
std::vector<std::string> wine_environment(const std::string& prefix) {
    // The runtime folder that make-prefix.sh made beside the prefixes; a
    // UTF-8 locale, as a desktop has one, whose folder names Windows' code
    // page (1252 for it) cannot all hold.
    return {"WINEPREFIX=" + prefix, "WINEDEBUG=-all",
            "WINEDLLOVERRIDES=mscoree,mshtml=", "XDG_RUNTIME_DIR=" + std::string(BUILD_DIR) + "/wine-runtime",
            "LC_ALL=C.UTF-8"};
}

process_request wine_request(const std::string& prefix, const std::vector<std::string>& program,
                             const std::string& folder) {
    process_request request;
    request.program = WINE;
    request.arguments = {"wine"};
    request.arguments.insert(request.arguments.end(), program.begin(), program.end());
    request.folder = folder;
    request.set_env = wine_environment(prefix);
    return request;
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
void prepare_wine(process_request& request, tool_kind kind) {
    request = wine_request(WINE_PREFIX,
                           {kind == tool_kind::sheet ? RURURID_WINDOWS_EXE : RURURID_PRINT_WINDOWS_EXE},
                           request.folder);
}

}  // namespace
#endif

const std::vector<const tool_runner*>& tool_runners() {
    static const tool_runner native = {"native", true, prepare_native};
#ifdef RURURID_WINDOWS_EXE
    static const tool_runner wine = {"wine", false, prepare_wine};
    static const std::vector<const tool_runner*> runners = {&native, &wine};
#else
    static const std::vector<const tool_runner*> runners = {&native};
#endif
    return runners;
}

process_request tool_request(const tool_runner& runner, const std::vector<std::string>& args,
                             const std::string& folder, tool_kind kind) {
    process_request request;
    runner.prepare(request, kind);
    request.arguments.insert(request.arguments.end(), args.begin(), args.end());
    request.folder = folder;
    return request;
}

process_result run_tool(const tool_runner& runner, const process_request& request) {
    process_result result = run_process(request);
    // Wine's own failures: cmd not started (which the tool says), or Wine
    // losing its server's socket ("wine client error:...").
    const bool wine_failed =
        !runner.native &&
        ((result.status == 127 &&
          result.out.find("no command interpreter could be started") != std::string::npos) ||
         result.err.rfind("wine client error:", 0) == 0);
    if (wine_failed) {
        result = run_process(request);
    }
    return result;
}

process_result run_set_up_step(const process_request& request) {
    process_result result = run_process(request);
    for (int tries = 1; tries < 3 && result.status != 0; ++tries) {
        result = run_process(request);
    }
    return result;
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
