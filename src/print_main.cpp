/*
 * Runs page_tool through run_tool, whose result becomes the exit status.
 */
#include "tools.hpp"

int main(int argc, char** argv) {
    return run_tool(page_tool, argc, argv);
}
