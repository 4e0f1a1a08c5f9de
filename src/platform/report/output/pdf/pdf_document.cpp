/*
 * Writes a PDF file object by object. reserve() hands out object numbers, and beginObject,
 * writeObject and writeStream record the byte offset where each object starts before writing it.
 * finish() then writes the cross-reference table from those offsets, adds the trailer and commits
 * the file. Every byte goes through write(), which tracks the running offset and stops writing
 * after the first failed write, so success is checked only by open() and finish(). Streams share
 * one libdeflate compressor and its reused output buffer, and the append helpers format numbers,
 * colours, text strings and names into a Buffer.
 */
#include "platform/report/output/pdf/pdf_document.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QDateTime>
#include <charconv>
#include <cmath>
#include <libdeflate.h>
#include <new>

namespace platform::report::pdf {

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";
// Flate at its fastest level: see Document::writeStream.
constexpr int kFastCompression = 1;
// The cross-reference table goes out a few thousand entries at a time, so
// a long document's table is never held whole.
constexpr size_t kXrefEntrySize = 20;
constexpr size_t kXrefEntriesPerWrite = 4096;

} // namespace

// A long long needs at most 20 characters with its sign, so 24 always fits; no terminating nul is
// written.
void appendInt(Buffer& out, long long value)
{
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, size_t(result.ptr - digits));
}

void appendReference(Buffer& out, int id)
{
    appendInt(out, id);
    out += " 0 R";
}

// Writes at most four decimals with trailing zeros dropped and no exponent. For 1.5: scaled is
// 15000, giving "1", then fraction 5000 becomes ".5000", trimmed to ".5". Non-finite values are
// written as 0.
void appendReal(Buffer& out, double value)
{
    if (!std::isfinite(value))
        value = 0;
    long long scaled = std::llround(value * 10000.0);
    // The sign is written apart so that -0.25 (scaled -2500) prints "-0.25"; dividing -2500 by
    // 10000 alone would give 0 and lose it.
    if (scaled < 0) {
        out += '-';
        scaled = -scaled;
    }
    appendInt(out, scaled / 10000);
    int fraction = int(scaled % 10000);
    if (fraction == 0)
        return;
    char digits[5] = {'.', '0', '0', '0', '0'};
    int last = 4;
    for (int i = 4; i >= 1; --i) {
        digits[i] = char('0' + fraction % 10);
        fraction /= 10;
    }
    // The fraction is nonzero here, so a digit at index 1 to 4 is nonzero and the loop stops
    // before the dot.
    while (digits[last] == '0')
        --last;
    out.append(digits, size_t(last + 1));
}

// Each 0–255 component becomes a fraction rounded to three decimals, followed by a space. For
// example, 128 gives 0.50196…, which rounds to 0.502.
void appendColor(Buffer& out, unsigned red, unsigned green, unsigned blue)
{
    for (unsigned component : {red, green, blue}) {
        appendReal(out, std::round(component / 255.0 * 1000.0) / 1000.0);
        out += ' ';
    }
}

void appendHex4(Buffer& out, unsigned value)
{
    const char digits[4] = {kHexDigits[(value >> 12) & 0xf], kHexDigits[(value >> 8) & 0xf],
                            kHexDigits[(value >> 4) & 0xf], kHexDigits[value & 0xf]};
    out.append(digits, 4);
}

// A UTF-16BE hex string led by the byte-order mark. Each QChar is one UTF-16 code unit, so a
// character beyond the BMP comes out as its surrogate pair.
void appendTextString(Buffer& out, const QString& text)
{
    out += "<FEFF";
    for (QChar c : text)
        appendHex4(out, c.unicode());
    out += '>';
}

// Bytes outside printable ASCII, the delimiters and '#' are written as #xx, so "a b" becomes
// /a#20b.
void appendName(Buffer& out, std::string_view name)
{
    out += '/';
    for (char c : name) {
        const auto u = static_cast<unsigned char>(c);
        const bool plain = u > 32 && u < 127 && std::string_view("()<>[]{}/%#").find(c) == std::string_view::npos;
        if (plain) {
            out += c;
        } else {
            out += '#';
            out += kHexDigits[u >> 4];
            out += kHexDigits[u & 0xf];
        }
    }
}

// One compressor and its output buffer for all the document's streams.
struct Document::Compressor {
    Compressor() : state(libdeflate_alloc_compressor(kFastCompression)) {}
    ~Compressor() { libdeflate_free_compressor(state); }
    Compressor(const Compressor&) = delete;
    Compressor& operator=(const Compressor&) = delete;

    // The data as a zlib stream; valid until the next call.
    std::string_view compress(std::string_view data)
    {
        // A failed compressor allocation only surfaces here, at first use, as bad_alloc.
        if (!state)
            throw std::bad_alloc();
        // The output is sized to libdeflate's bound, so the data always compresses in one call.
        output.resize(libdeflate_zlib_compress_bound(state, data.size()));
        const size_t size = libdeflate_zlib_compress(state, data.data(), data.size(), output.data(), output.size());
        return {output.data(), size};
    }

    libdeflate_compressor* state;
    Buffer output;
};

Document::Document(qint64 offsetMemoryBudget)
    : m_offsets(QStringLiteral("the PDF's object offsets"), QStringLiteral("report-pdf-offsets"), offsetMemoryBudget),
      m_compressor(std::make_unique<Compressor>())
{
}

Document::~Document() = default;

bool Document::open(const QString& fileName)
{
    try {
        m_file = std::make_unique<SaveFile>(fileName);
    } catch (const SaveFileError&) {
        return false;
    }
    // The binary comment line tells transfer programs the file is not text.
    write("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
    return m_ok;
}

void Document::discard()
{
    m_file.reset();
}

// Object numbers start at 1: the first call returns 1, stored at index 0. The -1 marks the object
// as unwritten until beginObject sets its offset.
int Document::reserve()
{
    m_offsets.append(-1);
    return int(m_offsets.size());
}

void Document::write(std::string_view bytes)
{
    if (!m_ok)
        return;
    // A short write clears m_ok, so every later write returns at once.
    if (m_file->device().write(bytes.data(), qint64(bytes.size())) != qint64(bytes.size()))
        m_ok = false;
    m_offset += (long long)bytes.size();
}

void Document::beginObject(int id)
{
    // The id must come from reserve(). Its offset is that of the "obj" header line, which is what
    // the cross-reference table points at.
    m_offsets.set(id - 1, m_offset);
    m_scratch.clear();
    appendInt(m_scratch, id);
    m_scratch += " 0 obj\n";
    write(m_scratch);
}

void Document::endObject()
{
    write("\nendobj\n");
}

void Document::writeObject(int id, std::string_view body)
{
    beginObject(id);
    write(body);
    endObject();
}

void Document::writeStream(int id, std::string_view dictionary, std::string_view data, bool compress)
{
    if (compress) {
        // The compressed view lives in the compressor's buffer until the next compress, and it is
        // written out before then.
        writeCompressedStream(id, dictionary, m_compressor->compress(data));
        return;
    }
    writeStreamObject(id, dictionary, {}, data);
}

void Document::writeCompressedStream(int id, std::string_view dictionary, std::string_view compressed)
{
    writeStreamObject(id, dictionary, " /Filter /FlateDecode", compressed);
}

void Document::writeStreamObject(int id, std::string_view dictionary, std::string_view filter, std::string_view data)
{
    beginObject(id);
    m_scratch.clear();
    m_scratch += "<< ";
    m_scratch += dictionary;
    m_scratch += filter;
    m_scratch += " /Length ";
    appendInt(m_scratch, (long long)data.size());
    m_scratch += " >>\nstream\n";
    write(m_scratch);
    write(data);
    write("\nendstream\nendobj\n");
}

bool Document::finish(int catalog, int info, const QDateTime& created)
{
    // startxref must point at the "xref" keyword, so the offset is taken before any table byte
    // goes out.
    const long long xref = m_offset;
    Buffer out;
    out.reserve(kXrefEntriesPerWrite * kXrefEntrySize + 256);
    out += "xref\n0 ";
    // The count is one more than the objects, for entry 0, the head of the free list.
    appendInt(out, (long long)m_offsets.size() + 1);
    out += "\n0000000000 65535 f \n";
    for (qint64 index = 0; index < m_offsets.size(); ++index) {
        long long offset = m_offsets.at(index);
        if (offset < 0) {
            // Reserved and never written: a free entry keeps the table whole.
            out += "0000000000 65535 f \n";
        } else {
            // Ten digits, zero-padded: every entry is exactly 20 bytes.
            char digits[10];
            for (int i = 9; i >= 0; --i) {
                digits[i] = char('0' + offset % 10);
                offset /= 10;
            }
            out.append(digits, 10);
            out += " 00000 n \n";
        }
        // The table is written in chunks of about 4096 entries and the buffer emptied, which keeps
        // memory flat for long documents.
        if (out.size() >= kXrefEntriesPerWrite * kXrefEntrySize) {
            write(out);
            out.clear();
        }
    }
    // A file identifier from the name and the moment: distinct per file written.
    const QByteArray id = QCryptographicHash::hash(
        (m_file->target() + created.toUTC().toString(Qt::ISODateWithMs)).toUtf8(),
        QCryptographicHash::Md5).toHex().toUpper();
    out += "trailer\n<< /Size ";
    appendInt(out, (long long)m_offsets.size() + 1);
    out += " /Root ";
    appendInt(out, catalog);
    out += " 0 R /Info ";
    appendInt(out, info);
    // The same hash fills both halves of the file identifier.
    out += " 0 R /ID [<";
    out += id.toStdString();
    out += "> <";
    out += id.toStdString();
    out += ">] >>\nstartxref\n";
    appendInt(out, xref);
    out += "\n%%EOF\n";
    write(out);
    // The file is committed only if every write succeeded; otherwise it is released uncommitted.
    if (m_ok) {
        try {
            m_file->commit();
        } catch (const SaveFileError&) {
            m_ok = false;
        }
    }
    // m_file is dropped on both paths, so finish() runs once, after a successful open(), since
    // target() above needs the file.
    m_file.reset();
    return m_ok;
}

} // namespace platform::report::pdf
