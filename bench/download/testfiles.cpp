/*
 * Fills files with reproducible pseudo-random bytes and tallies the files of a folder. write()
 * seeds one generator per file and streams its output block by block, so memory use stays at one
 * block whatever the size. contents() compares sizes only and does not read the data.
 */
#include "download/testfiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <vector>

namespace {

// xoshiro256**: a few gigabytes a second, far faster than the disk.
class RandomBlocks
{
public:
    // Spreads the single seed over the four state words with splitmix64 steps. Neighbouring seeds
    // such as 1 and 2 thus start from very different states, and seed 0 works too, although the
    // generator would be stuck at zero on an all-zero state.
    explicit RandomBlocks(quint64 seed)
    {
        for (quint64& word : m_state) {
            seed += 0x9e3779b97f4a7c15ULL;
            quint64 z = seed;
            z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
            z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
            word = z ^ (z >> 31);
        }
    }

    void fill(std::vector<quint64>& block)
    {
        for (quint64& word : block)
            word = next();
    }

private:
    // k must stay within 1 to 63, since shifting by 64 is undefined.
    static quint64 rotl(quint64 x, int k) { return (x << k) | (x >> (64 - k)); }

    quint64 next()
    {
        const quint64 result = rotl(m_state[1] * 5, 7) * 9;
        const quint64 t = m_state[1] << 17;
        m_state[2] ^= m_state[0];
        m_state[3] ^= m_state[1];
        m_state[1] ^= m_state[2];
        m_state[0] ^= m_state[3];
        m_state[2] ^= t;
        m_state[3] = rotl(m_state[3], 45);
        return result;
    }

    quint64 m_state[4] = {};
};

} // namespace

namespace TestFiles {

bool write(const QString& path, qint64 size, quint64 seed, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        *error = file.errorString();
        return false;
    }
    RandomBlocks random(seed);
    std::vector<quint64> block(128 * 1024); // 1 MiB
    const qint64 blockBytes = qint64(block.size() * sizeof(quint64));
    for (qint64 left = size; left > 0;) {
        random.fill(block);
        // The last block is cut to what is left: 2.5 MiB goes out as 1, 1 and 0.5 MiB.
        const qint64 n = qMin(left, blockBytes);
        if (file.write(reinterpret_cast<const char*>(block.data()), n) != n) {
            *error = file.errorString();
            return false;
        }
        left -= n;
    }
    return true;
}

FolderContents contents(const QString& folder, qint64 expectedSize)
{
    FolderContents found;
    for (const QFileInfo& info : QDir(folder).entryInfoList(QDir::Files)) {
        ++found.files;
        found.bytes += info.size();
        if (info.size() != expectedSize)
            ++found.wrongSize;
    }
    return found;
}

} // namespace TestFiles
