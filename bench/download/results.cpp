/*
 * Boils the runs of one tool down to summary figures. Timings and stalls pass through
 * goodValues(), which drops failed runs, and then through median() or a minimum and maximum, while
 * the failure count and the memory peak read the whole list. Nothing is cached, so the results
 * follow the current contents of runs.
 */
#include "download/results.h"

#include <algorithm>

namespace {

// Values of the runs that succeeded.
template <typename Field> QList<double> goodValues(const QList<Measurement>& runs, Field field)
{
    QList<double> values;
    for (const Measurement& run : runs) {
        if (run.ok)
            values << double(field(run));
    }
    return values;
}

} // namespace

// The list is taken by value, so sorting leaves the caller's order alone. An even count averages
// the two middle values: 9, 1, 4, 2 gives 3.
double median(QList<double> values)
{
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    const qsizetype middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

int Series::failures() const
{
    return int(
        std::count_if(runs.begin(), runs.end(), [](const Measurement& run) { return !run.ok; }));
}

double Series::medianSeconds() const
{
    return median(goodValues(runs, [](const Measurement& run) { return run.seconds; }));
}

double Series::spreadSeconds() const
{
    const QList<double> values =
        goodValues(runs, [](const Measurement& run) { return run.seconds; });
    if (values.isEmpty())
        return 0;
    const auto [low, high] = std::minmax_element(values.begin(), values.end());
    return *high - *low;
}

double Series::medianTransferSeconds() const
{
    return median(goodValues(runs, [](const Measurement& run) { return run.transferSeconds; }));
}

qint64 Series::peakRssKb() const
{
    // Failed runs count here too, unlike in the timings.
    qint64 peak = 0;
    for (const Measurement& run : runs)
        peak = qMax(peak, run.peakRssKb);
    return peak;
}

double Series::medianStallMs() const
{
    return median(goodValues(runs, [](const Measurement& run) { return run.longestStallMs; }));
}

double Series::worstStallMs() const
{
    const QList<double> values =
        goodValues(runs, [](const Measurement& run) { return run.longestStallMs; });
    // Without a successful run this is 0; successful runs that measured no stall keep their -1.
    return values.isEmpty() ? 0 : *std::max_element(values.begin(), values.end());
}
