#include "Fade_Table.h"

int Fade_Table::field(int a, int b, int fade) {
    const float difference = float(b - a);
    const float step = difference / 63.0f;
    const float scaled = step * float(fade);
    const float result = scaled + float(a);
    return int(result);
}

void Fade_Table::prepare(int fade) {
    if (fade == prepared) return;
    for (int a = 0; a < FIELD5; ++a)
        for (int b = 0; b < FIELD5; ++b) t5[a * FIELD5 + b] = uint8_t(field(a, b, fade) & (FIELD5 - 1));
    for (int a = 0; a < FIELD6; ++a)
        for (int b = 0; b < FIELD6; ++b) t6[a * FIELD6 + b] = uint8_t(field(a, b, fade) & (FIELD6 - 1));
    prepared = fade;
}
