/*
 * Reports a fixed version name with mode 1 and ignores whatever is set, so setting never changes a
 * later reading.
 */
#include "services/browseremulation.h"

namespace BrowserEmulation {

QString GetBrowserEmulation(int osBits, int* mode)
{
    Q_UNUSED(osBits);
    if (mode)
        *mode = 1;
    return QStringLiteral("IE默认");
}

void SetBrowserEmulation(const QString& versionName, int mode, int osBits)
{
    Q_UNUSED(versionName);
    Q_UNUSED(mode);
    Q_UNUSED(osBits);
}

} // namespace BrowserEmulation
