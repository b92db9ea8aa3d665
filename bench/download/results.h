#pragma once

#include <QList>
#include <QString>

// One timed run of one tool.
struct Measurement
{
    bool ok = false;
    double seconds = 0;         // wall time of the process, start to end
    double transferSeconds = 0; // first request's start to last request's end (server log)
    qint64 peakRssKb = 0;
    double longestStallMs = -1; // only the event loop measurement reports one
    double stallAtSeconds = 0;  // when that gap ended, from the probe's start
    double sortMs = -1;         // the probe with a view: sorting and re-queueing every row
    double requeueMs = -1;
    QString protocol; // of the last request the server logged
};

// The runs of one tool in one case, over the rounds.
struct Series
{
    QString tool;
    QList<Measurement> runs;

    int failures() const;
    double medianSeconds() const;
    double spreadSeconds() const; // slowest minus fastest
    double medianTransferSeconds() const;
    qint64 peakRssKb() const;
    double medianStallMs() const;
    double worstStallMs() const;
};

double median(QList<double> values);
