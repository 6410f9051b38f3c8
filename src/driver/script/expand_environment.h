// driver/script/expand_environment.h - replaces %NAME% references in script values.
#pragma once

// Writes text with every %NAME% of a defined environment variable replaced by its value into
// out (outSize bytes, at least 1). References to undefined variables stay as written. A result
// longer than outSize - 1 characters is cut there.
void ExpandEnvironment(const char* text, char* out, int outSize);
