#pragma once

// The states a run's pages start from (one every few pages), kept
// compactly: a long report has thousands of them, each with its running
// sums, group keys and repeated texts. What a band's callback set (texts,
// pictures, visibility) is shared between states as it is while the run
// goes on, so it is kept as it is.

#include "composer.h"

#include <deque>

namespace platform::report::detail {

class CheckpointStore {
public:
    void append(const SequencerState& state);
    // State `index` (< size()) exactly as appended.
    SequencerState at(size_t index) const;
    size_t size() const { return m_kept.size(); }
    void clear() { m_kept.clear(); }

private:
    struct Kept {
        QByteArray values; // phase, rows, levels, group keys, sums, repeats, band visibility
        QHash<int, QString> texts;
        QHash<int, QImage> images;
        QHash<int, bool> elementVisible;
        RowPtr lastRow;
    };
    std::deque<Kept> m_kept;
};

} // namespace platform::report::detail
