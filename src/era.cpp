#include "era.hpp"

// Meiji began in 1868, but its years are counted here from the first day
// of the Gregorian calendar in Japan, 1 January of Meiji 6.
const era eras[] = {
    {U"明治", 18730101, 1868}, {U"大正", 19120730, 1912}, {U"昭和", 19261225, 1926},
    {U"平成", 19890108, 1989}, {U"令和", 20190501, 2019},
};
const std::size_t era_count = sizeof eras / sizeof eras[0];

int era_years_of_month(int year, int month, era_year years[2]) {
    const date_number first = date_of(year, month, 1);
    const date_number last = first + compute_month_layout(year, month).day_count - 1;
    int count = 0;
    for (std::size_t i = 0; i < era_count; ++i) {
        const date_number next = i + 1 < era_count ? eras[i + 1].first_day : 99991231;
        // The eras that days of the month fall in: two where one begins
        // after the 1st.
        if (eras[i].first_day <= last && next > first && count < 2) {
            years[count++] = {eras[i].name, year - eras[i].first_year + 1};
        }
    }
    return count;
}
