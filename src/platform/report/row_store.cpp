/*
 * Keeps a run's rows in blocks of kRowsPerBlock: append fills an open block, and seal encodes each
 * full one and keeps it in memory while the budget allows, otherwise in a temporary file. at reads
 * a row from the open block or through decoded, which keeps the last few decoded blocks, most
 * recent first, and decodes the others from memory or from the file.
 */
#include "row_store.h"

#include "report_error.h"
#include "value_codec.h"

#include <QDir>
#include <QTemporaryFile>
#include <algorithm>

namespace platform::report::detail {

namespace {

// Blocks decoded and kept: the block a page starts in, the one it ends in,
// and those of a page or two rendered around it.
constexpr size_t kDecodedBlocks = 4;

} // namespace

RowStore::RowStore(qint64 memoryBudget) : m_budget(memoryBudget)
{
    m_open.reserve(size_t(kRowsPerBlock));
}

RowStore::~RowStore() = default;

void RowStore::append(QVariantList values)
{
    m_open.push_back(std::move(values));
    ++m_count;
    if (qint64(m_open.size()) == kRowsPerBlock)
        seal();
}

void RowStore::seal()
{
    QByteArray bytes;
    const QVariantList* above = nullptr;
    for (const QVariantList& row : m_open) {
        appendVarint(bytes, quint64(row.size()));
        for (qsizetype i = 0; i < row.size(); ++i)
            appendValue(bytes, row[i], above && i < above->size() ? &(*above)[i] : nullptr);
        above = &row;
    }
    bytes.squeeze();
    Block block;
    block.size = bytes.size();
    // The budget is checked block by block: with 2 MB, 1.9 MB held and a block of 0.2 MB, the
    // block goes to the file, yet a later block of 0.05 MB still goes to memory.
    if (m_bytesInMemory + block.size <= m_budget) {
        m_bytesInMemory += block.size;
        block.bytes = std::move(bytes);
    } else {
        writeToFile(block, bytes);
    }
    m_blocks.push_back(std::move(block));
    m_recent.push_front({qint64(m_blocks.size()) - 1, std::move(m_open)}); // likely read again soon
    if (m_recent.size() > kDecodedBlocks)
        m_recent.pop_back();
    m_open = {};
    m_open.reserve(size_t(kRowsPerBlock));
}

void RowStore::writeToFile(Block& block, const QByteArray& bytes)
{
    if (!m_file) {
        m_file = std::make_unique<QTemporaryFile>(QDir::temp().filePath(QStringLiteral("report-rows-XXXXXX")));
        if (!m_file->open())
            throw ReportError(QStringLiteral("Cannot create a temporary file for the report's rows: %1")
                                  .arg(m_file->errorString()));
    }
    block.offset = m_bytesInFile;
    // Blocks are written one after another; only a read in between moves the file's position.
    if ((m_file->pos() != block.offset && !m_file->seek(block.offset)) || m_file->write(bytes) != block.size)
        throw ReportError(QStringLiteral("Cannot write the report's rows to %1: %2")
                              .arg(m_file->fileName(), m_file->errorString()));
    m_bytesInFile += block.size;
}

const std::vector<QVariantList>& RowStore::decoded(qint64 block)
{
    for (auto it = m_recent.begin(); it != m_recent.end(); ++it)
        if (it->block == block) {
            // A hit moves to the front, so the block at the back is the least recently used and
            // the first to be dropped.
            if (it != m_recent.begin())
                std::rotate(m_recent.begin(), it, it + 1);
            return m_recent.front().rows;
        }
    const Block& stored = m_blocks.at(size_t(block));
    QByteArray fromFile;
    if (stored.offset >= 0) {
        if (!m_file->seek(stored.offset) || (fromFile = m_file->read(stored.size)).size() != stored.size)
            throw ReportError(QStringLiteral("Cannot read the report's rows from %1: %2")
                                  .arg(m_file->fileName(), m_file->errorString()));
    }
    const char* in = stored.offset >= 0 ? fromFile.constData() : stored.bytes.constData();
    Decoded rows{block, {}};
    rows.rows.reserve(size_t(kRowsPerBlock));
    const QVariantList* above = nullptr;
    // Only sealed blocks reach this point, and each holds exactly kRowsPerBlock rows.
    for (qint64 i = 0; i < kRowsPerBlock; ++i) {
        const auto fields = qsizetype(readVarint(in));
        QVariantList row;
        row.reserve(fields);
        for (qsizetype f = 0; f < fields; ++f)
            row.append(readValue(in, above && f < above->size() ? &(*above)[f] : nullptr));
        rows.rows.push_back(std::move(row));
        above = &rows.rows.back();
    }
    m_recent.push_front(std::move(rows));
    if (m_recent.size() > kDecodedBlocks)
        m_recent.pop_back();
    // The reference lasts only while the block stays among the recent ones, which is why at()
    // returns a copy.
    return m_recent.front().rows;
}

QVariantList RowStore::at(qint64 index)
{
    const qint64 block = index / kRowsPerBlock;
    // A block index equal to the number of sealed blocks is the open block: with 3 sealed blocks,
    // row 3 × kRowsPerBlock + 5 is m_open[5].
    if (block == qint64(m_blocks.size()))
        return m_open.at(size_t(index % kRowsPerBlock));
    return decoded(block).at(size_t(index % kRowsPerBlock));
}

} // namespace platform::report::detail
