#pragma once

#include <QString>

// A row's key holds one address or several candidates joined by "|"; a transfer tries the
// first, and a re-queue rotates them so that the next try starts with another.
namespace CandidateAddresses {

// The first of the candidates.
QString firstCandidate(const QString& addresses);
// A|B → B|A, A|B|C → C|A|B; other counts stay as they are.
QString rotateCandidates(const QString& addresses);

} // namespace CandidateAddresses
