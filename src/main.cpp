/*
 * Runs sheet_tool on the command line; run_tool's result becomes the exit status.
 */
#include "tools.hpp"

int main(int argc, char** argv) {
    return run_tool(sheet_tool, argc, argv);
}
