/*
 * Keeps page-start sequencer states. Each append encodes the per-state part (phase, next row,
 * header level, offset, group keys, sums, repeats, band visibility) as one SpilledBlocks block.
 * The callback part (texts, images, element visibility, last row) goes into m_shared only when it
 * differs from the previous entry. at decodes the block in the order append wrote it, then finds
 * the m_shared entry in effect by binary search on its starting index. append and at must agree
 * field by field on that order.
 */
#include "platform/report/run/checkpoint_store.h"

#include "platform/report/run/value_codec.h"

#include <algorithm>

namespace platform::report::detail {

namespace {

// Writes the element count as a varint, then each element through appendValue with nothing above,
// so no element is encoded as a repeat; readList reads the same shape.
template <class List>
void appendList(QByteArray& out, const List& values)
{
    appendVarint(out, quint64(values.size()));
    for (const auto& value : values)
        appendValue(out, QVariant::fromValue(value));
}

template <class List>
List readList(const char*& in)
{
    List values;
    const auto count = qsizetype(readVarint(in));
    values.reserve(count);
    for (qsizetype i = 0; i < count; ++i)
        values.append(readValue(in).template value<typename List::value_type>());
    return values;
}

} // namespace

// The description and prefix go into SpilledBlocks' error messages and temporary file name.
CheckpointStore::CheckpointStore(qint64 memoryBudget)
    : m_values(memoryBudget, QStringLiteral("the report's page states"), QStringLiteral("report-pages"))
{
}

void CheckpointStore::append(const SequencerState& state)
{
    // The index is taken before the append, so it is the new state's own index; m_shared stays
    // sorted by from because indexes only grow.
    const qint64 index = m_values.count();
    // Only a change opens an entry: a hundred states with equal texts, images, visibility and last
    // row keep one entry, starting at the first of them.
    if (m_shared.empty() || !m_shared.back().sameAs(state))
        m_shared.push_back({index, state.texts, state.images, state.elementVisible, state.lastRow});
    QByteArray out;
    out.append(char(state.phase));
    appendVarint(out, quint64(state.nextRow));
    appendVarint(out, quint64(state.headerLevel));
    appendValue(out, state.firstUnitOffset);
    appendVarint(out, quint64(state.groupKeys.size()));
    for (const QVariant& key : state.groupKeys)
        appendValue(out, key);
    appendList(out, state.sums);
    appendList(out, state.repeats);
    // Each visibility flag takes one byte, 0 or 1.
    appendVarint(out, quint64(state.bandVisible.size()));
    for (bool visible : state.bandVisible)
        out.append(char(visible));
    m_values.append(std::move(out));
}

SequencerState CheckpointStore::at(size_t index)
{
    // The pointer below walks this copy in the exact order append wrote it.
    const QByteArray values = m_values.at(qint64(index));
    SequencerState state;
    const char* in = values.constData();
    state.phase = SequencerState::Phase(*in++);
    state.nextRow = qint64(readVarint(in));
    state.headerLevel = int(readVarint(in));
    state.firstUnitOffset = readValue(in).toDouble();
    const auto keys = qsizetype(readVarint(in));
    state.groupKeys.reserve(keys);
    for (qsizetype i = 0; i < keys; ++i)
        state.groupKeys.append(readValue(in));
    state.sums = readList<QList<double>>(in);
    state.repeats = readList<QStringList>(in);
    const auto bands = qsizetype(readVarint(in));
    state.bandVisible.reserve(bands);
    for (qsizetype i = 0; i < bands; ++i)
        state.bandVisible.append(*in++ != 0);
    // The last change at or before `index`.
    const auto shared = std::prev(std::upper_bound(m_shared.begin(), m_shared.end(), qint64(index),
                                                   [](qint64 at, const Shared& s) { return at < s.from; }));
    // The entry found is the last one whose from is at or below index. With entries from 0 and 40,
    // index 39 takes the first and index 40 the second. State 0 always opens an entry, so a valid
    // index never falls before the first one.
    state.texts = shared->texts;
    state.images = shared->images;
    state.elementVisible = shared->elementVisible;
    state.lastRow = shared->lastRow;
    return state;
}

// Both are cleared together, since m_shared's from values are indexes into m_values.
void CheckpointStore::clear()
{
    m_values.clear();
    m_shared.clear();
}

// Compares the shared part only; lastRow is compared as a pointer, so an equal row held in another
// allocation counts as a change.
bool CheckpointStore::Shared::sameAs(const SequencerState& state) const
{
    return lastRow == state.lastRow && texts == state.texts && elementVisible == state.elementVisible
           && images == state.images;
}

} // namespace platform::report::detail
