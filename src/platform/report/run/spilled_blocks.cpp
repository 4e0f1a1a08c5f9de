/*
 * Stores byte blocks addressed by index. append keeps blocks in memory until the next one would
 * pass the budget, then writes that block and every later one to a temporary file. The file is a
 * run of segments, each of kBlocksPerSegment blocks followed by a trailer of their sizes.
 * m_openSizes holds the sizes of the segment still filling; segmentSizes reads a complete
 * segment's trailer back and caches the last one read. at and replace use placeInFile, which sums
 * sizes within a segment to find a block's offset.
 */
#include "platform/report/run/spilled_blocks.h"

#include "platform/report/report_error.h"

#include <QDir>
#include <QTemporaryFile>
#include <QtEndian>
#include <numeric>

namespace platform::report::detail {

namespace {

// A segment's trailer: each block's size as four little-endian bytes.
constexpr qint64 kSizeBytes = 4;

} // namespace

SpilledBlocks::SpilledBlocks(qint64 memoryBudget, QString what, QString filePrefix)
    : m_budget(memoryBudget), m_what(std::move(what)), m_filePrefix(std::move(filePrefix))
{
}

SpilledBlocks::~SpilledBlocks() = default;

void SpilledBlocks::fail(const QString& message) const
{
    // Uses m_file, which exists only once a block has gone to the file; only writeAt and readAt
    // call it.
    throw ReportError(message.arg(m_what, m_file->fileName(), m_file->errorString()));
}

void SpilledBlocks::append(QByteArray bytes)
{
    // Once spilling starts, blocks that would still fit also go to the file, so file indexes
    // follow directly after the memory ones.
    if (!m_spilling && m_bytesInMemory + bytes.size() <= m_budget) {
        m_bytesInMemory += bytes.size();
        // Dropping spare capacity keeps the memory held close to the counted bytes.
        bytes.squeeze();
        m_inMemory.push_back(std::move(bytes));
        return;
    }
    m_spilling = true;
    if (!m_file) {
        // Created on the first spill only; after clear the same file is written over from offset
        // 0.
        m_file = std::make_unique<QTemporaryFile>(QDir::temp().filePath(m_filePrefix + QStringLiteral("-XXXXXX")));
        if (!m_file->open())
            throw ReportError(QStringLiteral("Cannot create a temporary file for %1: %2")
                                  .arg(m_what, m_file->errorString()));
    }
    // The first block of a new segment marks where that segment starts.
    if (m_openSizes.empty())
        m_segmentStarts.push_back(m_bytesInFile);
    writeAt(m_bytesInFile, bytes.constData(), bytes.size());
    m_bytesInFile += bytes.size();
    m_openSizes.push_back(quint32(bytes.size()));
    ++m_blocksInFile;
    // After 64 blocks of 100 bytes each, the 256-byte trailer follows at offset 6,400, and the
    // next segment starts at 6,656.
    if (qint64(m_openSizes.size()) == kBlocksPerSegment) {
        QByteArray trailer(kBlocksPerSegment * kSizeBytes, Qt::Uninitialized);
        for (qint64 i = 0; i < kBlocksPerSegment; ++i)
            qToLittleEndian(m_openSizes[size_t(i)], trailer.data() + i * kSizeBytes);
        writeAt(m_bytesInFile, trailer.constData(), trailer.size());
        m_bytesInFile += trailer.size();
        m_openSizes.clear();
    }
}

const std::vector<quint32>& SpilledBlocks::segmentSizes(qint64 segment)
{
    // The filling segment has no trailer yet; its sizes are still in memory.
    if (segment == qint64(m_segmentStarts.size()) - 1 && !m_openSizes.empty())
        return m_openSizes;
    if (segment != m_readSegment) {
        QByteArray trailer(kBlocksPerSegment * kSizeBytes, Qt::Uninitialized);
        // A complete segment's trailer ends where the next segment starts, or at the end of the
        // file for the last segment.
        const qint64 end = segment + 1 < qint64(m_segmentStarts.size()) ? m_segmentStarts[size_t(segment + 1)]
                                                                          : m_bytesInFile;
        readAt(end - trailer.size(), trailer.data(), trailer.size());
        m_readSizes.resize(size_t(kBlocksPerSegment));
        for (qint64 i = 0; i < kBlocksPerSegment; ++i)
            m_readSizes[size_t(i)] = qFromLittleEndian<quint32>(trailer.constData() + i * kSizeBytes);
        m_readSegment = segment;
    }
    return m_readSizes;
}

std::pair<qint64, qint64> SpilledBlocks::placeInFile(qint64 index)
{
    const qint64 segment = index / kBlocksPerSegment;
    const auto& sizes = segmentSizes(segment);
    const auto within = index % kBlocksPerSegment;
    // A block starts at the segment start plus the sizes of the blocks before it. Block 2 of a
    // segment starting at 1,000, after blocks of 100 and 120 bytes, starts at 1,220.
    const qint64 offset = std::accumulate(sizes.begin(), sizes.begin() + within, m_segmentStarts[size_t(segment)]);
    return {offset, qint64(sizes[size_t(within)])};
}

QByteArray SpilledBlocks::at(qint64 index)
{
    // File indexes continue after the memory blocks.
    if (index < qint64(m_inMemory.size()))
        return m_inMemory.at(size_t(index));
    const auto [offset, size] = placeInFile(index - qint64(m_inMemory.size()));
    QByteArray bytes(size, Qt::Uninitialized);
    readAt(offset, bytes.data(), size);
    return bytes;
}

void SpilledBlocks::replace(qint64 index, const QByteArray& bytes)
{
    if (index < qint64(m_inMemory.size())) {
        // Sizes must match, since a longer block in the file would run into the next block or into
        // a trailer.
        QByteArray& kept = m_inMemory.at(size_t(index));
        Q_ASSERT(kept.size() == bytes.size());
        kept = bytes;
        return;
    }
    const auto [offset, size] = placeInFile(index - qint64(m_inMemory.size()));
    Q_ASSERT(size == bytes.size());
    writeAt(offset, bytes.constData(), size);
}

void SpilledBlocks::clear()
{
    m_inMemory.clear();
    m_bytesInMemory = 0;
    // With spilling reset, new blocks go back to memory; the file keeps its old bytes, but file
    // offsets restart at 0.
    m_spilling = false;
    m_blocksInFile = 0;
    m_bytesInFile = 0;
    m_segmentStarts.clear();
    m_openSizes.clear();
    m_readSegment = -1;
}

void SpilledBlocks::writeAt(qint64 offset, const char* data, qint64 size)
{
    // Blocks are written one after another; only a read in between moves the file's position.
    if ((m_file->pos() != offset && !m_file->seek(offset)) || m_file->write(data, size) != size)
        fail(QStringLiteral("Cannot write %1 to %2: %3"));
}

void SpilledBlocks::readAt(qint64 offset, char* data, qint64 size)
{
    // Always seeks, since a read may come after writes or reads elsewhere in the file.
    if (!m_file->seek(offset) || m_file->read(data, size) != size)
        fail(QStringLiteral("Cannot read %1 from %2: %3"));
}

} // namespace platform::report::detail
