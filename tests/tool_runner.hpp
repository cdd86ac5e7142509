// The ways the process-level tests start the tool: the native build, and
// (where configured) the Windows build under Wine. A case table is written
// once and run through each of them.
#pragma once

#include <string>
#include <vector>

#include "process.hpp"

// The tools: rururid, which writes the sheet, and rururid-print, the page.
enum class tool_kind : unsigned char { sheet, page };

struct tool_runner {
    std::string name;
    bool native;
    // Sets what is executed, the argv before the tool's own arguments and
    // the environment. Called on first use, so that test processes that run
    // no tool prepare nothing.
    void (*prepare)(process_request& request, tool_kind kind);
};

// The runners this build was configured with; the native one always.
const std::vector<const tool_runner*>& tool_runners();

// A request to run the tool with args in folder. The stand-in `start` of
// the runner answers the opening step at once with status 0.
process_request tool_request(const tool_runner& runner, const std::vector<std::string>& args,
                             const std::string& folder, tool_kind kind = tool_kind::sheet);

// Runs a request of tool_request. Under Wine, a run that Wine itself
// failed (cmd not started, its server's socket lost) is run once more: a
// Wine of many processes at once in one prefix now and then does, as no
// Windows does.
process_result run_tool(const tool_runner& runner, const process_request& request);

// A test's own set-up step under Wine (attrib, say), which a Wine of many
// processes at once now and then fails to start: run again until it
// succeeds, three times at most. Only for steps that may run twice.
process_result run_set_up_step(const process_request& request);

#ifdef RURURID_WINDOWS_EXE
// NAME=VALUE settings that run Windows programs quietly in a Wine prefix.
std::vector<std::string> wine_environment(const std::string& prefix);

// A request to run program (a Windows program and its arguments) under
// Wine in prefix, in folder.
process_request wine_request(const std::string& prefix, const std::vector<std::string>& program,
                             const std::string& folder);

// The Windows form of a Unix path, as Wine's Z: drive shows it.
std::string windows_path(const std::string& unix_path);
#endif

// Standard output as a program on a Unix console would write it: the
// Windows console's text mode turns every LF into CR LF.
std::string without_cr(const std::string& out, const tool_runner& runner);
