// The tool's own work, without the process around it: the arithmetic and
// the sheet laid out in memory, over every month of a 400-year cycle so
// that a slow path for some shape of month shows up.
#include <benchmark/benchmark.h>

#include "calendar.hpp"
#include "sheet.hpp"

namespace {

void month_layouts(benchmark::State& state) {
    for (auto _ : state) {
        for (int year = 1600; year < 2000; ++year) {
            for (int month = 1; month <= 12; ++month) {
                benchmark::DoNotOptimize(compute_month_layout(year, month));
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * 400 * 12);
}
BENCHMARK(month_layouts);

void sheets_in_memory(benchmark::State& state) {
    char buffer[sheet_max_bytes];
    std::int64_t bytes = 0;
    for (auto _ : state) {
        for (int year = 1600; year < 2000; ++year) {
            for (int month = 1; month <= 12; ++month) {
                bytes += format_sheet(buffer, year, month, compute_month_layout(year, month));
                benchmark::DoNotOptimize(buffer);
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * 400 * 12);
    state.SetBytesProcessed(bytes);
}
BENCHMARK(sheets_in_memory);

}  // namespace

BENCHMARK_MAIN();
