#pragma once

#include <QString>

// Facts about the machine that do not change during a run, read once at start and handed
// to whoever shows them (search window status panel, about box).
struct SystemFacts
{
    QString osBitness;       // "64" or "32"
    QString osDescription;   // the OS version text followed by "[64位]" or "[32位]"
    QString ieEmulationName; // the browser-emulation choice stored in the registry store

    static SystemFacts read();
};
