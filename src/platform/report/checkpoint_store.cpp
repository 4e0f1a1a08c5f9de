/*
 * Keeps sequencer states in a deque, each packed into one byte buffer plus the callback-set hashes
 * and last row, which are held as they stand. append writes the scalar fields and lists in a fixed
 * order, and at reads them back in exactly that order, so any field added to one must be added to
 * the other at the same position.
 */
#include "checkpoint_store.h"

#include "value_codec.h"

namespace platform::report::detail {

namespace {

// Writes the element count as a varint, then each element as a QVariant; readList reads the same
// layout back.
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

void CheckpointStore::append(const SequencerState& state)
{
    // The buffer starts empty; the hashes and last row go into Kept unchanged rather than into the
    // buffer.
    Kept kept{{}, state.texts, state.images, state.elementVisible, state.lastRow};
    QByteArray& out = kept.values;
    // The phase takes one byte; every write below must match the read order in at().
    out.append(char(state.phase));
    appendVarint(out, quint64(state.nextRow));
    appendVarint(out, quint64(state.headerLevel));
    appendValue(out, state.firstUnitOffset);
    appendVarint(out, quint64(state.groupKeys.size()));
    for (const QVariant& key : state.groupKeys)
        appendValue(out, key);
    appendList(out, state.sums);
    appendList(out, state.repeats);
    appendVarint(out, quint64(state.bandVisible.size()));
    for (bool visible : state.bandVisible)
        out.append(char(visible));
    // Drops the buffer's spare capacity, since thousands of these are kept.
    out.squeeze();
    m_kept.push_back(std::move(kept));
}

SequencerState CheckpointStore::at(size_t index) const
{
    // deque::at throws std::out_of_range when index is not below size().
    const Kept& kept = m_kept.at(index);
    SequencerState state;
    const char* in = kept.values.constData();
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
    state.texts = kept.texts;
    state.images = kept.images;
    state.elementVisible = kept.elementVisible;
    state.lastRow = kept.lastRow;
    return state;
}

} // namespace platform::report::detail
