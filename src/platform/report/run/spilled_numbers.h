#pragma once

// A long list of numbers a run appends to and reads back at its end (a
// PDF's object offsets, its pages' object numbers): the numbers being
// appended and those read last are held in memory a few thousand at a
// time; the rest are kept as SpilledBlocks, in memory up to a budget and
// then in a temporary file, so a list of any length holds about as much.

#include "platform/report/run/spilled_blocks.h"

#include <vector>

namespace platform::report::detail {

class SpilledNumbers {
public:
    static constexpr qint64 kDefaultMemoryBudget = 128 * 1024;
    static constexpr qint64 kNumbersPerChunk = 4096;

    // `what` and `filePrefix` as for SpilledBlocks.
    SpilledNumbers(QString what, QString filePrefix, qint64 memoryBudget = kDefaultMemoryBudget);

    // These throw ReportError when the file cannot be written or read.
    void append(qint64 value);
    // Changes number `index` (< size()).
    void set(qint64 index, qint64 value);
    // Number `index` (< size()); reading in order costs a file read per chunk.
    qint64 at(qint64 index);
    qint64 size() const { return m_chunks.count() * kNumbersPerChunk + qint64(m_open.size()); }

    qint64 bytesInFile() const { return m_chunks.bytesInFile(); }

private:
    const std::vector<qint64>& chunk(qint64 index);

    SpilledBlocks m_chunks;       // sealed: each kNumbersPerChunk numbers, 8 bytes each
    std::vector<qint64> m_open;   // the chunk being appended to
    qint64 m_readChunk = -1;      // the sealed chunk read last
    std::vector<qint64> m_read;
};

} // namespace platform::report::detail
