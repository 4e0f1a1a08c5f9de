/*
 * Keeps an indexed list of 64-bit numbers. append fills an open chunk; once it holds
 * kNumbersPerChunk numbers, it writes them as one little-endian block to SpilledBlocks. at and set
 * find a number's chunk by division. The open chunk is used directly, and the sealed chunk read
 * last is kept decoded in m_read.
 */
#include "platform/report/run/spilled_numbers.h"

#include <QtEndian>

namespace platform::report::detail {

namespace {

constexpr qint64 kNumberBytes = 8;

} // namespace

SpilledNumbers::SpilledNumbers(QString what, QString filePrefix, qint64 memoryBudget)
    : m_chunks(memoryBudget, std::move(what), std::move(filePrefix))
{
    m_open.reserve(size_t(kNumbersPerChunk));
}

void SpilledNumbers::append(qint64 value)
{
    m_open.push_back(value);
    // Only full chunks are sealed, so every block is 32,768 bytes and size() can count chunks
    // times 4096.
    if (qint64(m_open.size()) < kNumbersPerChunk)
        return;
    QByteArray bytes(kNumbersPerChunk * kNumberBytes, Qt::Uninitialized);
    for (qint64 i = 0; i < kNumbersPerChunk; ++i)
        qToLittleEndian(m_open[size_t(i)], bytes.data() + i * kNumberBytes);
    m_chunks.append(std::move(bytes));
    m_open.clear();
}

const std::vector<qint64>& SpilledNumbers::chunk(qint64 index)
{
    // A miss decodes the whole chunk, so reading in order decodes each chunk once.
    if (index != m_readChunk) {
        const QByteArray bytes = m_chunks.at(index);
        m_read.resize(size_t(kNumbersPerChunk));
        for (qint64 i = 0; i < kNumbersPerChunk; ++i)
            m_read[size_t(i)] = qFromLittleEndian<qint64>(bytes.constData() + i * kNumberBytes);
        m_readChunk = index;
    }
    return m_read;
}

qint64 SpilledNumbers::at(qint64 index)
{
    const qint64 chunkIndex = index / kNumbersPerChunk;
    const auto within = size_t(index % kNumbersPerChunk);
    // Index 5000 is chunk 1, position 904; chunk 1 is the open one while numbers 4096 to 8191 are
    // being appended.
    if (chunkIndex == m_chunks.count())
        return m_open.at(within);
    return chunk(chunkIndex).at(within);
}

void SpilledNumbers::set(qint64 index, qint64 value)
{
    const qint64 chunkIndex = index / kNumbersPerChunk;
    const auto within = size_t(index % kNumbersPerChunk);
    if (chunkIndex == m_chunks.count()) {
        m_open.at(within) = value;
        return;
    }
    // Rare: an object reserved early and written late (a font, the page tree).
    QByteArray bytes = m_chunks.at(chunkIndex);
    qToLittleEndian(value, bytes.data() + qint64(within) * kNumberBytes);
    m_chunks.replace(chunkIndex, bytes);
    // The cached copy is updated too, so a later at sees the new value.
    if (chunkIndex == m_readChunk)
        m_read.at(within) = value;
}

} // namespace platform::report::detail
