#pragma once

// The states a run's pages start from (one every few pages), kept
// compactly: a long report has thousands of them, each with its running
// sums, group keys and repeated texts, encoded as a block of bytes; past a
// budget the blocks go to a temporary file, so a report of any length
// holds about as much. What a band's callback set (texts, pictures,
// visibility) and the summary's row are shared between states as they are
// while the run goes on: they are kept once for each run of states that
// share them (a listing has one).

#include "platform/report/layout/composer.h"

#include "platform/report/run/spilled_blocks.h"

#include <vector>

namespace platform::report::detail {

class CheckpointStore {
public:
    // Some 1,000 states of a listing (8,000 pages) in memory.
    static constexpr qint64 kDefaultMemoryBudget = 256 * 1024;

    explicit CheckpointStore(qint64 memoryBudget = kDefaultMemoryBudget);

    // Throws ReportError when the file cannot be written.
    void append(const SequencerState& state);
    // State `index` (< size()) exactly as appended. Throws ReportError when
    // the file cannot be read.
    SequencerState at(size_t index);
    size_t size() const { return size_t(m_values.count()); }
    void clear();

    qint64 bytesInFile() const { return m_values.bytesInFile(); }

private:
    // What states from `from` on share, up to the next change.
    struct Shared {
        qint64 from;
        QHash<int, QString> texts;
        QHash<int, QImage> images;
        QHash<int, bool> elementVisible;
        RowPtr lastRow;
        bool sameAs(const SequencerState& state) const;
    };
    SpilledBlocks m_values; // phase, rows, levels, group keys, sums, repeats, band visibility
    std::vector<Shared> m_shared;
};

} // namespace platform::report::detail
