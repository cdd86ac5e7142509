/* The plainest C program that does the tool's job: the cost to beat.
 * Reads year and month, writes the month sheet to SHEET (the tool's file,
 * which bench/measure.sh gives) with stdio and hands "start SHEET" to
 * system(). No checks beyond the range. */
#include <stdio.h>
#include <stdlib.h>

#ifndef SHEET
#define SHEET "nolt.csv"
#endif

static int days[13] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

int main(int argc, char** argv) {
    if (argc != 3) return 255;
    int year = atoi(argv[1]), month = atoi(argv[2]);
    if (year < 0 || year > 9999 || month < 1 || month > 12) return 255;
    days[2] = (year % 400 == 0 || (year % 4 == 0 && year % 100 != 0)) ? 29 : 28;
    int y = year - 1, start = year + y / 4 - y / 100 + y / 400;
    for (int m = 1; m < month; m++)
        start += days[m];
    int first = start % 7, count = days[month], end = (start + count) % 7;

    FILE* f = fopen(SHEET, "wb");
    if (!f) return 1;
    fprintf(f, "%d\x94\x4E,%d\x8C\x8E,,,,,\r\n\r\n", year, month);
    fputs("\x93\xFA,\x8C\x8E,\x89\xCE,\x90\x85,\x96\xD8,\x8B\xE0,\x93\x79\r\n\r\n", f);
    for (int i = 0; i < first; i++)
        fputc(',', f);
    for (int d = 1; d <= count; d++)
        fprintf(f, (first + d) % 7 == 0 ? "%d\r\n\r\n\r\n\r\n" : "%d,", d);
    if (end != 0)
        for (int i = 0; i < 6 - end; i++)
            fputc(',', f);
    fclose(f);
    return system("start " SHEET) >> 8;
}
