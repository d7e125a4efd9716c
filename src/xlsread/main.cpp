// htsys-xlsread: reads the first sheet of an .xls workbook and writes its cells to standard
// output, one line per cell: "ROW\tCOLUMN\tTEXT" (counted from 1; backslash, tab, carriage
// return and line feed in the text written as \\ \t \r \n), between a first line
// "HTSYS-XLS 1" and a last line "END". A damaged workbook can make the BIFF reader allocate
// or loop without end, so the module runs this program apart, with limits on its memory and
// time, and takes a workbook only when "END" arrives.
#include <freexl.h>

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// The largest sheet the workbook formats hold.
constexpr unsigned MaxRows = 1048576;
constexpr unsigned MaxColumns = 16384;

void writeEscaped(const char *text)
{
    for (const char *p = text; *p; ++p) {
        switch (*p) {
        case '\\':
            std::fputs("\\\\", stdout);
            break;
        case '\t':
            std::fputs("\\t", stdout);
            break;
        case '\r':
            std::fputs("\\r", stdout);
            break;
        case '\n':
            std::fputs("\\n", stdout);
            break;
        default:
            std::fputc(*p, stdout);
        }
    }
}

// A number as a cell shows it without a format: integers without decimals, others with up
// to fifteen significant digits.
void writeNumber(double value)
{
    if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 1e15)
        std::printf("%lld", static_cast<long long>(value));
    else
        std::printf("%.15g", value);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: htsys-xlsread FILE.xls\n");
        return 2;
    }
    const void *handle = nullptr;
    int rc = freexl_open(argv[1], &handle);
    if (rc == FREEXL_OK)
        rc = freexl_select_active_worksheet(handle, 0);
    unsigned int rows = 0;
    unsigned short columns = 0;
    if (rc == FREEXL_OK)
        rc = freexl_worksheet_dimensions(handle, &rows, &columns);
    if (rc != FREEXL_OK) {
        std::printf("ERROR %d\n", rc);
        return 1;
    }
    if (rows > MaxRows || columns > MaxColumns) {
        std::printf("BEYOND %u %u\n", rows, unsigned(columns));
        return 1;
    }
    std::printf("HTSYS-XLS 1\n");
    for (unsigned r = 0; r < rows; ++r)
        for (unsigned c = 0; c < columns; ++c) {
            FreeXL_CellValue cell;
            if (freexl_get_cell_value(handle, r, static_cast<unsigned short>(c), &cell)
                != FREEXL_OK)
                continue;
            switch (cell.type) {
            case FREEXL_CELL_INT:
                std::printf("%u\t%u\t%d\n", r + 1, c + 1, cell.value.int_value);
                break;
            case FREEXL_CELL_DOUBLE:
                std::printf("%u\t%u\t", r + 1, c + 1);
                writeNumber(cell.value.double_value);
                std::fputc('\n', stdout);
                break;
            case FREEXL_CELL_TEXT:
            case FREEXL_CELL_SST_TEXT:
            case FREEXL_CELL_DATE:
            case FREEXL_CELL_DATETIME:
            case FREEXL_CELL_TIME:
                if (cell.value.text_value && *cell.value.text_value) {
                    std::printf("%u\t%u\t", r + 1, c + 1);
                    writeEscaped(cell.value.text_value);
                    std::fputc('\n', stdout);
                }
                break;
            default:
                break;
            }
        }
    freexl_close(handle);
    std::printf("END\n");
    return std::fflush(stdout) == 0 ? 0 : 1;
}
