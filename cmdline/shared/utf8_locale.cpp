#include "shared/utf8_locale.h"

#include <langinfo.h>
#include <locale.h>

#include <cstring>

namespace timerctl::shared {

bool LocaleIsUtf8() {
  const locale_t locale = ::newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
  if (locale == static_cast<locale_t>(nullptr)) {
    return false;  // an unknown locale: the C locale's ASCII
  }
  const bool utf8 = std::strcmp(::nl_langinfo_l(CODESET, locale), "UTF-8") == 0;
  ::freelocale(locale);
  return utf8;
}

}  // namespace timerctl::shared
