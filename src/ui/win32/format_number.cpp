// ui/win32/format_number.cpp - numbers with the user's thousands separator, as prompts show sizes.
#include "ui/win32/format_number.h"

#include <windows.h>

#include "platform/text.h"

namespace {

// The first character of the user's thousands separator, and its terminator.
char g_thousandsSeparator[2];

}  // namespace

void FormatNumber(uint32_t value, char* out) {
    char digits[FORMATTED_NUMBER_BYTES];
    FormatText(digits, "%lu", static_cast<unsigned long>(value));
    if (g_thousandsSeparator[0] == '\0') {
        char separator[8];
        if (GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_STHOUSAND, separator, sizeof(separator)) > 0)
            g_thousandsSeparator[0] = separator[0];
    }
    char decimalSeparator[] = ".";
    NUMBERFMTA format = {};
    format.NumDigits = 0;
    format.LeadingZero = 0;
    format.Grouping = 3;
    format.lpDecimalSep = decimalSeparator;
    format.lpThousandSep = g_thousandsSeparator;
    format.NegativeOrder = 0;
    if (GetNumberFormatA(LOCALE_USER_DEFAULT, 0, digits, &format, out, FORMATTED_NUMBER_BYTES) == 0)
        TextCopy(out, digits);
}
