/*
 * Keeps a run's rows. append fills an open block of kRowsPerBlock rows, and seal encodes it into
 * one SpilledBlocks block, each value checked against the same column of the row above. at maps a
 * row index to its block. The open block is read directly; sealed blocks come through a small
 * most-recent-first cache of decoded blocks, which seal primes with the block it just encoded.
 */
#include "platform/report/run/row_store.h"

#include "platform/report/run/value_codec.h"

#include <algorithm>

namespace platform::report::detail {

namespace {

// Blocks decoded and kept: the block a page starts in, the one it ends in,
// and those of a page or two rendered around it.
constexpr size_t kDecodedBlocks = 4;

} // namespace

RowStore::RowStore(qint64 memoryBudget)
    : m_blocks(memoryBudget, QStringLiteral("the report's rows"), QStringLiteral("report-rows"))
{
    // Reserved so the open block never reallocates while it fills.
    m_open.reserve(size_t(kRowsPerBlock));
}

RowStore::~RowStore() = default;

void RowStore::append(QVariantList values)
{
    m_open.push_back(std::move(values));
    ++m_count;
    // Seals at exactly kRowsPerBlock, so every sealed block holds that many rows; decoded relies
    // on this when it reads a fixed count.
    if (qint64(m_open.size()) == kRowsPerBlock)
        seal();
}

void RowStore::seal()
{
    QByteArray bytes;
    // A block's first row has nothing above it, so each block decodes without the previous one.
    const QVariantList* above = nullptr;
    for (const QVariantList& row : m_open) {
        appendVarint(bytes, quint64(row.size()));
        for (qsizetype i = 0; i < row.size(); ++i)
            appendValue(bytes, row[i], above && i < above->size() ? &(*above)[i] : nullptr);
        above = &row;
    }
    m_blocks.append(std::move(bytes));
    // The block just sealed is cached decoded under its index, count() - 1 after the append.
    m_recent.push_front({m_blocks.count() - 1, std::move(m_open)}); // likely read again soon
    if (m_recent.size() > kDecodedBlocks)
        m_recent.pop_back();
    // m_open was moved into the cache, so it is reset and reserved again before reuse.
    m_open = {};
    m_open.reserve(size_t(kRowsPerBlock));
}

const std::vector<QVariantList>& RowStore::decoded(qint64 block)
{
    for (auto it = m_recent.begin(); it != m_recent.end(); ++it)
        if (it->block == block) {
            // A hit moves to the front, keeping the deque in most-recent-first order.
            if (it != m_recent.begin())
                std::rotate(m_recent.begin(), it, it + 1);
            return m_recent.front().rows;
        }
    const QByteArray stored = m_blocks.at(block);
    const char* in = stored.constData();
    Decoded rows{block, {}};
    rows.rows.reserve(size_t(kRowsPerBlock));
    const QVariantList* above = nullptr;
    for (qint64 i = 0; i < kRowsPerBlock; ++i) {
        const auto fields = qsizetype(readVarint(in));
        QVariantList row;
        row.reserve(fields);
        for (qsizetype f = 0; f < fields; ++f)
            row.append(readValue(in, above && f < above->size() ? &(*above)[f] : nullptr));
        rows.rows.push_back(std::move(row));
        // This points at the row just pushed; the vector was reserved to kRowsPerBlock, so later
        // pushes do not move it.
        above = &rows.rows.back();
    }
    m_recent.push_front(std::move(rows));
    if (m_recent.size() > kDecodedBlocks)
        m_recent.pop_back();
    return m_recent.front().rows;
}

QVariantList RowStore::at(qint64 index)
{
    // Row 600, with 256 rows per block, lies in block 2 at position 88; block 2 equals the sealed
    // count while rows 512 to 767 are still open.
    const qint64 block = index / kRowsPerBlock;
    if (block == m_blocks.count())
        return m_open.at(size_t(index % kRowsPerBlock));
    return decoded(block).at(size_t(index % kRowsPerBlock));
}

} // namespace platform::report::detail
