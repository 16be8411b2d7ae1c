#pragma once

// Whether this process's locale (LC_ALL, LC_CTYPE, LANG) has UTF-8 for its
// characters.

namespace timerctl::shared {

bool LocaleIsUtf8();

}  // namespace timerctl::shared
