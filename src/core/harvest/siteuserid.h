#pragma once

#include <QString>

namespace SiteUserId {

// The site user id in a cookie text ("a=1; xk.passport.uid=12345; b=2"): the first pair
// named xk.passport.uid (any letter case) with a non-empty value; empty when none. Parts
// that do not split into exactly two pieces at "=" are ignored.
QString fromCookieText(const QString& cookieText);

} // namespace SiteUserId
