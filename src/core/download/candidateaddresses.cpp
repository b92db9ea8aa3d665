/*
 * Picks the first address from a joined string and turns the order of two or three.
 */
#include "core/download/candidateaddresses.h"

#include <QStringList>

namespace CandidateAddresses {

QString firstCandidate(const QString& addresses)
{
    // Without a separator the first section is the whole string, so a single address comes back
    // unchanged.
    return addresses.section(QLatin1Char('|'), 0, 0);
}

QString rotateCandidates(const QString& addresses)
{
    const QStringList parts = addresses.split(QLatin1Char('|'));
    if (parts.size() == 2)
        return parts[1] + QLatin1Char('|') + parts[0];
    if (parts.size() == 3)
        return parts[2] + QLatin1Char('|') + parts[0] + QLatin1Char('|') + parts[1];
    return addresses;
}

} // namespace CandidateAddresses
