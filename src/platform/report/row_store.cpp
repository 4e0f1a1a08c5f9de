#include "row_store.h"

#include "report_error.h"

#include <QDataStream>
#include <QDir>
#include <QTemporaryFile>
#include <algorithm>
#include <cstring>

namespace platform::report::detail {

namespace {

// Blocks decoded and kept: the block a page starts in, the one it ends in,
// and those of a page or two rendered around it.
constexpr size_t kDecodedBlocks = 4;

// How one value is encoded: a tag, then its bytes. The types a query
// delivers have short forms; any other goes through QDataStream.
enum Tag : char { Invalid, Double, LongLong, String, NullString, Bytes, Streamed };

template <class T>
void appendRaw(QByteArray& out, const T& value)
{
    out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

template <class T>
T readRaw(const char*& in)
{
    T value;
    std::memcpy(&value, in, sizeof value);
    in += sizeof value;
    return value;
}

void appendSized(QByteArray& out, const char* data, qint64 size)
{
    appendRaw(out, size);
    out.append(data, size);
}

void encode(QByteArray& out, const QVariant& value)
{
    // A null of a type (not what the data layer delivers, but kept as it came).
    const int type = value.isNull() && value.isValid() ? int(QMetaType::User) : value.typeId();
    switch (type) {
    case QMetaType::UnknownType:
        out.append(Invalid);
        return;
    case QMetaType::Double:
        out.append(Double);
        appendRaw(out, value.toDouble());
        return;
    case QMetaType::LongLong:
        out.append(LongLong);
        appendRaw(out, value.toLongLong());
        return;
    case QMetaType::QString: {
        const QString& text = *static_cast<const QString*>(value.constData());
        if (text.isNull()) {
            out.append(NullString);
            return;
        }
        out.append(String);
        appendSized(out, reinterpret_cast<const char*>(text.constData()), text.size() * qint64(sizeof(QChar)));
        return;
    }
    case QMetaType::QByteArray: {
        const QByteArray& bytes = *static_cast<const QByteArray*>(value.constData());
        out.append(Bytes);
        appendSized(out, bytes.constData(), bytes.size());
        return;
    }
    default: {
        QByteArray streamed;
        QDataStream stream(&streamed, QIODevice::WriteOnly);
        stream << value;
        out.append(Streamed);
        appendSized(out, streamed.constData(), streamed.size());
        return;
    }
    }
}

QVariant decode(const char*& in)
{
    const char tag = *in++;
    switch (tag) {
    case Double:
        return readRaw<double>(in);
    case LongLong:
        return QVariant::fromValue(readRaw<qlonglong>(in));
    case NullString:
        return QString();
    case String: {
        const auto size = readRaw<qint64>(in);
        QString text(qsizetype(size / qint64(sizeof(QChar))), Qt::Uninitialized);
        std::memcpy(text.data(), in, size_t(size));
        in += size;
        return text;
    }
    case Bytes: {
        const auto size = readRaw<qint64>(in);
        QByteArray bytes(in, qsizetype(size));
        in += size;
        return bytes;
    }
    case Streamed: {
        const auto size = readRaw<qint64>(in);
        QVariant value;
        QDataStream stream(QByteArray::fromRawData(in, qsizetype(size)));
        stream >> value;
        in += size;
        return value;
    }
    default:
        return QVariant();
    }
}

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
    for (const QVariantList& row : m_open) {
        appendRaw(bytes, qint32(row.size()));
        for (const QVariant& value : row)
            encode(bytes, value);
    }
    Block block;
    block.size = bytes.size();
    if (m_bytesInMemory + block.size <= m_budget) {
        m_bytesInMemory += block.size;
        block.bytes = std::move(bytes);
    } else {
        if (!m_file) {
            m_file = std::make_unique<QTemporaryFile>(QDir::temp().filePath(QStringLiteral("report-rows-XXXXXX")));
            if (!m_file->open())
                throw ReportError(QStringLiteral("Cannot create a temporary file for the report's rows: %1")
                                      .arg(m_file->errorString()));
        }
        block.offset = m_bytesInFile;
        if (!m_file->seek(block.offset) || m_file->write(bytes) != block.size)
            throw ReportError(QStringLiteral("Cannot write the report's rows to %1: %2")
                                  .arg(m_file->fileName(), m_file->errorString()));
        m_bytesInFile += block.size;
    }
    m_blocks.push_back(std::move(block));
    m_recent.push_front({qint64(m_blocks.size()) - 1, std::move(m_open)}); // likely read again soon
    if (m_recent.size() > kDecodedBlocks)
        m_recent.pop_back();
    m_open = {};
    m_open.reserve(size_t(kRowsPerBlock));
}

const std::vector<QVariantList>& RowStore::decoded(qint64 block)
{
    for (auto it = m_recent.begin(); it != m_recent.end(); ++it)
        if (it->block == block) {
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
    for (qint64 i = 0; i < kRowsPerBlock; ++i) {
        const auto fields = readRaw<qint32>(in);
        QVariantList row;
        row.reserve(fields);
        for (qint32 f = 0; f < fields; ++f)
            row.append(decode(in));
        rows.rows.push_back(std::move(row));
    }
    m_recent.push_front(std::move(rows));
    if (m_recent.size() > kDecodedBlocks)
        m_recent.pop_back();
    return m_recent.front().rows;
}

QVariantList RowStore::at(qint64 index)
{
    const qint64 block = index / kRowsPerBlock;
    if (block == qint64(m_blocks.size()))
        return m_open.at(size_t(index % kRowsPerBlock));
    return decoded(block).at(size_t(index % kRowsPerBlock));
}

} // namespace platform::report::detail
