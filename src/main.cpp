#include "command_line.hpp"

int main(int argc, char** argv) {
    return run_tool(argc, argv);
}
