#pragma once

// Blocks of bytes a run keeps for as long as it goes on (encoded rows,
// page-start states, a PDF's cross-reference offsets): the first ones in
// memory up to a budget, every later one in a temporary file, removed when
// the store goes. What is held in memory for the blocks in the file does
// not grow with their number: the file is written in segments of a fixed
// number of blocks, each followed by its blocks' sizes, and only where
// each segment starts is kept (8 bytes per segment).

#include <QByteArray>
#include <QString>
#include <memory>
#include <vector>

class QTemporaryFile;

namespace platform::report::detail {

class SpilledBlocks {
public:
    // `what` names the contents in error messages ("the report's rows"),
    // `filePrefix` the temporary file ("report-rows").
    SpilledBlocks(qint64 memoryBudget, QString what, QString filePrefix);
    ~SpilledBlocks();
    SpilledBlocks(const SpilledBlocks&) = delete;
    SpilledBlocks& operator=(const SpilledBlocks&) = delete;

    // Keeps `bytes` as block count() - 1. Throws ReportError when the file
    // cannot be written.
    void append(QByteArray bytes);
    // Block `index` (< count()) as last kept. Throws ReportError when the
    // file cannot be read.
    QByteArray at(qint64 index);
    // Overwrites block `index` with as many bytes as it holds.
    void replace(qint64 index, const QByteArray& bytes);
    qint64 count() const { return qint64(m_inMemory.size()) + m_blocksInFile; }
    // Drops every block; the file, if any, is reused from its start.
    void clear();

    qint64 bytesInMemory() const { return m_bytesInMemory; }
    qint64 bytesInFile() const { return m_bytesInFile; }

    static constexpr qint64 kBlocksPerSegment = 64;

private:
    // Where block `index` of the file lies: its offset and size.
    std::pair<qint64, qint64> placeInFile(qint64 index);
    const std::vector<quint32>& segmentSizes(qint64 segment);
    void writeAt(qint64 offset, const char* data, qint64 size);
    void readAt(qint64 offset, char* data, qint64 size);
    // `message` with %1 for what is kept, %2 the file, %3 the error.
    [[noreturn]] void fail(const QString& message) const;

    qint64 m_budget;
    QString m_what;
    QString m_filePrefix;
    qint64 m_bytesInMemory = 0;
    bool m_spilling = false; // once a block went to the file, every later one does
    std::vector<QByteArray> m_inMemory;
    qint64 m_blocksInFile = 0;
    qint64 m_bytesInFile = 0; // blocks and segment trailers, up to the end of the file
    std::vector<qint64> m_segmentStarts;
    std::vector<quint32> m_openSizes; // the sizes of the last segment's blocks while it fills
    qint64 m_readSegment = -1;        // the complete segment whose sizes were read last
    std::vector<quint32> m_readSizes;
    std::unique_ptr<QTemporaryFile> m_file;
};

} // namespace platform::report::detail
