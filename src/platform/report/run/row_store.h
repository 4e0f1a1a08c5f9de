#pragma once

// The rows of one run of a report, read once from the pipeline and kept so
// that every page of the run (the page-break pass, then each page drawn,
// in any order, as often as asked) comes from the same rows: a row another
// connection inserts or deletes meanwhile never shows on one page and not
// on the next.
//
// Rows are kept in blocks of a few hundred, encoded compactly: a value that
// repeats the one above it in its column takes a byte, a decimal of a few
// places its digits, a text of Western characters a byte a character (a
// listing's row of a dozen columns takes some 40 bytes). Blocks stay in
// memory up to a budget of bytes; past it they go to a temporary file,
// removed when the store goes. The last block is kept decoded while it
// fills, and the few blocks read last are kept decoded, since pages read
// their rows in order.

#include "platform/report/run/spilled_blocks.h"

#include <QByteArray>
#include <QList>
#include <QVariant>
#include <deque>
#include <vector>

namespace platform::report::detail {

class RowStore {
public:
    // The budget a report starts with: some 50,000 rows of a listing.
    // Past it the file costs no measurable time (blocks are written once
    // and read back in order), while memory would grow with every row.
    static constexpr qint64 kDefaultMemoryBudget = 2 * 1024 * 1024;

    explicit RowStore(qint64 memoryBudget = kDefaultMemoryBudget);
    ~RowStore();
    RowStore(const RowStore&) = delete;
    RowStore& operator=(const RowStore&) = delete;

    void append(QVariantList values);
    qint64 count() const { return m_count; }
    // Row `index` (< count()) exactly as appended: the same types, nulls
    // typed as they came. Throws ReportError when the file cannot be read.
    QVariantList at(qint64 index);

    // Encoded bytes held in memory, and written to the file.
    qint64 bytesInMemory() const { return m_blocks.bytesInMemory(); }
    qint64 bytesInFile() const { return m_blocks.bytesInFile(); }

    static constexpr qint64 kRowsPerBlock = 256;

private:
    struct Decoded {
        qint64 block;
        std::vector<QVariantList> rows;
    };

    void seal();
    const std::vector<QVariantList>& decoded(qint64 block);

    qint64 m_count = 0;
    SpilledBlocks m_blocks; // sealed
    std::vector<QVariantList> m_open; // the block that is filling
    std::deque<Decoded> m_recent;     // most recent first
};

} // namespace platform::report::detail
